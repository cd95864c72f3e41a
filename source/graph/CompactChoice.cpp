/*
 * Draws a small drop-down tile and turns clicks, keys and menu results into an index handed to
 * onChange. The tile keeps no selection of its own: painting, menu building and arrow keys ask
 * getSelectedIndex afresh, and a timer compares that answer with the last one seen to repaint
 * after changes made elsewhere. A click, Return or Space opens an asynchronous menu whose handler
 * reports back later, while arrow keys call onChange straight away. Either callback may destroy
 * the tile, so both paths hold a SafePointer and call a copy of the function.
 */
#include "CompactChoice.h"

#include "ThemePalette.h"
#include "framework/GlassColours.h"
#include "framework/GlassFont.h"

#include <cmath>

namespace pendra::ui
{
    namespace
    {
        using orvex::glass::colours::withAlphaByte;

        // About 15 polls a second.
        constexpr int pollMilliseconds = 66;

        // The icon's curve for a shape index, x in 0..1; the curve is drawn upward for positive values.
        float shapeCurve (int shape, float x)
        {
            // Peaks at 1 for x = 0.5 and falls to exp(-6.25), about 0.002, at both ends.
            const auto bell = std::exp (-std::pow (5.0f * (x - 0.5f), 2.0f));

            switch (shape)
            {
                // A falling S-curve: about 0.998 at x = 0, 0.5 in the middle and 0.002 at x = 1.
                // Case 2 is its mirror image.
                case 1:  return 1.0f / (std::exp (13.0f * (x - 0.5f)) + 1.0f);
                case 2:  return 1.0f / (std::exp (13.0f * (0.5f - x)) + 1.0f);
                case 3:  return -bell;
                // Starts at -1 on the left and rises to 0 on the right; case 5 mirrors it.
                case 4:  return -std::pow (1.0f - x, 3.0f);
                case 5:  return -std::pow (x, 3.0f);
                // Index 0 and any index without a case of its own draw the plain bell.
                default: return bell;
            }
        }
    }

    CompactChoice::CompactChoice (const juce::String& title, juce::StringArray itemNames)
        : items (std::move (itemNames))
    {
        // The name is more than a label: paint compares it with shapeTitle to choose the icon.
        setName (title);
        setWantsKeyboardFocus (true);
        startTimer (pollMilliseconds);
    }

    CompactChoice::~CompactChoice()
    {
        stopTimer();
    }

    void CompactChoice::setScale (float newScale)
    {
        scale = newScale;
        repaint();
    }

    int CompactChoice::currentIndex() const
    {
        return getSelectedIndex ? getSelectedIndex() : 0;
    }

    int CompactChoice::targetBand() const
    {
        return getTargetBand ? getTargetBand() : 0;
    }

    //==============================================================================
    juce::PopupMenu CompactChoice::buildMenu() const
    {
        const auto current = currentIndex();

        juce::PopupMenu menu;

        // Item IDs start at 1 because a popup menu reports 0 when it is dismissed. An index
        // outside the list leaves every item unticked.
        for (int i = 0; i < items.size(); ++i)
            menu.addItem (i + 1, items[i], true, i == current);

        return menu;
    }

    std::function<void (int)> CompactChoice::makeMenuResultHandler()
    {
        // The band is read now and captured by value, so the handler can compare it with the band
        // served when the menu closes.
        return [safeThis = juce::Component::SafePointer<CompactChoice> (this), bandAtOpen = targetBand()] (int result)
        {
            if (safeThis == nullptr || result <= 0)
                return;

            // Without a getTargetBand callback there is nothing to compare, and the choice goes
            // through.
            if (safeThis->getTargetBand && safeThis->getTargetBand() != bandAtOpen)
                return;

            // Turns the ID back into an index, so ID 3 reports index 2.
            if (auto callback = safeThis->onChange)
                callback (result - 1);
        };
    }

