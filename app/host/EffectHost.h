// The host side of one effect applied to one layer: it builds PF_InData / PF_OutData, sends the
// commands to the module's `main`, answers every callback, and keeps what a host keeps between
// commands (the parameter definitions and values, the sequence handle, the memory handles).
// Everything it learns and every callback it answers is recorded for tests to read.
//
// The handle callbacks carry no reference to their host, so while a command runs the host that
// sent it is the calling thread's active host; one command runs at a time per thread.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/host/HandleTable.h"
#include "app/host/ParamTrack.h"
#include "app/host/PluginModule.h"
#include "app/host/World.h"
#include "hostapi/pf_effect.h"

namespace velumo {

struct HostSettings {
    A_long width = 1920;  // the layer: in_data width / height and the pixels of point defaults
    A_long height = 1080;
    double fps = 25.0;  // time_scale = round(fps * kTicksPerFrame), time_step = kTicksPerFrame
    // An exact rate instead, when both are set: time_scale ticks a second, frameTicks a frame.
    A_u_long timeScale = 0;
    A_long frameTicks = 0;
    A_long quality = PF_Quality_HI;
    A_long frameCount = 1;       // total_time = frameCount * time_step
    void *mainWindow = nullptr;  // answered for PF_PlatData_MAIN_WND (an HWND on Windows)
    // Whether checkouts() and checkins() grow with every call. A long render with pre-roll
    // checks parameters out millions of times; a program that never reads the logs turns this
    // off (unmatched check-ins are still reported in callbackFaults()).
    bool keepCheckLogs = true;
};

// The callbacks a test can make fail (the void ones cannot).
enum class HostCallback {
    AddParam,
    RegisterUi,
    NewHandle,   // fails by returning a null handle
    LockHandle,  // fails by returning a null address
    GetPlatformData,
    GetCgrafData,
    CheckoutParam,
    CheckinParam,
    Count
};

struct CheckoutRecord {
    PF_ParamIndex index;
    A_long whatTime;
    A_long timeStep;
    A_u_long timeScale;
    PF_Err result;
    const PF_ParamDef *param;  // the plug-in's record that was filled
};

struct CheckinRecord {
    PF_ParamIndex index;  // as the plug-in's record says; -1 when never checked out
    const PF_ParamDef *param;
    bool matched;  // false: this record was never checked out (or already checked in)
};

// Answers a layer parameter's check-out: the layer at (index, seconds), or nullopt when no layer
// is chosen (the plug-in then receives a layer with null data).
using LayerProvider = std::function<std::optional<PF_LayerDef>(PF_ParamIndex, double seconds)>;

// The params[] array of one command: params[0] the input layer, params[i] the values at the
// command's time. Owns its records.
class ParamList {
  public:
    PF_ParamDef **data() { return pointers_.data(); }
    std::size_t size() const { return defs_.size(); }
    PF_ParamDef &operator[](std::size_t i) { return defs_[i]; }

  private:
    friend class EffectHost;
    std::vector<PF_ParamDef> defs_;
    std::vector<PF_ParamDef *> pointers_;
};

class EffectHost {
  public:
    static constexpr A_long kTicksPerFrame = 1000;

    explicit EffectHost(PluginModule module, HostSettings settings = {});
    EffectHost(const EffectHost &) = delete;  // the module holds our address as effect_ref
    EffectHost &operator=(const EffectHost &) = delete;
    // Sends nothing: a caller that started a sequence ends it with sequenceSetdown() first, as a
    // host does before unloading, or the plug-in's buffers in the record are never released.
    ~EffectHost();

    // --- Commands, as a host sends them; each returns the plug-in's result. -----------------
    PF_Err globalSetup();  // keeps my_version and out_flags
    PF_Err globalSetdown();
    PF_Err paramsSetup();    // collects the definitions; keeps num_params
    PF_Err sequenceSetup();  // these four present and take back the sequence handle
    PF_Err sequenceResetup();
    PF_Err sequenceFlatten();
    PF_Err sequenceSetdown();
    // params[0] is the input. Input and output must agree in size and depth
    // (std::invalid_argument otherwise); in_data's width and height are the output's.
    PF_Err render(A_long frame, World &output, World &input);
    PF_Err render(A_long frame, PF_LayerDef &output, PF_LayerDef &input);
    // Sends PF_Cmd_EVENT; the port-data callback answers with extra.contextH->port.
    PF_Err event(PF_EventExtra &extra, A_long frame = 0);
    PF_Err about();

    // Any command code (also ones no plug-in knows): records and params[] for `frame`, the
    // outcome taken back as for the named commands above.
    PF_Err send(PF_Cmd cmd, A_long frame = 0, PF_LayerDef *output = nullptr, void *extra = nullptr,
                PF_LayerDef *input = nullptr);

    // --- The raw pieces of a command, for tests that look at the records themselves. -------
    PF_InData makeInData(A_long frame) const;  // callbacks, times, quality, sequence handle
    // Zero but for the sequence handle and num_params (the count the host holds so far).
    PF_OutData makeOutData() const;
    ParamList paramsAt(A_long frame, PF_LayerDef *input = nullptr) const;
    // Calls `main` with this host active; nothing is taken back.
    PF_Err invoke(PF_Cmd cmd, PF_InData &in, PF_OutData &out, PF_ParamDef *params[],
                  PF_LayerDef *output, void *extra);

