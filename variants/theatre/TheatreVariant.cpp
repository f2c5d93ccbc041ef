// The Velumo Theatre deliverable.
#include "variants/ParamSets.h"
#include "variants/Variant.h"

namespace {
constexpr auto layout = theatreLayout(false);
// thisVariant keeps a pointer into this array, so it must be an object that lives as long as the
// module, not a temporary.
constexpr auto rows = rowsOf(layout);
}

const Variant thisVariant = {
    VariantTheatre,
#if defined(_WIN32)
    "VelumoTheatre.AEX",
#else
    "VelumoTheatre.so",
#endif
    "Velumo Theatre",
    "Theatre",
    rows.data(),
    static_cast<int>(rows.size()),
    20,
    static_cast<A_long>(rows.size()) + 1,
    indicesOf(layout),
};
