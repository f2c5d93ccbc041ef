// The callbacks a plug-in reaches through in_data, and the host's answers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "app/host/ActiveHost.h"
#include "app/host/ParamValidation.h"

namespace velumo {

namespace {
// One pointer per thread, so hosts running on different threads do not see each other. The handle
// callbacks get no effect_ref and can find their host only through it.
thread_local EffectHost *active = nullptr;
}  // namespace

EffectHost *activeHost() {
    return active;
}

// Remembers the host that was active so the destructor can put it back. Scopes therefore nest:
// with A active, a scope for B makes B current and its end restores A. They must end in reverse
// order, on the thread that opened them.
ActiveHostScope::ActiveHostScope(EffectHost *host) : previous_(active) {
    active = host;
}
ActiveHostScope::~ActiveHostScope() {
    active = previous_;
}

using CB = EffectHost::Callbacks;

PF_UtilCallbacks CB::utilities() {
    PF_UtilCallbacks utils{};
    utils.host_new_handle = newHandle;
    utils.host_lock_handle = lockHandle;
    utils.host_unlock_handle = unlockHandle;
    utils.host_dispose_handle = disposeHandle;
    utils.get_platform_data = platformData;
    utils.get_cgraf_data = cgrafData;
    utils.ansi.strcpy = copyString;
    return utils;
}

PF_InteractCallbacks CB::interactions() {
    PF_InteractCallbacks inter{};
    inter.checkout_param = checkoutParam;
    inter.checkin_param = checkinParam;
    inter.add_param = addParam;
    inter.register_ui = registerUi;
    return inter;
}

// Null means that no host is active on this thread, or that ref belongs to another one. Only the
// second case is recorded, on the active host, since without a host there is nowhere to record it.
// Callers turn both into PF_Err_INVALID_CALLBACK.
EffectHost *CB::hostFor(PF_ProgPtr ref, const char *callback) {
    EffectHost *host = activeHost();
    if (host != nullptr && ref != effectRefOf(host)) {
        host->fault(std::string(callback) + " called with another effect_ref");
        return nullptr;
    }
    return host;
}

// --- Parameter definitions -------------------------------------------------------------------

PF_Err CB::addParam(PF_ProgPtr ref, PF_ParamIndex index, PF_ParamDefPtr def) {
    EffectHost *host = hostFor(ref, "add_param");
    if (host == nullptr) return PF_Err_INVALID_CALLBACK;
    PF_Err err = PF_Err_NONE;
    // A failure asked for through shouldFail comes before the phase and null checks, so its code
    // is returned even for a call that would be refused anyway.
    if (host->shouldFail(HostCallback::AddParam, err)) return err;
    if (!host->inParamsSetup_) {
        host->fault("add_param outside PF_Cmd_PARAMS_SETUP");
        return PF_Err_INVALID_CALLBACK;
    }
    if (def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    return host->addDefinition(index, *def);
}

// Appends to defs_, tracks_ and hostFlags_ together, because checkout uses one index for all
// three. Every refusal comes before the first change, so a refused definition leaves only a fault
// behind and does not use up an index.
PF_Err EffectHost::addDefinition(PF_ParamIndex index, const PF_ParamDef &def) {
    const auto next = static_cast<PF_ParamIndex>(defs_.size());
    const std::string where = "definition " + std::to_string(next);
    // -1 means "append"; any other index must be the next free one. With three definitions held,
    // -1 and 3 are accepted, while 2 and 4 give PF_Err_INVALID_INDEX.
    if (index != -1 && index != next) {
        fault(where + " given index " + std::to_string(index));
        return PF_Err_INVALID_INDEX;
    }
    if (const PF_Err err = validateDefinition(def); err != PF_Err_NONE) {
        fault(where + " refused as inconsistent");
        return err;
    }
    // Keeps openGroups_ from going below zero: in the sequence start, end, end the third
    // definition is refused.
    if (def.param_type == PF_Param_GROUP_END && openGroups_ == 0) {
        fault(where + " ends a group that was never started");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (def.param_type == PF_Param_GROUP_START) ++openGroups_;
    if (def.param_type == PF_Param_GROUP_END) --openGroups_;

    PF_ParamDef kept = def;
    ParamTrack initial;
    switch (def.param_type) {
        case PF_Param_POPUP:
            // The plug-in's text need not outlive the call, so the kept definition points at a
            // copy in strings_. That container must not move its strings when it grows, or earlier
            // pointers would dangle. validateDefinition has already refused a null namesptr.
            kept.u.pd.namesptr = strings_.emplace_back(def.u.pd.namesptr).c_str();
            initial.constant.scalar = def.u.pd.dephault;
            break;
        case PF_Param_CHECKBOX:
            // Unlike a popup's names, this pointer may be null after validation, and a std::string
            // cannot be built from null.
            if (def.u.bd.nameptr)
                kept.u.bd.nameptr = strings_.emplace_back(def.u.bd.nameptr).c_str();
            initial.constant.scalar = def.u.bd.dephault;
            break;
        case PF_Param_SLIDER:
            initial.constant.scalar = def.u.sd.dephault;
            break;
        case PF_Param_FIX_SLIDER:
            initial.constant.scalar = def.u.fd.dephault;
            break;
        case PF_Param_ANGLE:
            initial.constant.scalar = def.u.ad.dephault;
            break;
        case PF_Param_COLOR:
            initial.constant.color = def.u.cd.dephault;
            break;
        // Example: 50 percent is 3276800 in 16.16. On a layer 1920 wide, 3276800 * 1920 / 100 =
        // 62914560, which is 960 pixels in 16.16. The product passes the 32-bit range, hence the
        // double.
        case PF_Param_POINT:
            // Point defaults are percentages of the layer; values are layer pixels.
            initial.constant.x = static_cast<PF_Fixed>(
                std::llround(static_cast<double>(def.u.td.x_dephault) * settings_.width / 100.0));
            initial.constant.y = static_cast<PF_Fixed>(
                std::llround(static_cast<double>(def.u.td.y_dephault) * settings_.height / 100.0));
            break;
        // Layers, group markers and PF_Param_NO_DATA have no value to keep, but still get a track
        // of zeros so the indices stay aligned.
        default:
            break;
    }
    defs_.push_back(kept);
    tracks_.push_back(std::move(initial));
    hostFlags_.push_back(0);
    return PF_Err_NONE;
}

PF_Err CB::registerUi(PF_ProgPtr ref, PF_CustomUIInfo *info) {
    EffectHost *host = hostFor(ref, "register_ui");
    if (host == nullptr) return PF_Err_INVALID_CALLBACK;
    PF_Err err = PF_Err_NONE;
    if (host->shouldFail(HostCallback::RegisterUi, err)) return err;
    if (!host->inParamsSetup_) {
        host->fault("register_ui outside PF_Cmd_PARAMS_SETUP");
        return PF_Err_INVALID_CALLBACK;
    }
    if (info == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // Each accepted call is counted, and its record replaces the one before, so customUi_ holds
    // the last registration.
    ++host->registerUiCalls_;
    host->customUi_ = *info;
    return PF_Err_NONE;
}

// --- Check-out and check-in --------------------------------------------------------------------

PF_Err CB::checkoutParam(PF_ProgPtr ref, PF_ParamIndex index, A_long whatTime, A_long timeStep,
                         A_u_long timeScale, PF_ParamDef *param) {
    EffectHost *host = hostFor(ref, "checkout_param");
    if (host == nullptr) return PF_Err_INVALID_CALLBACK;
    return host->checkout(index, whatTime, timeStep, timeScale, param);
}

// Fills param with the stored definition and its value at the requested time. On failure param is
// left untouched and nothing is added to outstanding_, so a failed check-out has no check-in to
// match.
PF_Err EffectHost::checkout(PF_ParamIndex index, A_long whatTime, A_long timeStep,
                            A_u_long timeScale, PF_ParamDef *param) {
    PF_Err err = PF_Err_NONE;
    // When a failure is asked for, the argument checks are skipped and err keeps the code set by
    // shouldFail.
    if (!shouldFail(HostCallback::CheckoutParam, err)) {
        if (param == nullptr || timeScale == 0) {
            err = PF_Err_BAD_CALLBACK_PARAM;
        } else if (index < 0 || static_cast<std::size_t>(index) >= defs_.size()) {
            err = PF_Err_INVALID_INDEX;
        }
    }
    // Logged before the error return, so failed check-outs appear too, with their error code.
    if (settings_.keepCheckLogs)
        checkouts_.push_back({index, whatTime, timeStep, timeScale, err, param});
    if (err != PF_Err_NONE) {
        fault("checkout_param of index " + std::to_string(index) + " failed");
        return err;
    }

    // whatTime counts units of 1 / timeScale second: 48 at a scale of 24 is 2.0 s. A zero scale
    // was refused above. timeStep goes to the log only and does not affect the value.
    const double seconds = static_cast<double>(whatTime) / timeScale;
    *param = defs_[index];
    // The host's flags are added to the caller's copy only; the stored definition keeps the flags
    // the plug-in gave.
    param->flags |= hostFlags_[index];
    if (param->param_type == PF_Param_LAYER) {
        std::optional<PF_LayerDef> layer;
        if (layerProvider_) layer = layerProvider_(index, seconds);
        // The provider has the first say. Only index 0 falls back to the current input, and a
        // layer found neither way is delivered as a default PF_LayerDef.
        if (!layer && index == 0 && currentInput_ != nullptr) layer = *currentInput_;
        param->u.ld = layer.value_or(PF_LayerDef{});
    } else {
        storeValue(*param, evaluateTrack(param->param_type, tracks_[index], seconds));
    }
    // Entries are keyed by the record's address. Checking out twice into the same record adds two
    // entries, and each needs its own check-in.
    outstanding_.emplace_back(param, index);
    return PF_Err_NONE;
}

PF_Err CB::checkinParam(PF_ProgPtr ref, PF_ParamDef *param) {
    EffectHost *host = hostFor(ref, "checkin_param");
    if (host == nullptr) return PF_Err_INVALID_CALLBACK;
    return host->checkin(param);
}

// Matches by the record's address, not by its contents. The entry is removed even when shouldFail
// refuses the call, so a requested error does not leave the record outstanding. An unmatched
// record that is not null is a fault, yet the plug-in still gets PF_Err_NONE.
PF_Err EffectHost::checkin(PF_ParamDef *param) {
    PF_Err err = PF_Err_NONE;
    const bool refused = shouldFail(HostCallback::CheckinParam, err);
    auto it = std::find_if(outstanding_.begin(), outstanding_.end(),
                           [param](const auto &entry) { return entry.first == param; });
    const bool matched = it != outstanding_.end();
    // Must run before the erase below, which invalidates the iterator. -1 stands for the index of
    // an unmatched record.
    if (settings_.keepCheckLogs) checkins_.push_back({matched ? it->second : -1, param, matched});
    if (matched) {
        outstanding_.erase(it);
    } else {
        fault("checkin_param of a record that was not checked out");
    }
    if (refused) return err;
    return param == nullptr ? PF_Err_BAD_CALLBACK_PARAM : PF_Err_NONE;
}

// --- Memory handles ----------------------------------------------------------------------------

PF_Handle CB::newHandle(A_u_longlong size) {
    EffectHost *host = activeHost();
    if (host == nullptr) return nullptr;
    // The callback returns a pointer, so the error code has nowhere to go and null is the only
    // sign of failure.
    PF_Err ignored = PF_Err_NONE;
    if (host->shouldFail(HostCallback::NewHandle, ignored)) return nullptr;
    // Sizes above the largest A_long are refused with a fault. Zero passes this test and comes
    // back from create as null, without a fault.
    if (size > std::numeric_limits<A_long>::max()) {
        host->fault("host_new_handle of " + std::to_string(size) + " bytes");
        return nullptr;
    }
    return host->handles_.create(static_cast<std::size_t>(size));
}

void *CB::lockHandle(PF_Handle handle) {
    EffectHost *host = activeHost();
    if (host == nullptr) return nullptr;
    PF_Err ignored = PF_Err_NONE;
    // Returns before the table is touched, so a requested failure leaves the lock count as it was
    // and must not be followed by an unlock.
    if (host->shouldFail(HostCallback::LockHandle, ignored)) return nullptr;
    return host->handles_.lock(handle);
}

void CB::unlockHandle(PF_Handle handle) {
    // There is no result to carry an error; without an active host the call does nothing.
    if (EffectHost *host = activeHost()) host->handles_.unlock(handle);
}

void CB::disposeHandle(PF_Handle handle) {
    if (EffectHost *host = activeHost()) host->handles_.dispose(handle);
}

// --- Platform data ------------------------------------------------------------------------------

PF_Err CB::platformData(PF_ProgPtr ref, PF_PlatDataID which, void *data) {
    EffectHost *host = hostFor(ref, "get_platform_data");
    if (host == nullptr) return PF_Err_INVALID_CALLBACK;
    PF_Err err = PF_Err_NONE;
    if (host->shouldFail(HostCallback::GetPlatformData, err)) return err;
    // Only the main window can be asked for. data must point at a void * that receives it.
    if (data == nullptr || which != PF_PlatData_MAIN_WND) {
        host->fault("get_platform_data with selector " + std::to_string(which));
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *static_cast<void **>(data) = host->settings_.mainWindow;
    return PF_Err_NONE;
}

PF_Err CB::cgrafData(PF_ProgPtr ref, PF_PortRef port, PF_CGrafDataSelector selector, void *data) {
    EffectHost *host = hostFor(ref, "get_cgraf_data");
    if (host == nullptr) return PF_Err_INVALID_CALLBACK;
    PF_Err err = PF_Err_NONE;
    if (host->shouldFail(HostCallback::GetCgrafData, err)) return err;
    const PF_EventExtra *event = host->currentEvent_;
    // Valid only while an event is being handled, and only for that event's own port. The order
    // matters: event and contextH are tested for null before they are followed.
    if (data == nullptr || selector != PF_CGrafData_HDC || event == nullptr ||
        event->contextH == nullptr || event->contextH->port != port) {
        host->fault("get_cgraf_data outside an event or for another port");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // The port of an event's context is its device context.
    *static_cast<void **>(data) = port;
    return PF_Err_NONE;
}

// dest must have room for src and its terminator, and the two must not overlap.
char *CB::copyString(char *dest, const char *src) {
    return std::strcpy(dest, src);
}

}  // namespace velumo
