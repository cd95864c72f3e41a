#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace orvex::ui
{
    // A run of wheel or key steps holds its host gesture open past the event that began it. While
    // the run is open, a gesture that anything else begins on the same parameter (a drag, an
    // attachment, a menu) ends the run first: JUCE tells parameter listeners of a begin before it
    // tells the host, so the host sees the run's end before the new begin and never two open
    // gestures on one parameter. Message thread only.
    class DeferredGestureRun : private juce::AudioProcessorParameter::Listener
    {
    public:
        // endRun ends the owner's run (and so its gesture); it may destroy the owner.
        explicit DeferredGestureRun (std::function<void()> endRun);
        ~DeferredGestureRun() override;

        // Call once the run's own gesture has begun on the parameter.
        void opened (juce::AudioProcessorParameter& parameter);

        // Call before the run's own gesture ends.
        void closed();

    private:
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override;

        std::function<void()> endRun;
        juce::AudioProcessorParameter* parameter = nullptr;

        JUCE_DECLARE_NON_COPYABLE (DeferredGestureRun)
        JUCE_DECLARE_NON_MOVEABLE (DeferredGestureRun)
    };
}
