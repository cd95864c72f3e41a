#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvex
{
    // The framework's default float tolerance: equal within max(FLT_MIN, FLT_EPSILON x max(|a|, |b|)).
    // JUCE 7's approximatelyEqual means something else (it fails for negative values).
    template <typename Type>
    bool approximatelyEqual (Type a, Type b) noexcept
    {
        if (a == b)
            return true;

        if (! (std::isfinite (a) && std::isfinite (b)))
            return false;

        const Type diff = std::abs (a - b);
        const Type scale = std::max (std::abs (a), std::abs (b));
        return diff <= std::max (std::numeric_limits<Type>::min(), std::numeric_limits<Type>::epsilon() * scale);
    }
}
