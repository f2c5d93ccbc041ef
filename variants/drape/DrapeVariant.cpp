// The Velumo Drape deliverable.
#include "variants/ParamSets.h"
#include "variants/Variant.h"

namespace {
constexpr auto layout = drapeLayout();
constexpr auto rows = rowsOf(layout);
}

// The locked range starts at 18, "Check self intersection": six fixation rows come first, and it
// is the twelfth row of forcesAndPlacement.
const Variant thisVariant = {
    VariantDrape,
#if defined(_WIN32)
    "VelumoDrape.AEX",
#else
    "VelumoDrape.so",
#endif
    "Velumo Drape",
    "Drape",
    rows.data(),
    static_cast<int>(rows.size()),
    18,
    static_cast<A_long>(rows.size()) + 1,
    indicesOf(layout),
};
