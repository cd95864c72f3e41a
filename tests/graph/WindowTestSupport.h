#pragma once

// Desktop windows for the product UI tests that need keyboard focus, real key routing or menus.

#include "TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace quarl::test
{
    // A plain top-level window with a black background.
    struct TestWindow : juce::Component
    {
        explicit TestWindow (juce::Rectangle<int> bounds = { 100, 100, 300, 120 })
        {
            setBounds (bounds);
            setOpaque (true);
            addToDesktop (juce::ComponentPeer::windowIsTemporary);
            setVisible (true);
        }

        ~TestWindow() override
        {
            juce::PopupMenu::dismissAllActiveMenus();
            pumpMessages (30);
            removeFromDesktop();
        }

        // Sends a key through the window as the platform would: to the focused component, then up.
        void press (const juce::KeyPress& key) { getPeer()->handleKeyPress (key); }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    // Records the failed checks of one run of a window scenario.
    struct ScenarioChecks
    {
        std::vector<std::string> failures;

        void check (bool condition, const std::string& what)
        {
            if (! condition)
                failures.push_back (what);
        }
    };

    // Test programs run in parallel on one X server, and a window of another program can take
    // the keyboard focus in the middle of a scenario. A scenario that fails is run again on a
    // fresh set-up, a few times; the failures of the last run are returned.
    inline std::vector<std::string> runFocusScenario (const std::function<void (ScenarioChecks&)>& scenario, int attempts = 5)
    {
        ScenarioChecks checks;

        for (int attempt = 0; attempt < attempts; ++attempt)
        {
            checks.failures.clear();
            scenario (checks);

            if (checks.failures.empty())
                break;

            pumpMessages (100);
        }

        return checks.failures;
    }

    inline std::string describe (const std::vector<std::string>& failures)
    {
        std::string text;
        for (auto& f : failures)
            text += "  failed: " + f + "\n";
        return text;
    }
}
