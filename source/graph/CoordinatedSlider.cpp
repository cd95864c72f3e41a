/*
 * Tracks a knob's open press and replays its last mouse event as a release when the press must end
 * early. It also narrows the hit area while the knob is drawn as a ring.
 */
#include "CoordinatedSlider.h"

#include <cmath>

namespace pendra::ui
{
    void CoordinatedSlider::remember (const juce::MouseEvent& e)
    {
        // MouseEvent cannot be assigned, only copied.
        lastMouseEvent.reset();
        lastMouseEvent.emplace (e);
    }

    void CoordinatedSlider::mouseDown (const juce::MouseEvent& e)
    {
        remember (e);
        pressed = true;
        FeelSlider::mouseDown (e);
    }

    void CoordinatedSlider::mouseDrag (const juce::MouseEvent& e)
    {
        // After finishPendingDrag the mouse button may still be down, so further drags are ignored
        // until the next press.
        if (! pressed)
            return;

        remember (e);
        FeelSlider::mouseDrag (e);
    }

    void CoordinatedSlider::mouseUp (const juce::MouseEvent& e)
    {
        pressed = false;
        FeelSlider::mouseUp (e);
    }

    void CoordinatedSlider::finishPendingDrag()
    {
        if (! pressed || ! lastMouseEvent.has_value())
            return;

        // Cleared first, so a nested call from a release callback returns at once; the local copy
        // outlives any change to the stored event.
        pressed = false;
        const auto event = *lastMouseEvent;
        FeelSlider::mouseUp (event);
    }

    bool CoordinatedSlider::hitTest (int x, int y)
    {
        if (! (bool) getProperties()["quarlRangeRing"])
            return FeelSlider::hitTest (x, y);

        // Only the ring answers, and not its lower quarter where the arc has its gap, so presses
        // inside reach the knob below.
        const auto w = (double) getWidth(), h = (double) getHeight();
        const auto r = std::min (w, h) / 2.0;
        const auto dx = x - w / 2.0, dy = y - h / 2.0;
        const auto d = std::sqrt (dx * dx + dy * dy);
        // At 90 by 90 the ring spans distances from 38.9 to 45. Straight down fails, as dy is not
        // below a dx of 0.
        return d >= 0.865 * r && d <= r && dy < std::abs (dx);
    }

    void CoordinatedSlider::startedDragging()
    {
        holdingGesture = true;
        FeelSlider::startedDragging();
    }

    void CoordinatedSlider::stoppedDragging()
    {
        holdingGesture = false;
        FeelSlider::stoppedDragging();
    }
}
