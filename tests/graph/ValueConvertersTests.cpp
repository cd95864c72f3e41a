/*
 * Checks the conversions between typed text and values: numbers formatted for an entry field, and
 * text parsed back into numbers, frequencies, slopes and times. The parsers take a fallback
 * besides the text and must hand it back when they refuse the input, so a refused row has current
 * as its expected value. The tests share no changing state and can run in any order.
 */
#include "graph/ValueConverters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pendra::ui;

namespace
{
    // No accepted row expects this number, so a fallback cannot be mistaken for a parsed result.
    constexpr double current = 777.0;   // what every refused text must give back

    // Equal temperament around A4 = 440 Hz. Dividing by 12.0 keeps the fraction: note 58 gives
    // 233.08 Hz, where an integer division would give 440.
    double noteHz (int midiNote) { return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0); }
}

TEST (ValueConverters, FormatsFixedDecimalsWithoutUnits)
{
    struct Case { juce::String text, expected; };

    // The k form is chosen on the value before rounding, so 999.9996 prints as 1000.000. Slope
    // arguments are positions, rounded and held to the ends of the list: -4 gives 12 and 9 gives
    // 96.
    for (const auto& c : { Case { formatFrequencyForEntry (2500.0), "2.500k" },
                           Case { formatFrequencyForEntry (440.0), "440.000" },
                           Case { formatFrequencyForEntry (30000.0), "30.000k" },
                           Case { formatFrequencyForEntry (999.9996), "1000.000" },
                           Case { formatFrequencyForEntry (1000.0), "1.000k" },
                           Case { formatOneDecimal (-3.46), "-3.5" },
                           Case { formatOneDecimal (12.0), "12.0" },
                           Case { formatOneDecimal (-0.04), "0.0" },    // never "-0.0"
                           Case { formatOneDecimal (-0.0), "0.0" },
                           Case { formatOneDecimal (0.04), "0.0" },
                           Case { formatOneDecimal (-0.05), "-0.1" },   // the double lies just beyond -0.05
                           Case { formatOneDecimal (-0.06), "-0.1" },
                           Case { formatTwoDecimals (0.707), "0.71" },
                           Case { formatSlopeText (1.0), "24" },
                           Case { formatSlopeText (2.5), "72" },    // half away from zero: 3
                           Case { formatSlopeText (-4.0), "12" },
                           Case { formatSlopeText (9.0), "96" } })
    {
        EXPECT_EQ (c.text, c.expected);
    }
}