    void CompactChoice::showChoices()
    {
        auto menu = buildMenu();
        auto handler = makeMenuResultHandler();

        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this)
                                                      .withParentComponent (getTopLevelComponent()),
                            std::move (handler));
    }

    //==============================================================================
    void CompactChoice::mouseDown (const juce::MouseEvent& e)
    {
        // A press with the right button held, alone or with the left, opens nothing.
        if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
            return;

        // JUCE asserts when focus is requested by a component that is not on screen.
        if (isShowing())
            grabKeyboardFocus();

        showChoices();
    }

    bool CompactChoice::keyPressed (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        const auto code = key.getKeyCode();

        // Tested before the modifier check, so Tab moves focus whatever modifiers are held; Shift
        // reverses the direction.
        if (code == juce::KeyPress::tabKey)
        {
            moveKeyboardFocusToSibling (! mods.isShiftDown());
            return true;
        }

        // Keys with Ctrl, Alt or Cmd belong to the editor's shortcuts.
        if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
            return false;

        if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
        {
            showChoices();
            return true;
        }

        int step = 0;

        if (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey)
            step = -1;
        else if (code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey)
            step = 1;
        else
            return false;

        // Returning false leaves the key unconsumed, so a parent can still handle it.
        if (! getSelectedIndex || ! onChange || items.isEmpty())
            return false;

        // Clamped, not wrapped: at either end the same index is reported again.
        const auto next = juce::jlimit (0, items.size() - 1, getSelectedIndex() + step);

        // The owner may delete this tile inside the callback, so repaint is reached only if the
        // pointer still holds.
        const juce::Component::SafePointer<CompactChoice> safeThis (this);
        auto callback = onChange;
        callback (next);

        if (safeThis != nullptr)
            repaint();

        return true;
    }

    void CompactChoice::focusGained (FocusChangeType) { repaint(); }
    void CompactChoice::focusLost (FocusChangeType)   { repaint(); }

    void CompactChoice::timerCallback()
    {
        const auto index = currentIndex();

        // lastIndex starts at -1, so the first tick repaints for any real index.
        if (index != lastIndex)
        {
            lastIndex = index;
            repaint();
        }
    }

    //==============================================================================
    void CompactChoice::paint (juce::Graphics& g)
    {
        const auto w = (float) getWidth();
        const auto h = (float) getHeight();
        const auto s = scale;
        const auto accent = getAccentColour ? getAccentColour() : ThemePalette::active;
        // The empty list is handled first because its upper limit would be -1, below the lower
        // one. Clamping keeps an owner's -1 from reaching the item lookup below.
        const auto index = items.isEmpty() ? 0 : juce::jlimit (0, items.size() - 1, currentIndex());

        if (isMouseOver (false) || hasKeyboardFocus (false))
        {
            g.setColour (withAlphaByte (accent, 18));
            g.fillRect (0.0f, 0.0f, w, h);
        }

        // The underline needs more than its two 3 px margins: at scale 1 a 60 px tile gets a 54 px
        // line.
        if (w - 3.0f * s > 3.0f * s)
        {
            g.setColour (withAlphaByte (ThemePalette::textMuted, 76));
            g.fillRect (3.0f * s, h - 1.0f, w - 6.0f * s, 1.0f);
        }

        // At scale 1 a 60 px wide tile gets a 30 by 20 icon at (15, 3); narrower tiles stop at
        // zero width instead of going negative.
        const juce::Rectangle<float> icon (15.0f * s, 3.0f * s, juce::jmax (w - 30.0f * s, 0.0f), juce::jmax (20.0f * s, 0.0f));

        if (getName() == shapeTitle)
        {
            juce::Path curve;

            for (int i = 0; i <= 32; ++i)
            {
                const auto x = (float) i / 32.0f;
                // Subtracted because y grows downward. At scale 1 the middle is y = 13 and a full
                // peak rises 12 px to y = 1, slightly above the icon box.
                const juce::Point<float> p (icon.getX() + x * icon.getWidth(),
                                            icon.getY() + icon.getHeight() / 2.0f - 0.6f * icon.getHeight() * shapeCurve (index, x));

                if (i == 0)
                    curve.startNewSubPath (p);
                else
                    curve.lineTo (p);
            }

            g.setColour (withAlphaByte (accent, 217));
            g.strokePath (curve, juce::PathStrokeType (1.2f * s, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
        else
        {
            // Two overlapping circles, the same for every placement.
            const auto centre = icon.getCentre();
            const auto circle = juce::Rectangle<float> (12.0f * s, 12.0f * s);

            g.setColour (withAlphaByte (ThemePalette::textSecondary, 166));
            // The centres lie 8 units apart and each circle is 12 wide, so they overlap by 4.
            g.drawEllipse (circle.withCentre (centre.translated (-4.0f * s, 0.0f)), s);
            g.drawEllipse (circle.withCentre (centre.translated (4.0f * s, 0.0f)), s);
        }

        if (items.size() > 0)
        {
            g.setColour (ThemePalette::textSecondary);
            g.setFont (orvex::glass::makeFont (10.5f * s, true));
            g.drawText (items[index],
                        juce::Rectangle<float> (0.0f, 27.0f * s, juce::jmax (w - 7.0f * s, 0.0f), juce::jmax (h - 27.0f * s, 0.0f)),
                        juce::Justification::centred, true);
        }

        // Anchored to the bottom-right corner, so it follows the tile's size.
        juce::Path chevron;
        chevron.startNewSubPath (w - 6.0f * s, h - 10.0f * s);
        chevron.lineTo (w - 4.0f * s, h - 8.0f * s);
        chevron.lineTo (w - 2.0f * s, h - 10.0f * s);

        g.setColour (ThemePalette::textMuted);
        g.strokePath (chevron, juce::PathStrokeType (1.0f));
    }
}
