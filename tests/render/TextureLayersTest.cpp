// The texture layers' check-out and check-in orders and the result of a render's last check-in.
#include <gtest/gtest.h>

#include <vector>

#include "render/TextureLayers.h"
#include "variants/ParamSets.h"

namespace {
std::vector<PF_ParamIndex> checkedOut;
std::vector<const PF_ParamDef *> checkedIn;
PF_LayerDef givenLayer;

// Index 35 ("Texture bump") fails, 37 ("Texture opacity") has no pixels, the others have some.
PF_Err PF_CALL checkout(PF_ProgPtr, PF_ParamIndex index, A_long time, A_long, A_u_long,
                        PF_ParamDef *param) {
    EXPECT_EQ(time, 3000);
    checkedOut.push_back(index);
    if (index == 35) return PF_Err_OUT_OF_MEMORY;
    param->u.ld = givenLayer;
    if (index == 37) param->u.ld.data = nullptr;
    return PF_Err_NONE;
}

PF_Err PF_CALL checkin(PF_ProgPtr, PF_ParamDef *param) {
    checkedIn.push_back(param);
    return static_cast<PF_Err>(100 + checkedIn.size());
}

TEST(TextureLayers, CheckOutInOneOrderCheckInInAnother) {
    uint8_t pixels[64] = {};
    givenLayer = PF_LayerDef{};
    givenLayer.data = pixels, givenLayer.width = 2, givenLayer.height = 3;
    givenLayer.rowbytes = 20;
    PF_InData in{};
    in.inter.checkout_param = checkout;
    in.inter.checkin_param = checkin;
    in.current_time = 3000;
    in.local_time_step = 1000;

    TextureLayer layers[LayerCount];
    checkoutTextureLayers(&in, kTheatreIndices, layers);
    EXPECT_EQ(checkedOut, (std::vector<PF_ParamIndex>{33, 35, 37, 39}));
    EXPECT_EQ(layers[LayerTexture].data, pixels);
    EXPECT_EQ(layers[LayerTexture].stride, 20);
    EXPECT_EQ(layers[LayerBump].data, nullptr);  // check-out error
    EXPECT_EQ(layers[LayerBump].width, 0);
    EXPECT_EQ(layers[LayerOpacity].data, nullptr);  // no pixels
    EXPECT_EQ(layers[LayerOpacity].height, 0);
    EXPECT_EQ(layers[LayerReflection].width, 2);
    halveTextureStrides(layers);
    EXPECT_EQ(layers[LayerReflection].stride, 10);

    // Every layer goes back, present or not; the last one's answer is the render's result.
    EXPECT_EQ(checkinTextureLayers(&in, layers), 104);
    EXPECT_EQ(checkedIn, (std::vector<const PF_ParamDef *>{
                             &layers[LayerTexture].def, &layers[LayerOpacity].def,
                             &layers[LayerBump].def, &layers[LayerReflection].def}));
}
}  // namespace
