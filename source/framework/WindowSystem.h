#pragma once

#include <juce_events/juce_events.h>

namespace orvex::ui
{
    // Sends the window system whatever the last paints left queued. JUCE's X11 windows queue
    // their blits in the connection's buffer and paint again only once the server has reported
    // them done; without a round trip or a flush, those reports come a refresh late.
    void flushWindowSystem();

    // Flushes once the paint under way has handed its pixels to the window system.
    class FlushAfterPaint : private juce::AsyncUpdater
    {
    public:
        ~FlushAfterPaint() override      { cancelPendingUpdate(); }

        void request()                    { triggerAsyncUpdate(); }

    private:
        void handleAsyncUpdate() override { flushWindowSystem(); }
    };
}
