/*
 * Shows the controls of one selected band on a plate the user can drag, and keeps them in step
 * with that band's parameters. setBand is the hub: it ends open edits, drops the old attachments,
 * binds the new band or hides everything for -1. Switches write through attachments and the
 * selectors through setChoiceParameter, each with a named undo step opened first, while a timer
 * picks up changes made elsewhere. Parameter writes and owner callbacks can destroy the bar, so
 * methods that go on afterwards check a SafePointer before touching members.
 */
#include "ControlBar.h"

#include "CallThroughCopy.h"
#include "ThemePalette.h"
#include "UndoSteps.h"

namespace pendra::ui
{
    using namespace ThemePalette;

    namespace
    {
        // The switch tooltips hold raw UTF-8 bytes for a dash, which juce::String's plain char
        // constructor does not decode.
        juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

        const char* const storedDynTooltip = "Dynamics settings are stored. This shape does not process dynamics; change to Bell or Shelf to use them. Click to turn the stored setting off.";
        const char* const dynTooltip = "DYN ON/OFF enables dynamic audio processing. EQ and DYNAMICS tabs only change the visible controls.";
    }

    ControlBar::ControlBar (juce::AudioProcessorValueTreeState& s, RawParameterTable* p, juce::UndoManager* um)
        : state (s), params (p), undoManager (um)
    {
        setOpaque (false);
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        setTooltip ("Drag the grip or unoccupied plate to position these controls. Double-click the grip to restore automatic placement above the frequency axis.");

        for (auto* b : { (juce::Button*) &onButton, (juce::Button*) &soloButton, (juce::Button*) &dynButton,
                         (juce::Button*) &eqTab, (juce::Button*) &dynamicsTab, (juce::Button*) &closeButton })
            b->getProperties().set ("quarlPlate", true);

        title.setJustificationType (juce::Justification::centredLeft);
        title.setColour (juce::Label::textColourId, textPrimary);
        // Presses on the title fall through to the plate, so a drag can start there too.
        title.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (title);

        const auto setUpSwitch = [this] (juce::ToggleButton& button, const char* text, const char* tooltip, void (ControlBar::*handler)())
        {
            button.setButtonText (text);
            button.setClickingTogglesState (true);
            button.setTooltip (utf8 (tooltip));
            // ON passes no handler: its attachment does the writing and the timer refreshes its
            // text.
            if (handler != nullptr)
                button.onClick = [this, handler] { (this->*handler)(); };
            addAndMakeVisible (button);
        };

        setUpSwitch (onButton, "ON", "ON \xe2\x80\x94 enables this band; Alt-click its node does the same", nullptr);
        setUpSwitch (soloButton, "SOLO", "SOLO \xe2\x80\x94 listens to this band's region alone; the listen filter matches the band's shape", &ControlBar::soloClicked);
        setUpSwitch (dynButton, "DYN OFF", "DYN ON/OFF \xe2\x80\x94 enables dynamic audio processing; its gain rides the level in its own frequency region", &ControlBar::dynClicked);

        // The step must be open before the attachment writes, or the change would join the
        // previous step. SOLO has no such hook because it goes to setListenBand, not to a
        // parameter.
        onButton.onClickStarting = [this] { openSwitchStep (onButton, bandOn, "Toggle band"); };
        dynButton.onClickStarting = [this] { openSwitchStep (dynButton, bandDyn, "Toggle dynamic"); };

        eqTab.onClick = [this] { selectTab (0); };
        dynamicsTab.onClick = [this] { selectTab (1); };
        closeButton.onClick = [this] { callThroughCopy (onClose); };
        eqTab.setTooltip ("EQ controls: frequency, gain, width, shape and placement");
        dynamicsTab.setTooltip ("Dynamics controls: threshold, range, attack and release. DYN enables processing separately.");
        closeButton.setTooltip ("Close selected-band controls");
        addAndMakeVisible (eqTab);
        addAndMakeVisible (dynamicsTab);
        addAndMakeVisible (closeButton);

        setUpValueControl (freqControl, ValueControlKind::freq);
        setUpValueControl (gainControl, ValueControlKind::gain);
        setUpValueControl (widthControl, ValueControlKind::q);
        setUpValueControl (thresholdControl, ValueControlKind::threshold);
        setUpValueControl (rangeControl, ValueControlKind::range);
        setUpValueControl (attackControl, ValueControlKind::attack);
        setUpValueControl (releaseControl, ValueControlKind::release);

        // Each selector pulls its index, colour and band through these lambdas whenever it needs
        // them, so setBand has no values to push into it.
        const auto setUpSelector = [this] (CompactChoice& selector, const char* tooltip,
                                           void (ControlBar::*chosen) (int), int (ControlBar::*current)() const)
        {
            selector.setTooltip (tooltip);
            selector.onChange = [this, chosen] (int index) { (this->*chosen) (index); };
            selector.getSelectedIndex = [this, current] { return (this->*current)(); };
            selector.getAccentColour = [this] { return bandColour(); };
            selector.getTargetBand = [this] { return band; };
            addAndMakeVisible (selector);
        };

        shapeSelector = std::make_unique<ShapeSelector>();
        setUpSelector (*shapeSelector, "Filter shape. Bell, shelves, notch and pass filters. Pass filters replace Q with slope.",
                       &ControlBar::shapeChosen, &ControlBar::currentShape);
        channelSelector = std::make_unique<ChannelSelector>();
        setUpSelector (*channelSelector, "Placement. Process Stereo, Left, Right, Mid or Side.",
                       &ControlBar::placementChosen, &ControlBar::currentPlacement);

        // Must follow the creation of both selectors, because setBand hides them through their
        // pointers.
        setBand (-1);
        startTimer (timerPeriodMs);
    }

