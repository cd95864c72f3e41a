/*
 * Connects each knob, its value label and its caption to one another and to the selected band's
 * parameter. A table row supplies the texts, formatters and feel; setUpValueControl installs these
 * and the callbacks once, and the bind methods attach a parameter whenever the band or its shape
 * calls for another. Knob moves flow to the label through refreshValueText, while typed text goes
 * from openEditorFor to commitTypedValue and back through the knob. Ending a gesture or writing a
 * value can run outside callbacks, so several methods check that the bar still exists before they
 * go on.
 */
#include "ControlBar.h"

#include "ThemePalette.h"
#include "framework/GlassFont.h"
#include "framework/Tolerance.h"

#include <cmath>
#include <limits>

namespace pendra::ui
{
    using namespace ThemePalette;

    // Also used when the width control changes between Q and slope, so it covers everything that
    // differs between rows except the parameter key. The feel reaches only the label here;
    // bindValueControl hands it on to the knob.
    void ControlBar::applyRow (ValueControl& c, const ValueControlRow& row)
    {
        c.caption.setText (row.caption, juce::dontSendNotification);
        c.displayFormatter = row.display;
        c.entryFormatter = row.entry;
        c.parser = row.parser;
        c.label.undoName = row.undoName;
        c.label.feel = row.feel;
        c.label.pixelsPerUnit = row.pixelsPerUnit;
        c.label.setTooltip (row.tooltip);
        c.label.setName (row.caption);
        c.knob.setName (row.caption);
        c.knob.setTitle (row.caption);
    }

    void ControlBar::setUpValueControl (ValueControl& c, ValueControlKind kind)
    {
        const auto& row = valueControlRow (kind);
        auto& knob = c.knob;
        auto& label = c.label;

        knob.getProperties().set ("quarlCompact", true);
        knob.setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
        knob.setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
        knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setVelocityBasedMode (true);
        knob.setVelocityModeParameters (0.85, 1, 0.05, true, juce::ModifierKeys::ctrlAltCommandModifiers);

        if (row.feel.hasDefault)
            knob.setDoubleClickReturnValue (true, row.feel.defaultValue, juce::ModifierKeys::altModifier);

        knob.setNumDecimalPlacesToDisplay (1);
        knob.setName (row.caption);
        knob.setTitle (row.caption);
        knob.setWantsKeyboardFocus (true);
        knob.setFeel (row.feel);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Using the knob drops an open text draft, so that only one of the two edits the value at
        // a time.
        knob.onInteractionStart = [&label] { label.abandonEdit(); };
        // Also runs when the parameter changes from elsewhere, since the attachment moves the knob
        // with a notification.
        knob.onValueChange = [this, &c] { refreshValueText (c); };

        // Each knob gesture is its own named undo step.
        knob.onDragStart = [&label]
        {
            if (label.parameter != nullptr)
                label.beginNamedStep();
        };
        addAndMakeVisible (knob);

        label.setColour (juce::Label::textColourId, textPrimary);
        label.setFont (orvex::glass::makeFont (14.0f * scale, true));
        label.scale = scale;
        label.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        label.setName (row.caption);
        label.setWantsKeyboardFocus (true);
        label.knob = &knob;
        label.undoManager = undoManager;
        // The label never opens its editor by itself; the click handler below decides when that
        // happens.
        label.setEditable (false, false, false);
        label.setColour (juce::Label::backgroundWhenEditingColourId, surface.brighter (0.14f));
        label.setColour (juce::Label::textWhenEditingColourId, textPrimary);
        label.setJustificationType (juce::Justification::centred);
        label.isValidDraft = [&c] (const juce::String& draft)
        {
            // Untouched text counts as valid even if the parser could not read back what the entry
            // formatter wrote.
            if (draft == c.initialEntryText)
                return true;

            // The parsers hand back the current value for text they cannot read: NaN marks it.
            return c.parser != nullptr && std::isfinite (c.parser (draft, std::numeric_limits<double>::quiet_NaN()));
        };
        label.onClick = [&label] { label.openEditor(); };
        label.onEditorShow = [this, &c] { openEditorFor (c); };
        label.onTextChange = [this, &c] { commitTypedValue (c); };
        // Runs for discarded edits too, where no text change is reported, so the formatted value
        // returns in either case.
        label.onEditorHide = [this, &c] { refreshValueText (c); };
        addAndMakeVisible (label);

        c.caption.setColour (juce::Label::textColourId, textMuted);
        c.caption.setFont (orvex::glass::makeFont (10.0f * scale, false).withExtraKerningFactor (0.06f));
        c.caption.setJustificationType (juce::Justification::centred);
        c.caption.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (c.caption);

        applyRow (c, row);
    }

