// What distinguishes the three deliverables: names, the parameter set and its indices, and the
// switches of the render driver. Each plug-in module defines `thisVariant`.
#pragma once

#include <stdint.h>

#include "host/ParamTable.h"

enum VariantKind : uint8_t { VariantTheatre, VariantTableau, VariantDrape };

// Where each control sits in params[]; -1 where the set has no such control.
struct ParamIndices {
    int information, renderingMode, blindFrequency, drapeFixation, meshSizeX, meshSizeY;
    int motionSpeed, foldingSpeed, weight, gravity, wind, windDirectionXY, windDirectionXZ;
    int accelerator, position, scaleX, scaleY, rotationX, rotationY, rotationZ;
    int checkSelfIntersection, timeDependentPreview;
    int diffuse, specular, shininess, shineStrength, selfIllumination, transparency;
    int glass, refraction, opticalCoefficient, aberration;
    int texture, texturePercent, textureBump, bumpPercent, textureOpacity, opacityPercent;
    int textureReflection, reflectionPercent;
    int multiply, lightColor, rotateUV, rotateWV;
};

struct Variant {
    VariantKind kind;
    const char *shippedFileName;  // the plug-in file as shipped on this platform
    const char *effectName;       // "Velumo Theatre"
    const char *variantName;      // "Theatre"
    const ParamRow *rows;         // indices 1 upward
    int rowCount;
    int firstLockedIndex;  // this control and every one after it cannot be animated
    A_long numParams;      // rows + the input layer
    ParamIndices index;
};

extern const Variant thisVariant;
