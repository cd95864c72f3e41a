/*
 * Turns samples from a post-EQ and a pre-EQ queue into smoothed spectrum traces and draws them. On
 * each timer tick pullTap slides new samples into a tap's windows, analyseTap computes the power
 * per bin, and mapToDisplay reduces the bins to a fixed set of points and eases the shown levels
 * towards them. updateScene turns those levels into positions in the shared scene. From there they
 * go to the frame object when a backdrop source is set and the opacity is full, and otherwise
 * through paintDirect. Analysis relies on bin tables that match the current rate, tilt and FFT
 * size, so timerCallback refreshes them first.
 */
#include "editor/SpectrumAnalyzer.h"

#include "framework/SoftwareTarget.h"
#include "framework/Tolerance.h"
#include "graph/Rounding.h"
#include "graph/ThemePalette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pendra::ui
{
    namespace
    {
        // Windows of 4096, 8192 and 16384 samples. At 48 kHz their bins lie about 11.7, 5.9 and
        // 2.9 Hz apart.
        constexpr std::array<int, 3> fftOrders { 12, 13, 14 };
        constexpr std::array<float, 3> rangesDb { 60.0f, 90.0f, 120.0f };
        constexpr std::array<float, 4> tiltsDbPerOctave { 0.0f, 3.0f, 4.5f, 6.0f };
        // The share of the remaining distance that a level covers per tick. In each column the
        // rise is larger than the fall, so peaks appear fast and fade slowly.
        constexpr std::array<float, 3> riseCoefficients { 0.3f, 0.5f, 0.8f };
        constexpr std::array<float, 3> fallCoefficients { 0.07f, 0.16f, 0.34f };

        constexpr int tickMs = 16;
        constexpr float scaleTopDb = 6.0f;
        constexpr float silencePower = 1.0e-14f;     // -140 dB
        constexpr int decayAfterIdleTicks = 24;       // about 400 ms without samples
        constexpr int idleTickLimit = 1000000;
        // A level closer than this to its target is set to it, and changes up to this size do not
        // ask for a repaint.
        constexpr float settleDb = 0.01f;
        // At 16 ms per tick this is close to 19 dB per second.
        constexpr float peakFallDbPerTick = 0.3f;
        constexpr double lowestHz = 10.0;
        constexpr double highestHz = 30000.0;
        constexpr double pointsPerOctave = 24.0;
        constexpr double fallbackRate = 48000.0;

        const juce::Colour deepColour { 0xFF357098 };
        const juce::Colour deepLightColour = deepColour.brighter (0.22f);
        const juce::Colour lineColour { 0xFF7FA8C8 };
        const juce::Colour bottomColour { 0xFF1B2A44 };
        const juce::Colour glowColour { 0xFF5AB6E6 };
        const juce::Colour postLineColour { 0xFFAEC6DA };

        template <typename Table>
        int clampIndex (int index, const Table& table) noexcept
        {
            return juce::jlimit (0, (int) table.size() - 1, index);
        }

        juce::Colour faded (juce::Colour colour, float alpha) noexcept
        {
            return colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
        }
    }

    // The scratch buffers are as large as the queue, so one pull can empty it. A host rate that is
    // zero or negative is replaced by the fallback.
    SpectrumAnalyzer::SpectrumAnalyzer (AnalyserFifo* postEqQueue, AnalyserFifo* preEqQueue, double hostSampleRate)
        : sampleRate (hostSampleRate > 0.0 ? hostSampleRate : fallbackRate),
          scratch0 ((size_t) AnalyserFifo::size, 0.0f),
          scratch1 ((size_t) AnalyserFifo::size, 0.0f),
          postTap (postEqQueue),
          preTap (preEqQueue)
    {
        // Every 24 points double the frequency: point 0 is 10 Hz, point 24 is 20 Hz and point 48
        // is 40 Hz. resized derives the x positions from this table.
        for (int i = 0; i < spectrumPointCount; ++i)
            displayFreqs[(size_t) i] = lowestHz * std::pow (2.0, (double) i / pointsPerOctave);

        rebuildAnalysis();

        setInterceptsMouseClicks (false, false);
        setOpaque (false);
        startTimer (tickMs);
    }

    SpectrumAnalyzer::~SpectrumAnalyzer()
    {
        stopTimer();
    }

    //==============================================================================
    template <typename Value>
    bool SpectrumAnalyzer::storeAndRepaint (Value& member, Value newValue)
    {
        // The result tells the caller whether anything changed, which setRangeIndex uses to skip
        // its own update.
        if (member == newValue)
            return false;

        member = newValue;
        repaint();
        return true;
    }

    void SpectrumAnalyzer::setOpacity (float newOpacity)
    {
        newOpacity = juce::jlimit (0.0f, 1.0f, newOpacity);

        // Reaching full opacity always counts: only then is the area drawn as one picture.
        if (! orvex::approximatelyEqual (newOpacity, opacity) || (newOpacity >= 1.0f) != (opacity >= 1.0f))
        {
            opacity = newOpacity;
            framingChanged();
        }
    }

    void SpectrumAnalyzer::setBackdropSource (BackdropSource source)
    {
        // Only gaining or losing a source changes how the area is drawn. One source replacing
        // another is simply used from the next paint on.
        const bool changes = (source != nullptr) != (backdropSource != nullptr);
        backdropSource = std::move (source);

        if (changes)
            framingChanged();
    }

    void SpectrumAnalyzer::framingChanged()
    {
        // An opaque component must cover all of its pixels, which holds only while the backdrop is
        // drawn together with the traces. The flag therefore has to follow drawsFramed.
        setOpaque (drawsFramed());

        if (! drawsFramed())
            frame.release();

        repaint();
    }

    bool SpectrumAnalyzer::drawsFramed() const noexcept
    {
        return backdropSource != nullptr && opacity >= 1.0f;
    }

    void SpectrumAnalyzer::setMainTapPre (bool shouldShowPre)    { storeAndRepaint (mainIsPre, shouldShowPre); }
    void SpectrumAnalyzer::setShowBoth (bool shouldShowBoth)     { storeAndRepaint (showBoth, shouldShowBoth); }
    void SpectrumAnalyzer::setFrozen (bool shouldFreeze)         { storeAndRepaint (frozen, shouldFreeze); }
    void SpectrumAnalyzer::setTiltIndex (int index)              { storeAndRepaint (tiltIndex, clampIndex (index, tiltsDbPerOctave)); }

    void SpectrumAnalyzer::setRangeIndex (int index)
    {
        // Analysed values stay; they are drawn against the new scale.
        if (storeAndRepaint (rangeIndex, clampIndex (index, rangesDb)))
            updateRangeDb();
    }

    void SpectrumAnalyzer::setSpeedIndex (int index)
    {
        // Needs no repaint, as the coefficients are only read when the next tick moves the levels.
        speedIndex = clampIndex (index, riseCoefficients);
    }

    void SpectrumAnalyzer::setResolutionIndex (int index)
    {
        index = clampIndex (index, fftOrders);

        if (index == resolutionIndex)
            return;

        // A timer that was stopped stays stopped. The rebuild also empties both taps, so the
        // traces start again from the floor after a change of resolution.
        const bool wasRunning = isTimerRunning();
        stopTimer();
        resolutionIndex = index;
        rebuildAnalysis();

        if (wasRunning)
            startTimer (tickMs);

        repaint();
    }

    void SpectrumAnalyzer::updateRangeDb()
    {
        topDb = scaleTopDb;
        // The top is fixed and the range extends downwards: a range of 90 dB runs from +6 to -84.
        floorDb = scaleTopDb - rangesDb[(size_t) clampIndex (rangeIndex, rangesDb)];
    }

    //==============================================================================
    void SpectrumAnalyzer::rebuildAnalysis()
    {
        // Everything sized by the FFT is replaced here as one step, because the analysis loops
        // index windows, bins and tables by fftSize and numBins without further checks.
        fftOrder = fftOrders[(size_t) clampIndex (resolutionIndex, fftOrders)];
        fftSize = 1 << fftOrder;
        numBins = fftSize / 2;
        fft = std::make_unique<ForwardFft> (fftOrder);

        // Symmetric Hann window.
        const auto n = (size_t) fftSize;
        const float twoPi = 2.0f * juce::MathConstants<float>::pi;
        windowTable.resize (n);
        for (size_t i = 0; i < n; ++i)
            windowTable[i] = 0.5f - 0.5f * std::cos (twoPi * (float) i / (float) (fftSize - 1));


        binPoint.assign ((size_t) numBins, -1);
        binTiltGain.assign ((size_t) numBins, 1.0f);
        // No valid rate equals 0, so the next refreshBinTables is bound to fill the new tables.
        binTableRate = 0.0;

        resetTap (postTap);
        resetTap (preTap);
    }

    // Clears a tap's history but leaves its queue alone, so samples still waiting there are picked
    // up by the next pull.
    void SpectrumAnalyzer::resetTap (AnalyserTap& tap)
    {
        tap.window0.assign ((size_t) fftSize, 0.0f);
        tap.window1.assign ((size_t) fftSize, 0.0f);
        tap.spectrumPower.assign ((size_t) numBins, 0.0f);
        tap.targetDb.fill (floorDb);
        tap.displayDb.fill (floorDb);
        tap.peakDb.fill (floorDb);
        tap.hit.fill (0);
        tap.hasData = false;
        tap.idleTicks = 0;
    }

    double SpectrumAnalyzer::analysisRate() const noexcept
    {
        // The editor only ever assigns a positive rate; anything else would make every bin meaningless.
        return std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : fallbackRate;
    }

    void SpectrumAnalyzer::refreshBinTables()
    {
        const double rate = analysisRate();

        // The tables depend on rate, tilt and FFT size. The first two are compared here; a new FFT
        // size shows up as the rate that rebuildAnalysis has cleared.
        if (rate == binTableRate && tiltIndex == binTableTilt)
            return;

        binTableRate = rate;
        binTableTilt = tiltIndex;
        const double tilt = tiltsDbPerOctave[(size_t) clampIndex (tiltIndex, tiltsDbPerOctave)];

        // Starts at 1 because bin 0 is 0 Hz, whose logarithm is not finite. Its entry keeps the -1
        // set by the rebuild.
        for (int k = 1; k < numBins; ++k)
        {
            const double f = (double) k * rate / (double) fftSize;
            // A power factor around 1 kHz: with a tilt of 3 dB per octave, 2 kHz gets 10^0.3,
            // about 2 (+3 dB), and 500 Hz about 0.5 (-3 dB).
            binTiltGain[(size_t) k] = (float) std::pow (10.0, tilt * std::log2 (f / 1000.0) / 10.0);

            const bool used = f >= lowestHz && f <= highestHz && f < rate * 0.5;
            // With 4096 samples at 48 kHz, bin 1 (11.7 Hz) lands on point 5 and bin 2 (23.4 Hz) on
            // point 29, while high up many bins share one point. mapToDisplay deals with both the
            // gaps and the sharing.
            binPoint[(size_t) k] = used ? juce::jlimit (0, spectrumPointCount - 1,
                                                        roundHalfAwayFromZero (std::log2 (f / lowestHz) * pointsPerOctave))
                                        : -1;
        }
    }

    //==============================================================================
    void SpectrumAnalyzer::timerCallback()
    {
        // The queues are drained even while frozen, so unfreezing resumes from the newest samples.
        const bool postNew = pullTap (postTap);
        const bool preNew = pullTap (preTap);

        // Comes after both pulls. The windows and idle counters keep moving while frozen, but the
        // displayed levels stay as they are.
        if (frozen)
            return;

        refreshBinTables();

        // Past the idle limit the mapping ignores the analysis and decays to the floor.
        for (auto* tap : { &postTap, &preTap })
            if (tap->hasData && tap->idleTicks <= decayAfterIdleTicks)
                analyseTap (*tap);

        // Both results are stored before they are combined. Calling mapToDisplay inside the
        // condition would skip the second tap whenever the first had changed, and its trace would
        // stall.
        const bool postChanged = mapToDisplay (postTap, ! postNew);
        const bool preChanged = mapToDisplay (preTap, ! preNew);

        if (postChanged || preChanged)
            repaintChangedTraces();
    }

    void SpectrumAnalyzer::repaintChangedTraces()
    {
        if (drawsFramed() && frame.isValid())
        {
            // Nobody sees it: the next paint sends the newest scene.
            if (! isSeen())
                return;

            // Drawn away from the message thread; what changes is repainted once it is shown.
            updateScene();

            // An unchanged scene is not sent, which spares the frame a drawing that would look the
            // same.
            if (scene != frame.latestScene())
                frame.submit (scene);

            return;
        }

        // Half the glow's width, its rounded ends and the anti-aliasing, with room to spare.
        constexpr float strokeMargin = 4.0f;

        // Smaller y is higher up. Taking the higher of the new top and the one last drawn makes
        // the strip cover both the new traces and the old ones that must be erased.
        const float top = juce::jmin (drawingTop(), drawnTop);
        const int from = juce::jmax (0, (int) std::floor (top - strokeMargin));
        repaint (0, from, getWidth(), getHeight() - from);
    }

    bool SpectrumAnalyzer::isSeen()
    {
        // isShowing asks the window system about minimising on every call, a round trip to it;
        // the components' own visibility is known here.
        for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
            if (! c->isVisible())
                return false;

        auto* peer = getPeer();

        if (peer == nullptr)
            return false;

        // The window is asked only when the counter runs out; the calls in between reuse the last
        // answer, so a change of the minimised state is noticed with a short delay.
        if (--ticksUntilMinimisedCheck <= 0)
        {
            ticksUntilMinimisedCheck = ticksPerMinimisedCheck;
            windowMinimised = peer->isMinimised();
        }

        return ! windowMinimised;
    }

    float SpectrumAnalyzer::traceTop (const AnalyserTap::PointLevels& levels) const noexcept
    {
        // Each Bezier segment lies inside the hull of its end and control points; the control
        // points reach past the points by a sixth of the neighbours' difference.
        constexpr int last = spectrumPointCount - 1;
        // Indices past either end repeat the end point, just as buildTracePath does. The two must
        // agree for the bound to hold.
        auto y = [&] (int i) { return dbToY (levels[(size_t) juce::jlimit (0, last, i)]); };
        float top = y (0);

        for (int i = 0; i < last; ++i)
            top = juce::jmin (top, y (i + 1),
                              y (i) + (y (i + 1) - y (i - 1)) / 6.0f,
                              y (i + 1) - (y (i + 2) - y (i)) / 6.0f);

        return top;
    }

    float SpectrumAnalyzer::drawingTop() const noexcept
    {
        // Held peaks are never below the level at a point, yet both traces are measured, because
        // the curve between points depends on the neighbours and either one may bulge higher.
        float top = juce::jmin (traceTop (mainTap().displayDb), traceTop (mainTap().peakDb));

        if (showBoth)
            top = juce::jmin (top, traceTop (otherTap().displayDb));

        return top;
    }

    // Empties the tap's queue into its two sliding windows and reports whether anything arrived. A
    // tap without a queue behaves like one that receives nothing.
    bool SpectrumAnalyzer::pullTap (AnalyserTap& tap)
    {
        int count = 0;

        if (tap.fifo != nullptr)
        {
            auto& queue = *tap.fifo;
            int start1, size1, start2, size2;
            // The ring buffer may hand the samples out as two runs: 300 samples can be 200 at the
            // end of the storage and 100 at its start. copyRuns joins them in order of age.
            queue.fifo.prepareToRead ((int) scratch0.size(), start1, size1, start2, size2);

            auto copyRuns = [&] (const std::array<float, AnalyserFifo::size>& from, std::vector<float>& to)
            {
                std::memcpy (to.data(), from.data() + start1, sizeof (float) * (size_t) juce::jmax (0, size1));
                std::memcpy (to.data() + juce::jmax (0, size1), from.data() + start2, sizeof (float) * (size_t) juce::jmax (0, size2));
            };

            copyRuns (queue.channel0, scratch0);
            copyRuns (queue.channel1, scratch1);
            count = juce::jmax (0, size1) + juce::jmax (0, size2);
            // Must follow both copies, since it gives the space back to the writer, which may then
            // overwrite it.
            queue.fifo.finishedRead (count);
        }

        if (count == 0)
        {
            // The count stops at a limit, so a tap that stays silent for very long cannot overflow
            // it.
            if (tap.idleTicks < idleTickLimit)
                ++tap.idleTicks;
            return false;
        }

        tap.idleTicks = 0;
        tap.hasData = true;
        slideWindow (tap.window0, scratch0, count);
        slideWindow (tap.window1, scratch1, count);
        return true;
    }

    void SpectrumAnalyzer::slideWindow (std::vector<float>& window, const std::vector<float>& samples, int count) noexcept
    {
        const int size = (int) window.size();

        // More samples than the window holds: only the newest ones matter, so the older part of
        // the batch is skipped.
        if (count >= size)
        {
            std::memcpy (window.data(), samples.data() + (count - size), sizeof (float) * (size_t) size);
            return;
        }

        // Shifts the old samples down and appends the new ones: 1 2 3 4 followed by 5 6 becomes 3
        // 4 5 6. The two ranges may overlap, which memmove allows and memcpy does not.
        std::memmove (window.data(), window.data() + count, sizeof (float) * (size_t) (size - count));
        std::memcpy (window.data() + (size - count), samples.data(), sizeof (float) * (size_t) count);
    }

    void SpectrumAnalyzer::analyseTap (AnalyserTap& tap)
    {
        const auto n = (size_t) fftSize;

        // Left and right go in as the real and imaginary parts of one complex signal.
        auto* fftIn = fft->input();
        for (size_t i = 0; i < n; ++i)
            fftIn[i] = { windowTable[i] * tap.window0[i], windowTable[i] * tap.window1[i] };

        fft->perform();
        const auto* fftOut = fft->output();

        // Z[k] = L[k] + j R[k]; L[k] = (Z[k] + conj Z[N-k]) / 2, R[k] = (Z[k] - conj Z[N-k]) / 2j.
        // The power is the louder squared magnitude over (N/2)^2; its decibels are taken once per
        // display point, from the loudest bin, rather than once per bin.
        const float halfSize = (float) fftSize * 0.5f;
        // The sum and the difference with the mirrored bin are twice the left and right values, so
        // their squares are four times too large; the 4 removes that along with the division by
        // (N/2)^2.
        const float scale = 1.0f / (4.0f * halfSize * halfSize);

        for (int k = 1; k < numBins; ++k)
        {
            const auto z = fftOut[(size_t) k];
            const auto mirror = std::conj (fftOut[n - (size_t) k]);
            const float squared = std::max (std::norm (z + mirror), std::norm (z - mirror)) * scale;

            // Silence, and samples that are not finite, read as the silence level.
            const float power = squared > 0.0f && std::isfinite (squared) ? std::max (squared, silencePower)
                                                                          : silencePower;

            // Multiplying power by the tilt factor equals adding the tilt in decibels, without a
            // logarithm per bin.
            tap.spectrumPower[(size_t) k] = power * binTiltGain[(size_t) k];
        }

        tap.spectrumPower[0] = 0.0f;
    }

    // Moves a tap's displayed levels and held peaks one tick further and returns whether any of
    // them moved visibly. The targets start at the floor, so when the analysis is skipped the same
    // smoothing lets the trace sink.
    bool SpectrumAnalyzer::mapToDisplay (AnalyserTap& tap, bool noNewSamples)
    {
        tap.targetDb.fill (floorDb);
        tap.hit.fill (0);

        // Short gaps between batches do not count as silence: up to the idle limit the last
        // spectrum remains the target.
        const bool decaying = noNewSamples && tap.idleTicks > decayAfterIdleTicks;

        if (! decaying && tap.hasData)
        {
            pointPower.fill (0.0f);

            for (int k = 1; k < numBins; ++k)
            {
                const int p = binPoint[(size_t) k];
                if (p < 0)
                    continue;

                // The loudest bin wins a shared point, so a narrow tone is not averaged away among
                // its neighbours.
                pointPower[(size_t) p] = std::max (pointPower[(size_t) p], tap.spectrumPower[(size_t) k]);
                tap.hit[(size_t) p] = 1;
            }

            for (size_t p = 0; p < (size_t) spectrumPointCount; ++p)
                if (tap.hit[p] != 0)
                    tap.targetDb[p] = std::max (floorDb, 10.0f * std::log10 (pointPower[p]));

            // Points between two hit points are interpolated in dB; outside the hits they stay at the floor.
            int previous = -1;
            for (int p = 0; p < spectrumPointCount; ++p)
            {
                if (tap.hit[(size_t) p] == 0)
                    continue;

                if (previous >= 0 && p - previous > 1)
                {
                    const float from = tap.targetDb[(size_t) previous];
                    // With hits at points 5 and 29, each of the 23 points between them moves on by
                    // 1/24 of the difference.
                    const float step = (tap.targetDb[(size_t) p] - from) / (float) (p - previous);
                    for (int j = previous + 1; j < p; ++j)
                        tap.targetDb[(size_t) j] = from + (float) (j - previous) * step;
                }

                previous = p;
            }
        }

        const float rise = riseCoefficients[(size_t) clampIndex (speedIndex, riseCoefficients)];
        const float fall = fallCoefficients[(size_t) clampIndex (speedIndex, fallCoefficients)];
        bool changed = false;

        for (size_t j = 0; j < (size_t) spectrumPointCount; ++j)
        {
            const float old = tap.displayDb[j];
            const float target = tap.targetDb[j];
            // At the middle speed a level at -60 with its target at -40 rises by half to -50; the
            // way back from -40 covers 0.16 of the distance and reaches -43.2.
            float level = old + (target - old) * (target > old ? rise : fall);

            if (std::abs (target - level) < settleDb)
                level = target;

            const float oldPeak = tap.peakDb[j];
            // The peak jumps up with the level at once and otherwise sinks by a fixed step, but
            // never below the level itself.
            const float peak = std::max (level, oldPeak - peakFallDbPerTick);

            changed = changed || std::abs (level - old) > settleDb || std::abs (peak - oldPeak) > settleDb;
            tap.displayDb[j] = level;
            tap.peakDb[j] = peak;
        }

        return changed;
    }

    //==============================================================================
    void SpectrumAnalyzer::resized()
    {
        // Very narrow widths count as 1 so that the positions stay finite. On a width of 1000, 10
        // Hz lies at 0, 1 kHz near 575 and 30 kHz at 1000.
        const double width = getWidth() < 2 ? 1.0 : (double) getWidth();
        const double span = std::log10 (highestHz) - std::log10 (lowestHz);

        for (size_t i = 0; i < (size_t) spectrumPointCount; ++i)
            displayX[i] = (float) ((std::log10 (displayFreqs[i]) - std::log10 (lowestHz)) / span * width);
    }

    float SpectrumAnalyzer::dbToY (float levelDb) const noexcept
    {
        const auto height = (float) getHeight();
        const float proportion = juce::jlimit (0.0f, 1.0f, (levelDb - floorDb) / (topDb - floorDb));
        // The top of the scale lies 2 pixels below the upper edge and the floor at the full
        // height. With a height of 500 and a range of 90 dB, -39 dB is halfway and gives 251.
        return height + (2.0f - height) * proportion;
    }

    void SpectrumAnalyzer::updateScene()
    {
        auto place = [this] (TraceScene::Points& points, const AnalyserTap::PointLevels& levels)
        {
            for (size_t i = 0; i < (size_t) spectrumPointCount; ++i)
                points[i] = { displayX[i], dbToY (levels[i]) };
        };

        place (scene.main, mainTap().displayDb);
        place (scene.peak, mainTap().peakDb);

        // When only one trace is shown, the other one's points keep their old values;
        // setTraceLayers reads them only if showBoth is set.
        if (showBoth)
            place (scene.other, otherTap().displayDb);

        scene.showBoth = showBoth;
        scene.mainIsPre = mainIsPre;
        scene.opacity = opacity;
        scene.width = getWidth();
        scene.height = getHeight();
    }

    void SpectrumAnalyzer::paint (juce::Graphics& g)
    {
        if (getWidth() <= 1 || getHeight() <= 0 || opacity <= 0.0f || g.isClipEmpty())
            return;

        // Both ways of painting read the shared scene, so it is brought up to date before either
        // is chosen.
        updateScene();

        if (drawsFramed())
        {
            if (paintFramed (g))
                return;

            // The component is marked opaque in this mode, so what lies behind it cannot be relied
            // on; without a usable backdrop the area needs a fill of its own.
            g.fillAll (ThemePalette::graphBackground);
        }

        // What is on screen now: these traces, plus outside the clip whatever an earlier paint left.
        const float top = drawingTop();
        // A paint of the whole area replaces everything, so the new top is exact. A partial paint
        // may leave older traces outside the clip, and the higher of both tops is kept for the
        // next repaint.
        drawnTop = g.getClipBounds().contains (getLocalBounds()) ? top : juce::jmin (drawnTop, top);

        paintDirect (g);
    }

    // Returns false only when the backdrop is missing or not plain RGB; the caller then paints the
    // area itself.
    bool SpectrumAnalyzer::paintFramed (juce::Graphics& g)
    {
        const float pixelScale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
        const auto backdrop = backdropSource (pixelScale);

        if (! backdrop.isValid() || backdrop.getFormat() != juce::Image::RGB)
            return false;

        // The fill's colours follow its strength alone; a new strength needs a new filled backdrop.
        juce::uint32 strengthBits = 0;
        const float strength = fillStrength (scene);
        // The bits are copied so that the strength can be compared exactly as an integer. In this
        // mode the opacity is 1, so the strength is either 0.75 for the pre-EQ trace or 1.
        std::memcpy (&strengthBits, &strength, sizeof (strengthBits));

        if (! frame.isBuiltOver (backdrop, pixelScale, strengthBits))
        {
            // The row colours must be computed before rebuild, which is given them. A scene that
            // differs over an unchanged backdrop only needs to be submitted.
            fillRowColours (scene, pixelScale, backdrop.getHeight(), paintScratch);
            frame.rebuild (backdrop, pixelScale, strengthBits, paintScratch.fillColours, scene);
        }
        else if (scene != frame.latestScene())
        {
            frame.submit (scene);
        }

        if (frame.isReady())
        {
            frame.paint (g, getLocalBounds());
            return true;
        }

        // While the frame's thread builds the pictures: the backdrop, and the traces drawn
        // straight over it, as the pictures will hold them.
        if (const auto target = orvex::ui::findSoftwareTarget (g, juce::AffineTransform::scale (1.0f / pixelScale)))
            orvex::ui::copyPixels (*target, backdrop, backdrop.getBounds());
        else
            g.drawImageTransformed (backdrop, juce::AffineTransform::scale (1.0f / pixelScale));

        paintDirect (g);
        return true;
    }

    void SpectrumAnalyzer::waitForFrame()
    {
        frame.finishDrawing();
    }

    //==============================================================================
    SpectrumAnalyzer::TraceScratch::TraceScratch()
        : gradient (bottomColour, 0.0f, 0.0f, ThemePalette::analyserFill, 0.0f, 0.0f, false)
    {
        // Together with the two end colours this makes four stops in the order 0, 0.4, 0.74, 1.
        // fillRowColours addresses them by index, so an added stop would shift its assignments.
        gradient.addColour (0.4, deepColour);
        gradient.addColour (0.74, deepLightColour);

        // Each trace is 279 cubic segments; room for them up front keeps drawing from growing the path.
        path.preallocateSpace (spectrumPointCount * 7 + 16);
    }

    float SpectrumAnalyzer::fillStrength (const TraceScene& scene) noexcept
    {
        // A pre-EQ main trace is drawn at three quarters of the strength.
        return scene.mainIsPre ? 0.75f * scene.opacity : scene.opacity;
    }

    void SpectrumAnalyzer::buildTracePath (juce::Path& path, const TraceScene::Points& points)
    {
        path.clear();

        constexpr int last = spectrumPointCount - 1;
        auto point = [&] (int i) { return points[(size_t) juce::jlimit (0, last, i)]; };

        // Catmull-Rom through the points, written as cubic Bezier segments.
        path.startNewSubPath (point (0));
        for (int i = 0; i < last; ++i)
        {
            const auto before = point (i - 1), from = point (i), to = point (i + 1), after = point (i + 2);
            // The control points lie a sixth of the distance between a point's neighbours away
            // from it, so the slope matches where segments meet. At both ends the missing
            // neighbour is the end point itself.
            path.cubicTo (from + (to - before) / 6.0f, to - (after - from) / 6.0f, to);
        }
    }

    void SpectrumAnalyzer::fillRowColours (const TraceScene& scene, float pixelScale, int deviceHeight, TraceScratch& scratch)
    {
        const float s = fillStrength (scene);
        auto& gradient = scratch.gradient;
        // The gradient runs from the bottom up to y 2, the same span that dbToY uses, so a row's
        // colour corresponds to a level. Only the alphas follow the strength.
        gradient.point1 = { 0.0f, (float) scene.height };
        gradient.point2 = { 0.0f, 2.0f };
        gradient.setColour (0, faded (bottomColour, 0.06f * s));
        gradient.setColour (1, faded (deepColour, 0.14f * s));
        gradient.setColour (2, faded (deepLightColour, 0.22f * s));
        gradient.setColour (3, faded (ThemePalette::analyserFill, 0.32f * s));
        orvex::ui::TraceRasteriser::gradientRows (gradient, pixelScale, deviceHeight, scratch.fillColours);
    }

    // Collects the layers from back to front without touching any pixels: the second trace, then
    // the main trace's fill, glow and line, then the held peaks. The caller draws them afterwards,
    // for one area or for several.
    void SpectrumAnalyzer::setTraceLayers (TraceScratch& scratch, const TraceScene& scene, const TraceCanvas& canvas)
    {
        using orvex::ui::TraceRasteriser;
        const float a = scene.opacity, s = fillStrength (scene), pixelScale = canvas.pixelScale;
        auto& rasteriser = scratch.rasteriser;

        auto flattenTrace = [&] (const TraceScene::Points& points, TraceRasteriser::Polyline& line) -> const TraceRasteriser::Polyline&
        {
            buildTracePath (scratch.path, points);
            TraceRasteriser::flatten (scratch.path, juce::AffineTransform::scale (pixelScale), line);
            return line;
        };

        auto stroke = [&] (const TraceRasteriser::Polyline& line, float width, juce::Colour colour, float alpha)
        {
            // Widths are given in component units and scaled here, so lines look equally thick at
            // every pixel scale.
            rasteriser.addStroke (line, width * pixelScale, pixelScale, faded (colour, alpha).getPixelARGB());
        };

        rasteriser.begin (canvas.deviceWidth, canvas.deviceHeight);

        // Uses the plain opacity, so the second trace is not dimmed when the main one is pre-EQ:
        // the main line then has an alpha of 0.39 and this one stays at 0.34.
        if (scene.showBoth)
            stroke (flattenTrace (scene.other, scratch.other), TraceScene::thinWidth, lineColour, 0.34f * a);

        const auto& main = flattenTrace (scene.main, scratch.main);
        rasteriser.addFill (main, canvas.fillColours, canvas.fillStopRows);
        stroke (main, TraceScene::glowWidth, glowColour, 0.07f * s);
        stroke (main, TraceScene::lineWidth, scene.mainIsPre ? lineColour : postLineColour, 0.52f * s);
        stroke (flattenTrace (scene.peak, scratch.peak), TraceScene::thinWidth, ThemePalette::analyserPeak, 0.22f * s);
    }

    void SpectrumAnalyzer::paintTraces (const TraceCanvas& canvas, const TraceScene& scene, TraceScratch& scratch)
    {
        setTraceLayers (scratch, scene, canvas);
        scratch.rasteriser.draw (canvas.pixels, canvas.area, canvas.origin);
    }

    // Draws the current scene into the given context on the calling thread. It relies on
    // updateScene having run, and it computes the fill colours anew because scale, height or
    // strength may have changed.
    void SpectrumAnalyzer::paintDirect (juce::Graphics& g)
    {
        const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const int deviceWidth = juce::roundToInt ((float) getWidth() * pixelScale);
        const int deviceHeight = juce::roundToInt ((float) getHeight() * pixelScale);
        auto& scratch = paintScratch;
        fillRowColours (scene, pixelScale, deviceHeight, scratch);

        if (const auto target = orvex::ui::findSoftwareTarget (g, juce::AffineTransform::scale (1.0f / pixelScale)))
        {
            const juce::Image::BitmapData pixels (target->image, juce::Image::BitmapData::readWrite);
            const TraceCanvas canvas { pixels, target->image.getBounds(), target->origin, pixelScale,
                                       deviceWidth, deviceHeight, scratch.fillColours.data(), nullptr };
            setTraceLayers (scratch, scene, canvas);

            // The layers are set once and drawn for each rectangle of the clip, so pixels outside
            // the region being painted stay as they are.
            for (const auto& area : target->clip)
                scratch.rasteriser.draw (pixels, area, target->origin);

            return;
        }

        // Any other context: the traces on a layer of their own, drawn over what is beneath.
        auto& layer = scratch.layer;

        // The layer is reused while its size fits. It then has to be cleared, or the new traces
        // would be blended over those of the previous paint.
        if (layer.getWidth() != deviceWidth || layer.getHeight() != deviceHeight)
            layer = juce::Image (juce::Image::ARGB, juce::jmax (1, deviceWidth), juce::jmax (1, deviceHeight), true, juce::SoftwareImageType());
        else
            layer.clear (layer.getBounds());

        {
            const juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readWrite);
            paintTraces ({ pixels, layer.getBounds(), {}, pixelScale, deviceWidth, deviceHeight, scratch.fillColours.data(), nullptr },
                         scene, scratch);
        }

        g.drawImageTransformed (layer, juce::AffineTransform::scale (1.0f / pixelScale));
    }
}
