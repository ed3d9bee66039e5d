#pragma once

#include <pluginterfaces/vst/vsttypes.h>

#include <string>
#include <string_view>

namespace tambro::host
{

// Conversions between the plug-in's UTF-16 strings (String128 and the like) and UTF-8.
// Invalid sequences become U+FFFD.

// The zero-terminated UTF-16 text at `text`, reading at most `capacity` code units.
std::string utf16ToUtf8 (const Steinberg::char16* text, std::size_t capacity);

std::u16string utf8ToUtf16 (std::string_view text);

// The zero-terminated 8-bit text of a fixed-size field (PClassInfo's char8 arrays).
std::string fixedText (const char* text, std::size_t capacity);

template <std::size_t N>
std::string fixedText (const Steinberg::char8 (&text)[N])
{
    return fixedText (text, N);
}

template <std::size_t N>
std::string utf16ToUtf8 (const Steinberg::char16 (&text)[N])
{
    return utf16ToUtf8 (text, N);
}

} // namespace tambro::host
