#include "UserPresets.h"

#include "framework/XmlText.h"

#include <algorithm>
#include <cstring>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
    const juce::Identifier presetNameAttribute ("quarlPresetName");

    // What a file name cannot hold on any of the systems the presets travel between; the same
    // set the framework's legal-file-name rule removes.
    constexpr const char* illegalFileNameCharacters = "\"#@,;:<>*^|?\\/";

    // The trimmed name as a file name without extension: the characters a file name cannot hold
    // removed, then cut to whole characters whose UTF-8 fits `maxPresetFileStemBytes`.
    juce::String presetFileStem (const juce::String& name)
    {
        const auto legal = name.trim().removeCharacters (illegalFileNameCharacters);
        const auto start = legal.getCharPointer();
        auto end = start;

        for (auto next = end; ! next.isEmpty(); end = next)
        {
            next.getAndAdvance();

            if (next.getAddress() - start.getAddress() > maxPresetFileStemBytes)
                break;
        }

        return juce::String (start, end);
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

    // A preset file opened for reading only when it is a regular file (links followed). Opening
    // never waits, so a pipe or a device that carries a preset's name cannot block the caller.
    class RegularFileReader
    {
    public:
        explicit RegularFileReader (const juce::File& file)
        {
            // Nothing else is even opened: opening a device can act on it.
            if (! isRegularFile (file))
                return;

           #if JUCE_WINDOWS
            stream = std::make_unique<juce::FileInputStream> (file);

            if (stream->openedOk())
                size = stream->getTotalLength();
            else
                stream.reset();
           #else
            // A second look, at what was opened, covers a file swapped in meanwhile.
            descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            struct stat info {};

            if (descriptor >= 0 && ::fstat (descriptor, &info) == 0 && S_ISREG (info.st_mode))
                size = (juce::int64) info.st_size;
            else
                close();
           #endif
        }

        ~RegularFileReader()   { close(); }

        bool isOpen() const noexcept
        {
           #if JUCE_WINDOWS
            return stream != nullptr;
           #else
            return descriptor >= 0;
           #endif
        }

        juce::int64 getSize() const noexcept   { return size; }

        // Appends up to `count` bytes to `data`; the number read, 0 at the end, -1 on an error.
        juce::int64 appendTo (juce::MemoryBlock& data, size_t count)
        {
            if (! isOpen())
                return -1;

            const auto before = data.getSize();
            data.setSize (before + count);
            auto* dest = static_cast<char*> (data.getData()) + before;

           #if JUCE_WINDOWS
            const auto got = (juce::int64) stream->read (dest, (int) count);
           #else
            juce::int64 got;
            do { got = (juce::int64) ::read (descriptor, dest, count); } while (got < 0 && errno == EINTR);
           #endif

            data.setSize (before + (size_t) juce::jmax ((juce::int64) 0, got));
            return got;
        }

    private:
        void close()
        {
           #if JUCE_WINDOWS
            stream.reset();
           #else
            if (descriptor >= 0)
                ::close (descriptor);

            descriptor = -1;
           #endif
        }

       #if JUCE_WINDOWS
        std::unique_ptr<juce::FileInputStream> stream;
       #else
        int descriptor = -1;
       #endif
        juce::int64 size = 0;

        JUCE_DECLARE_NON_COPYABLE (RegularFileReader)
    };

    // Where the root element's start tag ends in XML text (one past its '>'): 0 while the text
    // ends before it, -1 when the text cannot be XML. The text ends at its first zero byte.
    juce::int64 endOfRootStartTag (const char* text, size_t size, bool atEndOfFile)
    {
        bool textEnded = atEndOfFile;

        if (const void* zero = std::memchr (text, 0, size))
        {
            size = (size_t) (static_cast<const char*> (zero) - text);
            textEnded = true;
        }

        const auto needMore = [textEnded] { return textEnded ? (juce::int64) -1 : (juce::int64) 0; };
        const auto startsWith = [&] (size_t at, const char* token) { return std::strncmp (text + at, token, std::strlen (token)) == 0; };

        // The index one past `token` at or after `from`, or 0 when it does not occur.
        const auto after = [&] (size_t from, const char* token) -> size_t
        {
            const auto length = std::strlen (token);

            for (auto k = from; k + length <= size; ++k)
                if (std::memcmp (text + k, token, length) == 0)
                    return k + length;

            return 0;
        };

        // One past the first '>' at or after `from` outside quotes (and square brackets), or 0.
        const auto closingBracket = [&] (size_t from) -> size_t
        {
            char quote = 0;
            int depth = 0;

            for (auto k = from; k < size; ++k)
            {
                const auto c = text[k];

                if (quote != 0)           { if (c == quote) quote = 0; }
                else if (c == '"' || c == '\'') quote = c;
                else if (c == '[')        ++depth;
                else if (c == ']')        --depth;
                else if (c == '>' && depth <= 0) return k + 1;
            }

            return 0;
        };

        size_t i = size >= 3 && std::memcmp (text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;

        for (;;)
        {
            while (i < size && juce::CharacterFunctions::isWhitespace (text[i]))
                ++i;

            if (i + 4 > size)
                return needMore();

            if (text[i] != '<')
                return -1;

            size_t next = 0;

            const bool isRoot = ! startsWith (i, "<?") && ! startsWith (i, "<!");

            if (startsWith (i, "<?"))         next = after (i + 2, "?>");
            else if (startsWith (i, "<!--"))  next = after (i + 4, "-->");
            else                              next = closingBracket (i + 1);   // a document type, or the root

            if (next == 0)
                return needMore();

            if (isRoot)
                return (juce::int64) next;

            i = next;
        }
    }

    // The root element alone, from the text up to the end of its start tag; null when the file
    // is no regular file, is too large or its start does not parse as XML.
    std::unique_ptr<juce::XmlElement> readRootElementOnly (const juce::File& file)
    {
        RegularFileReader reader (file);

        if (! reader.isOpen() || reader.getSize() > maxPresetFileBytes)
            return {};

        juce::MemoryBlock data;
        size_t wanted = 4096;

        for (;;)
        {
            bool atEnd = false;

            while (data.getSize() < wanted && ! atEnd)
            {
                const auto got = reader.appendTo (data, wanted - data.getSize());

                if (got < 0)
                    return {};

                atEnd = got == 0;
            }

            const auto* text = static_cast<const char*> (data.getData());
            const auto end = endOfRootStartTag (text, data.getSize(), atEnd || wanted >= (size_t) maxPresetFileBytes);

            if (end < 0)
                return {};

            if (end > 0)
            {
                // Close the start tag so that it parses as an element of its own.
                juce::MemoryBlock head (text, (size_t) end);

                if (end < 2 || text[end - 2] != '/')
                {
                    head.setSize ((size_t) end - 1);
                    head.append ("/>", 2);
                }

                return orvex::detail::parseXmlText (static_cast<const char*> (head.getData()), head.getSize());
            }

            wanted = juce::jmin (wanted * 2, (size_t) maxPresetFileBytes);
        }
    }

    // The whole of a regular preset file within the size limit; false otherwise.
    bool readWholePresetFile (const juce::File& file, juce::MemoryBlock& data)
    {
        RegularFileReader reader (file);

        if (! reader.isOpen() || reader.getSize() > maxPresetFileBytes)
            return false;

        // Read to the end rather than to the size seen on opening: the file may be growing.
        while (data.getSize() <= (size_t) maxPresetFileBytes)
        {
            const auto got = reader.appendTo (data, 65536);

            if (got < 0)
                return false;

            if (got == 0)
                return true;
        }

        return false;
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
    if (const auto root = readRootElementOnly (file))
    {
        const auto stored = root->getStringAttribute (presetNameAttribute);

        if (stored.isNotEmpty())
            return stored;
    }

    return file.getFileNameWithoutExtension();
}

juce::ValueTree readPresetTree (const juce::File& file)
{
    juce::MemoryBlock data;

    if (readWholePresetFile (file, data))
        if (const auto xml = orvex::detail::parseXmlText (static_cast<const char*> (data.getData()), data.getSize()))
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
