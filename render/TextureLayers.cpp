/*
 * Borrows the four texture layers from the host for one render and hands them back. The check-out
 * fills the records the other two functions work on, so it must come first. Halving changes the
 * strides in place and therefore may run only once per check-out.
 */
#include "render/TextureLayers.h"

#include <string.h>

void checkoutTextureLayers(PF_InData *in_data, const ParamIndices &index,
                           TextureLayer layers[LayerCount]) {
    const int paramIndex[LayerCount] = {index.texture, index.textureBump, index.textureOpacity,
                                        index.textureReflection};
    for (int i = 0; i < LayerCount; ++i) {
        TextureLayer &layer = layers[i];
        // A layer skipped below stays absent through this, with null data and a stride of 0 that
        // halving does not change.
        memset(&layer, 0, sizeof layer);
        const PF_Err err = in_data->inter.checkout_param(
            in_data->effect_ref, paramIndex[i], in_data->current_time, in_data->local_time_step,
            in_data->time_scale, &layer.def);
        const PF_LayerDef &ld = layer.def.u.ld;
        if (err != PF_Err_NONE || ld.data == nullptr || ld.width <= 0 || ld.height <= 0) continue;
        layer.width = ld.width;
        layer.height = ld.height;
        layer.stride = ld.rowbytes;
        layer.data = ld.data;
    }
}

void halveTextureStrides(TextureLayer layers[LayerCount]) {
    for (int i = 0; i < LayerCount; ++i) layers[i].stride /= 2;
}

PF_Err checkinTextureLayers(PF_InData *in_data, TextureLayer layers[LayerCount]) {
    // Opacity comes before bump here, unlike in the enum, so records are picked by slot and not by
    // position.
    const TextureLayerSlot order[LayerCount] = {LayerTexture, LayerOpacity, LayerBump,
                                                LayerReflection};
    PF_Err result = PF_Err_NONE;
    for (TextureLayerSlot slot : order) {
        result = in_data->inter.checkin_param(in_data->effect_ref, &layers[slot].def);
    }
    return result;
}
