#pragma once

// What the tests of the built bundle share: the module, loaded once per test executable, the
// plug-in's VST3 parameter ids and the layout of the component-state trailer.

#include "tambro/host/Module.h"
#include "tambro/host/PluginInstance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tambro::test
{

using Bytes = std::vector<std::uint8_t>;

// The VST3 id of a parameter: the 32-bit string hash h = h × 31 + character, top bit cleared.
inline Steinberg::Vst::ParamID vst3ParamId (const std::string& parameterId)
{
    std::uint32_t h = 0;
    for (char c : parameterId)
        h = h * 31u + (std::uint8_t)c;
    return h & 0x7fffffffu;
}

inline constexpr Steinberg::Vst::ParamID bypassId = 0x62797073;  // "byps"
inline constexpr Steinberg::Vst::ParamID programId = 0x70727374; // "prst"

// The parameter ids in layout order.
inline const std::vector<std::string> layoutOrderIds{
    "kick_level", "kick_tune", "kick_decay", "snare_level", "snare_tune", "snare_decay",
    "clap_level", "clap_tune", "clap_decay", "chat_level",  "chat_tune",  "chat_decay",
    "ohat_level", "ohat_tune", "ohat_decay", "tom_level",   "tom_tune",   "tom_decay",
    "rim_level",  "rim_tune",  "rim_decay",  "drive",       "volume"};

inline constexpr std::size_t trailerSize = 60;
inline constexpr std::size_t privateTreeOffset = 8; // within the trailer
inline constexpr std::size_t bypassByteOffset = privateTreeOffset + 27;
inline constexpr const char* trailerMagic = "JUCEPrivateData";

inline void appendLittleEndian64 (Bytes& bytes, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes.push_back ((std::uint8_t) (value >> (8 * i)));
}

inline void appendText (Bytes& bytes, const char* text, bool withTerminator)
{
    bytes.insert (bytes.end(), text, text + std::strlen (text));
    if (withTerminator)
        bytes.push_back (0);
}

// The private-data tree that the trailer carries: a value tree "JUCEPrivateData" with the one
// boolean property "Bypass".
inline Bytes privateTree (bool bypassed)
{
    Bytes tree;
    appendText (tree, trailerMagic, true);
    tree.insert (tree.end(), {0x01, 0x01}); // one property
    appendText (tree, "Bypass", true);
    tree.insert (tree.end(), {0x01, 0x01, (std::uint8_t) (bypassed ? 0x02 : 0x03), 0x00});
    return tree;
}

// 8 zero bytes, the private tree, its length and the magic text; `length` replaces the tree's
// true length when given.
inline Bytes trailer (bool bypassed, std::uint64_t length = 29)
{
    Bytes bytes (8, 0);
    const auto tree = privateTree (bypassed);
    bytes.insert (bytes.end(), tree.begin(), tree.end());
    appendLittleEndian64 (bytes, length);
    appendText (bytes, trailerMagic, false);
    return bytes;
}

inline Bytes concat (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Whether two renders hold the same channels with the same bits.
inline bool sameBits (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    if (a.size() != b.size())
        return false;

    for (std::size_t c = 0; c < a.size(); ++c)
        if (a[c].size() != b[c].size() ||
            std::memcmp (a[c].data(), b[c].data(), a[c].size() * sizeof (float)) != 0)
            return false;

    return true;
}

class BundleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { module = std::make_unique<host::Module> (TAMBRO_VST3_BUNDLE); }
    static void TearDownTestSuite() { module.reset(); }

    static std::unique_ptr<host::PluginInstance> newInstance()
    {
        return std::make_unique<host::PluginInstance> (*module, module->findClass ("Audio Module Class"));
    }

    static inline std::unique_ptr<host::Module> module;
};

} // namespace tambro::test
