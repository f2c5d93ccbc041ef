// Without a window system there is no About box to show and no panel to draw: both commands
// are answered, and nothing happens.
#include "host/Commands.h"

PF_Err about(PF_HANDLER_ARGS) {
    (void)in_data, (void)out_data, (void)params, (void)output;
    return PF_Err_NONE;
}

PF_Err handleEvent(PF_HANDLER_ARGS, PF_EventExtra *extra) {
    (void)in_data, (void)out_data, (void)params, (void)output, (void)extra;
    return PF_Err_NONE;
}
