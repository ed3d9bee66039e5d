/*
 * Checks the state blob that getStateInformation writes and setStateInformation reads: a value
 * tree in the JUCE value-tree stream format, whose PARAM children each carry an id and a value.
 * The tests save, damage or build trees with the shared helpers, restore them, and then compare
 * parameter values, host notifications and the next save. They pin down how restore treats
 * missing, duplicate, unknown, non-numeric, non-finite and out-of-range children. They also show
 * that a later save keeps the restored tree's type, properties and foreign children while writing
 * each parameter's played value.
 */
#include "StateTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tambro::test
{
namespace
{

// The ids in ascending character-code order: the child order of a tree that was never restored.
const std::vector<std::string> sortedIds{
    "chat_decay", "chat_level", "chat_tune",  "clap_decay", "clap_level",  "clap_tune",
    "drive",      "kick_decay", "kick_level", "kick_tune",  "ohat_decay",  "ohat_level",
    "ohat_tune",  "rim_decay",  "rim_level",  "rim_tune",   "snare_decay", "snare_level",
    "snare_tune", "tom_decay",  "tom_level",  "tom_tune",   "volume"};

// A default as the parameter holds it: on its range's grid, start + k × interval in single precision.
float defaultOf (const std::string& id)
{
    // Volume runs from -60 in steps of 0.1; every other parameter runs from 0 in steps of 0.001.
    const bool isVolume = id == "volume";
    const float start = isVolume ? -60.0f : 0.0f;
    const float interval = isVolume ? 0.1f : 0.001f;
    // Nominal defaults: volume -6, drive 0.12, each level 0.8, and each tune and decay 0.5.
    const float nominal = isVolume                                  ? -6.0f
                          : id == "drive"                           ? 0.12f
                          : id.find ("_level") != std::string::npos ? 0.8f
                                                                    : 0.5f;
    // Snaps the nominal value onto the grid in float arithmetic. For drive, 0.12 / 0.001 rounds to
    // 120, and 0.001f × 120 gives a float that, widened to double, is not exactly 0.12.
    return start + interval * std::round ((nominal - start) / interval);
}

using StateBlob = ProcessorTest;

TEST_F (StateBlob, NewProcessorSavesParametersRootWithOneChildPerParameterInIdOrder)
{
    const auto tree = treeOf (save (*processor));

    EXPECT_EQ (tree.getType().toString(), "PARAMETERS");
    // The root carries only children, with no properties of its own.
    EXPECT_EQ (tree.getNumProperties(), 0);
    // ASSERT so the loop below cannot index past sortedIds.
    ASSERT_EQ (tree.getNumChildren(), (int)sortedIds.size());

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        const auto& id = sortedIds[(size_t)i];
        SCOPED_TRACE (id);
        EXPECT_EQ (child.getType().toString(), "PARAM");
        ASSERT_EQ (child.getNumProperties(), 2);
        // Property order is checked as well, because it fixes the byte layout of the blob.
        EXPECT_EQ (child.getPropertyName (0).toString(), "id");
        EXPECT_EQ (child.getPropertyName (1).toString(), "value");
        EXPECT_EQ (child.getProperty ("id").toString().toStdString(), id);
        ASSERT_TRUE (child.getProperty ("value").isDouble());
        // The stored double must equal the float default widened exactly, not the nominal decimal.
        EXPECT_EQ ((double)child.getProperty ("value"), (double)defaultOf (id));
        EXPECT_EQ (child.getNumChildren(), 0);
    }
}

TEST_F (StateBlob, DriveIsSavedAsTheSinglePrecisionValueWidened)
{
    const double drive =
        treeOf (save (*processor)).getChildWithProperty ("id", "drive").getProperty ("value");

    // Casting to float and back leaves the stored value unchanged, so it is a widened float. That
    // value differs from the double 0.12 yet lies within gridTolerance.
    EXPECT_EQ (drive, (double)(float)drive);
    EXPECT_NE (drive, 0.12);
    EXPECT_NEAR (drive, 0.12, gridTolerance);
}

// The stream format byte by byte for the start of the blob: the root's type, no properties, the
// child count, then the first child with its two properties.
TEST_F (StateBlob, BlobStartsWithTheValueTreeStreamLayout)
{
    const auto blob = save (*processor);
    std::vector<std::uint8_t> expected;
    // Appends a string together with its terminating zero byte.
    auto text = [&] (const char* s) { expected.insert (expected.end(), s, s + std::strlen (s) + 1); };

    text ("PARAMETERS");
    expected.insert (expected.end(), {0x00, 0x01, 23}); // no properties; one length byte, 23 children
    text ("PARAM");
    expected.insert (expected.end(), {0x01, 0x02}); // two properties
    text ("id");
    // The length counts the byte after it, the text and its terminating zero: strlen("chat_decay")
    // + 2 = 12.
    expected.insert (expected.end(), {0x01, (std::uint8_t) (std::strlen ("chat_decay") + 2), 0x05});
    text ("chat_decay");
    text ("value");
    // 9 counts the byte after it plus the eight bytes of the double.
    expected.insert (expected.end(), {0x01, 9, 0x04});
    // chat_decay is the first id in sorted order, and its default 0.5 is saved as a widened float.
    const double chatDecay = 0.5f;
    std::uint64_t bits = 0;
    std::memcpy (&bits, &chatDecay, sizeof (bits));
    // The double's bits are emitted least significant byte first.
    for (int i = 0; i < 8; ++i)
        expected.push_back ((std::uint8_t) (bits >> (8 * i)));
    expected.push_back (0x00); // no children

    // Only the start of the blob is compared; the other 22 children follow it.
    ASSERT_GE (blob.getSize(), expected.size());
    const auto* bytes = static_cast<const std::uint8_t*> (blob.getData());
    EXPECT_EQ (std::vector<std::uint8_t> (bytes, bytes + expected.size()), expected);
}

TEST_F (StateBlob, SaveReplacesTheDestinationInsteadOfAppending)
{
    const auto fresh = save (*processor);
    // A 10000-byte destination filled with 0xAB. If save appended, or overwrote only the block's
    // start, the block would not equal a fresh save.
    juce::MemoryBlock block (10000, true);
    block.fillWith (0xAB);

    processor->getStateInformation (block);

    EXPECT_EQ (block, fresh);
}

TEST_F (StateBlob, RestoreReturnsEveryParameterAndTellsTheHostOfEachThatMoved)
{
    // Every parameter is moved off its default first, so the saved blob holds non-default values.
    for (const auto& id : layoutOrderIds)
        set (*processor, id, id == "volume" ? -20.0f : 0.3f);

    const auto saved = save (*processor);
    const auto savedValues = allValues (*processor);
    // Listed in sorted order to match the sorted notification list below.
    const std::vector<std::string> moved{"kick_tune", "rim_decay", "volume"};
    set (*processor, "kick_tune", 0.9f);
    set (*processor, "rim_decay", 0.05f);
    set (*processor, "volume", 3.0f);

    NotificationRecorder recorder (*processor);
    restore (*processor, saved);

    EXPECT_EQ (allValues (*processor), savedValues);
    auto notified = recorder.ids();
    std::sort (notified.begin(), notified.end());
    // Only the three parameters changed after the save notify. The other twenty already hold their
    // saved values and stay silent.
    EXPECT_EQ (notified, moved);
}

TEST_F (StateBlob, BlobOfOneInstanceRestoresIntoAnother)
{
    set (*processor, "chat_decay", 0.123f);
    set (*processor, "volume", -33.3f);
    const auto saved = save (*processor);

    TambroProcessor other;
    restore (other, saved);

    EXPECT_EQ (allValues (other), allValues (*processor));
}

TEST_F (StateBlob, MissingChildKeepsValueAndChildWithoutValueTakesDefault)
{
    set (*processor, "volume", -30.0f);
    const auto tree = treeOf (save (*processor));

    // Without a volume child, restore leaves volume at -12 instead of resetting it.
    auto withoutVolume = tree.createCopy();
    withoutVolume.removeChild (withoutVolume.indexOf (withoutVolume.getChildWithProperty ("id", "volume")),
                               nullptr);
    set (*processor, "volume", -12.0f);
    restore (*processor, blobOf (withoutVolume));
    EXPECT_EQ (value (*processor, "volume"), -12.0f);

    // A volume child that lacks its value property instead sends volume back to its -6 default.
    auto withoutValue = tree.createCopy();
    withoutValue.getChildWithProperty ("id", "volume").removeProperty ("value", nullptr);
    restore (*processor, blobOf (withoutValue));
    EXPECT_EQ (value (*processor, "volume"), -6.0f);
}

// A value that is NaN or infinite comes from a corrupted file: the parameter takes its default
// instead, and the audio stays finite. A finite value beyond what a float holds is still a number and
// lands on the end of the parameter's range.
TEST_F (StateBlob, NonFiniteValuesAreTakenAsMissingAndHugeOnesAreLimitedToTheRange)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    enum class Lands
    {
        onDefault,
        onRangeStart,
        onRangeEnd
    };
    struct Case
    {
        std::string id;
        juce::var stored;
        Lands lands;
    };
    // Text values count as missing even when they begin like nan or inf. The ±1e39 cases are
    // beyond float range, yet are finite and clamp to the ends of volume's range.
    const Case cases[] = {
        {"drive", nan, Lands::onDefault},
        {"drive", infinity, Lands::onDefault},
        {"drive", -infinity, Lands::onDefault},
        {"drive", "nancy", Lands::onDefault},
        {"volume", "Infinite Pad", Lands::onDefault},
        {"drive", 1e300, Lands::onRangeEnd},
        {"drive", -1e300, Lands::onRangeStart},
        {"volume", 1e39, Lands::onRangeEnd},
        {"volume", -1e39, Lands::onRangeStart},
        {"kick_level", 1e300, Lands::onRangeEnd},
    };
    const auto tree = treeOf (save (*processor));

    for (const auto& c : cases)
    {
        const auto& range = processor->apvts.getParameter (c.id)->getNormalisableRange();
        // Each case starts from 30% of the range, away from the default and both ends, so the
        // three outcomes can be told apart.
        set (*processor, c.id, range.convertFrom0to1 (0.3f));
        auto damaged = tree.createCopy();
        // Only this one child is damaged; every other child keeps the defaults of the original
        // save.
        damaged.getChildWithProperty ("id", juce::String (c.id)).setProperty ("value", c.stored, nullptr);
        restore (*processor, blobOf (damaged));
        const float expected = c.lands == Lands::onDefault      ? defaultOf (c.id)
                               : c.lands == Lands::onRangeStart ? range.start
                                                                : range.end;
        EXPECT_EQ (value (*processor, c.id), expected) << c.id << " " << c.stored.toString();
    }

    // After all cases, a full-velocity note must still produce only finite samples.
    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8)127), 0);
    processor->processBlock (buffer, midi);
    for (int channel = 0; channel < 2; ++channel)
        for (int s = 0; s < 256; ++s)
            ASSERT_TRUE (std::isfinite (buffer.getSample (channel, s))) << channel << " " << s;
}

