/*
 * Converts the host's raw parameter values into floats, mode bytes and vectors. convertParams
 * clears the frame settings, then passes the same parameter array and index table through one
 * helper per group: motion, physics, placement, material and light. Results go to two places, the
 * persistent cloth state and the settings of this frame. The helpers read each value from the
 * union member that belongs to its parameter type, so an index must point at a parameter of the
 * expected type.
 */
#include "render/ParamConversion.h"

#include <math.h>
#include <string.h>

#include "Vexel3D.h"
#include "cloth/Cloth.h"

namespace {
// Shorter than the full constant; a more exact value would slightly change every converted angle
// and so the rendered result.
constexpr double kPi = 3.141592;

// Sliders hold 16.16 fixed point: a raw 98304 gives 98304 / 65536 = 1.5.
double fixedValue(PF_ParamDef *params[], int i) {
    return params[i]->u.fd.value / 65536.0;
}
double angleValue(PF_ParamDef *params[], int i) {
    return params[i]->u.ad.value / 65536.0;
}

// Maps 0..255 to 0..1, so 51 becomes 0.2; alpha is not read.
void colorOf(PF_ParamDef *params[], int i, float rgb[3]) {
    const PF_Pixel &c = params[i]->u.cd.value;
    rgb[0] = static_cast<float>(c.red / 255.0);
    rgb[1] = static_cast<float>(c.green / 255.0);
    rgb[2] = static_cast<float>(c.blue / 255.0);
}

void convertMotion(PF_ParamDef *params[], const ParamIndices &index, ClothState &cloth) {
    cloth.tieFrequency = static_cast<uint8_t>(params[index.blindFrequency]->u.pd.value);
    cloth.motionEnabled = 1;
    cloth.motionSpeed = speedOfFixed(params[index.motionSpeed]->u.fd.value);
    cloth.foldingSpeed = speedOfFixed(params[index.foldingSpeed]->u.fd.value);
}

void convertPhysics(PF_ParamDef *params[], const ParamIndices &index, ClothState &cloth) {
    cloth.freeWeight = static_cast<float>(fixedValue(params, index.weight));
    cloth.gravity = static_cast<float>(fixedValue(params, index.gravity));
    cloth.windForce = static_cast<float>(fixedValue(params, index.wind));
    // The quarter turn makes a dial at 0 point along negative y: a is about -pi/2, so wind[0] is
    // near 0 and wind[1] near -10.
    const float a =
        static_cast<float>((angleValue(params, index.windDirectionXY) - 90.0) * kPi / 180.0);
    const float b = static_cast<float>(fixedValue(params, index.windDirectionXZ) * kPi / 180.0);
    cloth.wind[0] = static_cast<float>(10.0 * cos(a));
    cloth.wind[1] = static_cast<float>(10.0 * sin(a));
    // The z part is added without shortening x and y, so the vector is longer than 10 whenever b
    // is not a multiple of a half turn: at 90 degrees it is about 14.1.
    cloth.wind[2] = static_cast<float>(10.0 * sin(b));
    cloth.accelerator = static_cast<float>(fixedValue(params, index.accelerator) / 100.0);
}

void convertPlacement(PF_ParamDef *params[], const ParamIndices &index, int32_t width,
                      int32_t height, ClothState &cloth, FrameSettings &s) {
    const PF_PointDef &position = params[index.position]->u.td;
    // The point counts from the frame's corner, the offset from its centre: x = 1060 in a frame
    // 1920 wide gives 1060 - 960 = 100.
    s.offsetX = static_cast<float>(position.x_value / 65536.0 - width / 2.0);
    s.offsetY = static_cast<float>(position.y_value / 65536.0 - height / 2.0);
    // Scales are relative to a 500 by 500 frame: a slider at 2 in a frame 1000 wide gives 4. Width
    // and height act separately, so a frame that is not square scales the axes differently.
    cloth.renderScaleX = static_cast<float>(fixedValue(params, index.scaleX) * (width / 500.0));
    cloth.renderScaleY = static_cast<float>(fixedValue(params, index.scaleY) * (height / 500.0));
    s.rotationX = fixedDegreesToRadians(params[index.rotationX]->u.ad.value);
    s.rotationY = fixedDegreesToRadians(params[index.rotationY]->u.ad.value);
    s.rotationZ = fixedDegreesToRadians(params[index.rotationZ]->u.ad.value);
}

void convertMaterial(PF_ParamDef *params[], const ParamIndices &index, FrameSettings &s) {
    colorOf(params, index.diffuse, s.diffuse);
    colorOf(params, index.specular, s.specular);
    s.shininess = static_cast<float>(fixedValue(params, index.shininess) / 10.0);
    s.shineStrength = static_cast<float>(fixedValue(params, index.shineStrength) / 10.0);
    s.selfIllumination = static_cast<float>(fixedValue(params, index.selfIllumination) / 100.0);
    // Stored negated: a slider at 25 becomes -0.25.
    s.transparency = static_cast<float>(-fixedValue(params, index.transparency) / 100.0);
    s.glass = static_cast<uint8_t>(params[index.glass]->u.bd.value);
    s.refraction = static_cast<float>(fixedValue(params, index.refraction) / 10.0);
    s.opticalCoefficient = static_cast<float>(fixedValue(params, index.opticalCoefficient) / 10.0);
    s.aberration = static_cast<float>(fixedValue(params, index.aberration));
    s.texturePercent = static_cast<float>(fixedValue(params, index.texturePercent) / 100.0);
    s.opacityPercent = static_cast<float>(fixedValue(params, index.opacityPercent) / 100.0);
    // Divided by 1000, unlike the other percentages here: 50 becomes 0.05.
    s.bumpPercent = static_cast<float>(fixedValue(params, index.bumpPercent) / 1000.0);
    s.reflectionPercent = static_cast<float>(fixedValue(params, index.reflectionPercent) / 100.0);
}

void convertLight(PF_ParamDef *params[], const ParamIndices &index, FrameSettings &s) {
    s.lightIntensity = static_cast<float>(fixedValue(params, index.multiply) / 100.0);
    colorOf(params, index.lightColor, s.lightColor);
    s.rotateUV = fixedDegreesToRadians(params[index.rotateUV]->u.ad.value);
    // Comes from a slider, not an angle dial as rotateUV does; both hold 16.16 degrees, so the
    // same conversion fits.
    s.rotateWV = fixedDegreesToRadians(params[index.rotateWV]->u.fd.value);
}
}  // namespace

