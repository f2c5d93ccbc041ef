#include "app/cli/RenderJob.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "app/cli/AtomicFile.h"
#include "app/cli/CliError.h"
#include "app/cli/ControlSettings.h"
#include "app/cli/Controls.h"
#include "app/cli/EffectSession.h"
#include "app/cli/FramePattern.h"
#include "app/cli/FrameWriter.h"
#include "app/cli/HostControls.h"
#include "app/cli/JobChecks.h"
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

// What can be told before any file is opened or written.
void checkOutputs(const RenderOptions &options, JobKind kind) {
    checkJobBeforeWriting(options);
    if (kind == JobKind::Export) {
        if (lowercase(std::filesystem::path(options.output).extension().string()) != ".obj")
            failUsage("velumo export writes .obj files: -o OUT.####.obj");
        if (options.lastFrame > options.firstFrame && !hasFrameField(options.output))
            failUsage("-o " + options.output +
                      " needs a frame number field such as #### for several frames");
    }
}

// The frame every world of the run has.
struct FrameFormat {
    int width, height;
    BitDepth depth;
};

// The layer the effect is applied to. It opens first: without --size, its picture sets the
// frame size.
struct InputLayer {
    std::unique_ptr<LayerSource> source;
    FrameFormat format;
};

// The frame rate follows the footage unless --fps says otherwise, and so do the frames: the whole
// input by default, and never past its end.
RenderOptions followFootage(const RenderOptions &given, LayerSource *input) {
    RenderOptions options = given;
    if (!options.fpsGiven) options.fps = input && input->nativeRate() ? *input->nativeRate() : FrameRate{};
    if (!input) return options;
    input->renderAt(options.fps);
    const std::optional<long long> length = input->length();
    if (!length) return options;
    if (!options.framesGiven) {
        setFrames(options, {FrameRange{0, *length - 1}});
    } else if (options.lastFrame >= *length) {
        failUsage("--frames reaches frame " + std::to_string(options.lastFrame) + ", past the end of " +
                  options.input + ": it has " + std::to_string(*length) + " frames (0-" +
                  std::to_string(*length - 1) + ") at " + options.fps.text() + " fps");
    }
    return options;
}

InputLayer openInputLayer(const RenderOptions &options, const BuiltInLayers &builtIn) {
    InputLayer input{nullptr,
                     {options.width, options.height,
                      options.bits == 16 ? BitDepth::Sixteen : BitDepth::Eight}};
    if (builtIn.input)
        input.source = std::make_unique<StillLayer>(*builtIn.input);
    else if (!options.input.empty())
        input.source = openLayerSource(options.input, "input");
    return input;
}

// Reads the first frame at once, so a missing or damaged file is reported before any rendering;
// without --size, its picture sets the frame size.
void readFirstInputFrame(const RenderOptions &options, InputLayer &input) {
    if (!input.source) return;
    const Image &first = input.source->frame(options.firstFrame);
    if (!options.sizeGiven) {
        input.format.width = first.width;
        input.format.height = first.height;
    }
}

HostSettings hostSettingsFor(const RenderOptions &options, const FrameFormat &format) {
    HostSettings settings;
    settings.width = format.width;
    settings.height = format.height;
    settings.fps = options.fps.value();
    // Exact ticks: 1000 a frame where the rate allows it (25 fps: 25000 a second), otherwise the
    // rate's own fraction (30000/1001: 30000 a second, 1001 a frame).
    const long long k = 1000 % options.fps.denominator == 0 ? 1000 / options.fps.denominator : 1;
    settings.timeScale = static_cast<A_u_long>(options.fps.numerator * k);
    settings.frameTicks = static_cast<A_long>(options.fps.denominator * k);
    settings.quality = options.highQuality ? PF_Quality_HI : PF_Quality_LO;
    settings.frameCount = static_cast<A_long>(options.lastFrame + 1);
    // A long pre-roll checks parameters out millions of times; nothing here reads the log.
    settings.keepCheckLogs = false;
    return settings;
}

