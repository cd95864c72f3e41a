/*
 * Shows a small panel for typing exact values of one band and writes them to the plug-in's
 * parameters. openForBand fills the three fields and records the shape and the texts as shown;
 * applyTypedValues later compares against that record and writes only what was edited. Enter
 * applies and closes, Escape closes without writing, and both end in close, which hides the panel
 * before it calls onClose.
 */
#include "BandValueBubble.h"

#include "ThemePalette.h"
#include "UndoSteps.h"
#include "engine/Parameters.h"
#include "framework/GlassColours.h"
#include "framework/GlassFont.h"
#include "framework/Tolerance.h"

namespace pendra::ui
{
    namespace
    {
        using orvex::glass::colours::withAlphaByte;

        constexpr float margin = 4.0f;     // kept free inside the area
        constexpr float nodeGapX = 16.0f;
        constexpr float nodeGapY = 12.0f;

        // Shapes for which the third field edits the slope instead of Q.
        bool isPassShape (int shape) noexcept { return shape == shapeHighPass || shape == shapeLowPass; }

        juce::Font captionFont()
        {
            return orvex::glass::makeFont (10.0f, false).withExtraKerningFactor (0.06f);
        }
    }

    // Both pointers may be null: without parameters the fields open on zeros and nothing is
    // applied, and without an undo manager values are written with no undo step begun.
    BandValueBubble::BandValueBubble (juce::AudioProcessorValueTreeState& s, const RawParameterTable* p,
                                      juce::UndoManager* u)
        : state (s), params (p), undoManager (u)
    {
        setTooltip (juce::String::fromUTF8 ("BAND VALUES \xe2\x80\x94 type exact numbers; Tab cycles the fields, "
                                            "Enter applies, Esc cancels; FREQ accepts \"1k\" and note names like A4"));

        for (auto& field : fields)
        {
            auto& caption = field.caption;
            caption.setJustificationType (juce::Justification::centredRight);
            caption.setColour (juce::Label::textColourId, ThemePalette::textMuted);
            caption.setFont (captionFont());
            caption.setInterceptsMouseClicks (false, false);
            addAndMakeVisible (caption);

            auto& editor = field.editor;
            editor.applyFontToAllText (orvex::glass::makeFont (14.0f, true));
            editor.setJustification (juce::Justification::centredLeft);
            editor.setSelectAllWhenFocused (true);
            editor.setColour (juce::TextEditor::backgroundColourId, ThemePalette::control);
            editor.setColour (juce::TextEditor::textColourId, ThemePalette::textPrimary);
            editor.setColour (juce::TextEditor::outlineColourId, ThemePalette::outline);
            editor.setColour (juce::TextEditor::focusedOutlineColourId, withAlphaByte (ThemePalette::active, 178));
            editor.setColour (juce::TextEditor::highlightColourId, withAlphaByte (ThemePalette::active, 71));
            editor.setIndents (6, 2);
            // A focused editor handles Return and Escape itself, so these callbacks lead to the
            // same methods as keyPressed does for the panel.
            editor.onReturnKey = [this] { applyTypedValues(); };
            editor.onEscapeKey = [this] { close(); };
            addAndMakeVisible (editor);
        }
    }

    BandValueBubble::~BandValueBubble() = default;

    //==============================================================================
    juce::Point<int> BandValueBubble::placementFor (juce::Point<float> node, juce::Rectangle<float> area)
    {
        const auto w = (float) bubbleWidth;
        const auto h = (float) bubbleHeight;

        // Prefers the right of the node and flips to the left when that would overrun. For a panel
        // 200 wide, a node at 700 and an area ending at 800, 700 + 16 + 200 passes 796, so x
        // becomes 700 - 200 - 16 = 484.
        auto x = node.x + nodeGapX;
        if (x + w > area.getRight() - margin)
            x = node.x - w - nodeGapX;

        const auto y = node.y - h - nodeGapY;

        const auto left = area.getX() + margin;
        const auto top = area.getY() + margin;

        // The inner jmax keeps the upper limit from falling below the lower one when the area is
        // smaller than the panel; the left and top edges then win and the overflow goes right and
        // down.
        const auto X = x < left ? left : juce::jmin (x, juce::jmax (area.getRight() - w - margin, left));
        const auto Y = y < top ? top : juce::jmin (y, juce::jmax (area.getBottom() - h - margin, top));

        return { juce::roundToInt (X), juce::roundToInt (Y) };
    }

