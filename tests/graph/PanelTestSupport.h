/*
 * Builds the world a panel test runs in and the input events it sends. The rig joins a real
 * processor, a parameter table and a panel that share one parameter state and one undo manager, so
 * a gesture on the panel can be followed to the stored value and the undo history. Reads of the
 * history first flush parameter writes that are still waiting, since otherwise a recent edit could
 * be absent.
 */
#pragma once

// Shared by the band panel suites: a real processor with the panel bound to its parameter state,
// and builders for synthesised mouse and wheel events.

#include "UiTestSupport.h"
#include "framework/FeelTestSupport.h"
#include "engine/PluginProcessor.h"
#include "graph/ControlBar.h"
#include "graph/UndoSteps.h"

#include <gtest/gtest.h>

#include <map>

namespace quarl::test
{
    inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods,
                                     juce::Point<float> downPos, int clicks = 1,
                                     juce::Time time = juce::Time::getCurrentTime())
    {
        // The component is both target and origin, and the last argument marks the event as moved
        // once it leaves the press position.
        return { juce::Desktop::getInstance().getMainMouseSource(), pos, mods, juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                 &c, &c, time, downPos, time, clicks, pos != downPos };
    }

    inline juce::MouseWheelDetails wheelNotch (float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        return details;
    }

    const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };

    // Member order matters: the references and the table are taken from the processor, so they
    // must be declared after it.
    struct PanelRig
    {
        ScopedFeelHost host { false };   // fine = Shift, reset = Ctrl-click
        PendraAudioProcessor processor;
        juce::AudioProcessorValueTreeState& state = processor.apvts;
        juce::UndoManager& undo = processor.undoManager;
        pendra::ui::RawParameterTable table = pendra::ui::makeRawParameterTable (processor.apvts);
        std::unique_ptr<pendra::ui::ControlBar> panel;
        int listenCalls = 0;

        PanelRig()
        {
            panel = std::make_unique<pendra::ui::ControlBar> (state, &table, &undo);
            // The exchange stores the new band and hands back the previous one in a single atomic
            // step; the counter lets a test see how often it was asked.
            panel->setListenBand = [this] (int b) { ++listenCalls; return processor.listenBand.exchange (b); };
            panel->getListenBand = [this] { return processor.listenBand.load(); };
            panel->setSize (panel->preferredWidth(), panel->preferredHeight());
            flushAndClearUndo();
        }

        ~PanelRig()
        {
            // The panel holds pointers to the table and the undo manager, so it goes first.
            // Messages still queued are then run while the processor exists.
            panel.reset();
            pumpMessages (20);
        }

        juce::RangedAudioParameter& param (int band, BandKey key) const
        {
            return *state.getParameter (makeBandParamId (band, key));
        }

        float value (int band, BandKey key) const { return table.band (band, key); }

        // A write as another control of the editor makes it: in a gesture of its own, recorded as
        // an edit into whatever undo step is open.
        void hostSet (int band, BandKey key, float realValue)
        {
            writeAsEditor (param (band, key), realValue);
        }

        void flushAndClearUndo()
        {
            quarl::test::flushParameterWrites (state);
            undo.clearUndoHistory();
        }

        // Names come newest first, so the latest edit is at index 0.
        juce::StringArray undoNames()
        {
            quarl::test::flushParameterWrites (state);
            return undo.getUndoDescriptions();
        }

        // Holds normalised values by parameter id, so comparing two snapshots shows a write to any
        // ranged parameter, not just the expected one.
        std::map<juce::String, float> snapshot() const
        {
            std::map<juce::String, float> values;

            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                    values[ranged->paramID] = ranged->getValue();

            return values;
        }
    };
}
