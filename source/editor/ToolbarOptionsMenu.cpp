/*
 * Builds the options popup menu and turns the chosen item's id back into an action. Each choice
 * travels through the menu as one number, a base plus an index, so the building and the handling
 * half must agree on the id constants and the order of the tables. The menu is shown
 * asynchronously: the result arrives in a callback after showOptionsMenu has returned, and
 * handleOptionsResult sorts it by id range. Choices that change a parameter open a named undo step
 * first, while display choices go to setDisplayProperty with no undo step opened here.
 */
#include "Toolbar.h"

#include "DisplayProperties.h"
#include "engine/PluginProcessor.h"
#include "graph/UndoSteps.h"
#include "graph/ValueConverters.h"

#include <cmath>

namespace pendra::ui
{
    namespace
    {
        // An item's id is its base plus its position in the list. The handlers accept 20 ids per
        // base for the quality and display blocks, so such a list must stay within 20 entries and
        // the bases at least 20 apart.
        constexpr int qualityBase = 100, rangeBase = 200, analyserRangeBase = 300, tiltBase = 400,
                      speedBase = 500, resolutionBase = 600, monoPresetBase = 800;
        // These ids lie above the last display block, which ends at 619, and below the mono
        // presets, which start at 800. A new one must keep clear of both.
        constexpr int propQId = 700, autoGainId = 701, monoOnId = 702, showBothId = 703, freezeId = 704,
                      otherMonoId = 799;

        // Frequencies in Hz, all inside the 20 to 500 range that setMonoFrequency enforces. The
        // position is the id offset: 80 stands at index 3 and gets id 803.
        constexpr int monoPresets[] = { 30, 40, 60, 80, 100, 120, 150, 200, 250, 300, 400, 500 };

        // One block of display choices: its first id, the property it sets and its default.
        struct ChoiceBlock
        {
            int base;
            // Held by reference, so the identifier must outlive the static table that holds the
            // block.
            const juce::Identifier& property;
            // An index into texts, not a value: 3 in the curve range block means 18 dB.
            int fallback;
            juce::StringArray texts;
        };

        juce::StringArray decibelTexts (std::initializer_list<int> values)
        {
            juce::StringArray texts;
            for (auto v : values)
                texts.add (juce::String (v) + " dB");
            return texts;
        }

        // Built on the first call and shared from then on. buildOptionsMenu picks the blocks by
        // position, 0 for the curve range and 1 to 4 for the analyser, so a reordering here must
        // be matched there.
        const std::vector<ChoiceBlock>& choiceBlocks()
        {
            static const std::vector<ChoiceBlock> blocks {
                { rangeBase, displayIds::dispRangeDb, 3, decibelTexts ({ 3, 6, 12, 18, 30 }) },
                { analyserRangeBase, displayIds::anaRangeDb, 1, decibelTexts ({ 60, 90, 120 }) },
                { tiltBase, displayIds::anaTilt, 2, { "None", juce::String (3.0, 1) + " dB/oct",
                                                      juce::String (4.5, 1) + " dB/oct", juce::String (6.0, 1) + " dB/oct" } },
                { speedBase, displayIds::anaSpeed, 1, { "Slow", "Medium", "Fast" } },
                { resolutionBase, displayIds::anaRes, 1, { "Low (4096)", "Medium (8192)", "High (16384)" } },
            };
            return blocks;
        }

        // Finds the block whose 20 ids contain the given one, or null when none does. Id 402 falls
        // in the block based at 400, and the caller gets index 2 by subtracting the base.
        const ChoiceBlock* blockFor (int id)
        {
            for (const auto& block : choiceBlocks())
                if (id >= block.base && id < block.base + 20)
                    return &block;
            return nullptr;
        }
    }

