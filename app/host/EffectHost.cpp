/*
 * Runs a plug-in's entry point as a host would, one command at a time, and carries its state from
 * each command to the next. The named commands all go through send(), which builds fresh in, out
 * and params records, calls the module through invoke() while this host is active, and hands the
 * outcome to absorb(). Definitions, tracks and host flags are parallel vectors sharing one index,
 * with slot 0 for the input layer. Parameters setup empties them, so values and keyframes must be
 * set after it. A separate seam counts callback calls and makes chosen ones fail.
 */
#include "app/host/EffectHost.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/host/ActiveHost.h"

namespace velumo {

EffectHost::EffectHost(PluginModule module, HostSettings settings)
    : module_(std::move(module)), settings_(settings) {
    // Written as a negation so that a NaN rate is refused too, since NaN > 0 is false.
    if (!(settings_.fps > 0) || settings_.width < 1 || settings_.height < 1) {
        throw std::invalid_argument("a host needs a positive frame rate and layer size");
    }
    timeScale_ = static_cast<A_u_long>(std::lround(settings_.fps * kTicksPerFrame));
    // Both fields are needed; one alone is ignored and the rounded rate stands. With 30000 and
    // 1001 a frame lasts exactly 1001/30000 of a second, where an fps of 29.97 would give
    // 1000/29970.
    if (settings_.timeScale > 0 && settings_.frameTicks > 0) {
        timeScale_ = settings_.timeScale;
        frameTicks_ = settings_.frameTicks;
    }
    utils_ = Callbacks::utilities();
    resetDefinitions();
}

EffectHost::~EffectHost() = default;

void EffectHost::resetDefinitions() {
    // The three vectors must keep equal lengths, because an index checked against one of them is
    // then used on another.
    defs_.assign(1, PF_ParamDef{});
    defs_[0].param_type = PF_Param_LAYER;  // the input layer, never declared by the plug-in
    tracks_.assign(1, ParamTrack{});
    hostFlags_.assign(1, 0);
    // Goes together with defs_, whose string pointers refer to these copies.
    strings_.clear();
    openGroups_ = 0;
    registerUiCalls_ = 0;
    customUi_.reset();
}

// --- Commands ------------------------------------------------------------------------------

PF_InData EffectHost::makeInData(A_long frame) const {
    PF_InData in{};
    in.inter = Callbacks::interactions();
    in.utils = &utils_;
    in.effect_ref = effectRefOf(this);
    in.quality = settings_.quality;
    in.num_params = static_cast<A_long>(defs_.size());
    // At 25 fps frame 10 is tick 10000 on a scale of 25000, which is 0.4 s.
    in.current_time = timeOfFrame(frame);
    in.time_step = frameTicks_;
    in.local_time_step = frameTicks_;
    in.total_time = settings_.frameCount * frameTicks_;
    in.time_scale = timeScale_;
    in.width = settings_.width;
    in.height = settings_.height;
    in.sequence_data = sequence_;
    return in;
}

PF_OutData EffectHost::makeOutData() const {
    PF_OutData out{};
    out.num_params = static_cast<A_long>(defs_.size());
    // absorb() takes this field back after every command, so it starts as the current handle;
    // otherwise a plug-in that leaves it alone would lose its sequence data.
    out.sequence_data = sequence_;
    return out;
}

ParamList EffectHost::paramsAt(A_long frame, PF_LayerDef *input) const {
    const double seconds = secondsOfFrame(frame);
    ParamList list;
    list.defs_ = defs_;
    for (std::size_t i = 1; i < list.defs_.size(); ++i) {
        PF_ParamDef &def = list.defs_[i];
        // Works on the copy in the list, so the stored definition keeps its own flags.
        def.flags |= hostFlags_[i];
        if (def.param_type == PF_Param_LAYER) {
            def.u.ld = PF_LayerDef{};  // layers arrive through check-out only
        } else {
            storeValue(def, evaluateTrack(def.param_type, tracks_[i], seconds));
        }
    }
    if (input != nullptr) list.defs_[0].u.ld = *input;
    // Addresses are taken once the vector has its final size. Moving the list keeps its storage
    // and so these pointers, but a copied ParamList would still point at the records of the one it
    // came from.
    for (PF_ParamDef &def : list.defs_) list.pointers_.push_back(&def);
    return list;
}

PF_Err EffectHost::invoke(PF_Cmd cmd, PF_InData &in, PF_OutData &out, PF_ParamDef *params[],
                          PF_LayerDef *output, void *extra) {
    // Lives until the entry point has returned, so callbacks made during the call find this host.
    const ActiveHostScope scope(this);
    return module_.entry()(cmd, &in, &out, params, output, extra);
}

PF_Err EffectHost::send(PF_Cmd cmd, A_long frame, PF_LayerDef *output, void *extra,
                        PF_LayerDef *input) {
    // Comes before the records are built, so that the plug-in sees num_params as 1 and a params
    // array with just the input layer.
    if (cmd == PF_Cmd_PARAMS_SETUP) resetDefinitions();
    PF_InData in = makeInData(frame);
    if (output != nullptr) {
        in.width = output->width;
        in.height = output->height;
    }
    PF_OutData out = makeOutData();
    ParamList params = paramsAt(frame, input);
    // The plug-in works on copies of the worlds' records, so a stray write to one of their
    // fields cannot change what the host knows about its own buffers.
    PF_LayerDef outputCopy = output ? *output : PF_LayerDef{};

    inParamsSetup_ = cmd == PF_Cmd_PARAMS_SETUP;
    // Points into the local params list, not at the caller's record, so it has to be cleared
    // before this method returns.
    currentInput_ = input ? &params[0].u.ld : nullptr;
    // extra is untyped, and for other commands it may be something else, so it is read as an event
    // for PF_Cmd_EVENT alone.
    currentEvent_ = cmd == PF_Cmd_EVENT ? static_cast<PF_EventExtra *>(extra) : nullptr;
    const PF_Err err = invoke(cmd, in, out, params.data(), output ? &outputCopy : nullptr, extra);
    inParamsSetup_ = false;
    currentInput_ = nullptr;
    currentEvent_ = nullptr;
    // Leftover check-outs are reported but not dropped, and the plug-in's result is returned
    // unchanged.
    if (!outstanding_.empty()) {
        fault("command " + std::to_string(cmd) + " returned with " +
              std::to_string(outstanding_.size()) + " parameters still checked out");
    }
    // Runs whatever err is, so a failed command also updates the sequence handle and the last out
    // data.
    absorb(cmd, out);
    return err;
}

void EffectHost::absorb(PF_Cmd cmd, const PF_OutData &out) {
    lastOut_ = out;
    sequence_ = out.sequence_data;
    // Each command starts with these fields zeroed or preset, so they are kept just after the
    // commands that report them; a later render would otherwise reset the version and flags to 0.
    switch (cmd) {
        case PF_Cmd_GLOBAL_SETUP:
            version_ = out.my_version;
            outFlags_ = out.out_flags;
            break;
        case PF_Cmd_PARAMS_SETUP:
            numParams_ = out.num_params;
            break;
        case PF_Cmd_SEQUENCE_SETUP:
        case PF_Cmd_SEQUENCE_RESETUP:
        case PF_Cmd_SEQUENCE_FLATTEN:
            flatSize_ = out.flat_sdata_size;
            break;
        default:
            break;
    }
}

PF_Err EffectHost::globalSetup() {
    return send(PF_Cmd_GLOBAL_SETUP);
}
PF_Err EffectHost::globalSetdown() {
    return send(PF_Cmd_GLOBAL_SETDOWN);
}
PF_Err EffectHost::paramsSetup() {
    return send(PF_Cmd_PARAMS_SETUP);
}
PF_Err EffectHost::sequenceSetup() {
    return send(PF_Cmd_SEQUENCE_SETUP);
}
PF_Err EffectHost::sequenceResetup() {
    return send(PF_Cmd_SEQUENCE_RESETUP);
}
PF_Err EffectHost::sequenceFlatten() {
    return send(PF_Cmd_SEQUENCE_FLATTEN);
}
PF_Err EffectHost::sequenceSetdown() {
    return send(PF_Cmd_SEQUENCE_SETDOWN);
}
PF_Err EffectHost::about() {
    return send(PF_Cmd_ABOUT);
}

PF_Err EffectHost::render(A_long frame, World &output, World &input) {
    return render(frame, output.layer(), input.layer());
}

PF_Err EffectHost::render(A_long frame, PF_LayerDef &output, PF_LayerDef &input) {
    // Plug-ins read the input with the output's geometry; another size or depth would send them
    // past the end of a buffer.
    if (input.width != output.width || input.height != output.height ||
        (input.world_flags & PF_WorldFlag_DEEP) != (output.world_flags & PF_WorldFlag_DEEP)) {
        throw std::invalid_argument("the input and output worlds differ in size or depth");
    }
    return send(PF_Cmd_RENDER, frame, &output, nullptr, &input);
}

PF_Err EffectHost::event(PF_EventExtra &extra, A_long frame) {
    // With no output world, in_data keeps the layer's size from the settings. The caller's own
    // record is passed, so what the plug-in writes into it is visible afterwards.
    return send(PF_Cmd_EVENT, frame, nullptr, &extra);
}

// --- Values and time -----------------------------------------------------------------------

namespace {
void requireIndex(std::size_t count, PF_ParamIndex index) {
    // The count includes slot 0, so a count of 3 allows 1 and 2. Negative values are caught before
    // the cast, which would turn them into huge ones.
    if (index < 1 || static_cast<std::size_t>(index) >= count) {
        throw std::out_of_range("no declared parameter at index " + std::to_string(index));
    }
}
}  // namespace

void EffectHost::setValue(PF_ParamIndex index, const ParamValue &value) {
    requireIndex(tracks_.size(), index);
    tracks_[index] = ParamTrack{value, {}};
}

void EffectHost::setKeyframes(PF_ParamIndex index, std::vector<Keyframe> keys) {
    requireIndex(tracks_.size(), index);
    // Keys may arrive in any order; those with equal times stay in the order given.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Keyframe &a, const Keyframe &b) { return a.seconds < b.seconds; });
    // Replaces the keys alone and leaves the track's plain value as it was, whereas setValue
    // replaces both.
    tracks_[index].keys = std::move(keys);
}

void EffectHost::setCollapsed(PF_ParamIndex index, bool collapsed) {
    requireIndex(hostFlags_.size(), index);
    if (collapsed) {
        hostFlags_[index] |= PF_ParamFlag_COLLAPSE_TWIRLY;
    } else {
        hostFlags_[index] &= ~PF_ParamFlag_COLLAPSE_TWIRLY;
    }
}

const ParamTrack &EffectHost::track(PF_ParamIndex index) const {
    requireIndex(tracks_.size(), index);
    return tracks_[index];
}

ParamValue EffectHost::valueAt(PF_ParamIndex index, double seconds) const {
    requireIndex(tracks_.size(), index);
    return evaluateTrack(defs_[index].param_type, tracks_[index], seconds);
}

double EffectHost::secondsOfFrame(double frame) const {
    // The product is computed in double, so fractional frames work: 12.5 at 25 fps is 12500 /
    // 25000, or 0.5 s.
    return frame * frameTicks_ / static_cast<double>(timeScale_);
}

// --- Bookkeeping and the test seam ---------------------------------------------------------

void EffectHost::clearCheckLogs() {
    // Clears the logs but not outstanding_, so a check-out still open is reported after the next
    // command all the same.
    checkouts_.clear();
    checkins_.clear();
}

int EffectHost::callCount(HostCallback callback) const {
    return calls_[static_cast<std::size_t>(callback)];
}

void EffectHost::failCallback(HostCallback callback, int nthCall, PF_Err error, int times) {
    if (nthCall < 1 || times < 1) throw std::invalid_argument("calls are counted from 1");
    const std::size_t i = static_cast<std::size_t>(callback);
    // Turns the relative request into absolute call numbers, both ends included: after 5 calls,
    // nthCall 2 with times 3 fails calls 7 to 9. Arming a callback again replaces its earlier
    // window.
    failures_[i] = {calls_[i] + nthCall, calls_[i] + nthCall + times - 1, error};
}

void EffectHost::clearFailures() {
    // The call counts stay, so callCount() goes on from where it was.
    failures_ = {};
}

bool EffectHost::shouldFail(HostCallback callback, PF_Err &error) {
    const std::size_t i = static_cast<std::size_t>(callback);
    // Counts the call whether or not it fails, so this must run exactly once per callback call for
    // the armed window to line up.
    const int call = ++calls_[i];
    const Failure &f = failures_[i];
    // An armed window starts at call 1 or later, which leaves 0 free to mean none; error is left
    // untouched when the call may proceed.
    if (f.fromCall == 0 || call < f.fromCall || call > f.untilCall) return false;
    error = f.error;
    return true;
}

}  // namespace velumo
