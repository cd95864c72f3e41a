/*
 * Holds the graph's state, maps bands to node positions, finds the node under a point and decides
 * when to repaint. Parameters are polled rather than listened to: a timer reads a snapshot of each
 * band, compares it with the last one and repaints only on a difference. Setters for view state
 * repaint by themselves when their value changes. Drawing positions come from a coordinate map
 * built on demand from the current bounds and decibel range, so there is no stored map to keep up
 * to date.
 */
#include "EqCurve.h"

#include "BandValueBubble.h"
#include "EqCurveCache.h"
#include "Rounding.h"

#include "framework/Tolerance.h"

namespace pendra::ui
{
    EqCurve::EqCurve (juce::AudioProcessorValueTreeState& stateToUse, RawParameterTable& table,
                      juce::UndoManager* undoManagerToUse, double rate)
        : state (stateToUse),
          params (&table),
          undoManager (undoManagerToUse),
          sampleRate (rate > 0.0 ? rate : 48000.0)
    {
        setOpaque (false);
        // The spectrum beneath repaints every frame; the graph then only composites its cached
        // image, and re-renders when one of its own repaints invalidates it.
        setCachedComponentImage (new EqCurveCache (*this));
        setWantsKeyboardFocus (true);
        setMouseClickGrabsKeyboardFocus (true);
        setTooltip (juce::String::fromUTF8 (u8"EQ GRAPH — double-click empty adds a band (hold to drag it; Alt = dynamic), "
                                            u8"double-click a node types exact values; drag = freq/gain, Shift locks gain, "
                                            u8"Alt+Shift locks freq, Cmd = fine; wheel = Q, Cmd+wheel = gain, "
                                            u8"Alt+wheel = dyn range; Alt-click bypasses; right-click for options; ? = shortcuts"));

        // The order of these keys is the second index into bandParameters, so code that reads the
        // table depends on it. The lookups happen once here rather than on each gesture.
        static constexpr std::array<const char*, numCachedParameters> keys { "freq", "gain", "q", "dynRange" };

        for (int b = 0; b < numBands; ++b)
            for (size_t k = 0; k < keys.size(); ++k)
                bandParameters[(size_t) b][k] = findBandParameter (b, keys[k]);

        // Names the undo step when a run of wheel moves starts, so that the run forms one step
        // instead of one per notch.
        wheelCoalescer.setOnGestureStart ([this] { beginNamedStep (wheelTransactionName); });
        startTimer (16);
    }

    // Stops the polling first, then closes a wheel run or band drag that is still open, while the
    // members they use are alive.
    EqCurve::~EqCurve()
    {
        stopTimer();
        wheelCoalescer.endGesture();
        endBandDrag();
    }

    //==============================================================================
    void EqCurve::setSelectedBand (int band)
    {
        // Any negative index means no selection, and one past the end falls back to the last band:
        // -5 becomes -1, and 24 becomes 23 with 24 bands.
        band = band < 0 ? -1 : juce::jmin (band, numBands - 1);

        if (band != selectedBand)
        {
            selectedBand = band;
            repaint();
        }
    }

    void EqCurve::setDisplayRange (float rangeDb)
    {
        // The lower limit keeps the coordinate map from getting a zero or negative range; 0
        // becomes 1 and 90 becomes 60.
        rangeDb = juce::jlimit (1.0f, 60.0f, rangeDb);

        if (! orvex::approximatelyEqual (rangeDb, displayRangeDb))
        {
            displayRangeDb = rangeDb;
            repaint();
        }
    }

    void EqCurve::setSampleRate (double newSampleRate)
    {
        // A NaN also fails the first comparison, so the last usable rate stays in force.
        if (newSampleRate > 0.0 && newSampleRate != sampleRate)
        {
            sampleRate = newSampleRate;
            repaint();
        }
    }

    void EqCurve::setOpacity (float newOpacity)
    {
        newOpacity = juce::jlimit (0.0f, 1.0f, newOpacity);

        if (! orvex::approximatelyEqual (newOpacity, opacity))
        {
            opacity = newOpacity;
            repaint();
        }
    }

    void EqCurve::cancelInteraction()
    {
        endRuns();
        closeBubbleIfVisible();
    }

    //==============================================================================
    GraphCoordinateMap EqCurve::coordinateMap() const
    {
        return coordinateMap (getLocalBounds().toFloat());
    }

    GraphCoordinateMap EqCurve::coordinateMap (juce::Rectangle<float> area) const
    {
        return { area, displayRangeDb };
    }

    // Copies the values that the timer compares and the node position uses. An index out of range
    // is limited to the nearest band instead of reading past the table.
    BandSnapshot EqCurve::readBandState (int band) const
    {
        band = juce::jlimit (0, numBands - 1, band);
        const auto& t = *params;

        BandSnapshot s;
        s.active = t.bandSwitch (band, ::bandActive);
        s.on = t.bandSwitch (band, bandOn);
        s.type = t.bandChoice (band, bandType);
        s.freq = (double) t.band (band, bandFreq);
        s.gain = t.band (band, bandGain);
        s.q = t.band (band, bandQ);
        s.slope = t.bandChoice (band, bandSlope);
        s.channel = t.bandChoice (band, bandChannel);
        s.dyn = t.bandSwitch (band, bandDyn);

        if (s.dyn && getDynamicGain != nullptr)
        {
            // The reading is used only if finite, because a NaN would reach the node position. As
            // an example of the rounding, 1.23 dB gives 24.6, then 25, and is kept as 1.25.
            const auto dynamicGain = (double) getDynamicGain (band);

            // Rounded to 0.05 dB so a steady dynamic band does not repaint every tick.
            if (std::isfinite (dynamicGain))
                s.dynOffsetDb = (float) roundHalfAwayFromZero (dynamicGain * 20.0) / 20.0f;
        }

        return s;
    }

