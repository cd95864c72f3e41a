/*
 * Checks the number work behind the feel controls without a slider: defaults, snapping, stepping
 * along a grid and the choice of modifier keys. snapToGridOrDefault and stepOnGrid are tested on
 * plain numbers, then stepValue on whole FeelSettings records, where a value is placed on its
 * grid, moved and clamped to the range. Tables of cases feed one assertion loop per test, so a new
 * rule can be added as a new row. The modifier pair is checked first with the host answer passed
 * in, then through the host override.
 */
#include <gtest/gtest.h>

#include "FeelTestSupport.h"
#include "framework/FeelSettings.h"

#include <cmath>
#include <limits>

using namespace orvex::ui;

namespace
{
    // Fields not set here keep the record's defaults. Grid points lie at origin plus whole
    // multiples of step: step 100 and origin 440 give 340, 440, 540 and so on.
    FeelSettings intervalFeel (double step, double fineStep, double origin)
    {
        FeelSettings f;
        f.grid = GridKind::interval;
        f.step = step;
        f.fineStep = fineStep;
        f.origin = origin;
        return f;
    }

    // On a ratio grid step and fineStep are factors, not amounts: step 2 from origin 440 gives
    // 220, 440, 880.
    FeelSettings ratioFeel (double step, double fineStep, double origin)
    {
        auto f = intervalFeel (step, fineStep, origin);
        f.grid = GridKind::ratio;
        return f;
    }

    // Twelve semitones double the frequency. 14 gives about 987.8 Hz and 15 about 1046.5 Hz, the
    // two neighbours of 1000 Hz that the stepping table expects.
    double noteFrequency (int semitonesFromA4) { return 440.0 * std::pow (2.0, semitonesFromA4 / 12.0); }
}

TEST (FeelSettings, NewRecordCarriesTheFrameworkDefaults)
{
    const FeelSettings f;
    EXPECT_EQ (f.grid, GridKind::proportional);
    // The numeric values are pinned too, so reordering the enumerators fails here.
    EXPECT_EQ ((int) GridKind::interval, 1);
    EXPECT_EQ ((int) GridKind::ratio, 2);
    EXPECT_DOUBLE_EQ (f.step, 0.05);
    EXPECT_DOUBLE_EQ (f.fineStep, 0.01);
    EXPECT_DOUBLE_EQ (f.fineDragFactor, 0.1);
    EXPECT_DOUBLE_EQ (f.snapStep, 0.0);
    EXPECT_DOUBLE_EQ (f.snapTolerance, 0.15);
    EXPECT_DOUBLE_EQ (f.snapDefaultDistance, 0.0);
    EXPECT_TRUE (f.hasDefault);
    EXPECT_DOUBLE_EQ (f.defaultValue, 0.0);
}