    ControlBar::~ControlBar()
    {
        // Stopped first so that no tick can rebind a control during teardown. Edits end next,
        // while the attachments they may still write through exist.
        stopTimer();
        endEditsOfAllControls (false);

        // The attachments go before the children they bind.
        onAttachment.reset();
        dynAttachment.reset();

        for (auto* c : valueControls())
            c->attachment.reset();

    }

    // Ending edits and dropping attachments both loop over this list. A value control left out
    // would stay bound to the old band after a switch, so a new one belongs in both overloads.
    std::array<ValueControl*, 7> ControlBar::valueControls() noexcept
    {
        return { &freqControl, &gainControl, &widthControl, &thresholdControl, &rangeControl, &attackControl, &releaseControl };
    }

    std::array<const ValueControl*, 7> ControlBar::valueControls() const noexcept
    {
        return { &freqControl, &gainControl, &widthControl, &thresholdControl, &rangeControl, &attackControl, &releaseControl };
    }

    //==============================================================================
    const RawParameterTable& ControlBar::table() const noexcept
    {
        // Stands in for a null table, so the callers need no check of their own.
        static const RawParameterTable empty;
        return params != nullptr ? *params : empty;
    }

    int ControlBar::displayOrdinal() const
    {
        return table().displayOrdinal (band);
    }

    juce::Colour ControlBar::bandColour() const
    {
        return table().bandColour (band);
    }

    bool ControlBar::supportsDynamics() const
    {
        // A missing or negative shape reads as Bell.
        return table().bandChoice (band, bandType) <= shapeHighShelf;
    }

    bool ControlBar::isPassShape() const
    {
        // Relies on the order of the shape values: everything from shapeHighPass upward is a pass
        // filter, as everything up to shapeHighShelf can process dynamics.
        return band >= 0 && table().bandChoice (band, bandType) >= shapeHighPass;
    }

    bool ControlBar::bandDynOn() const
    {
        return band >= 0 && table().bandSwitch (band, bandDyn);
    }

    int ControlBar::currentShape() const
    {
        // With no band this is -1, which ticks nothing in the shape menu; the tile clamps it to 0
        // for drawing.
        return band < 0 ? -1 : table().bandChoice (band, bandType);
    }

    int ControlBar::currentPlacement() const
    {
        return band < 0 ? 0 : table().bandChoice (band, bandChannel);
    }

