// Entry point of every test program: the tests run on JUCE's message thread,
// and the process presents itself as a JUCE application, which is what makes
// X11 install JUCE's own error handlers (a bare Xvfb otherwise aborts the
// first desktop window with BadAtom).

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    juce::JUCEApplicationBase* neverCreated() { return nullptr; }
}

int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = &neverCreated;
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const int result = RUN_ALL_TESTS();

    juce::DeletedAtShutdown::deleteAll();
    return result;
}