    void BandValueBubble::openForBand (int newBand, juce::Point<float> node, juce::Rectangle<float> area)
    {
        band = newBand;
        // Kept until applyTypedValues, because the third field's parser and parameter key are
        // chosen for this shape.
        shapeAtOpen = params != nullptr ? params->bandChoice (band, bandType) : 0;
        const bool pass = isPassShape (shapeAtOpen);

        auto read = [this] (BandKey key) { return params != nullptr ? (double) params->band (band, key) : 0.0; };

        struct Setup { const char* caption; juce::String text; ValueParser parse; const char* key; };

        // The rows are matched to the fields by index, so their order must agree with freqField
        // and the layout order.
        const Setup setups[numFields] {
            { "FREQ", formatFrequencyForEntry (read (bandFreq)), parseFrequencyText, "freq" },
            { "GAIN", formatOneDecimal (read (bandGain)), parseDecibelText, "gain" },
            pass ? Setup { "SLOPE", formatSlopeText (params != nullptr ? params->bandChoice (band, bandSlope) : 0), parseSlopeText, "slope" }
                 : Setup { "Q", formatTwoDecimals (read (bandQ)), parsePositiveNumberText, "q" },
        };

        for (size_t i = 0; i < fields.size(); ++i)
        {
            auto& field = fields[i];
            field.caption.setText (setups[i].caption, juce::dontSendNotification);
            field.editor.setInputRestrictions (maxTextLength);
            field.editor.setText (setups[i].text, false);
            field.parse = setups[i].parse;
            field.parameterKey = setups[i].key;
            // Read back from the editor, so the later comparison is with what it really holds.
            field.textAtOpen = field.editor.getText();
        }

        setBounds (juce::Rectangle<int> (bubbleWidth, bubbleHeight).withPosition (placementFor (node, area)));

        setVisible (true);
        toFront (true);
        // Focus can only be taken once the panel is showing. It also selects the whole text, so
        // typing replaces the old value.
        fields[freqField].editor.grabKeyboardFocus();
    }

    void BandValueBubble::applyTypedValues()
    {
        // A band removed, or reshaped so that the third row means something else, takes nothing.
        const bool bandStillFits = band >= 0 && params != nullptr
                                && params->bandSwitch (band, bandActive)
                                && params->bandChoice (band, bandType) == shapeAtOpen;

        if (bandStillFits)
        {
            bool transactionOpen = false;

            for (auto& field : fields)
            {
                // Editing is judged by text, not value. A field left alone is never written, so a
                // parameter with more digits than its text shows, or one that automation moved
                // meanwhile, keeps its value when another field is applied.
                if (field.parameterKey == nullptr || ! field.parse || field.editor.getText() == field.textAtOpen)
                    continue;

                auto* parameter = state.getParameter (makeBandParamId (band, juce::String (field.parameterKey)));

                if (parameter == nullptr)
                    continue;

                const auto& range = parameter->getNormalisableRange();
                // Read now rather than at opening, since the parameter may have moved in between.
                const auto current = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
                const auto typed = (float) field.parse (field.editor.getText(), (double) current);

                // This must come before the clamp, which would turn an infinity into an end of the
                // range and let a NaN through.
                if (! std::isfinite (typed))
                    continue;

                const auto value = typed < range.start ? range.start : juce::jmin (typed, range.end);

                // A changed text can still mean the same value, such as 1k typed over 1000; that
                // is no edit.
                if (orvex::approximatelyEqual (value, current))
                    continue;

                // Begun only at the first real change: several edited fields share one step, and
                // an apply that changes nothing begins none.
                if (! transactionOpen && undoManager != nullptr)
                    beginUndoStep (*undoManager, "Edit band values");

                transactionOpen = true;

                // A clamped value may still lie between the legal steps of the range, so it is
                // snapped before it is normalised.
                setParameterAsGesture (*parameter, range.convertTo0to1 (range.snapToLegalValue (value)));
            }
        }

        close();
    }

