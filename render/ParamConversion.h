// The parameters of one render, converted to the values the simulation and the scene use.
#pragma once

#include <stdint.h>

#include "cloth/ClothState.h"
#include "hostapi/pf_params.h"
#include "variants/Variant.h"

// What one render call holds besides the fields it writes into `cloth`.
struct FrameSettings {
    uint8_t drawMode;
    uint8_t fixationMode;
    uint8_t schedule;  // nonzero: pre-roll from the placed cloth on every call
    uint8_t collisionMode;
    int32_t columns, rows;
    float offsetX, offsetY;  // mesh translation in pixels from the frame's centre
    float rotationX, rotationY, rotationZ;
    float diffuse[3], specular[3];
    float shininess, shineStrength, selfIllumination, transparency;
    uint8_t glass;
    float refraction, opticalCoefficient, aberration;
    float texturePercent, bumpPercent, opacityPercent, reflectionPercent;
    float lightIntensity;
    float lightColor[3];
    float rotateUV, rotateWV;
};

// The draw mode of a "Rendering mode" choice; values outside the popup draw Phong.
uint8_t drawModeOfChoice(A_long choice);

// Degrees as 16.16 to radians, with the product's own value of pi.
float fixedDegreesToRadians(PF_Fixed degrees);

// A speed slider (16.16) as simulation units per step.
float speedOfFixed(PF_Fixed value);

// Reads every parameter of the set at `index` (params[0] is the input layer) for a W x H output.
// Writes the physical values, the render scales and the motion switches of `cloth` at once; the
// grid and the collision mode are left to the caller, which writes them once the sequence record
// is known. The texture layers are not read here.
void convertParams(PF_ParamDef *params[], const ParamIndices &index, VariantKind kind,
                   int32_t width, int32_t height, ClothState &cloth, FrameSettings &settings);