    //==============================================================================
    bool ControlBar::endEditsOfAllControls (bool endStepRuns)
    {
        // Ending an edit can run callbacks that destroy this bar. The pointer is therefore tested
        // after each call, and a false result tells the caller to return without touching any
        // member.
        juce::Component::SafePointer<ControlBar> safe (this);

        for (auto* c : valueControls())
        {
            // Typed text is abandoned first, then the knob's keyboard gesture ends if asked for,
            // then a drag still pending is finished.
            c->label.abandonEdit();

            if (safe != nullptr && endStepRuns)
                c->knob.endKeyboardGesture();

            if (safe != nullptr)
                c->knob.finishPendingDrag();

            if (safe == nullptr)
                return false;
        }

        return true;
    }

    void ControlBar::finishAllEdits()
    {
        // Cleared before the edits end, since the bar may no longer exist afterwards.
        plateDragging = false;
        endEditsOfAllControls (false);
    }

    bool ControlBar::isUserInteracting() const
    {
        // Open text edits, held knob gestures and label step runs count even when no mouse button
        // is down.
        for (auto* c : valueControls())
            if (c->label.isBeingEdited() || c->knob.isHoldingGesture() || c->label.isStepRunOpen())
                return true;

        // Looks at every pointer, touches included, and counts a drag on the bar itself or on any
        // child at any depth.
        for (auto& source : juce::Desktop::getInstance().getMouseSources())
        {
            if (! source.isDragging())
                continue;

            if (auto* under = source.getComponentUnderMouse(); under != nullptr && (under == this || isParentOf (under)))
                return true;
        }

        return false;
    }

    //==============================================================================
    void ControlBar::setBand (int newBand)
    {
        // Anything outside the 24 bands is no band.
        if (newBand < 0 || newBand >= numBands)
            newBand = -1;

        juce::Component::SafePointer<ControlBar> safe (this);

        // Saved under the outgoing band before band changes. Going from band 3 to 5 stores the tab
        // of 3 and then restores the one last used on 5.
        if (band >= 0)
            rememberedTab[(size_t) band] = dynamicsTabShown;

        band = newBand;
        // The range test comes first so that -1 never indexes the array.
        dynamicsTabShown = newBand >= 0 && rememberedTab[(size_t) newBand];
        setVisible (newBand >= 0);

        // Edits end before the attachments go, so closing them still finds the old band's
        // bindings.
        if (safe == nullptr || ! endEditsOfAllControls (false))
            return;

        // The old attachments must be gone before new ones are made. A new attachment syncs its
        // button at once, which counts as a click, and an old one still listening would write the
        // new band's state into the old band.
        onAttachment.reset();
        dynAttachment.reset();

        for (auto* c : valueControls())
            c->attachment.reset();

        if (newBand < 0)
        {
            for (auto* c : valueControls())
            {
                // Detaches the label from the old band's parameter, which it would otherwise keep
                // while the bar is hidden.
                c->label.setParameter (nullptr);
                c->caption.setVisible (false);
                c->knob.setVisible (false);
                c->label.setVisible (false);
            }

            for (auto* child : { (juce::Component*) &title, (juce::Component*) &onButton, (juce::Component*) &soloButton,
                                 (juce::Component*) &dynButton, (juce::Component*) shapeSelector.get(), (juce::Component*) channelSelector.get() })
                child->setVisible (false);
        }
        else
        {
            // Recorded now so that the next timer tick finds no difference and does not lay
            // everything out a second time.
            lastOrdinal = displayOrdinal();
            dynamicsOn = bandDynOn();
            const juce::String dynText (dynamicsOn ? "DYN ON" : "DYN OFF");

            if (dynButton.getButtonText() != dynText)
                dynButton.setButtonText (dynText);

            // If the parameter does not exist, the button simply stays unattached.
            if (auto* on = state.getParameter (makeBandParamId (band, bandOn)))
                onAttachment = std::make_unique<juce::ButtonParameterAttachment> (*on, onButton, nullptr);

            if (auto* dyn = state.getParameter (makeBandParamId (band, bandDyn)))
                dynAttachment = std::make_unique<juce::ButtonParameterAttachment> (*dyn, dynButton, nullptr);

            bindValueControl (freqControl, "freq");
            bindValueControl (gainControl, "gain");
            bindWidthControl();

            if (safe == nullptr)
                return;

            bindDynamicsControl (thresholdControl, "dynThresh");
            bindDynamicsControl (rangeControl, "dynRange");
            bindDynamicsControl (attackControl, "dynAttack");
            bindDynamicsControl (releaseControl, "dynRelease");

            if (safe == nullptr)
                return;

            // Set without notification: a click here would run soloClicked and change which band
            // is being listened to.
            soloButton.setToggleState (getListenBand != nullptr && getListenBand() == newBand, juce::dontSendNotification);

            for (auto* child : { (juce::Component*) &title, (juce::Component*) &onButton, (juce::Component*) &soloButton,
                                 (juce::Component*) &dynButton, (juce::Component*) shapeSelector.get(), (juce::Component*) channelSelector.get() })
                child->setVisible (true);

            for (auto* c : { &freqControl, &gainControl, &widthControl })
            {
                c->caption.setVisible (true);
                c->knob.setVisible (true);
                c->label.setVisible (true);
            }

            // Called directly because JUCE runs it only when the size changes, and a band switch
            // need not change the size.
            resized();
        }

        repaint();
        // Runs for -1 as well, and comes last because the owner may destroy the bar in it.
        callThroughCopy (onLayoutChanged);
    }

