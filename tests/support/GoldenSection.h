#pragma once

// Finds where a function with one peak in an interval is largest.

#include <cmath>

namespace testkit
{
/** The x in [a, b] where f (x) is largest, to within tolerance, for an f that
    rises to one peak there and falls after it (golden-section search). */
template <typename Function>
double argMax (Function&& f, double a, double b, double tolerance)
{
    const auto ratio = (std::sqrt (5.0) - 1.0) / 2.0;
    auto c = b - ratio * (b - a), d = a + ratio * (b - a);
    auto fc = f (c), fd = f (d);
    while (b - a > tolerance)
    {
        if (fc > fd)
        {
            b = d, d = c, fd = fc;
            c = b - ratio * (b - a), fc = f (c);
        }
        else
        {
            a = c, c = d, fc = fd;
            d = a + ratio * (b - a), fd = f (d);
        }
    }
    return (a + b) / 2.0;
}
} // namespace testkit
