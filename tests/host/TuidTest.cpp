#include "tambro/host/Tuid.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

using namespace tambro::host;

// The text form: the four 32-bit words as eight hexadecimal digits each.
std::string wordsText (std::uint32_t w1, std::uint32_t w2, std::uint32_t w3, std::uint32_t w4)
{
    char text[33];
    std::snprintf (text, sizeof text, "%08X%08X%08X%08X", w1, w2, w3, w4);
    return text;
}

// A four-character code read as a big-endian number.
std::uint32_t fourCharacters (const char* code)
{
    std::uint32_t value = 0;

    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char> (code[i]);

    return value;
}

struct TuidCase
{
    ClassId bytes;
    TuidLayout layout;
    std::string text;
};

class TuidText : public ::testing::TestWithParam<TuidCase>
{
};

TEST_P (TuidText, FormatsAndParsesBothWays)
{
    const auto& c = GetParam();
    EXPECT_EQ (formatTuid (c.bytes, c.layout), c.text);
    EXPECT_EQ (parseTuid (c.text, c.layout), c.bytes);
}

const auto kyrvTmb1 = wordsText (0xABCDEF01, 0x9182FAEB, fourCharacters ("Kyrv"), fourCharacters ("Tmb1"));

INSTANTIATE_TEST_SUITE_P (
    Cases, TuidText,
    ::testing::Values (
        // The audio component's id: on Windows its bytes begin 01 EF CD AB 82 91 EB FA, on Linux
        // AB CD EF 01 91 82 FA EB; both read the same as text.
        TuidCase{{0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 'K', 'y', 'r', 'v', 'T', 'm', 'b', '1'},
                 TuidLayout::comOrder,
                 kyrvTmb1},
        TuidCase{{0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'K', 'y', 'r', 'v', 'T', 'm', 'b', '1'},
                 TuidLayout::bigEndianWords,
                 kyrvTmb1},
        TuidCase{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                 TuidLayout::comOrder,
                 wordsText (0x03020100, 0x05040706, 0x08090A0B, 0x0C0D0E0F)},
        TuidCase{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                 TuidLayout::bigEndianWords,
                 wordsText (0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F)},
        TuidCase{{}, TuidLayout::comOrder, std::string (32, '0')}));

// The SDK's own FUID lays out four words and prints ids in this platform's layout: our formatting
// must agree with it.
TEST (Tuid, PlatformLayoutAgreesWithTheSdk)
{
    const std::uint32_t words[][4] = {
        {0xABCDEF01, 0x9182FAEB, fourCharacters ("Kyrv"), fourCharacters ("Tmb1")},
        {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210},
        {0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802}};

    for (const auto& w : words)
    {
        const auto fuid = Steinberg::FUID (w[0], w[1], w[2], w[3]);
        const auto bytes = toClassId (fuid.toTUID());
        Steinberg::char8 sdkText[33] = {};
        fuid.toString (sdkText);

        EXPECT_EQ (formatTuid (bytes), sdkText);
        EXPECT_EQ (formatTuid (bytes), wordsText (w[0], w[1], w[2], w[3]));
        EXPECT_EQ (parseTuid (sdkText), bytes);
    }
}

TEST (Tuid, ParsingAcceptsEitherCaseAndRefusesAnythingElse)
{
    EXPECT_EQ (parseTuid ("abcdef019182faeb4b797276546d6231"),
               parseTuid ("ABCDEF019182FAEB4B797276546D6231"));

    for (const auto* bad : {"", "ABCDEF019182FAEB4B797276546D623", "ABCDEF019182FAEB4B797276546D62311",
                            "ABCDEF019182FAEB4B797276546D623G", "ABCDEF01-9182-FAEB-4B79-7276546D62"})
        EXPECT_FALSE (parseTuid (bad).has_value()) << bad;
}

TEST (Tuid, CopiesToAndFromTheSdkType)
{
    const ClassId id{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 255};
    Steinberg::TUID tuid{};
    copyToTuid (id, tuid);
    EXPECT_EQ (toClassId (tuid), id);
    EXPECT_EQ (static_cast<unsigned char> (tuid[15]), 255);
}

} // namespace
