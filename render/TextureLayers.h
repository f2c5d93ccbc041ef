// The four texture layers of a render: checked out at the render's time, checked back in after
// the frame is drawn.
#pragma once

#include <stdint.h>

#include "hostapi/pf_effect.h"
#include "variants/Variant.h"

// In check-out order.
enum TextureLayerSlot { LayerTexture, LayerBump, LayerOpacity, LayerReflection, LayerCount };

struct TextureLayer {
    PF_ParamDef def;  // the record the host filled; handed back at check-in
    int32_t width, height;
    int32_t stride;    // channel values per row (rowbytes, halved in a 16-bit frame)
    const void *data;  // null: the layer is absent
};

// Checks out "Texture", "Texture bump", "Texture opacity" and "Texture reflection" in this
// order. A layer is present when the host answers without error with pixel data and a size of at
// least one pixel; errors go no further.
void checkoutTextureLayers(PF_InData *in_data, const ParamIndices &index,
                           TextureLayer layers[LayerCount]);

// Halves each present layer's row stride so that it counts 16-bit channel values.
void halveTextureStrides(TextureLayer layers[LayerCount]);

// Checks every layer in, present or not, in the order Texture, opacity, bump, reflection, and
// returns the host's result of the last check-in.
PF_Err checkinTextureLayers(PF_InData *in_data, TextureLayer layers[LayerCount]);
