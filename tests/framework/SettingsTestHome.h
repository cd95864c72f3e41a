#pragma once

// Points HOME at a fresh temporary folder for one test, so the shared settings file
// never touches the real one, and reads that file back as plain XML.

#include <juce_core/juce_core.h>

#include "TestSupport.h"

#include <cstdlib>
#include <unistd.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarl::test
{
    class ScopedSettingsHome
    {
    public:
        ScopedSettingsHome()
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("quarl-settings-home-" + juce::String ((int) ::getpid()) + "-"
                                         + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))),
              home ("HOME", folder.getFullPathName().toRawUTF8())
        {
            folder.createDirectory();
        }

        ~ScopedSettingsHome()
        {
            folder.deleteRecursively();
        }

        juce::File getFolder() const         { return folder; }
        juce::File getSettingsFile() const   { return folder.getChildFile (".config/Korvath Audio/KorvathUI.settings"); }

        // The value stored on disk for a key, or nothing when the file or key is absent.
        std::optional<juce::String> readStored (const juce::String& key) const
        {
            if (auto xml = juce::parseXML (getSettingsFile()))
                for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                    if (value->getStringAttribute ("name") == key)
                        return value->getStringAttribute ("val");

            return std::nullopt;
        }

        // Writes the file the way another process would: the framework's XML properties form.
        void writeStored (const std::vector<std::pair<juce::String, juce::String>>& values) const
        {
            juce::XmlElement doc ("PROPERTIES");

            for (const auto& [key, text] : values)
            {
                auto* value = doc.createNewChildElement ("VALUE");
                value->setAttribute ("name", key);
                value->setAttribute ("val", text);
            }

            getSettingsFile().getParentDirectory().createDirectory();
            doc.writeTo (getSettingsFile());
        }

    private:
        juce::File folder;
        ScopedEnvironmentVariable home;
    };
}
