/*
 * Turns control values into entry text and typed text back into values. The parsers share one
 * refusal rule: text that cannot be read gives back the current value. parseNumberText does the
 * strict scan for each of them, and the frequency, slope and time parsers pass it -1 as the
 * fallback, so that a refusal shows up as a negative number instead of being scaled or looked up
 * as if it had been typed.
 */
#include "ValueConverters.h"

#include "Rounding.h"
#include "engine/Parameters.h"

#include <cmath>

namespace pendra::ui
{
    namespace
    {
        juce::String withDecimals (double value, int decimals)
        {
            return juce::String (value, decimals);
        }

        // Drops the suffix (already lower case) once and trims what is left at its end.
        bool dropSuffix (juce::String& text, const char* suffix)
        {
            if (! text.endsWith (suffix))
                return false;

            text = text.dropLastCharacters ((int) std::strlen (suffix)).trimEnd();
            return true;
        }

        // A note name such as "A4", "C#-1" or "BB3" (upper case) to Hz; 0 when it is not one.
        double noteNameToHz (const juce::String& upper)
        {
            if (upper.length() < 2)
                return 0.0;

            // Semitones above C, because octave numbers change at C and not at A.
            static constexpr int letterSemitones[] { 9, 11, 0, 2, 4, 5, 7 };   // A..G
            const auto letter = upper[0];

            if (letter < 'A' || letter > 'G')
                return 0.0;

            int semitone = letterSemitones[letter - 'A'];
            int octaveStart = 1;

            if (upper[1] == '#')
            {
                ++semitone;
                octaveStart = 2;
            }
            else if (upper[1] == 'B' && upper.length() >= 3)
            {
                // A second B means flat only when more text follows: BB3 is B flat, while B3 has
                // its digit here. The octave edge needs no wrap, since CB4 gives -1 + 48 + 12 =
                // 59, the same note as B3.
                --semitone;
                octaveStart = 2;
            }

            const auto octaveText = upper.substring (octaveStart);
            const auto digits = octaveText.startsWithChar ('-') ? octaveText.substring (1) : octaveText;

            if (digits.isEmpty() || digits.length() > 2 || ! digits.containsOnly ("0123456789"))
                return 0.0;

            const int octave = octaveText.getIntValue();
            const int noteNumber = 12 * octave + semitone + 12;

            // C-1 is note 0 and F#11 is note 150, so CB-1 and G11 fall just outside.
            if (octave < -1 || octave > 11 || noteNumber < 0 || noteNumber > 150)
                return 0.0;

            // A4 gives 9 + 48 - 57 = 0, hence 440 Hz.
            return 440.0 * std::pow (2.0, (semitone + 12 * octave - 57) / 12.0);
        }
    }

    juce::String formatFrequencyForEntry (double hz)
    {
        // Three decimals of a kilohertz keep 1 Hz steps: 2500 becomes 2.500k, which
        // parseFrequencyText reads back.
        return hz >= 1000.0 ? withDecimals (hz / 1000.0, 3) + "k" : withDecimals (hz, 3);
    }

    juce::String formatOneDecimal (double value)  { return withDecimals (zeroIfShownAsZero (value), 1); }
    juce::String formatTwoDecimals (double value) { return withDecimals (value, 2); }

    juce::String formatSlopeText (double slopeIndex)
    {
        // The inner clamp bounds the value before it is rounded, the outer one keeps the index in
        // 0 to 4. A non-finite value takes index 0.
        const auto index = std::isfinite (slopeIndex) ? juce::jlimit (0, 4, roundHalfAwayFromZero (juce::jlimit (-10.0, 10.0, slopeIndex))) : 0;
        return juce::String (slopeTable[(size_t) index]);
    }

    double parseNumberText (const juce::String& text, double current, const juce::String& unit)
    {
        auto t = text.trim().toLowerCase();

        if (unit.isNotEmpty() && t.endsWith (unit))
            t = t.dropLastCharacters (unit.length()).trimEnd();

        if (t.isEmpty())
            return current;

        // Strict scan before any conversion: getDoubleValue alone would read "1e3" and "1,5".
        int digits = 0;
        bool seenPoint = false;

        for (int i = 0; i < t.length(); ++i)
        {
            const auto c = t[i];

            if (c >= '0' && c <= '9')
                ++digits;
            else if (c == '.' && ! seenPoint)
                seenPoint = true;
            else if ((c == '+' || c == '-') && i == 0)
                continue;
            else
                return current;
        }

        const auto value = t.getDoubleValue();
        // Without a digit, "+" and "." are refused; a number too large for a double is refused as
        // infinite.
        return digits > 0 && std::isfinite (value) ? value : current;
    }

    double parseDecibelText (const juce::String& text, double current)
    {
        return parseNumberText (text, current, "db");
    }

    double parsePositiveNumberText (const juce::String& text, double current)
    {
        const auto v = parseNumberText (text, current, {});
        return v > 0.0 ? v : current;
    }

    double parseFrequencyText (const juce::String& text, double current)
    {
        if (const auto noteHz = noteNameToHz (text.trim().toUpperCase()); noteHz > 0.0)
            return noteHz;

        auto t = text.trim().toLowerCase();
        // Hz goes before k, so "2.5 kHz" shrinks to "2.5 k" and then to "2.5".
        dropSuffix (t, "hz");

        double multiplier = 1.0;

        if (dropSuffix (t, "k"))
            multiplier = 1000.0;

        // With current as the fallback, a refused "x k" would return current times 1000.
        const auto v = parseNumberText (t, -1.0, {});
        return v > 0.0 ? v * multiplier : current;
    }

    double parseSlopeText (const juce::String& text, double current)
    {
        const auto v = parseNumberText (text, -1.0, "db/oct");

        if (v < 0.0 || v > 10000.0)
            return current;

        const auto n = roundHalfToEven (v);
        int best = 0;

        // Strictly nearer only, so a tie keeps the lower slope.
        for (int i = 1; i < (int) slopeTable.size(); ++i)
            if (std::abs (n - slopeTable[(size_t) i]) < std::abs (n - slopeTable[(size_t) best]))
                best = i;

        // The result is the index into slopeTable, not the slope itself.
        return best;
    }

    double parseTimeText (const juce::String& text, double current)
    {
        auto t = text.trim().toLowerCase();
        double multiplier = 1.0;

        // "250 ms" also ends in "s", so ms is tried first, and dropping it skips the seconds
        // branch. "0.2 s" becomes 0.2 * 1000 = 200.
        if (! dropSuffix (t, "ms") && dropSuffix (t, "s"))
            multiplier = 1000.0;

        const auto v = parseNumberText (t, -1.0, {}) * multiplier;
        return v > 0.0 && std::isfinite (v) ? v : current;
    }
}
