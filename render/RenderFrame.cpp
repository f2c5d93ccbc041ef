// Placeholder until the render driver lands: leaves the output as the host gave it.
#include "host/Commands.h"

PF_Err renderFrame(PF_HANDLER_ARGS) {
    (void)in_data, (void)out_data, (void)params, (void)output;
    return PF_Err_NONE;
}
