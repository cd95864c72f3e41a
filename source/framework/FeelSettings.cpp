/*
 * Picks the modifier keys for the host and does the arithmetic of snapping and stepping.
 * stepValue() turns a value into grid units, moves it with stepOnGrid(), converts it back and
 * clamps it.
 */
#include "FeelSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

namespace orvex::ui
{
    namespace
    {
        std::atomic<detail::HostCheck> hostCheckOverride { nullptr };
    }

    namespace detail
    {
        bool hostIsProTools()
        {
            return juce::PluginHostType().isProTools();
        }

        void setHostCheckOverride (HostCheck check) noexcept
        {
            hostCheckOverride.store (check);
        }
    }

    FeelModifiers feelModifiersFor (bool hostIsProTools) noexcept
    {
        if (hostIsProTools)
            return { juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), juce::ModifierKeys (juce::ModifierKeys::altModifier) };

        return { juce::ModifierKeys (juce::ModifierKeys::shiftModifier), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) };
    }

    bool hostIsProToolsNow()
    {
        if (auto check = hostCheckOverride.load())
            return check();

        return detail::hostIsProTools();
    }

    FeelModifiers feelModifiers()
    {
        // Checked before the cached answer, so an override takes effect even after the real host
        // has been asked.
        if (auto check = hostCheckOverride.load())
            return feelModifiersFor (check());

        static const bool proTools = detail::hostIsProTools();
        return feelModifiersFor (proTools);
    }

    double snapToGridOrDefault (double value, double step, double tolerance, double defaultValue, double defaultDistance)
    {
        if (step <= 0.0)
            return value;

        // The default is tried first, so it wins over a nearer grid point.
        if (defaultDistance > 0.0 && std::abs (value - defaultValue) <= defaultDistance)
            return defaultValue;

        // With step 3 and tolerance 0.5, 6.4 becomes 6 while 7.2 stays.
        const auto gridPoint = std::round (value / step) * step;
        return std::abs (value - gridPoint) <= tolerance ? gridPoint : value;
    }

    double stepOnGrid (double position, int steps)
    {
        const auto nearest = std::round (position);

        // Absorbs rounding error from the caller's division: 2.9999 stepped up gives 4, where
        // rounding up alone would stop at 3.
        if (std::abs (position - nearest) < 0.001)
            return nearest + steps;

        // Between grid points only the sign counts: 2.3 goes to 3 or 2.
        return steps <= 0 ? std::floor (position) : std::ceil (position);
    }

    double stepValue (double value, int direction, const FeelSettings& settings, bool fine, double rangeStart, double rangeEnd)
    {
        const auto lo = juce::jmin (rangeStart, rangeEnd);
        const auto hi = juce::jmax (rangeStart, rangeEnd);
        const auto s = fine ? settings.fineStep : settings.step;
        auto result = value;

        if (settings.grid == GridKind::interval)
        {
            if (s > 0.0)
                result = settings.origin + stepOnGrid ((value - settings.origin) / s, direction) * s;
        }
        else if (settings.grid == GridKind::ratio)
        {
            const auto reference = settings.origin > 0.0 ? settings.origin : 1.0;

            // A factor of 1 would make the logarithm below zero and divide by it.
            if (s > 1.0)
            {
                // Equal ratios are equal distances in logarithms: from origin 100 with factor 2,
                // 300 lies at 1.58 and steps up to 2, giving 400.
                const auto k = stepOnGrid (std::log (juce::jmax (value, 0.000001) / reference) / std::log (s), direction);
                result = reference * std::pow (s, k);
            }
        }

        return juce::jlimit (lo, hi, result);
    }
}
