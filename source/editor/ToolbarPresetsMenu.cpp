/*
 * Shows the preset menu and carries out what was picked: loading a factory or user preset, saving
 * the current state under a name, or opening the presets folder. Menu and dialogs are
 * asynchronous, so each flow is split into a method that opens something and one that receives its
 * result. Saving runs from promptSavePreset to savePresetNamed, with a detour through the replace
 * dialog when the file exists, and ends in writePreset. The preset name and its label change only
 * after a load or save has succeeded.
 */
#include "Toolbar.h"

#include "engine/FactoryPresets.h"
#include "engine/PluginProcessor.h"
#include "engine/UserPresets.h"
#include "graph/UndoSteps.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <string>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace pendra::ui
{
    namespace
    {
        // Ids from 100 to 499 are factory presets, which leaves room for 400. User presets start
        // at 500 and have no upper limit, so they must stay the last block.
        constexpr int saveItem = 1, showFolderItem = 2, factoryBase = 100, userBase = 500;
    }

    // Opens the folder in the desktop's file browser. On Linux and BSD true means that the process
    // for the opener was started, not that a window appeared.
    bool revealFolderInFileBrowser (const juce::File& folder)
    {
        const auto path = folder.getFullPathName();

        if (path.isEmpty())
            return false;

       #if JUCE_LINUX || JUCE_BSD
        // The framework would hand the path to a shell; run the opener with it as one argument.
        // Everything the child needs is made before the fork: after it, it only closes and execs.
        std::string opener ("xdg-open"), argument (path.toStdString());
        // execvp needs a list that ends in a null pointer. The entries point into the two strings
        // above, which therefore have to stay alive and unchanged until the exec.
        char* arguments[] = { opener.data(), argument.data(), nullptr };
        // The cap of 65536 keeps the closing loop short on systems with a huge descriptor limit.
        const auto maxDescriptor = (int) juce::jlimit (3L, 65536L, ::sysconf (_SC_OPEN_MAX));

        const auto child = ::fork();

        if (child < 0)
            return false;

        if (child == 0)
        {
            // The opener runs in a grandchild that nobody waits for, so no zombie is left behind.
            const auto grandchild = ::fork();

            // execvp returns only when it fails, and 127 is the usual shell status for a command
            // that was not found. _exit is used because a plain exit would run the host's exit
            // handlers and flush its copied buffers a second time.
            if (grandchild == 0)
            {
                ::setsid();

                // Starts at 3 to keep the standard streams. The rest are the host's files and
                // sockets, which the opener would otherwise inherit and hold open.
                for (int descriptor = 3; descriptor < maxDescriptor; ++descriptor)
                    ::close (descriptor);

                ::execvp (arguments[0], arguments);
                ::_exit (127);
            }

            ::_exit (grandchild < 0 ? 1 : 0);
        }

        int status = 0;
        // The direct child exits straight after its own fork, so this wait is short. A signal can
        // interrupt it, in which case it is repeated.
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
       #else
        folder.revealToUser();
        return true;
       #endif
    }

    //==============================================================================
    void Toolbar::showPresetMenu()
    {
        // The list is read once and captured by the callback, so an index from the menu still
        // means the same file if the folder changes while the menu is open.
        const auto files = listUserPresets();

        buildPresetMenu (files).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton)
                                                                         .withDeletionCheck (*this),
                                               [safeThis = juce::Component::SafePointer<Toolbar> (this), files] (int result)
                                               {
                                                   // A dismissed menu passes 0, which
                                                   // handlePresetResult ignores.
                                                   if (safeThis != nullptr)
                                                       safeThis->handlePresetResult (result, files);
                                               });
    }

    juce::PopupMenu Toolbar::buildPresetMenu (const juce::Array<juce::File>& userFiles)
    {
        // The tick goes by name alone, so a factory and a user preset with the same name are both
        // ticked.
        const auto current = processor.getPresetName();
        juce::PopupMenu menu;

        menu.addSectionHeader ("Factory");
        const auto& factory = factoryPresets();

        for (size_t i = 0; i < factory.size(); ++i)
            menu.addItem (factoryBase + (int) i, factory[i].name, true, factory[i].name == current);

        if (! userFiles.isEmpty())
        {
            menu.addSectionHeader ("User");

            for (int i = 0; i < userFiles.size(); ++i)
            {
                const auto name = readPresetName (userFiles[i]);
                menu.addItem (userBase + i, name, true, name == current);
            }
        }

        menu.addSeparator();
        menu.addItem (saveItem, "Save current as...");
        // Greyed out as long as the folder does not exist.
        menu.addItem (showFolderItem, "Show presets folder", presetsFolder().isDirectory());
        return menu;
    }

    void Toolbar::handlePresetResult (int result, const juce::Array<juce::File>& userFiles)
    {
        if (result <= 0)
            return;

        if (result == saveItem)
        {
            promptSavePreset();
        }
        else if (result == showFolderItem)
        {
            callThroughCopy (openFolder, presetsFolder());
        }
        else if (result >= factoryBase && result < userBase)
        {
            // Id 103 gives index 3. The range test alone admits up to 400 indexes, so the index is
            // still checked against the real number of presets.
            const auto index = result - factoryBase;

            if (index < (int) factoryPresets().size())
            {
                // The preset sets values without gestures; its changes are recorded as one step.
                beginUndoStep (processor.undoManager, "Load preset");
                processor.undoRecorder.recordWholeEdit ([this, index] { processor.loadFactoryPreset (index); });
                refreshPresetLabel();
                // Called last, when the new state and the label are already in place for whoever
                // reacts to it.
                callThroughCopy (onStateLoaded);
            }
        }
        else if (result >= userBase && result - userBase < userFiles.size())
        {
            loadUserPreset (userFiles[result - userBase]);
        }
    }

    void Toolbar::loadUserPreset (const juce::File& file)
    {
        // The file may have been deleted or moved since the menu listed it.
        if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
            return;

        // Checked before anything is read, so that an oversized file is never loaded into memory.
        if (file.getSize() > maxPresetFileBytes)
        {
            callThroughCopy (showMessageBox, juce::String ("Could not load preset"),
                             "The file is larger than 1 MB, too large for a preset:\n" + file.getFullPathName());
            return;
        }

        // Refuses text that is not UTF-8 before the XML parser can loop on it.
        const auto tree = readPresetTree (file);

        // The processor migrates the tree, drops values that are no finite numbers and clamps
        // the rest into their ranges as it makes it the live state.
        if (! tree.isValid() || ! tree.hasType (state.state.getType()) || ! processor.replaceParameterState (tree))
            return;

        // Reached only when the processor has accepted the tree. After a refusal the old name,
        // label and state stay together.
        processor.setPresetName (readPresetName (file));
        refreshPresetLabel();
        callThroughCopy (onStateLoaded);
    }

    //==============================================================================
    void Toolbar::promptSavePreset()
    {
        openDialog (&Toolbar::savePresetDialog, &Toolbar::savePresetNamed, "Save preset", "Name this preset:", "Save",
                    "name", processor.getPresetName());
    }

    void Toolbar::savePresetNamed (int result)
    {
        // Without a dialog there is nothing to read or close, so a late or repeated result is
        // ignored.
        if (savePresetDialog == nullptr)
            return;

        const auto name = closeDialog (savePresetDialog, "name");

        if (result != 1)
            return;

        // Two names can make one file name; never replace a file without asking.
        const auto target = userPresetFile (name);

        if (target.existsAsFile())
        {
            // The name has to survive until the second dialog answers, since this method returns
            // at once.
            pendingPresetName = name;
            openDialog (&Toolbar::replacePresetDialog, &Toolbar::finishReplacePresetDialog, "Replace preset?",
                        "A preset file named \"" + target.getFileName() + "\" already exists. Replace it?", "Replace");
            return;
        }

        writePreset (name);
    }

    void Toolbar::finishReplacePresetDialog (int result)
    {
        if (replacePresetDialog == nullptr)
            return;

        closeDialog (replacePresetDialog, {});
        // Taken and emptied whatever the answer was, so that a refused name cannot be written by a
        // later dialog.
        const auto name = std::exchange (pendingPresetName, {});

        if (result == 1)
            writePreset (name);
    }

    void Toolbar::writePreset (const juce::String& name)
    {
        // Saves a copy of the state, and an empty string means success. On an error the processor
        // keeps its earlier preset name.
        const auto error = saveUserPreset (name, state.copyState());

        if (error.isNotEmpty())
        {
            callThroughCopy (showMessageBox, juce::String ("Could not save preset"), error);
            return;
        }

        processor.setPresetName (name.trim());
        refreshPresetLabel();
    }
}