    // --- What the plug-in told us. -----------------------------------------------------------
    const PF_OutData &lastOutData() const { return lastOut_; }
    A_u_long pluginVersion() const { return version_; }
    A_long outFlags() const { return outFlags_; }
    A_long reportedNumParams() const { return numParams_; }  // 0 until params setup sets it
    // Index 0 is the input layer; 1.. the definitions in the order add_param accepted them,
    // string pointers re-pointed at the host's own copies.
    const std::vector<PF_ParamDef> &definitions() const { return defs_; }
    int registerUiCalls() const { return registerUiCalls_; }
    const std::optional<PF_CustomUIInfo> &customUi() const { return customUi_; }

    // --- Parameter values. A new definition starts with its default. --------------------------
    void setValue(PF_ParamIndex index, const ParamValue &value);  // drops keyframes
    void setKeyframes(PF_ParamIndex index, std::vector<Keyframe> keys);
    const ParamTrack &track(PF_ParamIndex index) const;
    ParamValue valueAt(PF_ParamIndex index, double seconds) const;
    void setLayerProvider(LayerProvider provider) { layerProvider_ = std::move(provider); }
    // The user folds a control away or opens it again: params[] and check-outs then carry
    // PF_ParamFlag_COLLAPSE_TWIRLY in its flags.
    void setCollapsed(PF_ParamIndex index, bool collapsed);

    // --- Time. ------------------------------------------------------------------------------
    A_long timeStep() const { return frameTicks_; }
    A_u_long timeScale() const { return timeScale_; }
    A_long timeOfFrame(A_long frame) const { return frame * frameTicks_; }
    double secondsOfFrame(double frame) const;

    // --- Settings that may change between commands. -------------------------------------------
    const HostSettings &settings() const { return settings_; }
    void setQuality(A_long quality) { settings_.quality = quality; }
    void setMainWindow(void *window) { settings_.mainWindow = window; }

    // --- The sequence handle the host keeps between commands. -----------------------------------
    PF_Handle sequenceHandle() const { return sequence_; }
    void setSequenceHandle(PF_Handle handle) { sequence_ = handle; }
    A_long flatSequenceSize() const { return flatSize_; }

    // --- Bookkeeping. -------------------------------------------------------------------------
    HandleTable &handles() { return handles_; }
    const HandleTable &handles() const { return handles_; }
    const std::vector<CheckoutRecord> &checkouts() const { return checkouts_; }
    const std::vector<CheckinRecord> &checkins() const { return checkins_; }
    int outstandingCheckouts() const { return static_cast<int>(outstanding_.size()); }
    void clearCheckLogs();
    // Misuse of a callback seen by the host (wrong effect_ref, add_param outside params setup,
    // a refused definition, ...), one line each, in order.
    const std::vector<std::string> &callbackFaults() const { return faults_; }
    int callCount(HostCallback callback) const;

    // --- Test seam: the nth call of a callback from now on (1 = the next) fails with `error`,
    // and so do the `times - 1` calls after it.
    void failCallback(HostCallback callback, int nthCall, PF_Err error = PF_Err_OUT_OF_MEMORY,
                      int times = 1);
    void clearFailures();

    const PluginModule &module() const { return module_; }

    // For the callback trampolines; not for callers.
    struct Callbacks;

  private:
    friend struct Callbacks;
    struct Failure {
        int fromCall = 0;  // 0: none armed
        int untilCall = 0;
        PF_Err error = PF_Err_NONE;
    };
    bool shouldFail(HostCallback callback, PF_Err &error);
    void absorb(PF_Cmd cmd, const PF_OutData &out);
    PF_Err addDefinition(PF_ParamIndex index, const PF_ParamDef &def);
    PF_Err checkout(PF_ParamIndex index, A_long whatTime, A_long timeStep, A_u_long timeScale,
                    PF_ParamDef *param);
    PF_Err checkin(PF_ParamDef *param);
    void resetDefinitions();
    void fault(std::string text) { faults_.push_back(std::move(text)); }

    PluginModule module_;
    HostSettings settings_;
    A_u_long timeScale_;
    A_long frameTicks_ = kTicksPerFrame;
    mutable PF_UtilCallbacks utils_{};  // handed out through in_data as a mutable pointer

    PF_OutData lastOut_{};
    A_u_long version_ = 0;
    A_long outFlags_ = 0;
    A_long numParams_ = 0;
    bool inParamsSetup_ = false;
    int openGroups_ = 0;
    int registerUiCalls_ = 0;
    std::optional<PF_CustomUIInfo> customUi_;

    std::vector<PF_ParamDef> defs_;
    std::deque<std::string> strings_;  // choice strings and check box texts; never move
    std::vector<ParamTrack> tracks_;
    std::vector<A_long> hostFlags_;  // flags the host adds to each definition (collapsed, ...)
    LayerProvider layerProvider_;
    PF_LayerDef *currentInput_ = nullptr;    // during a render
    PF_EventExtra *currentEvent_ = nullptr;  // during an event

    PF_Handle sequence_ = nullptr;
    A_long flatSize_ = 0;

    HandleTable handles_;
    std::vector<CheckoutRecord> checkouts_;
    std::vector<CheckinRecord> checkins_;
    std::vector<std::pair<const PF_ParamDef *, PF_ParamIndex>> outstanding_;
    std::vector<std::string> faults_;
    std::array<int, static_cast<std::size_t>(HostCallback::Count)> calls_{};
    std::array<Failure, static_cast<std::size_t>(HostCallback::Count)> failures_{};
};

}  // namespace velumo
