/*
 * Tests for the conversions between UTF-16 and UTF-8 text and for reading fixed-size character
 * fields. Round trips cover the empty string, ASCII and characters of two, three and four UTF-8
 * bytes. The UTF-16 reader stops at a terminator or at the given capacity, whichever comes first.
 * Broken input of either encoding yields replacement characters rather than failing.
 */
#include "tambro/host/Text.h"

#include <gtest/gtest.h>

namespace
{

using namespace tambro::host;

struct TextCase
{
    std::u16string utf16;
    std::string utf8;
};

class TextConversion : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (TextConversion, Utf16AndUtf8AgreeBothWays)
{
    const auto& c = GetParam();
    // The capacity counts the terminator, so size + 1 lets the conversion reach it.
    EXPECT_EQ (utf16ToUtf8 (c.utf16.c_str(), c.utf16.size() + 1), c.utf8);
    EXPECT_EQ (utf8ToUtf16 (c.utf8), c.utf16);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, TextConversion,
    ::testing::Values (TextCase{u"", ""}, TextCase{u"KYR TAMBRO", "KYR TAMBRO"},
                       TextCase{u"Tight & Dry", "Tight & Dry"}, TextCase{u"\u00E9", "\xC3\xA9"}, // two bytes
                       TextCase{u"\u20AC5", "\xE2\x82\xAC"
                                            "5"},                     // three bytes
                       TextCase{u"\U0001F941", "\xF0\x9F\xA5\x81"})); // a surrogate pair

TEST (TextConversion, StopsAtTheTerminatorOrTheCapacity)
{
    const char16_t text[] = {u'A', u'B', 0, u'C'};
    EXPECT_EQ (utf16ToUtf8 (text, 4), "AB");
    // A capacity of 1 cuts off before 'B', even though no terminator has been seen.
    EXPECT_EQ (utf16ToUtf8 (text, 1), "A");

    const Steinberg::Vst::String128 full = {u'x'};
    // The `String128` overload takes its capacity from the array, and the rest of the array is
    // zero.
    EXPECT_EQ (utf16ToUtf8 (full), "x");
}

TEST (TextConversion, BrokenSequencesBecomeReplacementCharacters)
{
    const std::string replacement = "\xEF\xBF\xBD";
    // A high surrogate followed by a non-surrogate is broken on its own. It is replaced and the
    // 'a' after it is kept.
    const char16_t loneHigh[] = {0xD83E, u'a', 0};
    const char16_t loneLow[] = {0xDD41, 0};
    EXPECT_EQ (utf16ToUtf8 (loneHigh, 3), replacement + "a");
    EXPECT_EQ (utf16ToUtf8 (loneLow, 2), replacement);

    // Each input is malformed from its first byte, so only the first converted unit is checked.
    for (const auto* broken : {"\xC3", "\xFF", "\xC0\x80", "\xED\xA0\x80", "\xE2\x28\xA1"})
    {
        const auto converted = utf8ToUtf16 (broken);
        ASSERT_FALSE (converted.empty()) << broken;
        EXPECT_EQ (converted.front(), u'\uFFFD') << broken;
    }
}

TEST (FixedText, StopsAtTheTerminatorOrTheFieldEnd)
{
    const char field[4] = {'A', 'u', 'd', 'i'};
    // The field is full and has no terminator. The result is cut at the array's four characters.
    EXPECT_EQ (fixedText (field), "Audi");

    const char shorter[8] = "Syn";
    EXPECT_EQ (fixedText (shorter), "Syn");
}

} // namespace
