/*
 * Lets a test work the graph as a host and a user would, without a window. GraphFixture owns the
 * processor and builds the graph on its parameters; tests write bands in plain units, send the
 * graph made-up mouse events, then read the parameters back or paint the graph into a software
 * image. A test that needs another size or rate calls makeGraph again, which replaces the graph
 * but keeps the processor and its parameter values.
 */
#pragma once

// Shared by the response graph suites: a real processor with a graph on its parameters, band
// set-up, synthesised mouse events, repaint counting and rendering.

#include "TestSupport.h"
#include "UiTestSupport.h"

#include "engine/PluginProcessor.h"
#include "graph/BandValueBubble.h"
#include "graph/EqCurve.h"
#include "graph/RawParameterTable.h"
#include "graph/ThemePalette.h"
#include "graph/UndoSteps.h"

#include "framework/GlassTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarl::test
{
    // Counts the graph's repaint requests: the component hands each one to its cached image.
    struct RepaintCounter : public juce::CachedComponentImage
    {
        int requests = 0;

        void paint (juce::Graphics&) override {}
        // Returning false ends the request here, so it is counted but not passed on to a parent or
        // window.
        bool invalidateAll() override                          { ++requests; return false; }
        bool invalidate (const juce::Rectangle<int>&) override { ++requests; return false; }
        void releaseResources() override {}
    };

    // Tests fill this by position, as in { shapeBell, 1000.0f, 9.0f, 1.4f }, so the order of the
    // fields must stay; those left out take the defaults below.
    struct BandSetup
    {
        int shape = shapeBell;
        float freq = 1000.0f;
        float gain = 0.0f;
        float q = 0.707f;
        int slope = 0;
        int channel = placeStereo;
        bool dyn = false;
        bool on = true;
    };

    class GraphFixture : public ::testing::Test
    {
    public:
        // Declared before the table and the graph, which are built from it; members are destroyed
        // in reverse order, so the graph goes first.
        PendraAudioProcessor processor;
        pendra::ui::RawParameterTable table = pendra::ui::makeRawParameterTable (processor.apvts);
        std::unique_ptr<pendra::ui::EqCurve> graph;

        GraphFixture() { makeGraph (960, 400, 48000.0); }

        void makeGraph (int width, int height, double rate)
        {
            // The old graph goes before the new one is built, so two never share the parameters.
            // Pointers and references into the old one end here.
            graph.reset();
            graph = std::make_unique<pendra::ui::EqCurve> (processor.apvts, table, &processor.undoManager, rate);
            graph->setSize (width, height);
        }

        juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.apvts.getParameter (id); }

        void set (const juce::String& id, float value)
        {
            auto& p = parameter (id);
            // The host-side value runs from 0 to 1, so the plain value (Hz, dB, an index or a 0/1
            // flag) is converted first.
            p.setValueNotifyingHost (p.convertTo0to1 (value));
        }

        float value (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }
        float band (int b, const char* key)  { return value (makeBandParamId (b, key)); }

        void deactivateAll()
        {
            for (int b = 0; b < numBands; ++b)
                set (makeBandParamId (b, bandActive), 0.0f);
        }

        // Writes all nine parameters, so nothing from an earlier set-up of the band survives. An
        // s.on of false still leaves the band active, only switched off.
        void setBand (int b, const BandSetup& s)
        {
            set (makeBandParamId (b, bandType), (float) s.shape);
            set (makeBandParamId (b, bandFreq), s.freq);
            set (makeBandParamId (b, bandGain), s.gain);
            set (makeBandParamId (b, bandQ), s.q);
            set (makeBandParamId (b, bandSlope), (float) s.slope);
            set (makeBandParamId (b, bandChannel), (float) s.channel);
            set (makeBandParamId (b, bandDyn), s.dyn ? 1.0f : 0.0f);
            set (makeBandParamId (b, bandOn), s.on ? 1.0f : 0.0f);
            set (makeBandParamId (b, bandActive), 1.0f);
        }

        // The name of the step an undo would take back.
        juce::String undoName()
        {
            // Parameter changes reach the undoable state with a delay, so pending ones are written
            // through before the name is read.
            quarl::test::flushParameterWrites (processor.apvts);
            return processor.undoManager.getUndoDescription();
        }

        juce::Image render (juce::Colour background = juce::Colours::black)
        {
            juce::Image image (juce::Image::ARGB, graph->getWidth(), graph->getHeight(), true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.fillAll (background);
            graph->paintEntireComponent (g, true);
            return image;
        }

        // What the editor shows: its background, the graph's grid, then the graph.
        juce::Image renderWithGrid()
        {
            juce::Image image (juce::Image::ARGB, graph->getWidth(), graph->getHeight(), true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.fillAll (pendra::ui::ThemePalette::graphBackground);
            graph->drawGrid (g, graph->getLocalBounds().toFloat());
            graph->paintEntireComponent (g, true);
            return image;
        }
    };

    inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys modifiers = {},
                                     bool dragged = false, juce::Point<float> downPos = {}, int clicks = 1,
                                     juce::Time time = juce::Time::getCurrentTime())
    {
        // Unless dragged is set, downPos is ignored and the press position is pos itself. Event
        // and press share one time, so no time passes between them.
        return { juce::Desktop::getInstance().getMainMouseSource(), pos, modifiers, juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                 &c, &c, time, dragged ? downPos : pos, time, clicks, dragged };
    }

    inline juce::MouseWheelDetails wheelNotch (float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        return details;
    }

    // A colour over another at the given alpha, as the software renderer blends.
    inline juce::Colour blendOver (juce::Colour background, juce::Colour colour, float alpha)
    {
        // withAlpha replaces the alpha the colour already has: white at 0.5 over black gives a
        // middle grey.
        return background.overlaidWith (colour.withAlpha (alpha));
    }
}
