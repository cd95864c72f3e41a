#include "SharedSettingsFile.h"

#include "SpinLock.h"
#include "XmlText.h"

namespace orvex::ui::detail
{
    namespace
    {
        // How long a writer waits for another process to finish its own write.
        constexpr int interProcessLockTimeoutMs = 2000;

        // The framework's XML parser can loop forever on bytes that are not UTF-8, and the file
        // it writes is plain ASCII: such a file is damaged. It is moved aside (not deleted), so
        // the framework never parses it and the settings carry on from what is known.
        void setAsideIfDamaged (const juce::File& file)
        {
            juce::MemoryBlock bytes;

            if (file.existsAsFile() && file.loadFileAsData (bytes)
                 && ! orvex::detail::isValidUtf8 (static_cast<const char*> (bytes.getData()), bytes.getSize()))
                file.moveFileTo (file.getSiblingFile (file.getFileName() + ".damaged"));
        }
    }

    juce::PropertiesFile::Options SharedSettingsFile::makeOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "KorvathUI";
        options.filenameSuffix = ".settings";
       #if JUCE_LINUX || JUCE_BSD
        // JUCE puts Linux settings under ~/<folderName>; the roaming folder here is ~/.config.
        options.folderName = ".config/Korvath Audio";
       #else
        options.folderName = "Korvath Audio";
       #endif
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.processLock = nullptr;
        return options;
    }

    std::shared_ptr<SharedSettingsFile> SharedSettingsFile::getInstance()
    {
        static orvex::detail::WeakInstanceCache<SharedSettingsFile> cache;
        return cache.getOrCreate ([] { return std::shared_ptr<SharedSettingsFile> (new SharedSettingsFile()); });
    }

    SharedSettingsFile::SharedSettingsFile()
    {
        properties.setStorageParameters (makeOptions());
    }

    SharedSettingsFile::~SharedSettingsFile() = default;

    juce::PropertiesFile* SharedSettingsFile::getUserSettings()
    {
        // The worker of the update check and the message thread may both be first.
        const std::lock_guard<std::mutex> guard (openMutex);

        if (! opened)
        {
            setAsideIfDamaged (makeOptions().getDefaultFile());
            opened = true;
        }

        return properties.getUserSettings();
    }

    bool SharedSettingsFile::getBool (const juce::String& key, bool defaultValue)
    {
        if (auto* file = getUserSettings())
            return file->getBoolValue (key, defaultValue);

        return defaultValue;
    }

    juce::String SharedSettingsFile::getText (const juce::String& key, const juce::String& defaultValue)
    {
        if (auto* file = getUserSettings())
            return file->getValue (key, defaultValue);

        return defaultValue;
    }

    bool SharedSettingsFile::write (const juce::String& key, const juce::var& value)
    {
        return write ({ { key, value } });
    }

    bool SharedSettingsFile::write (std::initializer_list<std::pair<juce::String, juce::var>> values)
    {
        auto* file = getUserSettings();

        if (file == nullptr)
            return false;

        // This process's writers queue here, not on the file's own lock: the wait for another
        // process below must never hold up a reader. The lock between processes is a lock on a
        // file, which the threads of one process would share, so one writer at a time takes it.
        const std::lock_guard<std::mutex> oneWriter (writeMutex);
        juce::InterProcessLock betweenProcesses (interProcessLockName (file->getFile()));
        const bool locked = betweenProcesses.enter (interProcessLockTimeoutMs);

        // Without the lock the write still goes ahead: losing the user's choice is worse
        // than the small chance of a concurrent writer.
        bool saved = false;
        {
            // Reload, change and save as one step for this process's readers.
            const juce::ScopedLock inProcess (file->getLock());
            setAsideIfDamaged (file->getFile());
            file->reload();

            for (const auto& [key, value] : values)
                file->setValue (key, value);

            saved = file->saveIfNeeded();
        }

        if (locked)
            betweenProcesses.exit();

        return saved;
    }

    juce::String SharedSettingsFile::interProcessLockName (const juce::File& file)
    {
        // Named after the file itself, so a lock only ever guards the file it names.
        return "KorvathUI.settings." + juce::String::toHexString (file.getFullPathName().hashCode64());
    }
}
