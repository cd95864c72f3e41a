#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <memory>
#include <mutex>
#include <utility>

namespace orvex::ui::detail
{
    // The per-user settings file shared by every product of the UI library and every
    // process that runs one. One instance per process, alive while anyone holds it.
    class SharedSettingsFile
    {
    public:
        static constexpr const char* showTooltipsKey = "showTooltips";
        static constexpr const char* checkForUpdatesKey = "checkForUpdates";

        // The live instance, or a fresh one (which reads the file anew) when none is alive.
        // Safe to call from any thread.
        static std::shared_ptr<SharedSettingsFile> getInstance();

        ~SharedSettingsFile();

        // The user file, opened on first use; null when it cannot be had.
        juce::PropertiesFile* getUserSettings();

        bool getBool (const juce::String& key, bool defaultValue);
        juce::String getText (const juce::String& key, const juce::String& defaultValue = {});

        // Reloads the file under a lock shared with other processes, sets the key and saves at
        // once, so a write never reverts what another process stored for another key. It may
        // wait up to 2 s for another process; reads meanwhile answer at once from memory.
        // Returns false when the file could not be written (the change is then lost).
        bool write (const juce::String& key, const juce::var& value);

        // The same for several keys, with one reload and one save.
        bool write (std::initializer_list<std::pair<juce::String, juce::var>> values);

        // The options the file is opened with; its place is the user's roaming settings folder.
        static juce::PropertiesFile::Options makeOptions();

        // The lock a write shares with the other processes that use the same settings file.
        static juce::String interProcessLockName (const juce::File& settingsFile);

    private:
        SharedSettingsFile();

        juce::ApplicationProperties properties;
        std::mutex openMutex, writeMutex;
        bool opened = false;

        JUCE_DECLARE_NON_COPYABLE (SharedSettingsFile)
    };
}