// A restored value that the parameter cannot hold (outside the range, off the grid) is saved as the
// value that the parameter plays with, also when the parameter held that value already, and so is
// every other child that names the parameter.
TEST_F (StateBlob, EverySavedValueIsTheValueThatThePlugInPlaysWith)
{
    struct Case
    {
        std::string id;
        float held;
        double stored;
    };
    // No stored value can be held as it is: each lies outside the range, off the 0.001 or 0.1
    // grid, or far beyond float. The rim_level and drive cases land back on the value the
    // parameter already held, so the save must still rewrite the child.
    const Case cases[] = {{"kick_tune", 0.0f, -5.0},   {"rim_level", 1.0f, 1.0000000335},
                          {"volume", 6.0f, 6.05},      {"volume", -60.0f, -1e39},
                          {"drive", 0.5f, 0.50000001}, {"snare_decay", 0.25f, 0.2504},
                          {"tom_tune", 0.3f, 1e300}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id + " holding " + std::to_string (c.held) + ", restored " +
                      std::to_string (c.stored));
        TambroProcessor plugin;
        set (plugin, c.id, c.held);
        auto tree = treeOf (save (plugin));
        tree.getChildWithProperty ("id", juce::String (c.id)).setProperty ("value", c.stored, nullptr);
        // A second child with the same id is appended at the end; both must hold the played value
        // after the next save.
        tree.appendChild (paramChild (c.id, c.stored), nullptr);
        restore (plugin, blobOf (tree));

        const auto& range = plugin.apvts.getParameter (c.id)->getNormalisableRange();
        const float played = value (plugin, c.id);
        // Clipping to the range and snapping to the grid leave the played value unchanged, so it
        // is a legal value.
        EXPECT_EQ (played, range.snapToLegalValue (range.getRange().clipValue (played)));
        int children = 0;
        for (const auto& child : treeOf (save (plugin)))
            if (child.getProperty ("id").toString() == juce::String (c.id))
            {
                EXPECT_EQ ((double)child.getProperty ("value"), (double)played);
                ++children;
            }
        // Both the original child and the appended one are counted.
        EXPECT_EQ (children, 2);
    }
}

