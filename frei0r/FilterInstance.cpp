#include "frei0r/FilterInstance.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "app/cli/Text.h"
#include "app/cli/WorldPixels.h"

namespace velumo::frei0r {

namespace {

// Global setup and setdown concern the whole plug-in module (its setdown stops the cloth's worker
// threads), which every instance of this filter shares: the first instance to live sends the
// setup, the last one to go the setdown.
struct ModuleUse {
    std::mutex lock;
    int instances = 0;
};
ModuleUse &moduleUse() {
    static ModuleUse use;
    return use;
}

void setUp(const char *what, PF_Err error) {
    if (error)
        throw std::runtime_error(std::string("the plug-in returned error ") +
                                 std::to_string(error) + " for " + what);
}

void acquireModule(EffectHost &host) {
    std::lock_guard lock(moduleUse().lock);
    if (moduleUse().instances == 0) setUp("global setup", host.globalSetup());
    ++moduleUse().instances;
}

void releaseModule(EffectHost &host) {
    std::lock_guard lock(moduleUse().lock);
    if (--moduleUse().instances == 0) host.globalSetdown();
}

HostSettings settingsFor(int width, int height) {
    HostSettings settings;
    settings.width = width;
    settings.height = height;
    // The host's own clock runs at one frame per frame index; the footage's rate only turns the
    // frei0r time into that index.
    settings.fps = kDefaultFps;
    settings.quality = PF_Quality_HI;
    settings.frameCount = 1 << 20;
    settings.keepCheckLogs = false;  // nothing reads them, and a long pre-roll would grow them
    return settings;
}

// frei0r RGBA8888: the bytes of a pixel are red, green, blue, alpha on every machine.
std::span<const std::byte> packedBytes(const std::uint32_t *pixels, const World &world) {
    return std::as_bytes(
        std::span(pixels, static_cast<std::size_t>(world.width()) * world.height()));
}

std::span<std::byte> packedBytes(std::uint32_t *pixels, const World &world) {
    return std::as_writable_bytes(
        std::span(pixels, static_cast<std::size_t>(world.width()) * world.height()));
}

}  // namespace

std::optional<FilterModule> openFilterModule(PluginKind kind, std::filesystem::path pluginPath,
                                             std::string fileName) {
    try {
        EffectHost host(loadPluginOrThrow(pluginPath), settingsFor(64, 64));
        acquireModule(host);
        const PF_Err error = host.paramsSetup();
        releaseModule(host);
        setUp("parameter setup", error);
        return FilterModule{kind, std::move(pluginPath), frei0rParams(host.definitions()),
                            std::move(fileName)};
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", fileName.c_str(), error.what());
        return std::nullopt;
    }
}

FilterInstance::FilterInstance(const FilterModule &module, int width, int height)
    : module_(module),
      host_(std::make_unique<EffectHost>(loadPluginOrThrow(module.pluginPath),
                                         settingsFor(width, height))),
      input_(width, height, BitDepth::Eight),
      output_(width, height, BitDepth::Eight) {
    acquireModule(*host_);
    try {
        setUp("parameter setup", host_->paramsSetup());
        setUp("sequence setup", host_->sequenceSetup());
    } catch (...) {
        releaseModule(*host_);
        throw;
    }
    sequenceOpen_ = true;
    for (const Frei0rParam &p : module_.params) {
        values_.push_back(p.dephault);
        if (cli::trim(p.name) == "Time dependent preview") previewControl_ = p.control;
    }
    host_->setLayerProvider([this](PF_ParamIndex index, double) { return textureLayer(index); });
}

FilterInstance::~FilterInstance() {
    if (sequenceOpen_) host_->sequenceSetdown();
    releaseModule(*host_);
}

void FilterInstance::set(int index, const Frei0rValue &value) {
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<std::size_t>(index) >= values_.size()) return;
    const Frei0rParam &param = module_.params[static_cast<std::size_t>(index)];
    if (param.control == 0) {
        fps_ = framesPerSecond(value.number);
        values_[0] = value;
        return;
    }
    if (param.controlType == PF_Param_LAYER) {
        Texture &texture = textures_[param.control];
        if (texture.path != value.text) {
            texture = Texture{};
            texture.path = value.text;
        }
        values_[static_cast<std::size_t>(index)] = value;
        return;
    }
    const cli::LayerSize layer{input_.width(), input_.height()};
    auto converted = controlValue(param, value, host_->track(param.control).constant, layer);
    if (!converted) {
        std::fprintf(stderr,
                     "%s: \"%s\" takes %s; \"%s\" is not one, the control keeps its value\n",
                     module_.fileName.c_str(), param.name.c_str(), mappingText(param).c_str(),
                     value.text.c_str());
        return;
    }
    host_->setValue(param.control, *converted);
    values_[static_cast<std::size_t>(index)] = value;
}

