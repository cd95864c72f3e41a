/*
 * Builds a band's context menu, shows it asynchronously and applies the chosen item. The band
 * index, click point and band generation are frozen in a BandMenuContext when the menu opens,
 * because the parameters can change before the user picks something. The same context then travels
 * from makeBandMenuContext through buildBandMenu into the callback, where handleBandMenuResult
 * checks it against the live state before writing to the band. Item ids tie the two halves
 * together: a list entry's id is its base id plus its index, and the handler subtracts the base
 * again.
 */
#include "EqCurve.h"

namespace pendra::ui
{
    EqCurve::BandMenuContext EqCurve::makeBandMenuContext (int band, juce::Point<float> point)
    {
        BandMenuContext context;
        // An index outside the bands becomes -1, meaning no band. The parameter table would
        // instead clamp it, so with 24 bands an index of 24 would read as band 23.
        context.band = band >= 0 && band < numBands ? band : -1;
        context.point = point;

        if (context.band >= 0)
        {
            // Must come before the generation is read. handleBandMenuResult uses the same order,
            // so both generations are taken after the band's current activity has been reported.
            noteBandActivity (context.band, bandActive (*params, context.band));
            context.generation = bandGenerations[(size_t) context.band];
        }

        return context;
    }

    juce::PopupMenu EqCurve::buildBandMenu (const BandMenuContext& context) const
    {
        juce::PopupMenu menu;
        const int b = context.band;

        // An inactive band gets the same menu as empty graph space. A bypassed band still gets its
        // full menu, since on/off is a separate switch.
        if (b >= 0 && bandActive (*params, b))
        {
            const auto& t = *params;
            const int shape = t.bandChoice (b, bandType);
            const bool takesDynamics = shapeTakesGain (shape);

            menu.addSectionHeader ("Band " + juce::String (t.displayOrdinal (b) + 1));

            // Index i gets id baseId + i, so the order of the names must match the parameter's
            // choice order. The entry at the current index is ticked.
            auto choiceSubMenu = [] (const juce::StringArray& names, int baseId, int ticked)
            {
                juce::PopupMenu sub;

                for (int i = 0; i < names.size(); ++i)
                    sub.addItem (baseId + i, names[i], true, i == ticked);

                return sub;
            };

            menu.addSubMenu ("Shape", choiceSubMenu (shapeChoices(), shapeBaseId, shape));

            if (shape == shapeHighPass || shape == shapeLowPass)
                menu.addSubMenu ("Slope", choiceSubMenu (slopeChoices(), slopeBaseId, t.bandChoice (b, bandSlope)));

            menu.addSubMenu ("Stereo placement", choiceSubMenu (channelChoices(), placementBaseId, t.bandChoice (b, bandChannel)));
            menu.addSeparator();
            menu.addItem (toggleDynamicId, "Dynamic", takesDynamics, t.bandSwitch (b, bandDyn));

            // The source choice needs a second input bus beside the main one. With a single input
            // the submenu is left out, not greyed.
            if (state.processor.getBusCount (true) >= 2)
            {
                const bool external = t.band (b, bandDynSource) > 0.5f;
                juce::PopupMenu source;
                source.addItem (sourceBaseId, "Internal", true, ! external);
                source.addItem (sourceBaseId + 1, "External sidechain", true, external);
                menu.addSubMenu ("Dynamic source", source, takesDynamics);
            }

            menu.addItem (toggleBandId, t.bandSwitch (b, bandOn) ? "Bypass band" : "Enable band");
            menu.addItem (resetBandId, "Reset band");
            menu.addItem (removeBandId, juce::String::fromUTF8 (u8"Remove band   ⌫"));
        }
        else
        {
            // Greyed when firstFreeBand finds no slot and returns a negative index.
            menu.addItem (addBandHereId, "Add band here", firstFreeBand (*params) >= 0);
        }

        menu.addSeparator();

        // Without an undo manager both items stay visible but greyed, with an empty step name.
        const bool canUndo = undoManager != nullptr && undoManager->canUndo();
        const bool canRedo = undoManager != nullptr && undoManager->canRedo();
        const auto undoName = undoManager != nullptr ? undoManager->getUndoDescription() : juce::String();
        const auto redoName = undoManager != nullptr ? undoManager->getRedoDescription() : juce::String();
        menu.addItem (undoId, "Undo " + undoName + juce::String::fromUTF8 (u8"   ⌘Z"), canUndo);
        menu.addItem (redoId, "Redo " + redoName + juce::String::fromUTF8 (u8"   ⇧⌘Z"), canRedo);
        return menu;
    }