// Children that name no parameter are saved again exactly as they came, even with values that would
// count as corrupt for a parameter.
TEST_F (StateBlob, ChildrenNamingNoParameterKeepWhateverValueTheyHold)
{
    const juce::var values[] = {std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(), 1e300, "Infinite Pad", "nancy"};
    auto tree = treeOf (save (*processor));
    for (const auto& v : values)
        tree.appendChild (paramChild ("future_" + v.toString().toStdString(), v), nullptr);

    restore (*processor, blobOf (tree));
    const auto saved = treeOf (save (*processor));

    // Compared as bytes: a NaN value is equal to nothing, itself included.
    for (const auto& child : tree)
    {
        // Children that name a parameter are skipped, because their values get rewritten.
        if (processor->apvts.getParameter (child.getProperty ("id").toString()) != nullptr)
            continue;
        const auto savedChild = saved.getChildWithProperty ("id", child.getProperty ("id"));
        EXPECT_EQ (blobOf (savedChild), blobOf (child)) << child.getProperty ("id").toString();
    }
}

// A parameter that the blob does not name keeps its value, without a notification, and its child,
// appended after the blob's children, holds that value in the next save.
TEST_F (StateBlob, ParameterMissingFromTheBlobKeepsItsValueAndIsSavedWithIt)
{
    auto tree = treeOf (save (*processor));
    // kick_decay's child is removed; the next save appends it at index 22, after the 22 remaining
    // children.
    tree.removeChild (tree.indexOf (tree.getChildWithProperty ("id", "kick_decay")), nullptr);
    set (*processor, "kick_decay", 0.9f);
    // kick_tune moves from its 0.5 default, so restoring the blob, which brings 0.5 back, must
    // notify it.
    set (*processor, "kick_tune", 0.1f);
    const float kept = value (*processor, "kick_decay");

    NotificationRecorder recorder (*processor);
    restore (*processor, blobOf (tree));

    EXPECT_EQ (value (*processor, "kick_decay"), kept);
    // Only kick_tune notifies, because kick_decay is absent from the blob and stays untouched.
    EXPECT_EQ (recorder.ids(), std::vector<std::string>{"kick_tune"});
    const auto afterRestore = treeOf (save (*processor));
    ASSERT_EQ (afterRestore.getNumChildren(), 23);
    const auto appended = afterRestore.getChild (22);
    EXPECT_EQ (appended.getType().toString(), "PARAM");
    EXPECT_EQ (appended.getProperty ("id").toString(), "kick_decay");
    EXPECT_EQ ((double)appended.getProperty ("value"), (double)kept);

    // The appended child carries kick_decay's value into another instance.
    TambroProcessor other;
    restore (other, blobOf (afterRestore));
    EXPECT_EQ (value (other, "kick_decay"), kept);
}

