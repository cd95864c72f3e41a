#pragma once

#include <cmath>

namespace pendra::ui
{
    // Halves go away from zero (2.5 -> 3, -2.5 -> -3). juce::roundToInt rounds halves to even.
    inline int roundHalfAwayFromZero (double value) noexcept
    {
        return (int) std::round (value);
    }

    // Halves go to the even neighbour (2.5 -> 2, 3.5 -> 4), whatever the FPU rounding mode.
    inline int roundHalfToEven (double value) noexcept
    {
        const auto lower = std::floor (value);
        const auto fraction = value - lower;

        if (fraction > 0.5)
            return (int) lower + 1;

        if (fraction < 0.5)
            return (int) lower;

        return std::fmod (lower, 2.0) == 0.0 ? (int) lower : (int) lower + 1;
    }

    // A value that reads as zero at one decimal is exactly zero, so it never shows as "-0.0".
    inline double zeroIfShownAsZero (double value) noexcept
    {
        return std::abs (value) < 0.05 ? 0.0 : value;
    }
}
