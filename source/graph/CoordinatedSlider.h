#pragma once

#include "framework/FeelSlider.h"

#include <optional>

namespace pendra::ui
{
    // The band panel's compact knob: a feel slider that remembers its open press, so that the
    // press can be ended from outside (rebinding, tab change, hiding) as if released where it was.
    class CoordinatedSlider : public orvex::ui::FeelSlider
    {
    public:
        CoordinatedSlider() = default;

        bool pressed = false;
        std::optional<juce::MouseEvent> lastMouseEvent;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        bool hitTest (int x, int y) override;

        // Ends a press still held, through the slider's own release handling.
        void finishPendingDrag();

        // True while the slider holds a drag notification open: a press, or a run of wheel or key steps.
        bool isHoldingGesture() const noexcept { return holdingGesture; }

        void startedDragging() override;
        void stoppedDragging() override;

    private:
        void remember (const juce::MouseEvent&);

        bool holdingGesture = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoordinatedSlider)
    };
}
