/*
 * Checks that display properties kept on a processor's state report real changes, survive a save
 * and reload, and read back as int or bool whatever value is stored.
 */
#include "TestSupport.h"

#include "editor/DisplayProperties.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <limits>

using namespace pendra::ui;

TEST (DisplayProperties, WritesOnlyChangesAndTravelsWithTheSavedState)
{
    PendraAudioProcessor processor;
    EXPECT_EQ ((int) readDisplayProperty (processor, displayIds::uiWidth, 1200), 1200);

    EXPECT_TRUE (writeDisplayProperty (processor, displayIds::uiWidth, 1500));
    // Repeating the stored value returns false, since the result tells whether anything changed.
    EXPECT_FALSE (writeDisplayProperty (processor, displayIds::uiWidth, 1500));
    EXPECT_TRUE (writeDisplayProperty (processor, displayIds::anaFreeze, true));
    // Neither write may leave an undo step.
    EXPECT_FALSE (processor.undoManager.canUndo());

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    PendraAudioProcessor reopened;
    reopened.setStateInformation (blob.getData(), (int) blob.getSize());
    // No fallback is passed, so 1500 has to come from the restored state.
    EXPECT_EQ ((int) readDisplayProperty (reopened, displayIds::uiWidth), 1500);
    EXPECT_TRUE ((bool) readDisplayProperty (reopened, displayIds::anaFreeze));
}

TEST (DisplayProperties, TypedReadsFallBackOnWhatAFileCanHold)
{
    PendraAudioProcessor processor;
    struct Case { juce::var stored; int asInt; bool asBool; };

    // Infinity takes the fallback, while 1.0e300 is finite and clamps; a stored 0 counts as
    // present and yields 0, not 77.
    const Case cases[] {
        { juce::var(), 77, true },                                               // missing: both fallbacks
        { std::numeric_limits<double>::quiet_NaN(), 77, true },                  // not a number
        { std::numeric_limits<double>::infinity(), 77, true },
        { 1.0e300, std::numeric_limits<int>::max(), true },                      // clamped, not undefined
        { -1.0e300, std::numeric_limits<int>::min(), true },
        { 1500, 1500, true },
        { 0, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        // All rows share one processor, so a void row would otherwise read its predecessor's
        // value.
        processor.apvts.state.removeProperty (displayIds::uiWidth, nullptr);

        if (! c.stored.isVoid())
            processor.apvts.state.setProperty (displayIds::uiWidth, c.stored, nullptr);

        EXPECT_EQ (readDisplayInt (processor, displayIds::uiWidth, 77), c.asInt);
        // Only the 0 row tells a real read from the fallback here.
        EXPECT_EQ (readDisplayBool (processor, displayIds::uiWidth, true), c.asBool);
    }
}
