#include "UserPresets.h"

#include "framework/XmlText.h"

#include <algorithm>

namespace
{
    const juce::Identifier presetNameAttribute ("quarlPresetName");
}

juce::File presetsFolder()
{
    // Without a home the application data folder would resolve under the file-system root.
    if (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().isEmpty())
        return {};

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("Korvath").getChildFile ("Quarl EQ").getChildFile ("Presets");
}

juce::Array<juce::File> listUserPresets()
{
    juce::Array<juce::File> files;
    const auto folder = presetsFolder();

    if (folder.isDirectory())
        files = folder.findChildFiles (juce::File::findFiles, false, "*.qrl");

    if (files.size() >= 2)
        sortPresetFiles (files);

    return files;
}

juce::File userPresetFile (const juce::String& name)
{
    const auto fileName = juce::File::createLegalFileName (name.trim());
    const auto folder = presetsFolder();

    if (fileName.isEmpty() || folder.getFullPathName().isEmpty())
        return {};

    return folder.getChildFile (fileName + ".qrl");
}

juce::String saveUserPreset (const juce::String& name, const juce::ValueTree& state)
{
    const auto trimmed = name.trim();
    const auto fileName = juce::File::createLegalFileName (trimmed);

    // A name made only of characters a file name cannot hold would write a bare ".qrl".
    if (trimmed.isEmpty() || fileName.isEmpty())
        return "A preset needs a name.";

    const auto folder = presetsFolder();

    if (folder.getFullPathName().isEmpty() || ! folder.createDirectory().wasOk())
        return "Could not create the presets folder.";

    const auto target = userPresetFile (trimmed);
    const auto xml = state.createXml();

    if (xml == nullptr)
        return "Could not serialise the current state.";

    xml->setAttribute (presetNameAttribute, trimmed);

    // The writer fills a temporary file and then replaces the target, so a failure leaves
    // an existing preset as it was.
    if (! xml->writeTo (target))
        return "Could not write " + target.getFullPathName();

    return {};
}

juce::String readPresetName (const juce::File& file)
{
    if (const auto xml = orvex::detail::parseXmlFile (file))
    {
        const auto stored = xml->getStringAttribute (presetNameAttribute);

        if (stored.isNotEmpty())
            return stored;
    }

    return file.getFileNameWithoutExtension();
}

juce::ValueTree readPresetTree (const juce::File& file)
{
    if (const auto xml = orvex::detail::parseXmlFile (file))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

bool comparePresetFileNames (const juce::File& a, const juce::File& b)
{
    const auto nameA = a.getFileNameWithoutExtension();
    const auto nameB = b.getFileNameWithoutExtension();

    if (const auto order = nameA.compareIgnoreCase (nameB); order != 0)
        return order < 0;

    // File names are case-sensitive here, so "Alpha" and "alpha" can sit side by side:
    // order them by their exact text, then by path, so the list never shuffles.
    if (const auto order = nameA.compare (nameB); order != 0)
        return order < 0;

    return a.getFullPathName().compare (b.getFullPathName()) < 0;
}

void sortPresetFiles (juce::Array<juce::File>& files)
{
    std::sort (files.begin(), files.end(), comparePresetFileNames);
}
