/*
 * Checks stored bytes as UTF-8 and turns them into an XML tree. parseXmlText first narrows the
 * range, ending it at a zero byte and starting it past a byte order mark, and only then runs
 * isValidUtf8, so the check covers exactly the bytes the XML parser gets. A null result stands for
 * refused input and failed parsing alike.
 */
#include "XmlText.h"

#include <cstdint>
#include <cstring>

namespace orvex::detail
{
    bool isValidUtf8 (const char* bytes, size_t numBytes) noexcept
    {
        const auto* s = reinterpret_cast<const unsigned char*> (bytes);
        size_t i = 0;

        while (i < numBytes)
        {
            const unsigned char lead = s[i];

            if (lead < 0x80)
            {
                ++i;

                // Most stored text is ASCII: skip it eight bytes at a time.
                for (std::uint64_t word; i + 8 <= numBytes; i += 8)
                {
                    // memcpy allows any alignment, and the mask tests the top bit of every byte,
                    // so byte order does not matter. A hit leaves i at the start of the block for
                    // the outer loop to go through.
                    std::memcpy (&word, s + i, 8);

                    if ((word & 0x8080808080808080ull) != 0)
                        break;
                }

                continue;
            }

            int extra = 0;
            unsigned char low = 0x80, high = 0xBF;   // allowed range of the first continuation byte

            if (lead >= 0xC2 && lead <= 0xDF)       { extra = 1; }
            else if (lead == 0xE0)                  { extra = 2; low = 0xA0; }   // no overlong forms
            else if (lead == 0xED)                  { extra = 2; high = 0x9F; }  // no surrogates
            else if (lead >= 0xE1 && lead <= 0xEF)  { extra = 2; }
            else if (lead == 0xF0)                  { extra = 3; low = 0x90; }
            else if (lead == 0xF4)                  { extra = 3; high = 0x8F; }  // nothing above U+10FFFF
            else if (lead >= 0xF1 && lead <= 0xF3)  { extra = 3; }
            else                                    return false;                // 0x80..0xC1, 0xF5..0xFF

            // With E2 82 at the very end, two bytes remain and extra is 2: the sequence is cut
            // short, and s[i + 2] must not be read.
            if (numBytes - i <= (size_t) extra)
                return false;

            // E0 80 fails here, as 0x80 is below 0xA0.
            if (s[i + 1] < low || s[i + 1] > high)
                return false;

            for (int k = 2; k <= extra; ++k)
                if ((s[i + (size_t) k] & 0xC0) != 0x80)
                    return false;

            i += (size_t) extra + 1;
        }

        return true;
    }

    std::unique_ptr<juce::XmlElement> parseXmlText (const char* bytes, size_t numBytes, XmlExtent extent)
    {
        if (bytes == nullptr)
            return {};

        if (const void* zero = std::memchr (bytes, 0, numBytes))
            numBytes = (size_t) (static_cast<const char*> (zero) - bytes);

        // A byte order mark is no part of the text, as when the framework reads a file.
        if (numBytes >= 3 && std::memcmp (bytes, "\xEF\xBB\xBF", 3) == 0)
        {
            bytes += 3;
            numBytes -= 3;
        }

        // fromUTF8 takes its length as an int, hence the upper limit.
        if (numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max() || ! isValidUtf8 (bytes, numBytes))
            return {};

        return juce::XmlDocument (juce::String::fromUTF8 (bytes, (int) numBytes))
                   .getDocumentElement (extent == XmlExtent::outerElementOnly);
    }
}