    void ControlBar::refreshValueText (ValueControl& c)
    {
        // Setting a label's text closes its open editor, so without this check a parameter moving
        // during typing would throw the draft away.
        if (c.displayFormatter != nullptr && ! c.label.isBeingEdited())
            c.label.setText (c.displayFormatter (c.knob.getValue()), juce::dontSendNotification);
    }

    void ControlBar::openEditorFor (ValueControl& c)
    {
        // Each step below ends a gesture that may still be open from keys, a drag or the wheel, so
        // typing starts from a settled value. Any of them may lead to the bar being deleted, hence
        // the check before each next one.
        juce::Component::SafePointer<ValueLabel> safe (&c.label);
        c.knob.endKeyboardGesture();

        if (safe != nullptr)
            c.knob.finishPendingDrag();

        if (safe != nullptr)
            c.label.coalescer.endGesture();

        if (safe == nullptr)
            return;

        // Clears the mark an earlier rejected draft may have left.
        c.label.setInvalid (false);
        auto* editor = c.label.getCurrentTextEditor();

        if (editor == nullptr)
            return;

        const auto value = c.knob.getValue();
        const auto text = c.entryFormatter != nullptr ? c.entryFormatter (value) : juce::String (value, 2);
        // Kept so that the commit can tell untouched text from typed text. With the two-decimal
        // fallback, 0.7071 opens as 0.71; closing the editor without typing must not store 0.71.
        c.initialEntryText = text;
        editor->setInputRestrictions (32);
        editor->setText (text, false);
        editor->setJustification (juce::Justification::centred);
        editor->selectAll();
    }

    void ControlBar::commitTypedValue (ValueControl& c)
    {
        juce::Component::SafePointer<ControlBar> safe (this);
        const auto text = c.label.getText();

        if (text != c.initialEntryText && c.parser != nullptr)
        {
            const auto current = c.knob.getValue();
            // Unreadable text yields the current value and so writes nothing, while a number
            // outside the knob's range becomes the nearest limit.
            const auto value = juce::jlimit (c.knob.getMinimum(), c.knob.getMaximum(), c.parser (text, current));

            if (! orvex::approximatelyEqual (value, current))
            {
                // Read before the write, because setValue notifies at once and may delete the bar
                // together with this control. The gesture must still be closed through the
                // parameter afterwards.
                auto* p = c.label.parameter;
                // Opened before the write, so the typed value becomes an undo step of its own.
                c.label.beginNamedStep();

                if (p != nullptr)
                    p->beginChangeGesture();

                c.knob.setValue (value, juce::sendNotificationSync);

                if (p != nullptr)
                    p->endChangeGesture();

                if (safe == nullptr)
                    return;
            }
        }

        // Puts the formatted value back over the typed text, including when nothing was written.
        refreshValueText (c);
    }

    //==============================================================================
    void ControlBar::bindValueControl (ValueControl& c, const juce::String& key)
    {
        auto* p = band >= 0 ? state.getParameter (makeBandParamId (band, key)) : nullptr;

        // Runs on the old parameter end while its attachment can still close the knob's gesture.
        c.label.setParameter (p);

        // The old attachment goes first, so the new band's value is never written into the old band.
        c.attachment.reset();

        if (p != nullptr)
            c.attachment = std::make_unique<juce::SliderParameterAttachment> (*p, c.knob, nullptr);

        // Must follow the attachment, whose constructor gives the slider the parameter's range and
        // its own double-click value.
        c.knob.setFeel (c.label.feel);
        c.knob.setTooltip (c.label.getTooltip());
        refreshValueText (c);
    }

    // Ends a draft and a held drag while the old parameter is still attached, so both finish on
    // the parameter they began on.
    void ControlBar::bindDynamicsControl (ValueControl& c, const juce::String& key)
    {
        juce::Component::SafePointer<ControlBar> safe (this);
        c.label.abandonEdit();

        if (safe != nullptr)
            c.knob.finishPendingDrag();

        if (safe != nullptr)
            bindValueControl (c, key);
    }

    void ControlBar::bindWidthControl()
    {
        juce::Component::SafePointer<ControlBar> safe (this);
        widthControl.label.abandonEdit();

        if (safe != nullptr)
            widthControl.knob.finishPendingDrag();

        if (safe == nullptr)
            return;

        // Detached before the row changes, so the switch between Q and slope cannot write through
        // the old attachment.
        widthControl.attachment.reset();

        if (band < 0)
            return;

        // Pass shapes edit their slope here and the others their Q; the row's key then selects the
        // parameter to bind.
        widthIsSlope = isPassShape();
        const auto& row = valueControlRow (widthIsSlope ? ValueControlKind::slope : ValueControlKind::q);
        applyRow (widthControl, row);
        bindValueControl (widthControl, row.key);
    }
}
