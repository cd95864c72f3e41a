/*
 * Checks the graph's display helpers against fixed numbers: derived colours, the table that reads
 * live parameter values, two ways of rounding halves, and named undo steps. The table tests write
 * through the parameters of a real processor and read back through the table. The table holds
 * pointers to live values, so it is made once and still sees later writes. In the undo test the
 * order matters: a step is begun before its edit, and writes are flushed before the history is
 * read.
 */
#include "TestSupport.h"
#include "UiTestSupport.h"

#include "engine/PluginProcessor.h"
#include "graph/RawParameterTable.h"
#include "graph/Rounding.h"
#include "graph/ThemePalette.h"
#include "graph/UndoSteps.h"

#include <gtest/gtest.h>

using namespace pendra::ui;

TEST (ThemePalette, DerivedColoursAreTheBrightenedBytes)
{
    // brighter(0.35): c -> 255 - (255 - c) * 0.7407407, truncated.
    // outline 0x27,0x2C,0x35: 255-216*0.7407=95.0 -> 0x5F; 255-211*0.7407=98.7 -> 0x62; 255-202*0.7407=105.4 -> 0x69.
    EXPECT_EQ (ThemePalette::gridLine.getARGB(), 0xFF5F6269u);
    // accent 0xFF,0x4A,0x2B: 255; 255-181*0.7407=120.9 -> 0x78; 255-212*0.7407=97.96 -> 0x61.
    EXPECT_EQ (ThemePalette::accentLight.getARGB(), 0xFFFF7861u);
    // The accent bytes unchanged; the two colours below share the brightened accent.
    EXPECT_EQ (ThemePalette::active.getARGB(), 0xFFFF4A2Bu);
    EXPECT_EQ (ThemePalette::readout.getARGB(), 0xFFFF7861u);
    EXPECT_EQ (ThemePalette::nodeGlow.getARGB(), 0xFFFF7861u);
}

TEST (RawParameterTable, ReadsTheLiveValuesByTheReadingRules)
{
    PendraAudioProcessor processor;
    auto table = makeRawParameterTable (processor.apvts);

    for (int b = 0; b < numBands; ++b)
        for (int k = 0; k < numBandKeys; ++k)
            ASSERT_NE (table.bands[(size_t) b][(size_t) k], nullptr);

    auto set = [&] (const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        // The parameter takes a normalised value, so the real value goes through the parameter's
        // own range first.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };

    set ("output", -3.5f);
    set ("quality", 2.0f);
    EXPECT_FLOAT_EQ (table.global (RawParameterTable::output), -3.5f);
    EXPECT_EQ (table.globalChoice (RawParameterTable::quality), 2);

    set (makeBandParamId (23, bandGain), 4.0f);
    set (makeBandParamId (0, bandGain), -2.0f);
    EXPECT_FLOAT_EQ (table.band (24, bandGain), 4.0f);    // above 23 reads band 23
    EXPECT_FLOAT_EQ (table.band (-1, bandGain), -2.0f);   // negative reads band 0

    // A missing pointer reads 0, so its choice is the first entry.
    table.bands[3][bandDynSource] = nullptr;
    EXPECT_EQ (table.bandChoice (3, bandDynSource), 0);

    // The second argument is the last valid index, not the count: 7.0 is held at 5. The fraction
    // is cut, not rounded, so 4.9 gives 4.
    EXPECT_EQ (RawParameterTable::choice (4.9f, 5), 4);
    EXPECT_EQ (RawParameterTable::choice (7.0f, 5), 5);
    EXPECT_EQ (RawParameterTable::choice (-0.5f, 4), 0);
    EXPECT_EQ (RawParameterTable::choice (-3.0f, 4), 0);
}

TEST (RawParameterTable, BandColoursFollowTheDisplayOrdinal)
{
    PendraAudioProcessor processor;
    const auto table = makeRawParameterTable (processor.apvts);

    for (int b = 0; b < numBands; ++b)
    {
        auto* p = processor.apvts.getParameter (makeBandParamId (b, bandActive));
        // Bands 2, 5, 9 and 18 upwards are active. Band 18 thus has ordinal 3, band 20 has 5, and
        // band 21 has 6, which wraps to 0 in the six colours.
        p->setValueNotifyingHost (b == 2 || b == 5 || b == 9 || b >= 18 ? 1.0f : 0.0f);
    }

    EXPECT_EQ (table.bandColour (2).getARGB(), 0xFFE5533Au);
    EXPECT_EQ (table.bandColour (5).getARGB(), 0xFFF0883Cu);
    EXPECT_EQ (table.bandColour (9).getARGB(), 0xFFE8C24Au);
    EXPECT_EQ (table.bandColour (20).getARGB(), 0xFF9B8CFFu);   // sixth active band
    EXPECT_EQ (table.bandColour (21).getARGB(), 0xFFE5533Au);   // seventh wraps

    // With band 2 off, band 5 becomes the first active band and takes the first colour. The
    // ordinal is worked out at the call, not stored in the table.
    processor.apvts.getParameter (makeBandParamId (2, bandActive))->setValueNotifyingHost (0.0f);
    EXPECT_EQ (table.bandColour (5).getARGB(), 0xFFE5533Au);
}

TEST (Rounding, HalvesGoWhereTheirHelperSays)
{
    struct Case { double value; int awayFromZero; int toEven; };

    // Ties such as 2.5 tell the two helpers apart; 1.49 and -0.51 are no ties, so both must agree
    // on them.
    for (const auto& c : { Case { 2.5, 3, 2 }, Case { 3.5, 4, 4 }, Case { -2.5, -3, -2 }, Case { -3.5, -4, -4 },
                           Case { 0.5, 1, 0 }, Case { 1.49, 1, 1 }, Case { -0.51, -1, -1 }, Case { 7.0, 7, 7 } })
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (roundHalfAwayFromZero (c.value), c.awayFromZero);
        EXPECT_EQ (roundHalfToEven (c.value), c.toEven);
    }
}

TEST (UndoSteps, QuickEditsLandInTheirOwnNamedSteps)
{
    PendraAudioProcessor processor;
    auto& um = processor.undoManager;
    auto* gain = processor.apvts.getParameter (makeBandParamId (0, bandGain));
    auto* freq = processor.apvts.getParameter (makeBandParamId (0, bandFreq));
    const auto gain0 = gain->getValue();
    const auto freq0 = freq->getValue();

    // Two edits faster than the parameter state's own timer.
    beginUndoStep (um, "Change gain");
    quarl::test::writeAsEditor (*gain, 6.0f);
    beginUndoStep (um, "Change frequency");
    quarl::test::writeAsEditor (*freq, 2000.0f);

    quarl::test::flushParameterWrites (processor.apvts);
    EXPECT_EQ (um.getUndoDescription(), "Change frequency");

    ASSERT_TRUE (undoStep (um));
    EXPECT_FLOAT_EQ (freq->getValue(), freq0);
    // The first undo takes back the frequency alone. getValue is normalised, so it is converted to
    // decibels before the comparison.
    EXPECT_FLOAT_EQ (gain->convertFrom0to1 (gain->getValue()), 6.0f);
    EXPECT_EQ (um.getUndoDescription(), "Change gain");

    ASSERT_TRUE (undoStep (um));
    EXPECT_FLOAT_EQ (gain->getValue(), gain0);

    ASSERT_TRUE (redoStep (um));
    EXPECT_FLOAT_EQ (gain->convertFrom0to1 (gain->getValue()), 6.0f);
}
