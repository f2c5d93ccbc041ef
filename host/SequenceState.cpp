/*
 * Creates, keeps and tears down the record that carries the cloth's buffers from one render to the
 * next. Setup stores a zeroed record in a host handle, resetup makes one only when the host brings
 * none, and setdown frees the buffers before it disposes of the handle. releaseSequenceBuffers
 * frees what the record points to, not the record itself.
 */
#include "host/SequenceState.h"

#include <string.h>

#include "host/Commands.h"
#include "platform/PageAlloc.h"

void releaseSequenceBuffers(SequenceRecord &record) {
    record.bufferBytes = 0;
    ClothNode **nodeBuffers[] = {&record.forces, &record.normals, &record.initialPositions,
                                 &record.positionsA, &record.positionsB};
    pageRelease(record.links);
    record.links = nullptr;
    for (ClothNode **buffer : nodeBuffers) {
        pageRelease(*buffer);
        *buffer = nullptr;
    }
    // Cleared along with the buffers: a remembered grid size would claim a layout that has no
    // memory behind it.
    record.builtColumns = record.builtRows = 0;
    releaseClothScratch(record.clothScratch);
    // A sequence that stops rendering gives back the frame images its renders left for reuse.
    pageTrim();
}

PF_Err sequenceSetup(PF_HANDLER_ARGS) {
    (void)params, (void)output;
    PF_Handle handle = in_data->utils->host_new_handle(sizeof(SequenceRecord));
    if (handle == nullptr) return -108;
    auto *record = static_cast<SequenceRecord *>(in_data->utils->host_lock_handle(handle));
    // Null pointers stand for buffers not yet allocated. pageRelease returns at once on null, so
    // the links and node buffers of a sequence that never rendered can be released too.
    if (record != nullptr) memset(record, 0, sizeof *record);
    in_data->utils->host_unlock_handle(handle);
    out_data->sequence_data = handle;
    out_data->flat_sdata_size = sizeof(SequenceRecord);
    return PF_Err_NONE;
}

PF_Err sequenceResetup(PF_HANDLER_ARGS) {
    if (in_data->sequence_data == nullptr) return sequenceSetup(in_data, out_data, params, output);
    return PF_Err_NONE;
}

PF_Err sequenceSetdown(PF_HANDLER_ARGS) {
    (void)params, (void)output;
    if (in_data->sequence_data == nullptr) return PF_Err_NONE;
    PF_Handle handle = out_data->sequence_data;
    if (handle != nullptr) {
        auto *record = static_cast<SequenceRecord *>(in_data->utils->host_lock_handle(handle));
        if (record != nullptr) releaseSequenceBuffers(*record);
        in_data->utils->host_unlock_handle(handle);
    }
    in_data->utils->host_dispose_handle(in_data->sequence_data);
    out_data->sequence_data = nullptr;
    return PF_Err_NONE;
}