TEST (FeelSettings, SnapToGridOrDefault)
{
    struct Case { double value, step, tolerance, defaultValue, defaultDistance, expected; const char* why; };

    // The limits are inclusive: 2.5 is exactly 0.5 from 3 and still snaps. With the default at 0.5
    // and a reach of 0.5, the value 0.95 is 0.45 away and goes to 0.5, although the grid point 1.0
    // is only 0.05 away.
    const Case cases[] = {
        { 0.93, 1.0, 0.15, 0.0, 0.0, 1.0, "within tolerance of a grid point" },
        { 0.8, 1.0, 0.15, 0.0, 0.0, 0.8, "too far from any grid point" },
        { -2.9, 1.0, 0.15, 0.0, 0.0, -3.0, "negative values snap symmetrically" },
        { 2.5, 1.0, 0.5, 0.0, 0.0, 3.0, "a half rounds away from zero" },
        { -2.5, 1.0, 0.5, 0.0, 0.0, -3.0, "a negative half rounds away from zero" },
        { 7.4, 2.5, 0.15, 0.0, 0.0, 7.5, "grid spacing other than one" },
        { 0.2, 0.0, 0.15, 0.0, 1.0, 0.2, "step 0: no grid and no default attraction" },
        { 0.2, -1.0, 0.15, 0.0, 1.0, 0.2, "negative step disables snapping" },
        { 0.3, 1.0, 0.15, 0.0, 0.35, 0.0, "the default attracts beyond the grid tolerance" },
        { 0.36, 1.0, 0.15, 0.0, 0.35, 0.36, "just outside the default's reach" },
        { 0.95, 1.0, 0.15, 0.5, 0.5, 0.5, "the default is tried before the nearer grid point" },
        { 0.95, 1.0, 0.15, 0.5, 0.0, 1.0, "default distance 0 switches the attraction off" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        EXPECT_DOUBLE_EQ (snapToGridOrDefault (c.value, c.step, c.tolerance, c.defaultValue, c.defaultDistance), c.expected);
    }
}

TEST (FeelSettings, StepOnGrid)
{
    struct Case { double position; int steps; double expected; };

    // Positions are counted in steps, so the grid points are the integers. 2.0009 counts as 2, and
    // one step down gives 1; 2.0011 is past the margin, so the same step only reaches 2. Without
    // the margin, rounding noise could turn a full step into a tiny one.
    const Case cases[] = {
        { 2.9995, 1, 4.0 },  // within 0.001 of 3 counts as on the grid
        { 2.5, 1, 3.0 },     // between points: the next one up
        { 2.5, -1, 2.0 },    // ... or down
        { 3.0, -1, 2.0 },
        { 3.0, 2, 5.0 },     // on the grid the whole count applies
        { 3.0, -3, 0.0 },
        { 2.2, 3, 3.0 },     // between points only the neighbour, whatever the count
        { 2.2, -3, 2.0 },
        { -1.5, 1, -1.0 },
        { -1.5, -1, -2.0 },
        { 2.0009, -1, 1.0 },
        { 2.0011, -1, 2.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "position " << c.position << ", steps " << c.steps);
        EXPECT_DOUBLE_EQ (stepOnGrid (c.position, c.steps), c.expected);
    }
}

TEST (FeelSettings, StepValueOnIntervalAndRatioGrids)
{
    struct Case { FeelSettings feel; double value; int direction; bool fine; double lo, hi; double expected; const char* why; };

    const auto octaves = ratioFeel (2.0, 1.5, 0.0);
    const auto decibels = intervalFeel (1.0, 0.1, 0.0);
    // The coarse factor is one semitone, the fine one a tenth of it, 120 to the octave.
    const auto semitones = ratioFeel (std::pow (2.0, 1.0 / 12.0), std::pow (2.0, 1.0 / 120.0), 440.0);

    // 500 on the grid from 440 with step 100 is at position 0.6, so one step up lands on 1, which
    // is 540. On the octave grid 3 sits at about 1.58, between 2 and 4. Clamping comes last: 64
    // doubles to 128 and ends at 100.
    const Case cases[] = {
        { octaves, 3.0, 1, false, 1.0, 100.0, 4.0, "off the ratio grid: next point up" },
        { octaves, 3.0, -1, false, 1.0, 100.0, 2.0, "off the ratio grid: next point down" },
        { octaves, 4.0, 1, false, 1.0, 100.0, 8.0, "on the ratio grid: a whole factor" },
        { octaves, 4.0, -1, false, 1.0, 100.0, 2.0, "on the ratio grid: a whole factor down" },
        { octaves, 64.0, 1, false, 1.0, 100.0, 100.0, "clamped to the range end" },
        { octaves, 1.0, -1, false, 1.0, 100.0, 1.0, "clamped to the range start" },
        { octaves, 0.0, 1, false, 0.0, 100.0, std::pow (2.0, -19.0), "zero counts as 0.000001: up to the next power of two" },
        { ratioFeel (2.0, 1.5, -5.0), 3.0, 1, false, 1.0, 100.0, 4.0, "a reference of 0 or less counts as 1" },
        { ratioFeel (1.0, 1.0, 1.0), 3.0, 1, false, 1.0, 100.0, 3.0, "a factor of 1 or less does not step" },
        { semitones, 440.0, 1, false, 10.0, 30000.0, noteFrequency (1), "a semitone above A4" },
        { semitones, 1000.0, -1, false, 10.0, 30000.0, noteFrequency (14), "down to B5" },
        { semitones, 1000.0, 1, false, 10.0, 30000.0, noteFrequency (15), "up to C6" },
        { semitones, 440.0, 1, true, 10.0, 30000.0, 440.0 * std::pow (2.0, 1.0 / 120.0), "fine: a tenth of a semitone" },
        { decibels, 3.4, 1, false, -30.0, 30.0, 4.0, "off the interval grid: up" },
        { decibels, 3.4, -1, false, -30.0, 30.0, 3.0, "off the interval grid: down" },
        { decibels, 3.0, 1, false, -30.0, 30.0, 4.0, "on the interval grid" },
        { decibels, 3.45, 1, true, -30.0, 30.0, 3.5, "fine interval step" },
        { decibels, -0.5, 1, false, -30.0, 30.0, 0.0, "negative values step to the next point up" },
        { decibels, 29.5, 1, false, -30.0, 30.0, 30.0, "clamped at the top" },
        { intervalFeel (100.0, 10.0, 440.0), 500.0, 1, false, 0.0, 1000.0, 540.0, "an interval grid counted from its origin" },
        { intervalFeel (5.0, 1.0, 0.0), 9.0, 1, false, 10.0, 0.0, 10.0, "a reversed range still clamps" },
        { intervalFeel (0.0, 0.0, 0.0), 9.0, 1, false, 0.0, 10.0, 9.0, "a step of 0 does not move" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // The tolerance grows with the expected value; the added 1.0e-12 keeps it above zero where
        // 0 is expected.
        EXPECT_NEAR (stepValue (c.value, c.direction, c.feel, c.fine, c.lo, c.hi), c.expected, 1.0e-9 * std::abs (c.expected) + 1.0e-12);
    }
}

TEST (FeelModifiers, ProToolsUsesCtrlForFineAndAltForReset)
{
    const auto proTools = feelModifiersFor (true);
    EXPECT_EQ (proTools.fine, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (proTools.reset, juce::ModifierKeys (juce::ModifierKeys::altModifier));

    const auto elsewhere = feelModifiersFor (false);
    EXPECT_EQ (elsewhere.fine, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (elsewhere.reset, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
}

TEST (FeelModifiers, FollowTheHostQuestion)
{
    {
        // The override ends with this inner block. Without the block the checks below would still
        // see the Pro Tools pair.
        quarl::test::ScopedFeelHost host (true);
        EXPECT_EQ (feelModifiers().fine, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
        EXPECT_EQ (feelModifiers().reset, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    }

    // This test program is no Pro Tools plug-in: the real answer is the standalone pair.
    EXPECT_EQ (feelModifiers().fine, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (feelModifiers().reset, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
}
