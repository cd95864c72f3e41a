#include "EqCurve.h"

#include "BandValueBubble.h"
#include "UndoSteps.h"

namespace pendra::ui
{
    //==============================================================================
    const orvex::ui::FeelSettings& EqCurve::intervalWheelFeel()
    {
        static const orvex::ui::FeelSettings feel { orvex::ui::GridKind::interval, 1.0, 0.1, 0.0, 0.1,
                                                    1.0, 0.15, 0.0, 0.35, true, 0.0 };
        return feel;
    }

    const orvex::ui::FeelSettings& EqCurve::ratioWheelFeel()
    {
        static const orvex::ui::FeelSettings feel { orvex::ui::GridKind::ratio, 1.12, 1.025, 1.0, 0.1,
                                                    0.0, 0.15, 0.0, 0.0, true, 0.707 };
        return feel;
    }

    //==============================================================================
    juce::RangedAudioParameter* EqCurve::findBandParameter (int band, const juce::String& key) const
    {
        if (band < 0 || band >= numBands)
            return nullptr;

        return state.getParameter (makeBandParamId (band, key));
    }

    void EqCurve::setBandParameter (int band, const juce::String& key, float value)
    {
        if (auto* p = findBandParameter (band, key))
        {
            p->beginChangeGesture();
            writeLegalValue (p, value);
            p->endChangeGesture();
        }
    }

    void EqCurve::setBandSwitch (int band, const juce::String& key, bool value)
    {
        if (auto* p = findBandParameter (band, key))
            setParameterAsGesture (*p, value ? 1.0f : 0.0f);
    }