// The four texture layers as the host hands them to the plug-in's checkout_param. Errors cannot
// travel through the plug-in, so they wait here until the render returns.
class TextureProvider {
  public:
    TextureProvider(const RenderOptions &options, EffectSession &session,
                    const BuiltInLayers &builtIn, BitDepth depth)
        : depth_(depth) {
        // By their control names, so the indices follow the module's own set.
        const std::pair<const char *, const std::string *> layerOptions[] = {
            {"Texture", &options.texture},
            {"Texture bump", &options.bump},
            {"Texture opacity", &options.opacity},
            {"Texture reflection", &options.reflection}};
        for (const auto &[name, file] : layerOptions) {
            const bool fromDemo = builtIn.texture && std::string_view(name) == "Texture";
            if (file->empty() && !fromDemo) continue;
            const int index = findControl(session.definitions(), name, session.variantName());
            textures_[index].source =
                fromDemo ? std::make_unique<StillLayer>(*builtIn.texture)
                         : openLayerSource(*file, options.fps, options.firstFrame, "texture");
        }
        EffectHost &host = session.host();
        secondsPerFrame_ = host.secondsOfFrame(1) - host.secondsOfFrame(0);
        host.setLayerProvider([this](PF_ParamIndex index, double seconds) {
            return layerAt(index, seconds);
        });
    }
    TextureProvider(const TextureProvider &) = delete;
    TextureProvider &operator=(const TextureProvider &) = delete;

    // Throws what went wrong while the plug-in checked a layer out.
    void rethrow() const {
        if (error_) throw *error_;
    }

  private:
    std::optional<PF_LayerDef> layerAt(PF_ParamIndex index, double seconds) {
        auto found = textures_.find(index);
        if (found == textures_.end()) return std::nullopt;
        TextureLayer &texture = found->second;
        const long long frame = std::llround(seconds / secondsPerFrame_);
        try {
            if (texture.frame != frame) {
                const Image &picture = texture.source->frame(frame);
                if (!texture.world || texture.world->width() != picture.width ||
                    texture.world->height() != picture.height)
                    texture.world.emplace(picture.width, picture.height, depth_);
                imageToWorld(picture, *texture.world);
                texture.frame = frame;
            }
        } catch (const CliError &error) {
            if (!error_) error_ = error;
            return std::nullopt;
        } catch (const std::bad_alloc &) {
            if (!error_) error_ = CliError(ExitStatus::Memory, kOutOfMemoryMessage);
            return std::nullopt;
        } catch (const std::exception &error) {
            // Nothing may unwind through the plug-in's frames.
            if (!error_) error_ = CliError(ExitStatus::Input, error.what());
            return std::nullopt;
        }
        return texture.world->layer();
    }

    BitDepth depth_;
    double secondsPerFrame_ = 0;
    std::map<PF_ParamIndex, TextureLayer> textures_;
    std::optional<CliError> error_;
};

// Where the drawn frames go: pictures through a frame writer, meshes of an export as OBJ files.
class FrameOutputs {
  public:
    FrameOutputs(const RenderOptions &options, JobKind kind, const FrameFormat &format,
                 std::string variantName)
        : meshPattern_(kind == JobKind::Export ? options.output : std::string()),
          variantName_(std::move(variantName)),
          scale_(options.scale),
          firstFrame_(options.firstFrame),
          startNumber_(options.startNumber) {
        if (kind == JobKind::Export) {
            ensureWritableFolder(std::filesystem::path(options.output).parent_path());
            meshes_.emplace();
        }
        const std::string &pictures = kind == JobKind::Export ? options.picture : options.output;
        // Discarded frames need no copy either, so a null run times the render and nothing else.
        if (!pictures.empty() && pictures != "null:")
            writer_.emplace(openFrameSink(pictures, format.width, format.height, options.fps,
                                          options.bits, options.lastFrame > options.firstFrame),
                            format.width, format.height, format.depth);
        // Without a writer one world takes every frame; with one, each frame goes to the writer
        // in the world it was drawn into, and the next frame is drawn into another of its pool.
        if (!writer_) onlyWorld_.emplace(format.width, format.height, format.depth);
    }

    // The world to draw the next frame into.
    World take() { return writer_ ? writer_->take() : std::move(*onlyWorld_); }

    void push(long long frame, World output) {
        const long long fileNumber = startNumber_ ? *startNumber_ + (frame - firstFrame_) : frame;
        if (meshes_) {
            auto mesh = meshes_->take();
            if (!mesh)
                throw CliError(ExitStatus::Host,
                               "frame " + std::to_string(frame) + " drew no mesh");
            writeFileAtomically(framePath(meshPattern_, fileNumber),
                                objText(*mesh,
                                        "velumo export " + variantName_ + ", frame " +
                                            std::to_string(frame),
                                        sheetNames(), scale_));
        }
        if (writer_)
            writer_->push(fileNumber, std::move(output));
        else
            onlyWorld_ = std::move(output);
    }

