#include "UserPresets.h"

#include "framework/XmlText.h"

#include <algorithm>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
    const juce::Identifier presetNameAttribute ("quarlPresetName");

    // The framework's legal file name of the trimmed name (what presets have always been named),
    // then cut to whole characters whose UTF-8 fits `maxPresetFileStemBytes`.
    juce::String presetFileStem (const juce::String& name)
    {
        char stem[maxPresetFileStemBytes + 1];   // the framework's byte limit counts the null
        juce::File::createLegalFileName (name.trim()).copyToUTF8 (stem, sizeof (stem));
        return juce::String::fromUTF8 (stem);
    }

    // Links are followed: a link to a preset kept elsewhere is a preset.
    bool isRegularFile (const juce::File& file)
    {
       #if JUCE_WINDOWS
        return file.existsAsFile();
       #else
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
       #endif
    }

    // The whole of a regular file of at most `maxPresetFileBytes`; false for anything else.
    // Nothing else is opened (opening a device can act on it), and opening never waits, so a
    // pipe swapped in after the first look cannot block the caller either.
    bool readRegularFile (const juce::File& file, juce::MemoryBlock& data)
    {
        if (! isRegularFile (file) || file.getSize() > maxPresetFileBytes)
            return false;

       #if JUCE_WINDOWS
        return file.loadFileAsData (data) && data.getSize() <= (size_t) maxPresetFileBytes;
       #else
        const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat info {};

        // A second look, at what was opened. Room for one byte more than it held shows growth.
        bool ok = descriptor >= 0 && ::fstat (descriptor, &info) == 0 && S_ISREG (info.st_mode)
                  && info.st_size <= maxPresetFileBytes;
        data.setSize (ok ? (size_t) info.st_size + 1 : 0);
        size_t got = 0;

        for (ssize_t n = 1; ok && n != 0 && got < data.getSize();)
        {
            n = ::read (descriptor, static_cast<char*> (data.getData()) + got, data.getSize() - got);
            ok = n >= 0 || errno == EINTR;
            got += (size_t) juce::jmax ((ssize_t) 0, n);
        }

        if (descriptor >= 0)
            ::close (descriptor);

        data.setSize (got);
        return ok && got <= (size_t) info.st_size;
       #endif
    }

    std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file, orvex::detail::XmlExtent extent)
    {
        juce::MemoryBlock data;

        if (! readRegularFile (file, data))
            return {};

        return orvex::detail::parseXmlText (static_cast<const char*> (data.getData()), data.getSize(), extent);
    }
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

    files.removeIf ([] (const juce::File& file) { return ! isRegularFile (file); });

    if (files.size() >= 2)
        sortPresetFiles (files);

    return files;
}

juce::File userPresetFile (const juce::String& name)
{
    const auto stem = presetFileStem (name);
    const auto folder = presetsFolder();

    if (stem.isEmpty() || folder.getFullPathName().isEmpty())
        return {};

    return folder.getChildFile (stem + ".qrl");
}

juce::String saveUserPreset (const juce::String& name, const juce::ValueTree& state)
{
    const auto trimmed = name.trim();

    // A name made only of characters a file name cannot hold would write a bare ".qrl".
    if (presetFileStem (trimmed).isEmpty())
        return "A preset needs a name.";

    const auto folder = presetsFolder();

    if (folder.getFullPathName().isEmpty() || ! folder.createDirectory().wasOk())
        return "Could not create the presets folder.";

    const auto target = userPresetFile (trimmed);
    const auto xml = state.createXml();

    if (xml == nullptr)
        return "Could not serialise the current state.";

    // The file keeps the whole name, however short its file name had to be cut.
    xml->setAttribute (presetNameAttribute, trimmed);

    // The writer fills a temporary file and then replaces the target, so a failure leaves
    // an existing preset as it was.
    if (! xml->writeTo (target))
        return "Could not write " + target.getFullPathName();

    return {};
}

juce::String readPresetName (const juce::File& file)
{
    if (const auto root = readPresetXml (file, orvex::detail::XmlExtent::outerElementOnly))
    {
        const auto stored = root->getStringAttribute (presetNameAttribute);

        if (stored.isNotEmpty())
            return stored;
    }

    return file.getFileNameWithoutExtension();
}

juce::ValueTree readPresetTree (const juce::File& file)
{
    if (const auto xml = readPresetXml (file, orvex::detail::XmlExtent::wholeDocument))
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