    void EqCurve::writeLegalValue (juce::RangedAudioParameter* p, float value)
    {
        if (p == nullptr)
            return;

        const auto& range = p->getNormalisableRange();
        p->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (juce::jlimit (range.start, range.end, value))));
    }

    void EqCurve::beginNamedStep (const juce::String& name)
    {
        if (undoManager != nullptr)
            beginUndoStep (*undoManager, name);
    }

    //==============================================================================
    void EqCurve::selectBand (int band)
    {
        selectedBand = band;
        const juce::Component::SafePointer<EqCurve> alive (this);

        if (auto callback = onBandSelected)
            callback (band);

        if (alive != nullptr)
            repaint();
    }

    int EqCurve::addBand (juce::Point<float> point, bool dynamic)
    {
        const int band = firstFreeBand (*params);

        if (band < 0)
            return -1;

        beginNamedStep ("Add band");

        const auto map = coordinateMap();
        setBandParameter (band, "freq", (float) limitFrequency (map.frequencyForX (point.x), sampleRate));
        setBandParameter (band, "gain", map.gainForY (point.y));
        setBandParameter (band, "q", 0.707f);
        setBandParameter (band, "type", 0.0f);
        setBandParameter (band, "slope", 0.0f);
        setBandParameter (band, "channel", 0.0f);
        setBandSwitch (band, "dyn", dynamic);
        setBandParameter (band, "dynSource", 0.0f);
        setBandSwitch (band, "on", true);
        setBandSwitch (band, "active", true);
        noteBandActivity (band, true);

        selectBand (band);
        return band;
    }

    void EqCurve::removeBand (int band)
    {
        if (band < 0 || band >= numBands)
            return;

        if (band == dragBand)
        {
            endBandDrag();
            dragBand = -1;
            dragStarted = false;
        }

        beginNamedStep ("Remove band");
        setBandSwitch (band, "active", false);
        noteBandActivity (band, false);

        const juce::Component::SafePointer<EqCurve> alive (this);

        if (auto callback = onBandRemoved)
            callback (band);

        if (alive == nullptr)
            return;

        if (band == selectedBand)
        {
            int next = -1;

            // The nearest active band, the lower one first at equal distance.
            for (int d = 1; d < numBands && next < 0; ++d)
                for (int candidate : { band - d, band + d })
                    if (next < 0 && candidate >= 0 && candidate < numBands && bandActive (*params, candidate))
                        next = candidate;

            selectBand (next);

            if (alive == nullptr)
                return;
        }

        repaint();
    }

    void EqCurve::toggleBand (int band)
    {
        if (band < 0 || band >= numBands || ! bandActive (*params, band))
            return;

        beginNamedStep ("Toggle band");
        setBandSwitch (band, "on", ! params->bandSwitch (band, bandOn));
    }

    void EqCurve::nudgeBand (int frequencySteps, int gainSteps, juce::ModifierKeys modifiers)
    {
        const int band = selectedBand;

        // A drag of the band holds its gestures open and places it by the pointer anyway.
        if (band < 0 || ! bandActive (*params, band) || (dragGesturesOpen && dragGestureBand == band))
            return;

        // Shift wins over Cmd.
        const bool fine = modifiers.isShiftDown();
        const bool coarse = ! fine && modifiers.isCommandDown();
        const float gainStep = fine ? 0.1f : coarse ? 3.0f : 0.5f;
        const double ratio = fine ? 1.0005 : coarse ? 1.0595 : 1.0059;

        beginNamedStep ("Nudge band");

        if (gainSteps != 0)
            setBandParameter (band, "gain", params->band (band, bandGain) + (float) gainSteps * gainStep);

        if (frequencySteps != 0)
        {
            const double f = (double) params->band (band, bandFreq) * std::pow (ratio, (double) frequencySteps);
            setBandParameter (band, "freq", (float) limitFrequency (f, sampleRate));
        }
    }

    //==============================================================================
    void EqCurve::beginBandDrag (int band)
    {
        endBandDrag();

        if (band < 0 || band >= numBands)
            return;

        dragGestureBand = band;

        for (auto index : { freqParameter, gainParameter })
            if (auto* p = bandParameters[(size_t) band][(size_t) index])
                p->beginChangeGesture();

        dragGesturesOpen = true;
    }

    void EqCurve::endBandDrag()
    {
        if (! dragGesturesOpen)
            return;

        dragGesturesOpen = false;

        if (dragGestureBand >= 0)
            for (auto index : { freqParameter, gainParameter })
                if (auto* p = bandParameters[(size_t) dragGestureBand][(size_t) index])
                    p->endChangeGesture();

        dragGestureBand = -1;
    }

    void EqCurve::endRuns()
    {
        wheelCoalescer.endGesture();
        endBandDrag();
        dragBand = -1;
        dragStarted = false;
        moveTransactionPending = false;
    }

    void EqCurve::undoLastStep()
    {
        endRuns();

        if (undoManager != nullptr)
            undoStep (*undoManager);

        repaint();
    }

    void EqCurve::redoLastStep()
    {
        endRuns();

        if (undoManager != nullptr)
            redoStep (*undoManager);

        repaint();
    }

    bool EqCurve::closeBubbleIfVisible()
    {
        if (bubble == nullptr || ! bubble->isVisible())
            return false;

        bubble->close();
        return true;
    }

    void EqCurve::openValueBubble (int band)
    {
        if (band < 0 || band >= numBands || ! bandActive (*params, band))
            return;

        if (bubble == nullptr)
        {
            bubble = std::make_unique<BandValueBubble> (state, params, undoManager);
            addChildComponent (*bubble);
        }

        bubble->openForBand (band, displayedBandPosition (band), getLocalBounds().toFloat());
    }

    //==============================================================================
    void EqCurve::mouseMove (const juce::MouseEvent& e)
    {
        const int hit = hitTestNode (e.position);
        const bool moved = ! pointerInside || e.position.getDistanceFrom (pointerPos) > 1.0f;
        pointerPos = e.position;
        pointerInside = true;

        if (hit != hoveredBand || moved)
        {
            hoveredBand = hit;
            repaint();
        }
    }

    void EqCurve::mouseExit (const juce::MouseEvent&)
    {
        if (hoveredBand == -1 && ! pointerInside && ! readoutDrawn)
            return;

        hoveredBand = -1;
        pointerInside = false;
        repaint();
    }

    void EqCurve::mouseDown (const juce::MouseEvent& e)
    {
        hideReadout();
        doubleClickHandledOnPress = false;
        wheelCoalescer.endGesture();

        if (closeBubbleIfVisible())
            return;

        if (e.mods.isRightButtonDown())
        {
            showBandMenu (hitTestNode (e.position), e.position);
            return;
        }

        const int band = hitTestNode (e.position);

        if (band < 0)
        {
            dragBand = -1;

            // The framework reports a double-click only after the second release: the band is
            // added on the second press instead, so that holding the button drags it.
            if (e.getNumberOfClicks() >= 2)
            {
                doubleClickHandledOnPress = true;
                addBandAndHold (e.position, e.mods.isAltDown());
            }

            return;
        }

        if (e.mods.isAltDown() && ! e.mods.isShiftDown())
        {
            const juce::Component::SafePointer<EqCurve> alive (this);
            selectBand (band);

            if (alive != nullptr)
                toggleBand (band);

            return;
        }

        dragBand = band;
        dragOffset = bandPosition (band) - e.position;
        dragVirtualPos = dragLastPos = e.position;
        dragStarted = false;
        moveTransactionPending = true;
        selectBand (band);
    }

    void EqCurve::mouseDrag (const juce::MouseEvent& e)
    {
        if (dragBand < 0)
            return;

        if (! dragStarted)
        {
            if (! e.mouseWasDraggedSinceMouseDown())
                return;

            if (moveTransactionPending)
                beginNamedStep ("Move band");

            moveTransactionPending = false;
            beginBandDrag (dragBand);
            dragStarted = true;
        }

        const float k = e.mods.isCommandDown() ? 0.25f : 1.0f;
        dragVirtualPos += (e.position - dragLastPos) * k;
        dragLastPos = e.position;

        const bool shift = e.mods.isShiftDown();
        const bool lockGain = shift && ! e.mods.isAltDown();
        const bool lockFrequency = shift && e.mods.isAltDown();
        const auto anchor = bandPosition (dragBand);
        const auto map = coordinateMap();
        const auto& parameters = bandParameters[(size_t) dragBand];

        if (lockFrequency)
        {
            dragVirtualPos.x = anchor.x - dragOffset.x;
        }
        else
        {
            const double f = map.frequencyForX (dragVirtualPos.x + dragOffset.x);
            writeLegalValue (parameters[freqParameter], (float) limitFrequency (f, sampleRate));
        }

        if (lockGain)
        {
            dragVirtualPos.y = anchor.y - dragOffset.y;
        }
        else
        {
            double g = map.gainForY (dragVirtualPos.y + dragOffset.y);

            if (! e.mods.isCommandDown())
                g = orvex::ui::snapToGridOrDefault (g, 1.0, 0.15, 0.0, 0.35);

            writeLegalValue (parameters[gainParameter], (float) g);
        }
    }

    void EqCurve::mouseUp (const juce::MouseEvent&)
    {
        endBandDrag();
        dragBand = -1;
        dragStarted = false;
    }

    void EqCurve::mouseDoubleClick (const juce::MouseEvent& e)
    {
        if (e.mods.isRightButtonDown() || std::exchange (doubleClickHandledOnPress, false))
            return;

        const int band = hitTestNode (e.position);

        if (band >= 0)
        {
            dragBand = -1;
            dragStarted = false;
            openValueBubble (band);
            return;
        }

        // A drag is armed only while a button is really still down, or its gestures would stay
        // open until some later release.
        if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
            addBandAndHold (e.position, e.mods.isAltDown());
        else
            addBand (e.position, e.mods.isAltDown());
    }

    void EqCurve::addBandAndHold (juce::Point<float> point, bool dynamic)
    {
        const juce::Component::SafePointer<EqCurve> alive (this);
        const int added = addBand (point, dynamic);

        if (alive == nullptr || added < 0)
            return;

        // The drag belongs to the "Add band" step: no step of its own.
        dragBand = added;
        dragOffset = {};
        dragVirtualPos = dragLastPos = point;
        beginBandDrag (added);
        dragStarted = true;
        moveTransactionPending = false;
    }

    void EqCurve::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
    {
        int band = hitTestNode (e.position);

        if (band < 0)
            band = selectedBand;

        if (band < 0 || ! bandActive (*params, band))
            return;

        juce::RangedAudioParameter* target = nullptr;
        const orvex::ui::FeelSettings* feel = &intervalWheelFeel();
        const auto& parameters = bandParameters[(size_t) band];

        if (e.mods.isAltDown())
        {
            if (! params->bandSwitch (band, bandDyn))
                return;

            target = parameters[dynRangeParameter];
            wheelTransactionName = "Change dynamic range";
        }
        else if (e.mods.isCommandDown())
        {
            target = parameters[gainParameter];
            wheelTransactionName = "Change gain";
        }
        else
        {
            target = parameters[qParameter];
            wheelTransactionName = "Change Q";
            feel = &ratioWheelFeel();
        }

        // A drag of the band holds its gain gesture open and sets the gain by the pointer anyway.
        if (target == nullptr || (target == parameters[gainParameter] && dragGesturesOpen && dragGestureBand == band))
            return;

        wheelCoalescer.setTarget (target);
        const int steps = wheelStepper.stepsFor (wheel, e.eventTime.toMilliseconds());

        if (steps != 0)
            wheelCoalescer.applySteps (steps, *feel, e.mods.isShiftDown());
        else
            wheelCoalescer.keepAlive();
    }

    //==============================================================================
    bool EqCurve::keyPressed (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        const int code = key.getKeyCode();

        if (mods.isCommandDown())
        {
            const bool z = code == 'Z' || code == 'z';
            const bool y = code == 'Y' || code == 'y';

            if (z || y)
            {
                if (y || mods.isShiftDown())
                    redoLastStep();
                else
                    undoLastStep();

                return true;
            }
        }

        if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        {
            if (selectedBand < 0 || ! bandActive (*params, selectedBand))
                return false;

            removeBand (selectedBand);
            return true;
        }

        if (code == juce::KeyPress::tabKey)
        {
            juce::Array<int> active;

            for (int b = 0; b < numBands; ++b)
                if (bandActive (*params, b))
                    active.add (b);

            if (active.isEmpty())
                return true;

            const int position = juce::jmax (0, active.indexOf (selectedBand));
            const int count = active.size();
            const int next = mods.isShiftDown() ? (position - 1 + count) % count : (position + 1) % count;
            selectBand (active[next]);
            return true;
        }

        if (code == juce::KeyPress::escapeKey)
        {
            if (closeBubbleIfVisible())
                return true;

            if (selectedBand < 0)
                return false;

            selectBand (-1);
            return true;
        }

        const int frequencySteps = code == juce::KeyPress::leftKey ? -1 : code == juce::KeyPress::rightKey ? 1 : 0;
        const int gainSteps = code == juce::KeyPress::downKey ? -1 : code == juce::KeyPress::upKey ? 1 : 0;

        if (frequencySteps != 0 || gainSteps != 0)
        {
            nudgeBand (frequencySteps, gainSteps, mods);
            return true;
        }

        return false;
    }
}
