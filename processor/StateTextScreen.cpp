#include "processor/StateTextScreen.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <initializer_list>

namespace
{
// The blob's text, screened before the framework's XML parser sees it.
//
// The framework's parser (JUCE 7.0.5 XmlDocument) is not safe on every byte sequence:
// a processing instruction in element content followed by text makes it loop forever,
// a truncated multi-byte UTF-8 sequence makes it step over the terminating zero, a long
// run of '&' without ';' costs quadratic time, and its recursion has no depth limit, so
// deep nesting exhausts the stack (as do the recursive tree conversions after it). A
// state that this program writes never contains any of these, so a text that does is
// treated as unparsable. The screen accepts everything that getStateInformation writes.

constexpr int maximumOpenTagEnds = 256; // bounds the nesting depth of every recursive step
constexpr int maximumTagOpenings = 16384; // bounds the number of elements
constexpr int maximumEqualsSigns = 65536; // bounds the number of attributes (names are pooled)

// Strict UTF-8 (RFC 3629): no stray continuation bytes, no truncated, overlong or
// surrogate sequences, nothing above U+10FFFF.
bool isStrictUtf8 (const unsigned char* text, size_t length) noexcept
{
    size_t i = 0;

    while (i < length)
    {
        const unsigned c = text[i];

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        unsigned minimum = 0, codePoint = 0;

        if (c >= 0xc2 && c <= 0xdf)
        {
            extra = 1;
            minimum = 0x80;
            codePoint = c & 0x1f;
        }
        else if (c >= 0xe0 && c <= 0xef)
        {
            extra = 2;
            minimum = 0x800;
            codePoint = c & 0x0f;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            extra = 3;
            minimum = 0x10000;
            codePoint = c & 0x07;
        }
        else
            return false;

        if (length - i <= extra)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            const unsigned next = text[i + k];

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3f);
        }

        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}

bool startsWith (const char* text, size_t length, size_t at, const char* prefix, bool ignoreCase) noexcept
{
    const auto n = std::strlen (prefix);

    if (length - at < n)
        return false;

    for (size_t k = 0; k < n; ++k)
    {
        const auto a = (unsigned char) text[at + k];
        const auto b = (unsigned char) prefix[k];

        if (ignoreCase ? juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) a)
                             != juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) b)
                       : a != b)
            return false;
    }

    return true;
}

// The length of a well-formed entity reference starting at the '&' at `at`, or 0:
// one of the five named entities or a decimal or hexadecimal character reference.
size_t entityReferenceLength (const char* text, size_t length, size_t at) noexcept
{
    for (const auto* name : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (startsWith (text, length, at, name, true))
            return std::strlen (name);

    if (! startsWith (text, length, at, "&#", false))
        return 0;

    size_t i = at + 2;
    const bool hex = i < length && (text[i] == 'x' || text[i] == 'X');

    if (hex)
        ++i;

    const size_t digitsStart = i;
    const size_t maximumDigits = hex ? 8 : 12;

    while (i < length && i - digitsStart < maximumDigits
           && (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[i]) >= 0
                   : (text[i] >= '0' && text[i] <= '9')))
        ++i;

    if (i == digitsStart || i >= length || text[i] != ';')
        return 0;

    return i + 1 - at;
}
} // namespace

bool isScreenedXmlText (const char* text, size_t length) noexcept
{
    if (! isStrictUtf8 (reinterpret_cast<const unsigned char*> (text), length))
        return false;

    size_t firstNonSpace = 0;

    while (firstNonSpace < length && std::strchr (" \t\r\n\v\f", text[firstNonSpace]) != nullptr)
        ++firstNonSpace;

    int openTagEnds = 0, tagOpenings = 0, equalsSigns = 0;

    for (size_t i = 0; i < length; ++i)
    {
        switch (text[i])
        {
            case '<':
                if (++tagOpenings > maximumTagOpenings)
                    return false;

                // A processing instruction only as the declaration at the very start.
                if (i + 1 < length && text[i + 1] == '?' && i != firstNonSpace)
                    return false;

                // No document type declaration: only comments and CDATA sections.
                if (i + 1 < length && text[i + 1] == '!' && ! startsWith (text, length, i, "<!--", false)
                    && ! startsWith (text, length, i, "<![CDATA[", false))
                    return false;

                break;

            case '>':
                if ((i == 0 || text[i - 1] != '/') && ++openTagEnds > maximumOpenTagEnds)
                    return false;

                break;

            case '&':
            {
                const auto n = entityReferenceLength (text, length, i);

                if (n == 0)
                    return false;

                i += n - 1;
                break;
            }

            case '=':
                if (++equalsSigns > maximumEqualsSigns)
                    return false;

                break;

            default:
                break;
        }
    }

    return true;
}