    void finish() {
        if (writer_) writer_->finish();
    }

  private:
    // The theatre draws its two curtains as two sheets, the left one first.
    std::vector<std::string> sheetNames() const {
        if (variantName_ == "theatre") return {"left_curtain", "right_curtain"};
        return {variantName_};
    }

    std::string meshPattern_;
    std::string variantName_;
    double scale_;
    long long firstFrame_;
    std::optional<long long> startNumber_;
    std::optional<MeshCapture> meshes_;
    std::optional<FrameWriter> writer_;
    std::optional<World> onlyWorld_;
};

struct SequenceGuard {
    EffectHost &host;
    bool open = false;
    ~SequenceGuard() {
        if (open) host.sequenceSetdown();
    }
};

// The cloth's and the rasteriser's pools read their limits from the environment when they start,
// which is after the modules load below.
void limitThreads(int threads) {
    const std::string value = std::to_string(threads);
    for (const char *name : {"VELUMO_CLOTH_THREADS", "VEXEL3D_THREADS"}) {
#if defined(_WIN32)
        _putenv_s(name, value.c_str());
#else
        ::setenv(name, value.c_str(), 1);
#endif
    }
}

long long frameCount(const RenderOptions &options) {
    long long count = 0;
    for (const FrameRange &range : options.frames) count += range.last - range.first + 1;
    return count;
}

// One sequence, frames in order, as a host renders it.
void renderFrames(const RenderOptions &options, EffectHost &host, InputLayer &input,
                  const TextureProvider &textures, FrameOutputs &outputs) {
    const FrameFormat &format = input.format;
    World inputWorld(format.width, format.height, format.depth);
    Progress progress(frameCount(options), !options.quiet && standardErrorIsTerminal());
    SequenceGuard sequence{host};
    if (PF_Err error = host.sequenceSetup()) failHost(error, "sequence setup");
    sequence.open = true;
    // Each range of a list starts late as the first one does: its first frame shows the cloth of
    // a render of every frame before it, without drawing them.
    std::optional<PreviewCatchUp> catchUp;
    for (const FrameRange &range : options.frames)
    for (long long frame = range.first; frame <= range.last; ++frame) {
        if (frame == range.first) catchUp.emplace(host, frame);
        if (input.source) {
            const Image &picture = input.source->frame(frame);
            imageToWorld(picture.width == format.width && picture.height == format.height
                             ? picture
                             : resized(picture, format.width, format.height),
                         inputWorld);
        }
        World output = outputs.take();
        output.fill(PF_Pixel{0, 0, 0, 0});
        const PF_Err error = host.render(static_cast<A_long>(frame), output, inputWorld);
        catchUp->frameDrawn();
        textures.rethrow();
        if (error) failHost(error, "frame " + std::to_string(frame));
        outputs.push(frame, std::move(output));
        progress.frameDone();
    }
    progress.end();
    sequence.open = false;
    if (PF_Err error = host.sequenceSetdown()) failHost(error, "sequence setdown");
}

}  // namespace

JobSummary runRenderJob(const RenderOptions &given, JobKind kind, const BuiltInLayers &builtIn) {
    const PluginKind variant = variantByName(given.variant);
    checkOutputs(given, kind);
    InputLayer input = openInputLayer(given, builtIn);
    RenderOptions options = followFootage(given, input.source.get());
    if (options.frames.empty()) setFrames(options, {FrameRange{0, 0}});
    checkOutputs(options, kind);
    readFirstInputFrame(options, input);

    if (options.threads > 0) limitThreads(options.threads);
    EffectSession session(variant, hostSettingsFor(options, input.format));
    const LayerSize layer{input.format.width, input.format.height};
    const ControlSettings settings = gatherControls(options, session, layer);
    applyControls(settings, session.host());
    if (!options.savePreset.empty())
        savePreset(options.savePreset, settings, session.definitions(), session.variantName(),
                   layer);

    const TextureProvider textures(options, session, builtIn, input.format.depth);
    FrameOutputs outputs(options, kind, input.format, session.variantName());
    renderFrames(options, session.host(), input, textures, outputs);
    outputs.finish();
    return JobSummary{frameCount(options), options.fps};
}

}  // namespace velumo::cli