    void EqCurve::showBandMenu (int band, juce::Point<float> point)
    {
        const auto context = makeBandMenuContext (band, point);
        const auto screenPoint = localPointToGlobal (point).roundToInt();

        // withTargetComponent sets the target area to the whole component, so the 1 x 1 area at
        // the click has to be set after it. The context is captured by value because this function
        // returns before the user chooses.
        buildBandMenu (context).showMenuAsync (juce::PopupMenu::Options()
                                                   .withTargetComponent (this)
                                                   .withTargetScreenArea ({ screenPoint.x, screenPoint.y, 1, 1 })
                                                   .withDeletionCheck (*this),
                                               [safeThis = juce::Component::SafePointer<EqCurve> (this), context] (int result)
                                               {
                                                   // Result 0 means the menu was dismissed. The safe
                                                   // pointer turns null if the curve is deleted while
                                                   // the menu is open.
                                                   if (safeThis != nullptr && result != 0)
                                                       safeThis->handleBandMenuResult (result, context);
                                               });
    }

    void EqCurve::handleBandMenuResult (int itemId, const BandMenuContext& context)
    {
        // Undo, redo and add come before the band checks because they must also work when the
        // context holds band -1.
        if (itemId == undoId)  { undoLastStep(); return; }
        if (itemId == redoId)  { redoLastStep(); return; }

        if (itemId == addBandHereId)
        {
            addBand (context.point, false);
            return;
        }

        const int b = context.band;

        if (b < 0)
            return;

        // A band removed or re-added since the menu opened is no longer the band it was opened for.
        const bool active = bandActive (*params, b);
        noteBandActivity (b, active);

        // Testing activity alone would miss a band that was removed and added again: it is active
        // once more, and only its generation tells it apart.
        if (! active || bandGenerations[(size_t) b] != context.generation)
            return;

        // Half-open range of 50 ids: a base of 100 would match 100 to 149. A list with more than
        // 50 entries, or bases less than 50 apart, would break the mapping.
        auto inRange = [itemId] (int base) { return itemId >= base && itemId < base + 50; };

        if (inRange (shapeBaseId))
        {
            beginNamedStep ("Change shape");
            // Undoes the offset from buildBandMenu: id shapeBaseId + 3 writes choice 3.
            setBandParameter (b, "type", (float) (itemId - shapeBaseId));
        }
        else if (inRange (slopeBaseId))
        {
            beginNamedStep ("Change slope");
            setBandParameter (b, "slope", (float) (itemId - slopeBaseId));
        }
        else if (inRange (placementBaseId))
        {
            beginNamedStep ("Change placement");
            setBandParameter (b, "channel", (float) (itemId - placementBaseId));
        }
        else if (itemId == toggleBandId)
        {
            toggleBand (b);
        }
        else if (itemId == toggleDynamicId)
        {
            beginNamedStep ("Toggle dynamic");
            // Inverts the value read now, not the tick drawn when the menu opened, so a change
            // made in between is respected.
            setBandSwitch (b, "dyn", ! params->bandSwitch (b, bandDyn));
        }
        else if (itemId == removeBandId)
        {
            removeBand (b);
        }
        else if (itemId == resetBandId)
        {
            // One step is opened ahead of the six writes, so they share a name in the history.
            // Frequency, shape, slope and the dynamics' threshold, range and times are left as
            // they are, and a bypassed band is switched on.
            beginNamedStep ("Reset band");
            setBandParameter (b, "gain", 0.0f);
            setBandParameter (b, "q", 0.707f);
            setBandParameter (b, "channel", 0.0f);
            setBandSwitch (b, "dyn", false);
            setBandParameter (b, "dynSource", 0.0f);
            setBandSwitch (b, "on", true);
        }
        else if (itemId == sourceBaseId || itemId == sourceBaseId + 1)
        {
            beginNamedStep ("Change dynamic source");
            setBandParameter (b, "dynSource", (float) (itemId - sourceBaseId));
        }
    }
}