    void ControlBar::selectTab (int tab)
    {
        const bool dynamics = tab == 1;

        // Choosing the tab already shown leaves open edits alone. A real change also ends keyboard
        // gestures, and a false result means the bar is gone.
        if (dynamics == dynamicsTabShown || ! endEditsOfAllControls (true))
            return;

        dynamicsTabShown = dynamics;

        if (band >= 0)
            rememberedTab[(size_t) band] = dynamics;

        resized();
        repaint();
    }

    //==============================================================================
    void ControlBar::openUndoStep (const juce::String& name)
    {
        // Without an undo manager no step is opened, but the edit itself still goes ahead.
        if (undoManager != nullptr)
            beginUndoStep (*undoManager, name);
    }

    void ControlBar::openSwitchStep (const juce::Button& button, BandKey key, const char* name)
    {
        // Skips clicks that are only a sync. With the parameter at 1, a user click turns the
        // button off, the two differ and a step opens; when undo restores 1, the button follows,
        // they agree and none opens.
        if (band >= 0 && clickWillWrite (button, state.getParameter (makeBandParamId (band, key))))
            openUndoStep (name);
    }

    void ControlBar::soloClicked()
    {
        if (band < 0 || setListenBand == nullptr)
            return;

        // The button has already toggled when this runs, so on means listen to this band and off
        // sends -1.
        callThroughCopy (setListenBand, soloButton.getToggleState() ? band : -1);
    }

    void ControlBar::dynClicked()
    {
        // Taken from the button at once, so the layout reacts without waiting for the timer.
        dynamicsOn = dynButton.getToggleState();
        resized();
        repaint();
        callThroughCopy (onLayoutChanged);
    }

    void ControlBar::setChoiceParameter (BandKey key, int index, const char* undoName)
    {
        // Opened before the write so that the change lands in the new step.
        openUndoStep (undoName);

        // Parameters are written in the range 0..1: in an evenly spaced five-entry choice, index 2
        // becomes 0.5.
        if (auto* p = state.getParameter (makeBandParamId (band, key)))
            setParameterAsGesture (*p, p->convertTo0to1 ((float) index));
    }

    void ControlBar::shapeChosen (int index)
    {
        if (band < 0)
            return;

        juce::Component::SafePointer<ControlBar> safe (this);
        setChoiceParameter (bandType, index, "Change shape");

        if (safe == nullptr)
            return;

        // Rebinds only when the choice crosses the pass boundary. Bell to Notch keeps Q, while
        // Bell to a pass filter swaps it for slope.
        if (isPassShape() != widthIsSlope)
            bindWidthControl();

        if (safe != nullptr)
            resized();
    }

    void ControlBar::placementChosen (int index)
    {
        if (band >= 0)
            setChoiceParameter (bandChannel, index, "Change placement");
    }

