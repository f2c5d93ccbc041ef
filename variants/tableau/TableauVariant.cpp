// The Velumo Tableau deliverable.
#include "variants/ParamSets.h"
#include "variants/Variant.h"

namespace {
constexpr auto layout = theatreLayout(true);
constexpr auto rows = rowsOf(layout);
}

// Locking starts at 20, "Check self intersection", after 8 motion rows and 11 others; a row
// inserted before it means changing this number too.
const Variant thisVariant = {
    VariantTableau,
#if defined(_WIN32)
    "VelumoTableau.AEX",
#else
    "VelumoTableau.so",
#endif
    "Velumo Tableau",
    "Tableau",
    rows.data(),
    static_cast<int>(rows.size()),
    20,
    static_cast<A_long>(rows.size()) + 1,
    indicesOf(layout),
};
