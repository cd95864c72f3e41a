#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace orvex::detail
{
    // True when the bytes are well-formed UTF-8: no stray continuation bytes, no truncated,
    // overlong or surrogate sequences, nothing above U+10FFFF.
    bool isValidUtf8 (const char* bytes, size_t numBytes) noexcept;

    // How much of a document to parse: all of it, or only the root element's start tag (its
    // name and attributes; what follows need not parse, though it is still checked as UTF-8).
    enum class XmlExtent { wholeDocument, outerElementOnly };

    // The one road from stored bytes to XML. The text ends at the first zero byte, as the
    // framework's strings do. Text that is not valid UTF-8 is refused before it reaches the
    // framework's parser, which can loop forever on stray bytes of 0x80 and above.
    std::unique_ptr<juce::XmlElement> parseXmlText (const char* bytes, size_t numBytes,
                                                    XmlExtent extent = XmlExtent::wholeDocument);
}
