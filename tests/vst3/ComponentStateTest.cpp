// The component state that a host stores: the processor's blob followed by the client's trailer
// with the host bypass, saved and restored through the built bundle.

#include "Vst3TestSupport.h"

#include <limits>

namespace tambro::test
{
namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;

// Values to move the parameters to, normalised, one per parameter in layout order.
double movedValue (size_t index)
{
    return 0.05 + 0.04 * (double)index;
}

class ComponentState : public BundleTest
{
protected:
    // A chunk saved after moving every parameter, and each parameter's value at that time.
    void SetUp() override
    {
        const auto source = newInstance();
        for (size_t i = 0; i < layoutOrderIds.size(); ++i)
            source->setParamNormalized (vst3ParamId (layoutOrderIds[i]), movedValue (i));
        chunk = source->componentState().value;
        savedValues = valuesAfterRestore (*source, chunk); // as the processor holds them, on their grids
        ASSERT_GT (chunk.size(), trailerSize);
        blob.assign (chunk.begin(), chunk.end() - (std::ptrdiff_t)trailerSize);
    }

    // What the controller reads back from the processor after a restore.
    static std::vector<double> valuesAfterRestore (host::PluginInstance& plugin, const Bytes& bytes)
    {
        EXPECT_EQ (plugin.setComponentState (bytes), kResultOk);
        EXPECT_EQ (plugin.setControllerComponentState (bytes), kResultOk);
        std::vector<double> values;
        for (const auto& id : layoutOrderIds)
            values.push_back (plugin.paramNormalized (vst3ParamId (id)));
        return values;
    }

    static std::vector<double> currentValues (host::PluginInstance& plugin)
    {
        std::vector<double> values;
        for (const auto& id : layoutOrderIds)
            values.push_back (plugin.paramNormalized (vst3ParamId (id)));
        return values;
    }

    Bytes chunk, blob;
    std::vector<double> savedValues;
};

TEST_F (ComponentState, NewInstanceSavesBlobThenTheSixtyByteTrailerWithBypassOff)
{
    const auto saved = newInstance()->componentState();
    ASSERT_EQ (saved.code, kResultOk);
    ASSERT_GT (saved.value.size(), trailerSize);

    const Bytes savedTrailer (saved.value.end() - (std::ptrdiff_t)trailerSize, saved.value.end());
    EXPECT_EQ (savedTrailer, trailer (false));
    EXPECT_EQ (savedTrailer[bypassByteOffset], 0x03);

    const std::string root = "PARAMETERS";
    EXPECT_TRUE (std::equal (root.begin(), root.end(), saved.value.begin()));
    EXPECT_EQ (saved.value[root.size()], 0);
}

TEST_F (ComponentState, BypassOnChangesOnlyTheBypassByte)
{
    const auto plugin = newInstance();
    const auto off = plugin->componentState().value;
    ASSERT_EQ (plugin->setParamNormalized (bypassId, 1.0), kResultOk);
    const auto on = plugin->componentState().value;

    ASSERT_EQ (on.size(), off.size());
    const auto bypassByte = on.size() - trailerSize + bypassByteOffset;
    EXPECT_EQ (off[bypassByte], 0x03);
    EXPECT_EQ (on[bypassByte], 0x02);
    auto onWithBypassOff = on;
    onWithBypassOff[bypassByte] = 0x03;
    EXPECT_EQ (onWithBypassOff, off);
}

TEST_F (ComponentState, FullChunkRestoresParametersAndBypass)
{
    const auto withBypass = concat (blob, trailer (true));
    const auto plugin = newInstance();

    const auto values = valuesAfterRestore (*plugin, withBypass);

    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (values[i], savedValues[i], 1.0e-6) << layoutOrderIds[i];
    EXPECT_EQ (plugin->paramNormalized (bypassId), 1.0);
    EXPECT_EQ (plugin->componentState().value, withBypass);
}

TEST_F (ComponentState, ChunkWithoutTrailerRestoresParametersAndKeepsTheBypass)
{
    for (const double bypass : {0.0, 1.0})
    {
        const auto plugin = newInstance();
        plugin->setParamNormalized (bypassId, bypass);

        const auto values = valuesAfterRestore (*plugin, blob);

        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], savedValues[i], 1.0e-6) << layoutOrderIds[i];
        EXPECT_EQ (plugin->paramNormalized (bypassId), bypass);
    }
}

