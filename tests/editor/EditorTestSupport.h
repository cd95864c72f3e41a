#pragma once

// Shared by the editor suites: a processor whose settings live in a throw-away home with the
// update check off, editors made through the processor, and a real desktop window for them.

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "framework/SettingsTestHome.h"

#include "editor/DisplayProperties.h"
#include "editor/PluginEditor.h"
#include "graph/Rounding.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace quarl::test
{
    class EditorTest : public ::testing::Test
    {
    protected:
        ScopedSettingsHome home;
        ScopedEnvironmentVariable noUpdateCheck { "KORVATH_NO_UPDATE_CHECK", "1" };
        PendraAudioProcessor processor;

        std::unique_ptr<PendraAudioProcessorEditor> makeEditor (PendraAudioProcessor& p)
        {
            auto* editor = dynamic_cast<PendraAudioProcessorEditor*> (p.createEditor());
            EXPECT_NE (editor, nullptr);
            return std::unique_ptr<PendraAudioProcessorEditor> (editor);
        }

        std::unique_ptr<PendraAudioProcessorEditor> makeEditor()   { return makeEditor (processor); }

        void setDisplay (const juce::Identifier& key, const juce::var& value)
        {
            pendra::ui::writeDisplayProperty (processor, key, value);
        }

        juce::var display (const juce::Identifier& key)
        {
            return pendra::ui::readDisplayProperty (processor, key);
        }

        void setParameter (const juce::String& id, float plainValue)
        {
            auto* p = processor.apvts.getParameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        }

        float parameter (const juce::String& id)
        {
            return processor.apvts.getRawParameterValue (id)->load();
        }
    };

    // A top-level window holding one component as its child, on the desktop of the test display.
    class TestWindow
    {
    public:
        TestWindow (juce::Component& content, int width, int height)
        {
            window.setOpaque (true);
            window.setSize (width, height);
            window.addAndMakeVisible (content);
            content.setTopLeftPosition (0, 0);
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window.setVisible (true);
        }

        ~TestWindow()
        {
            window.removeAllChildren();
            window.removeFromDesktop();
        }

        juce::Component& get() noexcept          { return window; }
        juce::ComponentPeer* getPeer() const     { return window.getPeer(); }

        // A key press delivered as the window system would: through the peer to the focused component.
        // Windows of other test programs on the same display may have taken the system focus
        // meanwhile; the window then gets it back first, as a click on it would do.
        bool press (const juce::KeyPress& key)
        {
            auto* peer = getPeer();

            if (peer == nullptr)
                return false;

            if (juce::Component::getCurrentlyFocusedComponent() == nullptr)
                peer->handleFocusGain();

            return peer->handleKeyPress (key);
        }

        // Gives the component the keyboard focus. Another test program's window may hold the
        // system focus: the grab asks for it back, and is tried again once it has arrived.
        static bool focus (juce::Component& component)
        {
            return quarl::test::pumpUntil ([&component]
            {
                component.grabKeyboardFocus();
                return component.hasKeyboardFocus (false);
            }, 5000);
        }

        void mouse (juce::Point<float> positionInWindow, juce::ModifierKeys buttons)
        {
            if (auto* peer = getPeer())
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, positionInWindow, buttons,
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                        juce::Time::currentTimeMillis());
        }

    private:
        juce::Component window;
    };
}
