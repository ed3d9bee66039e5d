/*
 * Copies a 16-byte TUID into a ClassId array and back, and converts it to and from 32 hex digits
 * in one of two layouts. One layout keeps the stored order. The COM order byte-reverses the first
 * 32-bit word and each of the two 16-bit words after it.
 */
#include "tambro/host/Tuid.h"

#include <cstring>

namespace tambro::host
{
namespace
{

// Where each byte of the text form (the four words, most significant byte first) sits in a TUID.
constexpr std::array<std::size_t, 16> comOrderPositions{3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

std::size_t bytePosition (std::size_t textByte, TuidLayout layout)
{
    // Example: in COM order, text byte 0 comes from TUID byte 3, and text byte 4 from TUID byte 5.
    return layout == TuidLayout::comOrder ? comOrderPositions[textByte] : textByte;
}

int hexValue (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

ClassId toClassId (const Steinberg::TUID tuid)
{
    ClassId id{};
    std::memcpy (id.data(), tuid, id.size());
    return id;
}

void copyToTuid (const ClassId& id, Steinberg::TUID tuid)
{
    std::memcpy (tuid, id.data(), id.size());
}

std::string formatTuid (const ClassId& id, TuidLayout layout)
{
    // Output digits are upper case, while parseTuid accepts either case.
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve (32);

    for (std::size_t i = 0; i < id.size(); ++i)
    {
        const auto byte = id[bytePosition (i, layout)];
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }

    return text;
}

std::optional<ClassId> parseTuid (std::string_view text, TuidLayout layout)
{
    // Any other length, such as a form with hyphens or braces, is refused.
    if (text.size() != 32)
        return std::nullopt;

    ClassId id{};

    for (std::size_t i = 0; i < id.size(); ++i)
    {
        const auto high = hexValue (text[2 * i]);
        const auto low = hexValue (text[2 * i + 1]);

        if (high < 0 || low < 0)
            return std::nullopt;

        // The placement mirrors formatTuid, so parsing a formatted id in the same layout gives the
        // same bytes back.
        id[bytePosition (i, layout)] = static_cast<std::uint8_t> (high * 16 + low);
    }

    return id;
}

} // namespace tambro::host
