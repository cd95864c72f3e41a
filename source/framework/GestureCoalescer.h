#pragma once

#include "FeelSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace orvex::ui
{
    // Applies whole grid steps (wheel, arrow keys) directly to one parameter and groups a run of
    // them into one host change gesture, which ends 400 ms after the last step or as soon as the
    // user does something else. onGestureStart runs just before each new gesture: the place to
    // open the run's named undo transaction. Message thread only.
    class GestureCoalescer
    {
    public:
        GestureCoalescer();
        ~GestureCoalescer();

        // Another parameter than before ends the running gesture; the same one changes nothing.
        void setTarget (juce::RangedAudioParameter* parameter);

        void setOnGestureStart (std::function<void()> callback);

        // Moves the target by the signed number of grid steps, inside the run's gesture.
        void applySteps (int steps, const FeelSettings& settings, bool fine);

        // Renews an open gesture without a step (a smooth wheel event that made no whole step).
        void keepAlive();

        // Ends the gesture now (mouse down, focus lost, selection changed...).
        void endGesture();

        struct State;

    private:
        // Shared so that an operation running a call out outlives a callback that destroys our owner.
        std::shared_ptr<State> state;

        JUCE_DECLARE_NON_COPYABLE (GestureCoalescer)
        JUCE_DECLARE_NON_MOVEABLE (GestureCoalescer)
    };
}
