// Inside the library: which host answers a callback, and the callback table it hands out.
#pragma once

#include "app/host/EffectHost.h"

namespace velumo {

// The host whose command runs on this thread; null outside commands.
EffectHost *activeHost();

class ActiveHostScope {
  public:
    explicit ActiveHostScope(EffectHost *host);
    ~ActiveHostScope();
    ActiveHostScope(const ActiveHostScope &) = delete;
    ActiveHostScope &operator=(const ActiveHostScope &) = delete;

  private:
    EffectHost *previous_;
};

inline PF_ProgPtr effectRefOf(const EffectHost *host) {
    return reinterpret_cast<PF_ProgPtr>(const_cast<EffectHost *>(host));
}

struct EffectHost::Callbacks {
    static PF_UtilCallbacks utilities();
    static PF_InteractCallbacks interactions();

    static PF_Err PF_CALL addParam(PF_ProgPtr ref, PF_ParamIndex index, PF_ParamDefPtr def);
    static PF_Err PF_CALL registerUi(PF_ProgPtr ref, PF_CustomUIInfo *info);
    static PF_Err PF_CALL checkoutParam(PF_ProgPtr ref, PF_ParamIndex index, A_long whatTime,
                                        A_long timeStep, A_u_long timeScale, PF_ParamDef *param);
    static PF_Err PF_CALL checkinParam(PF_ProgPtr ref, PF_ParamDef *param);
    static PF_Handle PF_CALL newHandle(A_u_longlong size);
    static void *PF_CALL lockHandle(PF_Handle handle);
    static void PF_CALL unlockHandle(PF_Handle handle);
    static void PF_CALL disposeHandle(PF_Handle handle);
    static PF_Err PF_CALL platformData(PF_ProgPtr ref, PF_PlatDataID which, void *data);
    static PF_Err PF_CALL cgrafData(PF_ProgPtr ref, PF_PortRef port, PF_CGrafDataSelector selector,
                                    void *data);
    static char *PF_CALL copyString(char *dest, const char *src);

    // The active host, after checking that `ref` is its effect_ref (a mismatch is reported).
    static EffectHost *hostFor(PF_ProgPtr ref, const char *callback);
};

}  // namespace velumo
