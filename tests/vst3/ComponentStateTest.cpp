// The component state that a host stores: the processor's blob followed by the client's trailer
// with the host bypass, saved and restored through the built bundle.

#include "Vst3TestSupport.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>

namespace tambro::host
{
// The stream kind in the cases' names.
static void PrintTo (StreamKind kind, std::ostream* out)
{
    *out << (kind == StreamKind::sizeable ? "Sizeable" : "Plain");
}
} // namespace tambro::host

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

// Every case runs twice: once with streams that offer ISizeableStream and once with plain byte
// streams, which the client reads another way.
class ComponentState : public BundleTest, public ::testing::WithParamInterface<host::StreamKind>
{
protected:
    std::unique_ptr<host::PluginInstance> newInstance() const
    {
        auto plugin = BundleTest::newInstance();
        plugin->setStreamKind (GetParam());
        return plugin;
    }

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

// Where the 8 bytes of a parameter child's double "value" start in a chunk as the plug-in saves it:
// the id text, then the property "value" with its size (9) and the double's type mark (4).
std::size_t valueOffset (const Bytes& bytes, const std::string& id)
{
    Bytes pattern (id.begin(), id.end());
    pattern.push_back (0);
    appendText (pattern, "value", true);
    pattern.insert (pattern.end(), {0x01, 0x09, 0x04});
    const auto at = std::search (bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    EXPECT_NE (at, bytes.end()) << id;
    return (std::size_t) (at - bytes.begin()) + pattern.size();
}

Bytes withValue (Bytes bytes, const std::string& id, double value)
{
    std::memcpy (bytes.data() + valueOffset (bytes, id), &value, sizeof value); // little-endian, as saved
    return bytes;
}

TEST_P (ComponentState, NewInstanceSavesBlobThenTheSixtyByteTrailerWithBypassOff)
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

TEST_P (ComponentState, BypassOnChangesOnlyTheBypassByte)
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

TEST_P (ComponentState, FullChunkRestoresParametersAndBypass)
{
    const auto withBypass = concat (blob, trailer (true));
    const auto plugin = newInstance();

    const auto values = valuesAfterRestore (*plugin, withBypass);

    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (values[i], savedValues[i], 1.0e-6) << layoutOrderIds[i];
    EXPECT_EQ (plugin->paramNormalized (bypassId), 1.0);
    EXPECT_EQ (plugin->componentState().value, withBypass);
}

TEST_P (ComponentState, ChunkWithoutTrailerRestoresParametersAndKeepsTheBypass)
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

TEST_P (ComponentState, TrailerOnlyChunkSetsTheBypassAndLeavesParameters)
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
TEST_P (ComponentState, LengthLargerThanTheChunkTreatsTheChunkAsHavingNoTrailer)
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
TEST_P (ComponentState, LengthThatFitsButNamesOtherBytesTurnsTheBypassOff)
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
TEST_P (ComponentState, CorruptPrivateTreeReadsAsBypassOff)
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

TEST_P (ComponentState, ShortOrUnmarkedChunksGoToTheProcessorWhole)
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

// A saved value that a float cannot hold is still a number: the parameter lands on its range's end.
// NaN and infinities are taken as missing: the parameter takes its default.
TEST_P (ComponentState, HugeValuesAreLimitedToTheRangeAndNonFiniteOnesGiveTheDefault)
{
    struct Case
    {
        std::string id;
        double stored, normalised;
    };
    const auto drive =
        std::find (layoutOrderIds.begin(), layoutOrderIds.end(), "drive") - layoutOrderIds.begin();
    const auto plugin = newInstance();
    const double driveDefault = plugin->paramNormalized (vst3ParamId ("drive"));
    const Case cases[] = {{"drive", 1e300, 1.0},
                          {"volume", -1e39, 0.0},
                          {"kick_level", 1e39, 1.0},
                          {"drive", std::numeric_limits<double>::quiet_NaN(), driveDefault},
                          {"drive", -std::numeric_limits<double>::infinity(), driveDefault}};

    ASSERT_NE (savedValues[(std::size_t)drive], driveDefault);
    for (const auto& c : cases)
    {
        const auto values = valuesAfterRestore (*plugin, withValue (chunk, c.id, c.stored));
        const auto at =
            std::find (layoutOrderIds.begin(), layoutOrderIds.end(), c.id) - layoutOrderIds.begin();
        EXPECT_EQ (values[(std::size_t)at], c.normalised) << c.id << " " << c.stored;
    }
}

// A restored value that the parameter cannot hold goes out in the next save as the value that the
// parameter plays with, also when the parameter held that value before the restore (cases in plain
// values).
TEST_P (ComponentState, EverySavedValueIsTheValueThatThePlugInPlaysWith)
{
    struct Case
    {
        std::string id;
        double held, stored, saved;
    };
    const Case cases[] = {{"kick_tune", 0.0, -5.0, 0.0},
                          {"rim_level", 1.0, 1.0000000335, 1.0},
                          {"volume", 6.0, 6.05, 6.0},
                          {"drive", 0.0, -1e300, 0.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id + " restored as " + std::to_string (c.stored));
        const auto plugin = newInstance();
        valuesAfterRestore (*plugin, withValue (chunk, c.id, c.held));
        valuesAfterRestore (*plugin, withValue (chunk, c.id, c.stored));

        const auto saved = plugin->componentState().value;
        double value = 0.0;
        std::memcpy (&value, saved.data() + valueOffset (saved, c.id), sizeof value);
        EXPECT_EQ (value, c.saved);
    }
}

// A child that names no parameter goes back out in the next save byte for byte, NaN value included.
TEST_P (ComponentState, ChildNamingNoParameterIsSavedAgainAsItCame)
{
    auto foreign = withValue (chunk, "drive", std::numeric_limits<double>::quiet_NaN());
    const auto at = valueOffset (foreign, "drive");
    foreign[at - 12] = 'X'; // "drive" becomes "drivX", an id of no parameter
    const Bytes foreignChild (foreign.begin() + (std::ptrdiff_t)at - 18,
                              foreign.begin() + (std::ptrdiff_t)at + 8);

    const auto plugin = newInstance();
    valuesAfterRestore (*plugin, foreign);
    const auto saved = plugin->componentState().value;
    EXPECT_NE (std::search (saved.begin(), saved.end(), foreignChild.begin(), foreignChild.end()),
               saved.end());
}

INSTANTIATE_TEST_SUITE_P (HostStreams, ComponentState,
                          ::testing::Values (host::StreamKind::sizeable, host::StreamKind::plain),
                          [] (const auto& kind) { return ::testing::PrintToString (kind.param); });

} // namespace
} // namespace tambro::test