TEST (ValueConverters, StrictNumberScanRefusesWhatANumberReaderWouldBend)
{
    struct Case { const char* text; const char* unit; double expected; };

    // A sign must touch its number, there is at most one dot and at least one digit, and the unit
    // may follow once in either case. The whole text must fit, so 1.2.3 is refused and not read as
    // 1.2.
    for (const auto& c : { Case { "+3", "", 3.0 }, Case { "-.5", "", -0.5 }, Case { "5.", "", 5.0 },
                           Case { "  2.75 ", "", 2.75 }, Case { "3 db", "db", 3.0 }, Case { "-6DB", "db", -6.0 },
                           Case { "+4.5 DB", "db", 4.5 },
                           Case { "1e3", "", current }, Case { "1,5", "", current }, Case { "- 5", "", current },
                           Case { ".", "", current }, Case { "--5", "", current }, Case { "5-", "", current },
                           Case { "1.2.3", "", current }, Case { "3 db db", "db", current }, Case { "", "", current },
                           Case { "db", "db", current }, Case { "1 2", "", current } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_DOUBLE_EQ (parseNumberText (c.text, current, c.unit), c.expected);
    }

    // 400 nines overflow to infinity: refused.
    EXPECT_DOUBLE_EQ (parseNumberText (juce::String::repeatedString ("9", 400), current, {}), current);
    EXPECT_DOUBLE_EQ (parsePositiveNumberText ("-0.7", current), current);
    EXPECT_DOUBLE_EQ (parsePositiveNumberText ("0", current), current);
    EXPECT_DOUBLE_EQ (parsePositiveNumberText ("0.7", current), 0.7);
    EXPECT_DOUBLE_EQ (parseDecibelText ("-6 dB", current), -6.0);
}

TEST (ValueConverters, FrequencyTextReadsNumbersUnitsAndNoteNames)
{
    // Note numbers: A4 = 69, A#4 = 70, Bb3 = 58, Cb4 = 59 (= B3), C-1 = 0, C11 = 144, A04 = A4.
    struct Case { const char* text; double expected; };

    // A note number is 12 * (octave + 1) plus the semitone, so Cb4 is 60 - 1 = 59 and A-2 would be
    // -3, which is refused. C11 is still read, while B11, note 155, is not.
    for (const auto& c : { Case { "1k", 1000.0 }, Case { "1.5 kHz", 1500.0 }, Case { "120hz", 120.0 },
                           Case { " 2.5K ", 2500.0 }, Case { "45000", 45000.0 },
                           Case { "A4", noteHz (69) }, Case { "a#4", noteHz (70) }, Case { "Bb3", noteHz (58) },
                           Case { "Cb4", noteHz (59) }, Case { "C-1", noteHz (0) }, Case { "C11", noteHz (144) },
                           Case { "A04", 440.0 }, Case { "c4", noteHz (60) },
                           Case { "0", current }, Case { "-50", current }, Case { "hz", current },
                           Case { "k", current }, Case { "abc", current }, Case { "A004", current },
                           Case { "B11", current }, Case { "Eb", current }, Case { "A#", current },
                           Case { "H4", current }, Case { "A-2", current }, Case { "1e3", current } })
    {
        SCOPED_TRACE (c.text);
        // The tolerance scales with the frequency: 1e-6 Hz at 1000 Hz.
        EXPECT_NEAR (parseFrequencyText (c.text, current), c.expected, 1e-9 * c.expected);
    }

    // The Part's rounded examples, against the equal-tempered values.
    EXPECT_NEAR (parseFrequencyText ("a#4", current), 466.16, 0.005);
    EXPECT_NEAR (parseFrequencyText ("Bb3", current), 233.08, 0.005);
    EXPECT_NEAR (parseFrequencyText ("Cb4", current), 246.94, 0.005);
    EXPECT_NEAR (parseFrequencyText ("C-1", current), 8.18, 0.005);
    // The exact value is about 33488.07, so an example with one decimal needs the wider tolerance.
    EXPECT_NEAR (parseFrequencyText ("C11", current), 33488.1, 0.05);
}

TEST (ValueConverters, SlopeTextGoesToTheNearestSlopeLowerOnATie)
{
    struct Case { const char* text; double expected; };

    // Expected values are positions among 12, 24, 48, 72 and 96, not decibels. 36 lies 12 away
    // from both 24 and 48 and takes the lower, position 1. 0 and 1000 still choose an end slope,
    // but -1 and 10001 are refused.
    for (const auto& c : { Case { "24 dB/oct", 1 }, Case { "36", 1 }, Case { "18", 0 }, Case { "60", 2 },
                           Case { "0", 0 }, Case { "1000", 4 }, Case { "12.5", 0 }, Case { "30", 1 },
                           Case { "84", 3 }, Case { "96 DB/OCT", 4 },
                           Case { "24 dB", current }, Case { "-1", current }, Case { "10001", current },
                           Case { "x", current } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_DOUBLE_EQ (parseSlopeText (c.text, current), c.expected);
    }
}

TEST (ValueConverters, TimeTextReadsMillisecondsAndSeconds)
{
    struct Case { const char* text; double expected; };

    // A bare number counts as milliseconds and s multiplies by 1000, so 0.2s is 200. Zero and the
    // incomplete unit in 5 m are refused.
    for (const auto& c : { Case { "10", 10.0 }, Case { "250 ms", 250.0 }, Case { "0.2s", 200.0 },
                           Case { "2 S", 2000.0 }, Case { "0", current }, Case { "ms", current },
                           Case { "s", current }, Case { "-5 ms", current }, Case { "5 m", current } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_DOUBLE_EQ (parseTimeText (c.text, current), c.expected);
    }
}