    //==============================================================================
    void Toolbar::showOptionsMenu()
    {
        buildOptionsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&settingsChip)
                                                                    .withDeletionCheck (*this),
                                          [safeThis = juce::Component::SafePointer<Toolbar> (this)] (int id)
                                          {
                                              // A menu dismissed without a choice gives 0. The
                                              // pointer turns null when the toolbar is deleted
                                              // while the menu is open, so it is tested before
                                              // use.
                                              if (safeThis != nullptr && id > 0)
                                                  safeThis->handleOptionsResult (id);
                                          });
    }

    juce::PopupMenu Toolbar::buildOptionsMenu()
    {
        using Table = RawParameterTable;
        juce::PopupMenu menu;

        juce::PopupMenu quality;
        // The parameter is read as a plain value and cut to an int, so that it can be compared
        // with the position in the list.
        const auto currentQuality = (int) Table::read (parameterTable.globals[Table::quality]);
        const auto& qualityTexts = qualityChoices();

        for (int i = 0; i < qualityTexts.size(); ++i)
            quality.addItem (qualityBase + i, qualityTexts[i], true, i == currentQuality);

        menu.addSubMenu ("Quality", quality);
        menu.addItem (propQId, "Proportional Q", true, parameterTable.globalSwitch (Table::propQ));
        menu.addItem (autoGainId, "Auto gain", true, parameterTable.globalSwitch (Table::autoGain));

        // Rounded to whole Hz for the label and for the comparison with the presets, so a stored
        // 119.6 ticks the 120 Hz entry.
        const auto monoHz = juce::roundToInt (Table::read (parameterTable.globals[Table::monoFreq]));
        menu.addItem (monoOnId, "Mono below " + juce::String (monoHz) + " Hz", true, parameterTable.globalSwitch (Table::monoOn));

        juce::PopupMenu monoFrequency;
        // Stays false when the current frequency is none of the presets. The "Other" entry then
        // takes the tick and shows the value, as in "Other (90 Hz)...".
        bool presetMatches = false;

        for (int i = 0; i < (int) std::size (monoPresets); ++i)
        {
            presetMatches = presetMatches || monoPresets[i] == monoHz;
            monoFrequency.addItem (monoPresetBase + i, juce::String (monoPresets[i]) + " Hz", true, monoPresets[i] == monoHz);
        }

        monoFrequency.addSeparator();
        monoFrequency.addItem (otherMonoId, presetMatches ? juce::String ("Other...") : "Other (" + juce::String (monoHz) + " Hz)...",
                               true, ! presetMatches);
        menu.addSubMenu ("Mono-maker frequency", monoFrequency);
        menu.addSeparator();

        // Ticks the entry whose index equals the stored one. A stored index outside the list ticks
        // nothing.
        const auto addChoices = [this] (juce::PopupMenu& target, const ChoiceBlock& block)
        {
            const auto current = readStateInt (block.property, block.fallback);
            for (int j = 0; j < block.texts.size(); ++j)
                target.addItem (block.base + j, block.texts[j], true, j == current);
        };

        const auto& blocks = choiceBlocks();
        juce::PopupMenu curveRange;
        addChoices (curveRange, blocks[0]);
        menu.addSubMenu ("Curve range", curveRange);

        juce::PopupMenu analyser;
        analyser.addItem (showBothId, "Show pre and post together", true, readStateBool (displayIds::anaShowBoth));
        analyser.addItem (freezeId, "Freeze", true, readStateBool (displayIds::anaFreeze));
        analyser.addSeparator();

        // The pointers lead into the static table, so they stay valid for the whole loop.
        for (const auto& [title, block] : { std::pair ("Range", &blocks[1]), std::pair ("Tilt", &blocks[2]),
                                            std::pair ("Speed", &blocks[3]), std::pair ("Resolution", &blocks[4]) })
        {
            juce::PopupMenu sub;
            addChoices (sub, *block);
            analyser.addSubMenu (title, sub);
        }

        menu.addSubMenu ("Analyzer", analyser);

        // The hook may append items of its own. Their ids come back through the same callback, so
        // they must not fall on an id that handleOptionsResult acts on.
        if (onAddOptionsSection != nullptr)
        {
            menu.addSeparator();
            callThroughCopy (onAddOptionsSection, menu);
        }

        return menu;
    }

    void Toolbar::handleOptionsResult (int id)
    {
        using Table = RawParameterTable;

        if (id <= 0)
            return;

        // The index is the parameter's plain value: id 102 gives 2, which convertTo0to1 then maps
        // to the normalised range that the gesture call takes.
        if (id >= qualityBase && id < qualityBase + 20)
        {
            if (auto* quality = findParameter ("quality"))
            {
                beginUndoStep (processor.undoManager, "Change quality");
                setParameterAsGesture (*quality, quality->convertTo0to1 ((float) (id - qualityBase)));
            }
            return;
        }

        // Can run ahead of the switch because no display block reaches the ids from 700 upwards.
        if (const auto* block = blockFor (id))
        {
            setDisplayProperty (block->property, id - block->base);
            return;
        }

        // Opens the undo step before the parameter changes, so that the toggle lands in a step
        // with its own name. A parameter that is not found leaves no step behind.
        const auto toggle = [this] (const char* parameterId, Table::Global key, const char* stepName)
        {
            if (auto* parameter = findParameter (parameterId))
            {
                beginUndoStep (processor.undoManager, stepName);
                toggleParameter (*parameter, parameterTable.globals[key]);
            }
        };

        switch (id)
        {
            case propQId:     toggle ("propQ", Table::propQ, "Toggle proportional Q"); break;
            case autoGainId:  toggle ("autoGain", Table::autoGain, "Toggle auto gain"); break;
            case monoOnId:    toggle ("monoOn", Table::monoOn, "Toggle mono maker"); break;
            // Display switches are flipped from their stored state.
            case showBothId:  setDisplayProperty (displayIds::anaShowBoth, ! readStateBool (displayIds::anaShowBoth)); break;
            case freezeId:    setDisplayProperty (displayIds::anaFreeze, ! readStateBool (displayIds::anaFreeze)); break;
            case otherMonoId: promptMonoFrequency(); break;
            default:
                // The upper bound follows the size of the table, so an unknown id cannot index
                // past its end. Id 803 gives 80 Hz.
                if (id >= monoPresetBase && id < monoPresetBase + (int) std::size (monoPresets))
                    setMonoFrequency ((float) monoPresets[id - monoPresetBase]);
                break;
        }
    }

    //==============================================================================
    void Toolbar::setMonoFrequency (float hz)
    {
        // Choosing a frequency also switches the mono maker on, and both changes share one undo
        // step.
        auto* frequency = findParameter ("monoFreq");
        auto* on = findParameter ("monoOn");

        // Leaves before beginUndoStep, so that no empty step is opened.
        if (frequency == nullptr && on == nullptr)
            return;

        beginUndoStep (processor.undoManager, "Change mono-maker frequency");

        if (frequency != nullptr)
        {
            // The limit comes first, then the snap to a value the parameter can hold, then the
            // conversion to 0 to 1. A typed 800 is therefore treated as 500.
            const auto& range = frequency->getNormalisableRange();
            setParameterAsGesture (*frequency, frequency->convertTo0to1 (range.snapToLegalValue (juce::jlimit (20.0f, 500.0f, hz))));
        }

        if (on != nullptr)
            setParameterAsGesture (*on, 1.0f);
    }

    void Toolbar::promptMonoFrequency()
    {
        // The current value fills the text field in the form "120 Hz", and
        // finishMonoFrequencyDialog parses that form again when the user leaves it unchanged.
        const auto current = juce::roundToInt (RawParameterTable::read (parameterTable.globals[RawParameterTable::monoFreq]));
        openDialog (&Toolbar::monoFrequencyDialog, &Toolbar::finishMonoFrequencyDialog, "Mono-maker frequency",
                    "Sum to mono below (20 to 500 Hz):", "Set", "hz", juce::String (current) + " Hz");
    }

    void Toolbar::finishMonoFrequencyDialog (int result)
    {
        if (monoFrequencyDialog == nullptr)
            return;

        // The text is fetched and the dialog closed before the result is tested, so cancelling
        // closes it as well.
        const auto text = closeDialog (monoFrequencyDialog, "hz");

        if (result != 1)
            return;

        // The fallback of -1 makes unreadable text fail the test below. NaN fails the comparison
        // too, and infinity is caught by isfinite.
        const auto hz = parseFrequencyText (text, -1.0);

        if (hz > 0.0 && std::isfinite (hz))
            setMonoFrequency ((float) hz);
    }
}