// Another plug-in's parameter tree: a different root type with properties, children of its own, and
// two children that name parameters of this plug-in.
TEST_F (StateBlob, ForeignTreeSetsTheParametersItNamesAndIsSavedAgain)
{
    juce::ValueTree foreign ("OtherSynthState");
    foreign.setProperty ("version", 3, nullptr);
    juce::ValueTree own ("Setting");
    own.setProperty ("id", "cutoff", nullptr);
    own.setProperty ("value", 1200.0, nullptr);
    foreign.appendChild (own, nullptr);
    foreign.appendChild (paramChild ("drive", 0.75), nullptr);
    foreign.appendChild (paramChild ("volume", -18.0), nullptr);

    set (*processor, "kick_level", 0.33f);
    set (*processor, "volume", -3.0f);
    auto before = allValues (*processor);
    NotificationRecorder recorder (*processor);
    restore (*processor, blobOf (foreign));

    // Notifications follow the order of the foreign tree's children.
    EXPECT_EQ (recorder.ids(), (std::vector<std::string>{"drive", "volume"}));
    EXPECT_NEAR (value (*processor, "drive"), 0.75f, gridTolerance);
    EXPECT_EQ (value (*processor, "volume"), -18.0f);
    before.erase ("drive");
    before.erase ("volume");
    // Every other parameter, including kick_level at 0.33 and the rest at their defaults, is
    // unchanged.
    for (const auto& [id, plain] : before)
        EXPECT_EQ (value (*processor, id), plain) << id;

    const auto saved = treeOf (save (*processor));
    EXPECT_EQ (saved.getType().toString(), "OtherSynthState");
    EXPECT_EQ ((int)saved.getProperty ("version"), 3);
    // The 3 foreign children, followed by the 21 parameters that the foreign tree did not name.
    ASSERT_EQ (saved.getNumChildren(), 3 + 21);
    EXPECT_TRUE (saved.getChild (0).isEquivalentTo (foreign.getChild (0)));
    for (int i = 1; i < 3; ++i) // the children that name parameters hold the values played
    {
        const auto id = foreign.getChild (i).getProperty ("id").toString();
        EXPECT_EQ (saved.getChild (i).getProperty ("id").toString(), id);
        EXPECT_EQ ((double)saved.getChild (i).getProperty ("value"),
                   (double)value (*processor, id.toStdString()));
    }
    for (int i = 3; i + 1 < saved.getNumChildren(); ++i) // the added children, in id order
        EXPECT_LT (saved.getChild (i).getProperty ("id").toString(),
                   saved.getChild (i + 1).getProperty ("id").toString());
}

