/*
 * Formats parameter values for display and supplies the table that configures the eight value
 * controls. Each row joins a parameter id and undo name to its drag and wheel feel, its display
 * and entry formatters, its parser and its tooltip. Callers fetch a row through valueControlRow,
 * which builds the table on first use. Frequencies and times are cleaned of float noise before a
 * format is chosen, so text doesn't flip between formats at a boundary.
 */
#include "ValueControl.h"

#include "Rounding.h"
#include "engine/Parameters.h"

#include <array>
#include <cmath>

namespace pendra::ui
{
    namespace
    {
        // Parameter values come back through a normalised float and its skew: 1000 Hz may read
        // 999.9995. Rounding to six significant digits keeps such a value on the right side of a
        // format boundary.
        double withoutFloatNoise (double value)
        {
            // Zero has no logarithm to scale by, and NaN or infinity can't be rounded to digits,
            // so these pass through unchanged.
            if (value == 0.0 || ! std::isfinite (value))
                return value;

            // The scale moves six significant digits in front of the decimal point. For 999.9999
            // the logarithm rounds up to 3 and the scale is 1000, so 999999.9 rounds to 1000000
            // and comes back as 1000.
            const auto scale = std::pow (10.0, 6.0 - std::ceil (std::log10 (std::abs (value))));
            return std::round (value * scale) / scale;
        }
    }

    juce::String formatFrequency (double hz)
    {
        // Cleaned before the comparisons: 999.9999 shows as "1.00 kHz", where the raw value would
        // have become "1000 Hz".
        hz = withoutFloatNoise (hz);

        // Decimals shrink as the value grows: 1500 gives "1.50 kHz" and 12500 gives "12.5 kHz".
        if (hz >= 1000.0)
            return juce::String (hz / 1000.0, hz >= 10000.0 ? 1 : 2) + " kHz";

        if (hz >= 100.0)
            return juce::String (roundHalfToEven (hz)) + " Hz";

        return juce::String (hz, 1) + " Hz";
    }

    juce::String formatDecibels (double db)
    {
        // Zeroed before the sign is chosen, so 0.04 doesn't get a plus in front of a zero.
        db = zeroIfShownAsZero (db);
        return (db > 0.0 ? "+" : "") + formatOneDecimal (db) + " dB";
    }

    juce::String formatMilliseconds (double ms)
    {
        // Same order as for frequency: 99.99999 becomes 100 first and shows as "100 ms", not
        // "100.0 ms".
        ms = withoutFloatNoise (ms);

        if (ms >= 100.0)
            return juce::String (roundHalfToEven (ms)) + " ms";

        return juce::String (ms, 1) + " ms";
    }

    juce::String formatSlopeName (double slopeIndex)
    {
        const auto& names = slopeChoices();
        // Rounded first, then clamped, so an index beyond either end shows the nearest slope name.
        return names[juce::jlimit (0, names.size() - 1, roundHalfAwayFromZero (slopeIndex))];
    }

    namespace
    {
        using orvex::ui::FeelSettings;
        using orvex::ui::GridKind;

        // The nine doubles are positional, so two swapped arguments still compile. Check the order
        // here when editing a row.
        FeelSettings makeFeel (GridKind grid, double step, double fineStep, double origin, double fineDragFactor,
                               double snapStep, double snapTolerance, double snapDefault, double snapDefaultDistance,
                               double defaultValue)
        {
            FeelSettings f;
            f.grid = grid;
            f.step = step;
            f.fineStep = fineStep;
            f.origin = origin;
            f.fineDragFactor = fineDragFactor;
            f.snapStep = snapStep;
            f.snapTolerance = snapTolerance;
            f.snapDefault = snapDefault;
            f.snapDefaultDistance = snapDefaultDistance;
            f.hasDefault = true;
            f.defaultValue = defaultValue;
            return f;
        }

        // Decodes the tooltips' escaped bytes as UTF-8. Their literals are split after an escape
        // because a hex escape swallows following hex digits: the 3 of "30 kHz" would otherwise
        // join the byte before it.
        juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

