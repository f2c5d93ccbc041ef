#include "cloth/ClothState.h"

// Load values: the extent never changes; the switches start off.
ClothState cloth = [] {
    ClothState state{};
    state.clothExtent = 5.0f;
    state.tieFrequency = 1;
    state.normaliseVertexNormals = 1;
    return state;
}();
