#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace pendra::ui
{
    // (typed text, current value) -> new value, or the current value when the text is refused.
    // Callers tell "unchanged" from "changed" by comparing, so a refused text never writes.
    using ValueParser = std::function<double (const juce::String&, double)>;
    using ValueFormatter = std::function<juce::String (double)>;

    // Entry texts: fixed decimals, no unit ("2.500k", "440.000", "-3.5", "0.71", "24").
    juce::String formatFrequencyForEntry (double hz);
    // Every gain shown or offered for editing goes through this: -0.04 reads "0.0", never "-0.0".
    juce::String formatOneDecimal (double value);
    juce::String formatTwoDecimals (double value);
    juce::String formatSlopeText (double slopeIndex);

    // Strict reading of a plain decimal number with an optional unit (lower case) removed once.
    double parseNumberText (const juce::String& text, double current, const juce::String& unit);

    // Hz from a number with optional "k"/"Hz", or from a note name at A4 = 440 Hz ("A4", "a#4", "Bb3").
    double parseFrequencyText (const juce::String& text, double current);
    double parseDecibelText (const juce::String& text, double current);
    double parsePositiveNumberText (const juce::String& text, double current);
    // Slope index 0..4 of the nearest slope in dB/oct; a tie goes to the lower slope.
    double parseSlopeText (const juce::String& text, double current);
    // Milliseconds from "250", "250 ms" or "0.2 s".
    double parseTimeText (const juce::String& text, double current);
}
