#pragma once

// Shared by the product UI suites: a listener that records the host gestures a real processor
// reports, a recorder of repaint requests, and a PNG writer for rendered images kept under
// build/tests.

#include "TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

namespace quarl::test
{
    // Brings the parameter state's tree up to date with the parameters now instead of on its
    // timer, so a test reads the tree as it will be.
    inline void flushParameterWrites (juce::AudioProcessorValueTreeState& state)
    {
        [[maybe_unused]] const auto copy = state.copyState();
    }

    // One write as the editor makes it: on the message thread, inside a host gesture of its own.
    inline void writeAsEditor (juce::RangedAudioParameter& parameter, float realValue)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (realValue));
        parameter.endChangeGesture();
    }

    // Installed as a component's cached image: records what the component asks to repaint,
    // and paints it as it is.
    struct RepaintRequests : public juce::CachedComponentImage
    {
        explicit RepaintRequests (juce::Component& c) : owner (c) {}
        juce::Component& owner;
        juce::RectangleList<int> areas;
        bool everything = false;

        void paint (juce::Graphics& g) override                      { owner.paint (g); }
        bool invalidateAll() override                               { everything = true; return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return true; }
        void releaseResources() override {}
    };

    class HostGestureRecorder : private juce::AudioProcessorListener
    {
    public:
        enum class Kind { begin, set, end };

        struct Event
        {
            Kind kind;
            int parameterIndex;
            float value;
        };

        explicit HostGestureRecorder (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
        {
            processor.addListener (this);
        }

        ~HostGestureRecorder() override { processor.removeListener (this); }

        std::vector<Event> events;
        int nestingErrors = 0;   // a begin on an open gesture, or an end on a closed one

        int count (Kind kind) const
        {
            int n = 0;
            for (auto& e : events)
                n += e.kind == kind ? 1 : 0;
            return n;
        }

        int count (Kind kind, const juce::String& parameterId) const
        {
            const auto index = indexOf (parameterId);
            int n = 0;
            for (auto& e : events)
                n += (e.kind == kind && e.parameterIndex == index) ? 1 : 0;
            return n;
        }

        // Parameters whose gesture is still open.
        int openGestures() const
        {
            int n = 0;
            for (auto& [index, depth] : open)
                n += depth > 0 ? 1 : 0;
            return n;
        }

        bool balanced() const { return openGestures() == 0 && nestingErrors == 0; }

        // Parameters written (set events) since the last clear, by ID.
        juce::StringArray writtenIds() const
        {
            juce::StringArray ids;
            for (auto& e : events)
                if (e.kind == Kind::set)
                    ids.addIfNotAlreadyThere (idOf (e.parameterIndex));
            return ids;
        }

        void clear() { events.clear(); }

        juce::String idOf (int index) const
        {
            if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]))
                return p->paramID;
            return {};
        }

        int indexOf (const juce::String& parameterId) const
        {
            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID == parameterId)
                    return p->getParameterIndex();
            return -1;
        }

    private:
        juce::AudioProcessor& processor;
        std::map<int, int> open;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            events.push_back ({ Kind::set, index, value });
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            if (open[index] > 0)
                ++nestingErrors;
            ++open[index];
            events.push_back ({ Kind::begin, index, 0.0f });
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            if (open[index] <= 0)
                ++nestingErrors;
            else
                --open[index];
            events.push_back ({ Kind::end, index, 0.0f });
        }

        void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    };

    // Writes the image as build/tests/<name> and returns the file.
    inline juce::File saveTestImage (const juce::Image& image, const juce::String& name)
    {
        auto file = juce::File (QUARL_TEST_BINARY_DIR).getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
        return file;
    }
}
