#include "TestSupport.h"

#include "editor/DisplayProperties.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

using namespace pendra::ui;

TEST (DisplayProperties, WritesOnlyChangesAndTravelsWithTheSavedState)
{
    PendraAudioProcessor processor;
    EXPECT_EQ ((int) readDisplayProperty (processor, displayIds::uiWidth, 1200), 1200);

    EXPECT_TRUE (writeDisplayProperty (processor, displayIds::uiWidth, 1500));
    EXPECT_FALSE (writeDisplayProperty (processor, displayIds::uiWidth, 1500));
    EXPECT_TRUE (writeDisplayProperty (processor, displayIds::anaFreeze, true));
    EXPECT_FALSE (processor.undoManager.canUndo());

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    PendraAudioProcessor reopened;
    reopened.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ ((int) readDisplayProperty (reopened, displayIds::uiWidth), 1500);
    EXPECT_TRUE ((bool) readDisplayProperty (reopened, displayIds::anaFreeze));
}