TEST_F (ComponentState, TrailerOnlyChunkSetsTheBypassAndLeavesParameters)
{
    const auto plugin = newInstance();
    const auto before = currentValues (*plugin);

    EXPECT_EQ (valuesAfterRestore (*plugin, trailer (true)), before);
    EXPECT_EQ (plugin->paramNormalized (bypassId), 1.0);

    EXPECT_EQ (valuesAfterRestore (*plugin, trailer (false)), before);
    EXPECT_EQ (plugin->paramNormalized (bypassId), 0.0);
}

// A trailer length larger than the s − 23 bytes before it belongs to no trailer: the whole chunk
// goes to the processor, whose blob reader takes the tree at its start and ignores the rest, and
// the bypass stays as it was.
TEST_F (ComponentState, LengthLargerThanTheChunkTreatsTheChunkAsHavingNoTrailer)
{
    const auto s = blob.size() + trailerSize;
    const std::uint64_t precedingBytes = s - 23;
    const std::uint64_t lengths[] = {precedingBytes + 1, s, s + 1000,
                                     std::numeric_limits<std::uint64_t>::max(), std::uint64_t{1} << 63};

    for (const auto length : lengths)
    {
        SCOPED_TRACE (length);
        const auto plugin = newInstance();
        plugin->setParamNormalized (bypassId, 1.0);

        const auto values = valuesAfterRestore (*plugin, concat (blob, trailer (false, length)));

        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], savedValues[i], 1.0e-6) << layoutOrderIds[i];
        EXPECT_EQ (plugin->paramNormalized (bypassId), 1.0);
    }
}

// A length that fits but does not describe the tree before it: the bytes it names are no private
// data that the client wrote, so the bypass reads as off, and the s − n − 31 bytes left for the
// processor (fewer than the blob, none, or a negative count) change nothing.
TEST_F (ComponentState, LengthThatFitsButNamesOtherBytesTurnsTheBypassOff)
{
    const std::uint64_t s = blob.size() + trailerSize;
    for (const std::uint64_t length : {std::uint64_t{30}, s - 31, s - 27, s - 23})
    {
        SCOPED_TRACE (length);
        const auto plugin = newInstance();
        plugin->setParamNormalized (bypassId, 1.0);
        const auto before = currentValues (*plugin);

        EXPECT_EQ (valuesAfterRestore (*plugin, concat (blob, trailer (false, length))), before);
        EXPECT_EQ (plugin->paramNormalized (bypassId), 0.0);
    }
}

// Private data whose counts the bytes cannot hold: a tree announcing 2^31 − 1 children, and one
// announcing as many properties.
TEST_F (ComponentState, CorruptPrivateTreeReadsAsBypassOff)
{
    Bytes manyChildren;
    appendText (manyChildren, trailerMagic, true);
    manyChildren.insert (manyChildren.end(), {0x00, 0x04, 0xff, 0xff, 0xff, 0x7f});
    Bytes manyProperties;
    appendText (manyProperties, trailerMagic, true);
    manyProperties.insert (manyProperties.end(), {0x04, 0xff, 0xff, 0xff, 0x7f});

    for (const auto& tree : {manyChildren, manyProperties})
    {
        Bytes corrupt = concat (blob, Bytes (8, 0));
        corrupt = concat (corrupt, tree);
        appendLittleEndian64 (corrupt, tree.size());
        appendText (corrupt, trailerMagic, false);
        const auto plugin = newInstance();
        plugin->setParamNormalized (bypassId, 1.0);

        const auto values = valuesAfterRestore (*plugin, corrupt);

        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], savedValues[i], 1.0e-6) << layoutOrderIds[i];
        EXPECT_EQ (plugin->paramNormalized (bypassId), 0.0);
    }
}

TEST_F (ComponentState, ShortOrUnmarkedChunksGoToTheProcessorWhole)
{
    const auto plugin = newInstance();
    plugin->setParamNormalized (bypassId, 1.0);
    const auto before = currentValues (*plugin);
    const auto full = trailer (true);
    auto unmarked = full;
    unmarked.back() = 'a';
    const Bytes shortChunk (full.end() - 22, full.end());

    for (const auto& bytes : {unmarked, shortChunk})
    {
        EXPECT_EQ (valuesAfterRestore (*plugin, bytes), before);
        EXPECT_EQ (plugin->paramNormalized (bypassId), 1.0);
    }
}

} // namespace
} // namespace tambro::test