    //==============================================================================
    void ControlBar::timerCallback()
    {
        if (band < 0)
            return;

        juce::Component::SafePointer<ControlBar> safe (this);
        const auto& t = table();

        // Only the text is set here; the toggle state follows the parameter through the
        // attachment.
        onButton.setButtonText (t.bandSwitch (band, bandOn) ? "ON" : "OFF");

        const auto dynSwitch = t.bandSwitch (band, bandDyn);
        const auto supports = supportsDynamics();
        // The switch is on but the shape cannot use it, as when a Bell with DYN on is changed to
        // Notch. The button then reads DYN STORED.
        const auto stored = dynSwitch && ! supports;

        // Setting a property does not repaint by itself, so the repaint is explicit and limited to
        // real changes.
        if ((bool) dynButton.getProperties()["korvathInactiveToggle"] != stored)
        {
            dynButton.getProperties().set ("korvathInactiveToggle", stored);
            dynButton.repaint();
        }

        dynButton.setButtonText (stored ? "DYN STORED" : (dynSwitch ? "DYN ON" : "DYN OFF"));
        dynButton.setTooltip (stored ? storedDynTooltip : dynTooltip);

        callThroughCopy (onRefreshPlacement);

        // The owner's callback may have destroyed the bar or deselected the band, so both are
        // checked again.
        if (safe == nullptr || band < 0)
            return;

        // The dynamics test serves gain too: notch and pass shapes disable it.
        setControlEnabled (gainControl, supports);

        if (dynamicsTabShown)
        {
            for (auto* c : { &thresholdControl, &rangeControl, &attackControl, &releaseControl })
                setControlEnabled (*c, dynamicsOn && supports);
        }
        else
        {
            // On the EQ tab the range knob appears only while dynamics are on and the shape
            // supports them.
            rangeControl.knob.setVisible (dynamicsOn && supports);
            rangeControl.knob.setEnabled (supports);
            rangeControl.label.setEnabled (supports);
        }

        // Catches shape changes that did not come through shapeChosen, such as an undo.
        if (isPassShape() != widthIsSlope)
        {
            bindWidthControl();

            if (safe == nullptr)
                return;

            resized();
        }

        // Catches DYN changes made outside the button's click. dynamicsOn is updated before the
        // callback, so a nested call already sees the new value.
        if (dynSwitch != dynamicsOn)
        {
            dynamicsOn = dynSwitch;
            resized();
            repaint();
            callThroughCopy (onLayoutChanged);

            if (safe == nullptr || band < 0)
                return;
        }

        // The layout names the title and colours the knobs after the ordinal.
        if (const auto ordinal = displayOrdinal(); ordinal != lastOrdinal)
        {
            lastOrdinal = ordinal;
            resized();
            repaint();
        }

        // Follows the listened band when it changes elsewhere, again without notification so that
        // nothing is sent back.
        if (getListenBand != nullptr)
        {
            const auto listening = getListenBand() == band;

            if (soloButton.getToggleState() != listening)
                soloButton.setToggleState (listening, juce::dontSendNotification);
        }
    }

    //==============================================================================
    void ControlBar::mouseDown (const juce::MouseEvent& e)
    {
        if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
            return;

        plateDragging = true;
        // Screen coordinates, because the plate moves under the mouse and positions relative to it
        // would shift with each step.
        pressScreenPos = e.getScreenPosition();
        dragStartTopLeft = getPosition();
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }

    void ControlBar::mouseDrag (const juce::MouseEvent& e)
    {
        // The bar does not move itself but asks its owner to. Pressed at (500, 300) with the plate
        // at (100, 50), a drag to (530, 290) asks for (130, 40).
        if (plateDragging && onPlateMoved != nullptr)
            callThroughCopy (onPlateMoved, dragStartTopLeft + (e.getScreenPosition() - pressScreenPos));
    }

    void ControlBar::mouseUp (const juce::MouseEvent&)
    {
        plateDragging = false;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }

    void ControlBar::mouseDoubleClick (const juce::MouseEvent& e)
    {
        if (e.mods.isRightButtonDown())
            return;

        // Before scaling, the grip covers x from 184 to 232 and y from 0 to 17, with the right and
        // bottom edges excluded.
        const auto gripLeft = scaledLength (184.0);
        const auto gripRight = gripLeft + scaledLength (48.0);
        const auto pos = e.getEventRelativeTo (this).getPosition();

        if (pos.x >= gripLeft && pos.x < gripRight && pos.y >= 0 && pos.y < scaledLength (17.0))
        {
            plateDragging = false;
            callThroughCopy (onGripDoubleClicked);
        }
    }
}