    void BandValueBubble::close()
    {
        // Makes a repeated close harmless: onClose runs once per opening, even if the callback
        // itself calls close.
        if (! isVisible())
            return;

        setVisible (false);

        // The copy stays alive while it runs, even if the callback replaces onClose.
        if (auto callback = onClose)
            callback();
    }

    //==============================================================================
    int BandValueBubble::focusedFieldIndex() const
    {
        // Focus may sit on a child inside the editor, hence the parent test. With focus elsewhere
        // the result is freqField, so Tab moves on from there.
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            for (size_t i = 0; i < fields.size(); ++i)
                if (&fields[i].editor == focused || fields[i].editor.isParentOf (focused))
                    return (int) i;

        return freqField;
    }

    bool BandValueBubble::keyPressed (const juce::KeyPress& key)
    {
        if (key.isKeyCode (juce::KeyPress::tabKey))
        {
            // Stepping back adds numFields - 1 so the sum never goes negative: with three fields,
            // Shift+Tab on index 0 gives (0 + 2) % 3 = 2.
            const auto step = key.getModifiers().isShiftDown() ? numFields - 1 : 1;
            fields[(size_t) ((focusedFieldIndex() + step) % numFields)].editor.grabKeyboardFocus();
            return true;
        }

        if (key.isKeyCode (juce::KeyPress::escapeKey))
        {
            close();
            return true;
        }

        if (key.isKeyCode (juce::KeyPress::returnKey))
        {
            applyTypedValues();
            return true;
        }

        // Other keys are left for the parent components.
        return false;
    }

    void BandValueBubble::resized()
    {
        const auto w = getWidth();
        const auto h = getHeight();

        // Margins are 12 at each side and 10 above and below. Each part takes at most what is
        // left, so a tiny panel shrinks its parts to zero instead of giving negative sizes. A
        // width of 200 leaves 176: caption 48, gap 6, editor 122 at x = 66.
        const auto inner = w >= 25 ? w - 24 : 0;
        const auto captionWidth = juce::jmin (inner, 48);
        const auto gap = juce::jmin (inner - captionWidth, 6);
        const auto editorWidth = inner - captionWidth - gap;
        const auto editorX = 12 + captionWidth + gap;

        auto rest = h >= 21 ? h - 20 : 0;
        const auto title = juce::jmin (rest, 20);
        rest -= title;
        auto y = title + 10;

        // At a height of 132 the rows start at 30, 62 and 94 and the last ends at 122, just
        // filling the space; anything lower shortens the last row first.
        for (auto& field : fields)
        {
            const auto row = juce::jmin (rest, 28);
            field.caption.setBounds (12, y, captionWidth, row);
            field.editor.setBounds (editorX, y, editorWidth, row);

            const auto rowGap = juce::jmin (rest - row, 4);
            rest -= row + rowGap;
            y += row + rowGap;
        }
    }

    void BandValueBubble::paint (juce::Graphics& g)
    {
        const auto w = (float) getWidth();
        const auto h = (float) getHeight();
        // The half-pixel inset puts the one-pixel outline on whole pixels and inside the bounds.
        const juce::Rectangle<float> panel (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));

        g.setColour (withAlphaByte (ThemePalette::surface, 245));
        g.fillRoundedRectangle (panel, 6.0f);
        g.setColour (withAlphaByte (ThemePalette::outline, 230));
        g.drawRoundedRectangle (panel, 6.0f, 1.0f);

        const auto ordinal = params != nullptr ? params->displayOrdinal (band) : 0;
        const auto titleHeight = juce::jmin (juce::jmax (h - 16.0f, 0.0f), 16.0f);

        g.setColour (bandColourForOrdinal (ordinal));
        // The dot shares the title's centre line: at the full title height of 16 it spans 13 to 19
        // and the text 8 to 24, both centred on 16.
        g.fillEllipse (10.0f, titleHeight * 0.5f + 5.0f, 6.0f, 6.0f);

        g.setColour (ThemePalette::textPrimary);
        g.setFont (orvex::glass::makeFont (11.0f, false).withExtraKerningFactor (0.06f));
        // The ordinal counts from zero, so the first band reads BAND 1.
        g.drawText ("BAND " + juce::String (ordinal + 1),
                    juce::Rectangle<float> (21.0f, 8.0f, juce::jmax (w - 31.0f, 0.0f), titleHeight),
                    juce::Justification::centredLeft, false);
    }
}
