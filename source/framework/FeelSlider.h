#pragma once

#include "DeferredGestureRun.h"
#include "FeelSettings.h"
#include "WheelStepper.h"

#include <functional>
#include <memory>

namespace orvex::ui
{
    // A slider with a fine drag that never jumps, snapping while dragging, a reset click, and grid
    // steps for the wheel and the arrow keys. A run of steps holds one drag notification (and so
    // one host change gesture) open until 400 ms after its last step. Message thread only.
    class FeelSlider : public juce::Slider,
                       private juce::Timer
    {
    public:
        FeelSlider() = default;
        ~FeelSlider() override;

        // Called whenever the user starts to use the slider (press, double-click, first step of a
        // run, a drag begun by any other path). It may disable or destroy the slider.
        std::function<void()> onInteractionStart;

        void setFeel (const FeelSettings& settings);

        // The parameter the slider's attachment drives (null: none). A run of steps open on it
        // gives way to any other gesture begun on it; a new parameter ends the run.
        void setGestureParameter (juce::AudioProcessorParameter* parameter);

        // Applies whole grid steps inside the current run, starting one when none is held.
        void stepBy (int steps, bool fine);

        // Ends the current run of steps now, and with it the host gesture.
        void endKeyboardGesture();

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void startedDragging() override;
        double snapValue (double attemptedValue, DragMode dragMode) override;

    protected:
        bool notifyInteractionStart (bool endPending);

    private:
        class InteractionScope;

        void timerCallback() override;

        FeelSettings feel;
        WheelStepper wheel;
        juce::Point<float> virtualMousePos, lastMousePos;
        bool fineActive = false;
        std::unique_ptr<juce::Slider::ScopedDragNotification> heldDrag;
        juce::AudioProcessorParameter* gestureParameter = nullptr;
        DeferredGestureRun heldRun { [this] { endKeyboardGesture(); } };
        bool creatingHeldDrag = false, notifying = false, interactionInProgress = false;
        juce::uint32 lastStepMs = 0;
        juce::int64 lastWheelEventTime = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeelSlider)
    };
}
