#pragma once

#include <pluginterfaces/base/funknown.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tambro::host
{

// A class or interface id as the 16 raw bytes that the plug-in hands over (a TUID).
using ClassId = std::array<std::uint8_t, 16>;

ClassId toClassId (const Steinberg::TUID tuid);
void copyToTuid (const ClassId& id, Steinberg::TUID tuid);

// How the bytes of a TUID relate to the four 32-bit words of its usual 32-digit text form.
//  - comOrder: the layout of a Windows GUID. Word 1 is stored least significant byte first, then
//    the upper and the lower 16 bits of word 2, each least significant byte first, then words 3
//    and 4 most significant byte first. The VST3 SDK uses it where COM_COMPATIBLE is set (Windows).
//  - bigEndianWords: the four words one after the other, each most significant byte first. The
//    VST3 SDK uses it everywhere else, Linux included.
// The text form of the same id is therefore the same on every platform, while its bytes differ.
enum class TuidLayout
{
    comOrder,
    bigEndianWords
};

constexpr TuidLayout platformTuidLayout = COM_COMPATIBLE ? TuidLayout::comOrder : TuidLayout::bigEndianWords;

// The 32 upper-case hexadecimal digits of the four words, as FUID::toString prints an id whose
// bytes are laid out as `layout` says.
std::string formatTuid (const ClassId& id, TuidLayout layout = platformTuidLayout);

// The bytes of the id whose text form is `text` (32 hexadecimal digits, either case), laid out
// as `layout` says; nothing for any other text.
std::optional<ClassId> parseTuid (std::string_view text, TuidLayout layout = platformTuidLayout);

} // namespace tambro::host
