/*
 * The processor registers as a listener to itself, so a parameter change or gesture made through a
 * slider or coalescer comes back to it as a notification. Each notification goes through record,
 * which checks the nesting and appends to events; begins and sets then run the test's reaction, if
 * there is one. count, last and isOpen hold no state of their own and work from that log, so
 * clearing events also makes an open gesture look closed. expectIdleEndAfter pumps messages until
 * an end is logged and compares its time with the last activity.
 */
#pragma once

// Shared by the feel slider and gesture coalescer tests: a minimal processor with real float
// parameters that records every host gesture begin, value set and gesture end, and a stand-in
// for the host question behind the fine and reset modifiers.

#include "TestSupport.h"
#include "framework/FeelSettings.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace quarl::test
{
    // Answers the modifier pair's host question with Pro Tools or not while it exists.
    class ScopedFeelHost
    {
    public:
        // The override is one global setting and the destructor clears it instead of restoring an
        // earlier one. Scopes must therefore follow each other, not nest.
        explicit ScopedFeelHost (bool proTools)
        {
            // The plus turns each lambda into a plain function pointer. Without it the two
            // branches would have unrelated types and the conditional would not compile.
            orvex::ui::detail::setHostCheckOverride (proTools ? +[] { return true; } : +[] { return false; });
        }

        ~ScopedFeelHost() { orvex::ui::detail::setHostCheckOverride (nullptr); }
    };

    // Whole decibels, a tenth in fine mode.
    inline orvex::ui::FeelSettings decibelSteps()
    {
        // snapStep stays at its default of 0, so drags do not snap unless a test asks for it.
        orvex::ui::FeelSettings f;
        f.grid = orvex::ui::GridKind::interval;
        f.step = 1.0;
        f.fineStep = 0.1;
        return f;
    }

    class GestureCountingProcessor : public juce::AudioProcessor,
                                     private juce::AudioProcessorListener
    {
    public:
        enum class Kind { begin, set, end };

        struct Event
        {
            Kind kind;
            int parameterIndex;
            // Normalised 0 to 1 for a set, not in the parameter's own unit; 0 for begin and end.
            float value;
            juce::uint32 timeMs;
        };

        // Both parameters are owned by the base class from addParameter on, so these pointers must
        // not be deleted and live as long as the processor.
        juce::AudioParameterFloat* linear;   // -30..30, linear
        juce::AudioParameterFloat* skewed;   // 10..30000, skewed

        // Clear this only while no gesture is open, unless nestingErrors is no longer of interest:
        // an end whose begin was cleared counts as an error.
        std::vector<Event> events;
        int nestingErrors = 0;               // a begin on an open gesture, or an end on a closed one
        int reentrantCalls = 0;              // a notification arriving while a host reaction runs

        // Synchronous host reactions, run from inside the notification.
        std::function<void()> onBegin, onSet;

        GestureCountingProcessor()
        {
            addParameter (linear = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain",
                                                                  juce::NormalisableRange<float> (-30.0f, 30.0f), 0.0f));
            // Interval 0 means no rounding. The skew of 0.25 raises the normalised value to the
            // fourth power, so 0.5 is 10 + 29990 * 0.0625, about 1884 Hz, and 0.55 is about 2754
            // Hz.
            addParameter (skewed = new juce::AudioParameterFloat (juce::ParameterID { "freq", 1 }, "Freq",
                                                                  juce::NormalisableRange<float> (10.0f, 30000.0f, 0.0f, 0.25f), 1000.0f));
            addListener (this);
        }

        ~GestureCountingProcessor() override { removeListener (this); }

        int count (Kind kind) const
        {
            int n = 0;

            for (auto& e : events)
                n += e.kind == kind ? 1 : 0;

            return n;
        }

        int count (Kind kind, const juce::AudioProcessorParameter& parameter) const
        {
            int n = 0;

            for (auto& e : events)
                n += (e.kind == kind && e.parameterIndex == parameter.getParameterIndex()) ? 1 : 0;

            return n;
        }

        // Searches from the newest event back and returns null if the kind was never logged. The
        // pointer leads into events, so adding or clearing events can invalidate it; the callers
        // copy timeMs straight away.
        const Event* last (Kind kind) const
        {
            for (auto it = events.rbegin(); it != events.rend(); ++it)
                if (it->kind == kind)
                    return &*it;

            return nullptr;
        }

        // Goes through the base class because AudioParameterFloat keeps its own getValue private.
        static float normalisedValue (const juce::AudioProcessorParameter& parameter) { return parameter.getValue(); }

        bool isOpen (const juce::AudioProcessorParameter& parameter) const
        {
            return count (Kind::begin, parameter) > count (Kind::end, parameter);
        }

        const juce::String getName() const override                           { return "GestureCounter"; }
        // The empty overrides below exist because the base class demands them; no audio, programs
        // or state are handled here.
        void prepareToPlay (double, int) override                             {}
        void releaseResources() override                                      {}
        using juce::AudioProcessor::processBlock;
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override                          { return 0.0; }
        bool acceptsMidi() const override                                     { return false; }
        bool producesMidi() const override                                    { return false; }
        bool hasEditor() const override                                       { return false; }
        juce::AudioProcessorEditor* createEditor() override                   { return nullptr; }
        int getNumPrograms() override                                         { return 1; }
        int getCurrentProgram() override                                      { return 0; }
        void setCurrentProgram (int) override                                 {}
        const juce::String getProgramName (int) override                      { return {}; }
        void changeProgramName (int, const juce::String&) override            {}
        void getStateInformation (juce::MemoryBlock&) override                {}
        void setStateInformation (const void*, int) override                  {}

    private:
        void record (Kind kind, int index, float value)
        {
            // The nesting checks must run before the event is appended. A begin already in the log
            // would make the gesture look open and count as its own error.
            auto* parameter = getParameters()[index];

            if (kind == Kind::begin && isOpen (*parameter))
                ++nestingErrors;

            if (kind == Kind::end && ! isOpen (*parameter))
                ++nestingErrors;

            // reacting is true only while run is inside a reaction, so this catches a notification
            // sent from within a host callback.
            if (reacting)
                ++reentrantCalls;

            events.push_back ({ kind, index, value, juce::Time::getMillisecondCounter() });
        }

        void run (const std::function<void()>& reaction)
        {
            if (reaction == nullptr)
                return;

            reacting = true;
            reaction();
            reacting = false;
        }

        bool reacting = false;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            // Logged before the reaction runs, so a reaction that reads the log finds the event
            // that triggered it.
            record (Kind::set, index, value);
            run (onSet);
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            record (Kind::begin, index, 0.0f);
            run (onBegin);
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            // An end has no reaction to run.
            record (Kind::end, index, 0.0f);
        }

        void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    };

    // Waits for the first gesture end of a run and checks it came after the idle time: 400 to 460 ms
    // after the last step, with an upper margin for a loaded machine.
    inline void expectIdleEndAfter (const GestureCountingProcessor& processor, juce::uint32 lastActivityMs)
    {
        using Kind = GestureCountingProcessor::Kind;
        // An end already in the log satisfies this at once, so start with none. A failed ASSERT
        // leaves only this helper, not the calling test, but it keeps the next line from following
        // a null pointer.
        ASSERT_TRUE (pumpUntil ([&processor] { return processor.count (Kind::end) >= 1; }, 1500));

        // Unsigned subtraction stays right when the millisecond counter wraps. An end logged
        // before the last activity gives a huge number and fails the upper limit.
        const auto idle = processor.last (Kind::end)->timeMs - lastActivityMs;
        // One below 400, because both times are cut to whole milliseconds.
        EXPECT_GE (idle, 399u);
        EXPECT_LE (idle, 700u);
    }
}
