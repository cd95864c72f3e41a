#pragma once

#include "editor/AnalyserTap.h"
#include "editor/ForwardFft.h"
#include "editor/SpectrumFrame.h"
#include "framework/TraceRasteriser.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace pendra::ui
{
    // The pre/post-EQ level spectrum behind the response graph. Reads both analyser queues every
    // 16 ms on the message thread, keeps a sliding window per queue, transforms both channels of
    // a window in one complex FFT and draws the louder channel on a log axis from 10 Hz to 30 kHz.
    // Once it has a backdrop, its area is one opaque picture whose frames a thread of its own
    // draws (SpectrumFrame); the message thread analyses, and composites what changed.
    class SpectrumAnalyzer : public juce::Component,
                             public juce::Timer
    {
    public:
        // The editor passes the post-EQ queue first, then the pre-EQ queue, and the host rate.
        SpectrumAnalyzer (AnalyserFifo* postEqQueue, AnalyserFifo* preEqQueue, double hostSampleRate);
        ~SpectrumAnalyzer() override;

        // Rate of the queued samples; the editor assigns it when the host rate changes.
        // It takes effect at the next analysis.
        double sampleRate = 48000.0;

        void setOpacity (float newOpacity);

        // The backdrop the traces lie over, as an RGB image of this area at a pixel scale, once
        // it is fully shown. With it, the analyser keeps its whole area as one opaque picture
        // and repaints only where the traces move; without it (during the intro), it draws the
        // traces alone over whatever is beneath.
        using BackdropSource = std::function<juce::Image (float pixelScale)>;
        void setBackdropSource (BackdropSource source);

        // Waits until the traces of the newest tick are in the picture shown (the frame's
        // thread draws them when there is a backdrop).
        void waitForFrame();

        void setMainTapPre (bool shouldShowPre);
        void setShowBoth (bool shouldShowBoth);
        void setFrozen (bool shouldFreeze);
        void setRangeIndex (int index);
        void setTiltIndex (int index);
        void setSpeedIndex (int index);
        void setResolutionIndex (int index);

        void paint (juce::Graphics&) override;
        void resized() override;
        void timerCallback() override;

        // y of a level in this component: the top of the scale 2 px below the top edge,
        // the floor at the bottom edge.
        float dbToY (float levelDb) const noexcept;

        float getOpacity() const noexcept            { return opacity; }
        bool isMainTapPre() const noexcept           { return mainIsPre; }
        bool isShowingBoth() const noexcept          { return showBoth; }
        bool isFrozen() const noexcept               { return frozen; }
        int getRangeIndex() const noexcept           { return rangeIndex; }
        int getTiltIndex() const noexcept            { return tiltIndex; }
        int getSpeedIndex() const noexcept           { return speedIndex; }
        int getResolutionIndex() const noexcept      { return resolutionIndex; }
        int getFftSize() const noexcept              { return fftSize; }
        float getTopDb() const noexcept              { return topDb; }
        float getFloorDb() const noexcept            { return floorDb; }
        const AnalyserTap& getPostTap() const noexcept                        { return postTap; }
        const AnalyserTap& getPreTap() const noexcept                         { return preTap; }
        const std::array<double, spectrumPointCount>& getDisplayFreqs() const noexcept { return displayFreqs; }
        const std::array<float, spectrumPointCount>& getDisplayX() const noexcept      { return displayX; }

    private:
        int fftOrder = 13;
        int fftSize = 8192;
        int numBins = 4096;
        std::unique_ptr<ForwardFft> fft;
        std::vector<float> scratch0, scratch1;
        std::vector<float> windowTable;   // symmetric Hann
        std::array<double, spectrumPointCount> displayFreqs {};
        std::array<float, spectrumPointCount> displayX {};
        AnalyserTap postTap;
        AnalyserTap preTap;
        bool mainIsPre = false;
        bool showBoth = false;
        bool frozen = false;
        float opacity = 1.0f;
        int rangeIndex = 1;
        int tiltIndex = 2;
        int speedIndex = 1;
        int resolutionIndex = 1;
        float topDb = 6.0f;
        float floorDb = 6.0f - 90.0f;
        // What drawing traces keeps from frame to frame: one set for paint, one for the frame's thread.
        struct TraceScratch
        {
            TraceScratch();
            juce::Path path;
            juce::ColourGradient gradient;
            orvex::ui::TraceRasteriser::Polyline main, peak, other;
            orvex::ui::TraceRasteriser rasteriser;
            std::vector<juce::PixelARGB> fillColours;
            juce::Image layer;          // the traces alone, for contexts that take no direct pixels
        };

        TraceScene scene;
        TraceScratch paintScratch, frameScratch;
        BackdropSource backdropSource;
        SpectrumFrame frame { *this, [this] (const TraceCanvas& canvas, const TraceScene& s)
                                     { paintTraces (canvas, s, frameScratch); } };

        // Per-bin display point (-1: unused) and tilt, worked out once per rate, size and tilt.
        std::vector<int> binPoint;
        std::vector<float> binTiltGain;          // the tilt as a power ratio
        AnalyserTap::PointLevels pointPower {};  // loudest bin power per point, for one mapping
        double binTableRate = 0.0;
        int binTableTilt = -1;

        // Highest y any paint has drawn to since the last paint of the whole component. Nothing is
        // ever drawn above the traces, so a tick repaints only from the higher of that and the new
        // traces' top down to the bottom edge.
        float drawnTop = 0.0f;

        template <typename Value>
        bool storeAndRepaint (Value& member, Value newValue);

        void rebuildAnalysis();
        void resetTap (AnalyserTap&);
        void updateRangeDb();
        double analysisRate() const noexcept;
        void refreshBinTables();

        bool pullTap (AnalyserTap&);
        void slideWindow (std::vector<float>& window, const std::vector<float>& samples, int count) noexcept;
        void analyseTap (AnalyserTap&);
        bool mapToDisplay (AnalyserTap&, bool noNewSamples);

        const AnalyserTap& mainTap() const noexcept     { return mainIsPre ? preTap : postTap; }
        const AnalyserTap& otherTap() const noexcept    { return mainIsPre ? postTap : preTap; }

        // Whether the window is minimised, asked of the window system once in so many ticks.
        static constexpr int ticksPerMinimisedCheck = 30;
        int ticksUntilMinimisedCheck = 0;
        bool windowMinimised = false;
        bool isSeen();

        bool drawsFramed() const noexcept;
        void framingChanged();
        void updateScene();
        float traceTop (const AnalyserTap::PointLevels& levels) const noexcept;
        float drawingTop() const noexcept;
        void repaintChangedTraces();
        bool paintFramed (juce::Graphics&);

        void paintDirect (juce::Graphics&);

        static float fillStrength (const TraceScene&) noexcept;
        static void buildTracePath (juce::Path&, const TraceScene::Points&);
        static void fillRowColours (const TraceScene&, float pixelScale, int deviceHeight, TraceScratch&);
        static void setTraceLayers (TraceScratch&, const TraceScene&, const TraceCanvas&);
        static void paintTraces (const TraceCanvas&, const TraceScene&, TraceScratch&);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
    };
}
