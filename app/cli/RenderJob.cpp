#include "app/cli/RenderJob.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "app/cli/AtomicFile.h"
#include "app/cli/CliError.h"
#include "app/cli/ControlSettings.h"
#include "app/cli/Controls.h"
#include "app/cli/EffectSession.h"
#include "app/cli/FramePattern.h"
#include "app/cli/FrameWriter.h"
#include "app/cli/HostControls.h"
#include "app/cli/LayerSource.h"
#include "app/cli/MeshCapture.h"
#include "app/cli/ObjFile.h"
#include "app/cli/Preset.h"
#include "app/cli/PreviewCatchUp.h"
#include "app/cli/Progress.h"
#include "app/cli/Text.h"
#include "app/cli/WorldPixels.h"

namespace velumo::cli {

namespace {

class StillLayer final : public LayerSource {
  public:
    explicit StillLayer(const Image &image) : image_(image) {}
    const Image &frame(long long) override { return image_; }

  private:
    const Image &image_;
};

// One texture layer: its pictures and the world the plug-in checks out, refilled when the frame
// changes. Errors cannot travel through the plug-in, so they wait here until the render returns.
struct TextureLayer {
    std::unique_ptr<LayerSource> source;
    std::optional<World> world;
    std::optional<long long> frame;
};

void checkNotSameFile(const std::string &a, const std::string &b) {
    if (!a.empty() && a == b)
        failUsage("the output " + a + " is also an input; it would be overwritten");
}

struct SequenceGuard {
    EffectHost &host;
    bool open = false;
    ~SequenceGuard() {
        if (open) host.sequenceSetdown();
    }
};

}  // namespace

void runRenderJob(const RenderOptions &options, JobKind kind, const BuiltInLayers &builtIn) {
    const PluginKind variant = variantByName(options.variant);
    for (const std::string *in :
         {&options.input, &options.texture, &options.bump, &options.opacity, &options.reflection}) {
        checkNotSameFile(options.output, *in);
        checkNotSameFile(options.picture, *in);
    }
    const bool severalFrames = options.lastFrame > options.firstFrame;
    if (kind == JobKind::Export) {
        if (lowercase(std::filesystem::path(options.output).extension().string()) != ".obj")
            failUsage("velumo export writes .obj files: -o OUT.####.obj");
        if (severalFrames && !hasFrameField(options.output))
            failUsage("-o " + options.output +
                      " needs a frame number field such as #### for several frames");
    }

    // The input layer comes first: without --size, its picture sets the frame size.
    std::unique_ptr<LayerSource> input;
    if (builtIn.input)
        input = std::make_unique<StillLayer>(*builtIn.input);
    else if (!options.input.empty())
        input = openLayerSource(options.input, options.fps, options.firstFrame, "input");
    int width = options.width, height = options.height;
    if (input && !options.sizeGiven) {
        const Image &first = input->frame(options.firstFrame);
        width = first.width;
        height = first.height;
    }

    HostSettings hostSettings;
    hostSettings.width = width;
    hostSettings.height = height;
    hostSettings.fps = options.fps;
    hostSettings.quality = options.highQuality ? PF_Quality_HI : PF_Quality_LO;
    hostSettings.frameCount = static_cast<A_long>(options.lastFrame + 1);
    // A long pre-roll checks parameters out millions of times; nothing here reads the log.
    hostSettings.keepCheckLogs = false;
    EffectSession session(variant, hostSettings);
    EffectHost &host = session.host();
    const LayerSize layer{width, height};
    const ControlSettings settings = gatherControls(options, session, layer);
    applyControls(settings, host);
    if (!options.savePreset.empty())
        savePreset(options.savePreset, settings, session.definitions(), session.variantName(),
                   layer);

    // Texture layers by their control names, so the indices follow the module's own set.
    const BitDepth depth = options.bits == 16 ? BitDepth::Sixteen : BitDepth::Eight;
    std::map<PF_ParamIndex, TextureLayer> textures;
    const std::pair<const char *, const std::string *> layerOptions[] = {
        {"Texture", &options.texture},
        {"Texture bump", &options.bump},
        {"Texture opacity", &options.opacity},
        {"Texture reflection", &options.reflection}};
    for (const auto &[name, file] : layerOptions) {
        const bool fromDemo = builtIn.texture && std::string_view(name) == "Texture";
        if (file->empty() && !fromDemo) continue;
        const int index = findControl(session.definitions(), name, session.variantName());
        textures[index].source =
            fromDemo ? std::make_unique<StillLayer>(*builtIn.texture)
                     : openLayerSource(*file, options.fps, options.firstFrame, "texture");
    }
    std::optional<CliError> layerError;
    const double secondsPerFrame = host.secondsOfFrame(1) - host.secondsOfFrame(0);
    host.setLayerProvider([&](PF_ParamIndex index, double seconds) -> std::optional<PF_LayerDef> {
        auto found = textures.find(index);
        if (found == textures.end()) return std::nullopt;
        TextureLayer &texture = found->second;
        const long long frame = std::llround(seconds / secondsPerFrame);
        try {
            if (texture.frame != frame) {
                const Image &picture = texture.source->frame(frame);
                if (!texture.world || texture.world->width() != picture.width ||
                    texture.world->height() != picture.height)
                    texture.world.emplace(picture.width, picture.height, depth);
                imageToWorld(picture, *texture.world);
                texture.frame = frame;
            }
        } catch (const CliError &error) {
            if (!layerError) layerError = error;
            return std::nullopt;
        } catch (const std::exception &error) {
            // Nothing may unwind through the plug-in's frames.
            if (!layerError) layerError = CliError(ExitStatus::Input, error.what());
            return std::nullopt;
        }
        return texture.world->layer();
    });

    std::optional<MeshCapture> meshes;
    if (kind == JobKind::Export) {
        ensureWritableFolder(std::filesystem::path(options.output).parent_path());
        meshes.emplace();
    }
    std::optional<FrameWriter> writer;
    const std::string &pictures = kind == JobKind::Export ? options.picture : options.output;
    // Discarded frames need no copy either, so a null run times the render and nothing else.
    if (!pictures.empty() && pictures != "null:")
        writer.emplace(
            openFrameSink(pictures, width, height, options.fps, options.bits, severalFrames), width,
            height, depth);
    // Without a writer one world takes every frame; with one, each frame goes to the writer in
    // the world it was drawn into, and the next frame is drawn into another of its pool.
    std::optional<World> onlyWorld;
    if (!writer) onlyWorld.emplace(width, height, depth);

    World inputWorld(width, height, depth);
    Progress progress(options.lastFrame - options.firstFrame + 1,
                      !options.quiet && standardErrorIsTerminal());
    SequenceGuard sequence{host};
    if (PF_Err error = host.sequenceSetup()) failHost(error, "sequence setup");
    sequence.open = true;
    PreviewCatchUp catchUp(host, options.firstFrame);
    for (long long frame = options.firstFrame; frame <= options.lastFrame; ++frame) {
        if (input) {
            const Image &picture = input->frame(frame);
            imageToWorld(picture.width == width && picture.height == height
                             ? picture
                             : resized(picture, width, height),
                         inputWorld);
        }
        World output = writer ? writer->take() : std::move(*onlyWorld);
        output.fill(PF_Pixel{0, 0, 0, 0});
        const PF_Err error = host.render(static_cast<A_long>(frame), output, inputWorld);
        catchUp.frameDrawn();
        if (layerError) throw *layerError;
        if (error) failHost(error, "frame " + std::to_string(frame));
        if (meshes) {
            auto mesh = meshes->take();
            if (!mesh)
                throw CliError(ExitStatus::Host,
                               "frame " + std::to_string(frame) + " drew no mesh");
            writeFileAtomically(framePath(options.output, frame),
                                objText(*mesh, "velumo export " + session.variantName() +
                                                   ", frame " + std::to_string(frame)));
        }
        if (writer)
            writer->push(frame, std::move(output));
        else
            onlyWorld = std::move(output);
        progress.frameDone();
    }
    progress.end();
    sequence.open = false;
    if (PF_Err error = host.sequenceSetdown()) failHost(error, "sequence setdown");
    if (writer) writer->finish();
}

}  // namespace velumo::cli