TEST_F (StateBlob, LaterChildNamingTheSameParameterWins)
{
    juce::ValueTree tree ("PARAMETERS");
    tree.appendChild (paramChild ("tom_tune", 0.2), nullptr);
    tree.appendChild (paramChild ("tom_tune", 0.6), nullptr);

    restore (*processor, blobOf (tree));

    // Children are applied in order, so the second tom_tune overrides the first.
    EXPECT_EQ (value (*processor, "tom_tune"), 0.6f);
}

// An "id" that is no text is turned into text to be compared with the parameter ids, NaN included;
// the comparison heeds letter case.
TEST_F (StateBlob, ChildWhoseIdIsNoParameterIdNamesNoParameter)
{
    juce::MemoryBlock binaryId;
    binaryId.append ("drive", 5);
    // NaN, negative infinity, 42, raw bytes spelling drive, and Drive with a capital letter: none
    // of them may match drive.
    const juce::var ids[] = {std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::infinity(), 42, binaryId, "Drive"};
    juce::ValueTree tree ("PARAMETERS");
    for (const auto& id : ids)
        tree.appendChild (
            juce::ValueTree ("PARAM").setProperty ("id", id, nullptr).setProperty ("value", 0.9, nullptr),
            nullptr);
    set (*processor, "drive", 0.3f);
    const auto before = allValues (*processor);

    restore (*processor, blobOf (tree));

    EXPECT_EQ (allValues (*processor), before);
    // The five unmatched children are kept, and each of the 23 parameters gets a child of its own
    // appended.
    EXPECT_EQ (treeOf (save (*processor)).getNumChildren(), (int)std::size (ids) + 23);
}

TEST_F (StateBlob, EmptyBlobZeroFirstByteAndNonPositiveSizesChangeNothing)
{
    set (*processor, "snare_tune", 0.42f);
    const auto before = save (*processor);
    const auto beforeValues = allValues (*processor);
    TambroProcessor fresh;
    const auto real = save (fresh);
    const std::uint8_t zeroFirst[] = {0x00, 'P', 0x00, 0x00, 0x00};

    NotificationRecorder recorder (*processor);
    // Null data, zero and negative sizes, and a zero first byte are each checked.
    processor->setStateInformation (nullptr, 0);
    processor->setStateInformation (zeroFirst, 0);
    processor->setStateInformation (zeroFirst, (int)sizeof (zeroFirst));
    processor->setStateInformation (real.getData(), 0);
    processor->setStateInformation (real.getData(), -1);
    processor->setStateInformation (real.getData(), -(int)real.getSize());

    EXPECT_TRUE (recorder.notifications.empty());
    EXPECT_EQ (allValues (*processor), beforeValues);
    // The next save is byte-identical too, so the stored tree was not replaced.
    EXPECT_EQ (save (*processor), before);
}

TEST_F (StateBlob, BytesAfterAWholeTreeAreIgnored)
{
    set (*processor, "clap_decay", 0.9f);
    const float saved = value (*processor, "clap_decay");
    auto blob = save (*processor);
    const std::uint8_t tail[] = {0xFF, 0x00, 0x84, 0xFF, 0xFF, 0xFF, 0x7F};
    // Bytes appended after a complete saved tree.
    blob.append (tail, sizeof (tail));

    TambroProcessor other;
    restore (other, blob);

    // The tree before the extra bytes is still restored in full.
    EXPECT_EQ (value (other, "clap_decay"), saved);
}

} // namespace
} // namespace tambro::test
