/*
 * Converts text between the UTF-16 of Steinberg strings and UTF-8, and reads fixed-size char
 * fields that may lack a terminator. Each unpaired surrogate and each malformed, overlong or
 * out-of-range UTF-8 sequence becomes U+FFFD.
 */
#include "tambro/host/Text.h"

#include <cstring>

namespace tambro::host
{
namespace
{

constexpr char32_t replacementCharacter = 0xFFFD;

void appendUtf8 (std::string& out, char32_t c)
{
    const auto put = [&out] (unsigned value) { out += static_cast<char> (value); };

    if (c < 0x80)
    {
        put (c);
    }
    else if (c < 0x800)
    {
        // Example: U+00E9 gives 0xC0 | 0x03 and 0x80 | 0x29, the bytes C3 A9.
        put (0xC0 | (c >> 6));
        put (0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        put (0xE0 | (c >> 12));
        put (0x80 | ((c >> 6) & 0x3F));
        put (0x80 | (c & 0x3F));
    }
    else
    {
        put (0xF0 | (c >> 18));
        put (0x80 | ((c >> 12) & 0x3F));
        put (0x80 | ((c >> 6) & 0x3F));
        put (0x80 | (c & 0x3F));
    }
}

void appendUtf16 (std::u16string& out, char32_t c)
{
    if (c < 0x10000)
    {
        out += static_cast<char16_t> (c);
        return;
    }

    // Example: U+1F600 less 0x10000 is 0xF600, which gives the units 0xD83D and 0xDE00.
    c -= 0x10000;
    out += static_cast<char16_t> (0xD800 + (c >> 10));
    out += static_cast<char16_t> (0xDC00 + (c & 0x3FF));
}

bool isHighSurrogate (char32_t c)
{
    return c >= 0xD800 && c < 0xDC00;
}
bool isLowSurrogate (char32_t c)
{
    return c >= 0xDC00 && c < 0xE000;
}

// Decodes one UTF-8 sequence starting at text[i]; advances i past it.
char32_t decodeUtf8 (std::string_view text, std::size_t& i)
{
    const auto lead = static_cast<unsigned char> (text[i++]);

    if (lead < 0x80)
        return lead;

    // Stray continuation bytes (0x80 to 0xBF) and leads from 0xF8 up get length 0.
    const int length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;

    if (length == 0 || i + static_cast<std::size_t> (length - 1) > text.size())
        return replacementCharacter;

    // Keeps the payload bits of the lead: 0x1F for 2-byte, 0x0F for 3-byte and 0x07 for 4-byte
    // sequences.
    char32_t c = lead & (0x7Fu >> length);

    for (int k = 1; k < length; ++k)
    {
        const auto next = static_cast<unsigned char> (text[i]);

        // The offending byte is not consumed, so it is decoded next as a lead of its own.
        if ((next & 0xC0) != 0x80)
            return replacementCharacter;

        c = (c << 6) | (next & 0x3Fu);
        ++i;
    }

    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};

    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and encoded
    // surrogates.
    if (c < smallest[length] || c > 0x10FFFF || isHighSurrogate (c) || isLowSurrogate (c))
        return replacementCharacter;

    return c;
}

} // namespace

std::string utf16ToUtf8 (const Steinberg::char16* text, std::size_t capacity)
{
    std::string out;

    // Stops at a NUL or after capacity units, whichever comes first.
    for (std::size_t i = 0; i < capacity && text[i] != 0; ++i)
    {
        char32_t c = text[i];

        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (isHighSurrogate (c) && i + 1 < capacity && isLowSurrogate (text[i + 1]))
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t> (text[++i]) - 0xDC00);
        else if (isHighSurrogate (c) || isLowSurrogate (c))
            c = replacementCharacter;

        appendUtf8 (out, c);
    }

    return out;
}

std::u16string utf8ToUtf16 (std::string_view text)
{
    std::u16string out;

    for (std::size_t i = 0; i < text.size();)
        appendUtf16 (out, decodeUtf8 (text, i));

    return out;
}

std::string fixedText (const char* text, std::size_t capacity)
{
    // strnlen stops at capacity, so a field filled to the end without a NUL is read whole.
    return std::string (text, strnlen (text, capacity));
}

} // namespace tambro::host
