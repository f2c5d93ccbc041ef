// What distinguishes the three deliverables: names, the parameter set and its indices, and the
// switches of the render driver. Each plug-in module defines `thisVariant`.
#pragma once

#include <stdint.h>

#include "host/ParamTable.h"

enum VariantKind : uint8_t { VariantTheatre, VariantTableau, VariantDrape };

// Where each control sits in params[]; -1 where the set has no such control. Filled from the
// control layouts at compile time (indicesOf in variants/ParamSets.h), never by hand.
struct ParamIndices {
    int information = -1, renderingMode = -1, blindFrequency = -1, drapeFixation = -1;
    int meshSizeX = -1, meshSizeY = -1, motionSpeed = -1, foldingSpeed = -1, weight = -1;
    int gravity = -1, wind = -1, windDirectionXY = -1, windDirectionXZ = -1, accelerator = -1;
    int position = -1, scaleX = -1, scaleY = -1, rotationX = -1, rotationY = -1, rotationZ = -1;
    int checkSelfIntersection = -1, timeDependentPreview = -1;
    int diffuse = -1, specular = -1, shininess = -1, shineStrength = -1, selfIllumination = -1;
    int transparency = -1, glass = -1, refraction = -1, opticalCoefficient = -1, aberration = -1;
    int texture = -1, texturePercent = -1, textureBump = -1, bumpPercent = -1;
    int textureOpacity = -1, opacityPercent = -1, textureReflection = -1, reflectionPercent = -1;
    int multiply = -1, lightColor = -1, rotateUV = -1, rotateWV = -1;

    friend constexpr bool operator==(const ParamIndices &, const ParamIndices &) = default;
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