        std::array<ValueControlRow, 8> makeRows()
        {
            const auto decibelFeel = [] (double defaultValue)
            {
                // The decibel rows share steps and detents and differ only in default value: 0 for
                // gain and range, -24 for threshold.
                return makeFeel (GridKind::interval, 1.0, 0.1, 0.0, 0.1, 1.0, 0.15, 0.0, 0.35, defaultValue);
            };

            // Row order must follow ValueControlKind, which is used as the index. Ratio steps
            // multiply: twelve frequency steps of 2^(1/12) make an octave, and ten fine steps make
            // one normal step. The Q default is widened from the float 0.707f so that it equals
            // the value "Reset band" writes; the double 0.707 is slightly different.
            return { {
                { "FREQ", "freq", "Change frequency",
                  makeFeel (GridKind::ratio, std::pow (2.0, 1.0 / 12.0), std::pow (2.0, 1.0 / 120.0), 440.0, 0.1, 0.0, 0.15, 0.0, 0.0, 1000.0),
                  0.0, formatFrequency, formatFrequencyForEntry, parseFrequencyText,
                  utf8 ("FREQ \xe2\x80\x94 band frequency; 10 Hz\xe2\x80\x93" "30 kHz. Drag to scrub, wheel = semitone steps, Shift = fine, Cmd-click resets, click to type (\"1k\", \"A4\")") },
                { "GAIN", "gain", "Change gain", decibelFeel (0.0),
                  8.0, formatDecibels, formatOneDecimal, parseDecibelText,
                  utf8 ("GAIN \xe2\x80\x94 band boost or cut; \xc2\xb1" "30 dB. Drag to scrub with whole-dB detents, wheel = 1 dB steps, Shift = fine, Cmd-click resets, click to type") },
                { "Q", "q", "Change Q",
                  makeFeel (GridKind::ratio, 1.12, 1.025, 1.0, 0.1, 0.0, 0.15, 0.0, 0.0, (double) 0.707f),
                  0.0, formatTwoDecimals, formatTwoDecimals, parsePositiveNumberText,
                  utf8 ("Q \xe2\x80\x94 bandwidth; 0.1\xe2\x80\x93" "40, wheel over the node does the same. Drag to scrub, wheel = ratio steps, Shift = fine, Cmd-click resets, click to type") },
                { "SLOPE", "slope", "Change slope",
                  makeFeel (GridKind::interval, 1.0, 1.0, 0.0, 1.0, 0.0, 0.15, 0.0, 0.0, 0.0),
                  0.0, formatSlopeName, formatSlopeText, parseSlopeText,
                  utf8 ("SLOPE \xe2\x80\x94 HP/LP steepness; 12\xe2\x80\x93" "96 dB/oct. Drag to scrub, wheel steps, Cmd-click resets, click to type") },
                { "THR", "dynThresh", "Change threshold", decibelFeel (-24.0),
                  8.0, formatDecibels, formatOneDecimal, parseDecibelText,
                  utf8 ("THR \xe2\x80\x94 level where the band starts to move; \xe2\x88\x92" "72 to 0 dB. Drag to scrub with dB detents, wheel = 1 dB steps, Cmd-click resets, click to type") },
                { "RNG", "dynRange", "Change range", decibelFeel (0.0),
                  8.0, formatDecibels, formatOneDecimal, parseDecibelText,
                  utf8 ("RNG \xe2\x80\x94 how far the band moves; \xc2\xb1" "24 dB, negative ducks, positive lifts. Drag to scrub, wheel = 1 dB steps, Cmd-click resets") },
                { "ATK", "dynAttack", "Change attack",
                  makeFeel (GridKind::ratio, 1.1, 1.02, 1.0, 0.1, 0.0, 0.15, 0.0, 0.0, 10.0),
                  0.0, formatMilliseconds, formatOneDecimal, parseTimeText,
                  utf8 ("ATK \xe2\x80\x94 how fast the band reacts; 0.5\xe2\x80\x93" "200 ms. Drag to scrub, wheel steps, Cmd-click resets, click to type") },
                { "REL", "dynRelease", "Change release",
                  makeFeel (GridKind::ratio, 1.1, 1.02, 1.0, 0.1, 0.0, 0.15, 0.0, 0.0, 120.0),
                  0.0, formatMilliseconds, formatOneDecimal, parseTimeText,
                  utf8 ("REL \xe2\x80\x94 how fast the band recovers; 5\xe2\x80\x93" "2000 ms. Drag to scrub, wheel steps, Cmd-click resets, click to type") },
            } };
        }
    }

    const ValueControlRow& valueControlRow (ValueControlKind kind)
    {
        // Built once, on the first call, and kept until the program ends, so callers may hold the
        // returned reference. The kind must be one of the eight rows, as it is used directly as an
        // index.
        static const auto rows = makeRows();
        return rows[(size_t) kind];
    }
}