uint8_t drawModeOfChoice(A_long choice) {
    // Ordered as the popup's choices, which count from 1: choice 5 reads modes[4], Phong. The
    // bound of 7 below must change together with this table.
    static const uint8_t modes[] = {VX_MODE_ROUGH, VX_MODE_LINE,    VX_MODE_WIRE,  VX_MODE_FLAT,
                                    VX_MODE_PHONG, VX_MODE_PATCHES, VX_MODE_BEZIER};
    if (choice < 1 || choice > 7) return VX_MODE_PHONG;
    return modes[choice - 1];
}

float fixedDegreesToRadians(PF_Fixed degrees) {
    return static_cast<float>(degrees / 65536.0 * kPi / 180.0);
}

float speedOfFixed(PF_Fixed value) {
    // A slider at 2.5 (raw 163840) gives 0.0025.
    return static_cast<float>(value / 65536.0 / 1000.0);
}

void convertParams(PF_ParamDef *params[], const ParamIndices &index, VariantKind kind,
                   int32_t width, int32_t height, ClothState &cloth, FrameSettings &settings) {
    // Works because FrameSettings is plain data; a member with a constructor would rule it out.
    memset(&settings, 0, sizeof settings);
    settings.drawMode = drawModeOfChoice(params[index.renderingMode]->u.pd.value);
    // The drape fixation popup is read for that variant alone; the others are tied at the top
    // whatever its index holds.
    settings.fixationMode = kind == VariantDrape
                                ? static_cast<uint8_t>(params[index.drapeFixation]->u.pd.value)
                                : static_cast<uint8_t>(FixationTopTied);
    settings.columns = params[index.meshSizeX]->u.sd.value;
    settings.rows = params[index.meshSizeY]->u.sd.value;
    // For a drape the cloth's tie frequency, motion switch and speeds keep the values they had
    // before the call.
    if (kind != VariantDrape) convertMotion(params, index, cloth);
    convertPhysics(params, index, cloth);
    convertPlacement(params, index, width, height, cloth, settings);
    // Never 0: an unticked box gives 1, a ticked one 2.
    settings.collisionMode = params[index.checkSelfIntersection]->u.bd.value != 0 ? 2 : 1;
    settings.schedule = static_cast<uint8_t>(params[index.timeDependentPreview]->u.bd.value);
    convertMaterial(params, index, settings);
    convertLight(params, index, settings);
}