    double EqCurve::displayFrequency (int band) const
    {
        return limitFrequency ((double) params->band (band, bandFreq), sampleRate);
    }

    // Where the parameters alone put the band, without the movement that dynamics add.
    juce::Point<float> EqCurve::bandPosition (int band) const
    {
        const auto map = coordinateMap();
        return { map.xForFrequency (displayFrequency (band)), map.yForGain (params->band (band, bandGain)) };
    }

    // Where the band appears at this moment: a gain of -3 dB with a dynamic offset of -1.5 dB is
    // placed at -4.5 dB.
    juce::Point<float> EqCurve::displayedBandPosition (int band) const
    {
        const auto map = coordinateMap();
        const auto s = readBandState (band);
        return { map.xForFrequency (displayFrequency (band)), map.yForGain (s.gain + s.dynOffsetDb) };
    }

    // Keeps the whole node inside the graph even when its value lies outside the visible range. At
    // scale 1 a selected node has radius 7.5 plus a margin of 3, so on a graph 400 wide its centre
    // stays between 10.5 and 389.5.
    juce::Point<float> EqCurve::nodeCentre (int band) const
    {
        const float s = scale();
        const float r = (band == selectedBand ? 7.5f : 5.5f) * s;
        const auto p = displayedBandPosition (band);

        // The lower bound wins when the graph is too small.
        auto clampAxis = [&] (float v, float extent)
        {
            const float lo = r + 3.0f * s;
            return juce::jmax (lo, juce::jmin (v, extent - r - 3.0f * s));
        };

        return { clampAxis (p.x, (float) getWidth()), clampAxis (p.y, (float) getHeight()) };
    }

    // Returns the nearest active node within reach, or -1. Distances stay squared, which avoids a
    // root: at scale 1 the reach of 16 is compared as 256, and the selected node's 1.6 * 256 =
    // 409.6 is a reach of about 20.
    int EqCurve::hitTestNode (juce::Point<float> point) const
    {
        const float radius = 16.0f * scale();
        float best = radius * radius;
        int result = -1;

        if (selectedBand >= 0 && bandActive (*params, selectedBand))
        {
            const float d = nodeCentre (selectedBand).getDistanceSquaredFrom (point);

            // The selected node keeps the pointer a little further out.
            if (d <= 1.6f * radius * radius)
            {
                result = selectedBand;
                best = d;
            }
        }

        for (int b = 0; b < numBands; ++b)
        {
            if (! bandActive (*params, b))
                continue;

            const float d = nodeCentre (b).getDistanceSquaredFrom (point);

            // Strictly nearer, so a tie stays with the selected node, or otherwise with the lower
            // index.
            if (d < best)
            {
                result = b;
                best = d;
            }
        }

        return result;
    }

    //==============================================================================
    void EqCurve::timerCallback()
    {
        bool repaintDue = false;

        // Goes through all bands without stopping at the first change, because each snapshot and
        // activity flag has to be brought up to date on this tick.
        for (int b = 0; b < numBands; ++b)
        {
            const auto snapshot = readBandState (b);
            noteBandActivity (b, snapshot.active);

            if (snapshot != lastSnapshots[(size_t) b])
            {
                lastSnapshots[(size_t) b] = snapshot;
                repaintDue = true;
            }
        }

        // The drawing also reads these two switches: the curves must follow them even when
        // nothing else repaints the graph.
        auto globalChanged = [this] (RawParameterTable::Global which, bool& last)
        {
            const bool now = params->globalSwitch (which);
            const bool changed = now != last;
            last = now;
            return changed;
        };

        // The call stands left of the || on purpose. On the right it would be skipped once a
        // repaint is due, and the remembered switch would stay old.
        repaintDue = globalChanged (RawParameterTable::bypass, lastBypassed) || repaintDue;
        repaintDue = globalChanged (RawParameterTable::propQ, lastPropQ) || repaintDue;

        if (selectedBand != lastSelectedBand)
        {
            lastSelectedBand = selectedBand;
            repaintDue = true;
        }

        if (repaintDue)
            repaint();
    }

    // Counts both directions, so a band that was removed and added again between two looks is two
    // counts further on. Comparing the active flag alone would show no difference.
    void EqCurve::noteBandActivity (int band, bool active)
    {
        auto& known = knownActive[(size_t) band];

        if (known == active)
            return;

        known = active;
        ++bandGenerations[(size_t) band];
    }

    // The model depends on the width and is rebuilt first. An open interaction is then ended,
    // since its positions belong to the old size.
    void EqCurve::resized()
    {
        model.rebuildForWidth ((float) getWidth());
        cancelInteraction();
    }
}
