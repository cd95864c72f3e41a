/*
 * Takes the analyser's settings without reading either queue. Only the opacity, the main tap and
 * the sample rate are kept, while the other setters accept their value and drop it.
 */
#pragma once

#include "engine/AnalyserFifo.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace pendra::ui
{
    // Stand-in until the spectrum display is in the tree: keeps the settings, draws nothing.
    class SpectrumAnalyzer : public juce::Component
    {
    public:
        SpectrumAnalyzer (AnalyserFifo&, AnalyserFifo&, double rate) : sampleRate (rate > 0 ? rate : 48000.0)
        {
            // Mouse events pass through to whatever lies beneath, for this component and its
            // children.
            setInterceptsMouseClicks (false, false);
            setOpaque (false);
        }

        double sampleRate;

        void setOpacity (float o)           { opacity = juce::jlimit (0.0f, 1.0f, o); }
        float getOpacity() const noexcept   { return opacity; }
        void setMainTapPre (bool b)         { mainIsPre = b; }
        bool isMainTapPre() const noexcept  { return mainIsPre; }
        // This setter and the five after it have no effect, and no getter reports their values.
        void setShowBoth (bool)             {}
        void setFrozen (bool)               {}
        void setRangeIndex (int)            {}
        void setTiltIndex (int)             {}
        void setSpeedIndex (int)            {}
        void setResolutionIndex (int)       {}

    private:
        float opacity = 1.0f;
        bool mainIsPre = false;
    };
}