Frei0rValue FilterInstance::get(int index) const {
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<std::size_t>(index) >= values_.size()) return {};
    return values_[static_cast<std::size_t>(index)];
}

std::optional<PF_LayerDef> FilterInstance::textureLayer(PF_ParamIndex index) {
    auto found = textures_.find(index);
    if (found == textures_.end() || found->second.path.empty()) return std::nullopt;
    Texture &texture = found->second;
    try {
        if (!texture.source)
            texture.source =
                cli::openLayerSource(texture.path, cli::frameRateOf(fps_), drawing_, "texture");
        if (texture.frame != drawing_) {
            const cli::Image &picture = texture.source->frame(drawing_);
            if (!texture.world || texture.world->width() != picture.width ||
                texture.world->height() != picture.height)
                texture.world.emplace(picture.width, picture.height, BitDepth::Eight);
            cli::imageToWorld(picture, *texture.world);
            texture.frame = drawing_;
        }
        return texture.world->layer();
    } catch (const std::exception &error) {
        // Nothing may unwind through the plug-in's frames: the layer is absent this frame.
        if (!texture.reported) {
            const std::string &name = host_->definitions()[static_cast<std::size_t>(index)].name;
            std::fprintf(stderr, "%s: texture layer \"%s\" left empty: %s\n",
                         module_.fileName.c_str(), name.c_str(), error.what());
            texture.reported = true;
        }
        texture.frame.reset();
        return std::nullopt;
    }
}

void FilterInstance::renderFrame(long long frame, bool catchUp) {
    // With "Time dependent preview" off the plug-in goes on from the cloth it drew last. A frame
    // out of that order is drawn once with the control on, so that the plug-in simulates every
    // step up to it: the same cloth, bit for bit, as drawing every frame before it in order.
    const bool turnOn = catchUp && previewControl_ != 0;
    if (turnOn) {
        ParamValue on = host_->track(previewControl_).constant;
        on.scalar = 1;
        host_->setValue(previewControl_, on);
    }
    drawing_ = frame;
    output_.fill(PF_Pixel{0, 0, 0, 0});
    const PF_Err error = host_->render(static_cast<A_long>(frame), output_, input_);
    if (turnOn) {
        ParamValue off = host_->track(previewControl_).constant;
        off.scalar = 0;
        host_->setValue(previewControl_, off);
    }
    if (error)
        std::fprintf(stderr, "%s: the plug-in returned error %d for frame %lld\n",
                     module_.fileName.c_str(), static_cast<int>(error), frame);
}

void FilterInstance::update(double seconds, const std::uint32_t *in, std::uint32_t *out) {
    std::lock_guard lock(mutex_);
    const double position = seconds * fps_;
    // Before the first frame the cloth has not moved yet: such times, among them FFmpeg's frame
    // without a timestamp (about -3.7e20 ms), draw frame 0 instead of simulating up to them.
    const long long frame =
        std::isfinite(position) && position > 0 ? std::llround(std::min(position, 1e9)) : 0;
    if (in) cli::rawRgba8ToWorld(packedBytes(in, input_), input_);
    const bool previewOn =
        previewControl_ == 0 || host_->track(previewControl_).constant.scalar != 0;
    // A few frames ahead (MLT's parallel rendering hands each thread's instance every second or
    // third frame), the frames between are drawn in order: the cloth does not depend on the
    // pictures, and this costs their steps instead of all the steps from the first frame.
    constexpr long long kInOrderReach = 4;
    if (!previewOn && lastFrame_ && frame > *lastFrame_ + 1 && frame - *lastFrame_ <= kInOrderReach)
        for (long long between = *lastFrame_ + 1; between < frame; ++between)
            renderFrame(between, false);
    const bool next = lastFrame_ && frame > *lastFrame_ && frame <= *lastFrame_ + kInOrderReach;
    renderFrame(frame, !previewOn && frame != 0 && !next);
    lastFrame_ = frame;
    cli::worldToRawRgba(output_, packedBytes(out, output_));
}

}  // namespace velumo::frei0r
