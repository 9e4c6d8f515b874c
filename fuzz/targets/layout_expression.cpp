// Layout expressions of UI documents against any reference geometry.
#include "FuzzTarget.h"

#include "ui/PluginUILayout.h"

#include <cstdlib>

// Evaluates one expression on both axes against geometry taken from the input's first 32 bytes,
// and stops the run when a position or size goes beyond plus or minus 2^30.
TOVRANA_FUZZ_TARGET (layout_expression)
{
    tovrana::fuzz::ByteReader in (data, size);
    PluginUILayout::Context context;
    context.reference = { in.integer(), in.integer(), in.integer(), in.integer() };
    context.lastX = in.integer();
    context.lastY = in.integer();
    context.lastWidth = in.integer();
    context.lastHeight = in.integer();
    const auto expression = in.restAsText();

    constexpr int limit = 1 << 30;
    for (int axis = 0; axis < 2; ++axis)
    {
        // Widened before std::abs, because the magnitude of the lowest int, -2147483648, does not
        // fit an int.
        TOVRANA_FUZZ_CHECK (std::abs ((long long) PluginUILayout::evalPosition (context, axis, expression)) <= limit);
        TOVRANA_FUZZ_CHECK (std::abs ((long long) PluginUILayout::evalSize (context, axis, expression)) <= limit);
    }
    return 0;
}
