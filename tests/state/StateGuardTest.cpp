/*
 * Tests that StateGuard::isReadableTree refuses byte streams that break JUCE's value-tree format,
 * and that restoring such a stream sends no parameter notifications and leaves the saved state
 * byte for byte as it was. Bytes builds each stream by hand from zero-terminated strings, raw
 * bytes, compressed ints written by JUCE's own writer, and chains of nested children or arrays.
 * malformedCases lists one stream per fault. The other tests cut a real saved blob at every
 * length, install a foreign tree that holds every kind of value JUCE writes, probe the nesting
 * limit from both sides, and walk a very wide tree.
 */
#include "StateTestSupport.h"

#include "processor/StateGuard.h"

namespace tambro::test
{
namespace
{

// Bytes of a hand-made stream in JUCE's value-tree format.
class Bytes
{
public:
    // Appends the characters and then a zero byte, the form names and types take in the stream; an
    // empty string gives a lone zero, which the "empty first string" case uses.
    Bytes& text (const std::string& s)
    {
        data.insert (data.end(), s.begin(), s.end());
        data.push_back (0);
        return *this;
    }

    // Each int is cast to one byte, so only 0 to 255 stand for themselves; markers, half-formed
    // UTF-8 sequences and hand-made compressed ints are written this way.
    Bytes& raw (std::initializer_list<int> values)
    {
        for (int v : values)
            data.push_back ((std::uint8_t)v);
        return *this;
    }

    // Going through juce::MemoryOutputStream keeps each count in exactly the form the reader
    // expects, negative ones included, so a case differs from a valid stream only where it means
    // to.
    Bytes& count (int n) // a compressed int, as the writer makes it
    {
        juce::MemoryOutputStream stream;
        stream.writeCompressedInt (n);
        const auto* p = static_cast<const std::uint8_t*> (stream.getData());
        data.insert (data.end(), p, p + stream.getDataSize());
        return *this;
    }

    // Used after a declared size, so that some bytes follow it and the refusal rests on the size
    // being too large, not on the stream ending straight after the marker.
    Bytes& filler (size_t n, std::uint8_t b = 'x')
    {
        data.insert (data.end(), n, b);
        return *this;
    }

    // A chain of `levels` nested children below the current tree, each "n" with no properties.
    Bytes& nestedChildren (int levels)
    {
        // The caller has written the current tree's type and property count. Each level writes
        // that tree's child count of 1, the child's type "n" and its zero properties; with 2
        // levels the chain is 1, "n", 0, 1, "n", 0.
        for (int i = 0; i < levels; ++i)
            count (1).text ("n").count (0);
        // The innermost child's child count of zero closes the chain.
        count (0);
        return *this;
    }

    // A value of `levels` arrays nested one in another, the innermost holding one void value.
    Bytes& nestedArrays (int levels)
    {
        // Each level writes a value size, the array marker 7 and an element count of 1; the next
        // level or the closing value is that one element.
        for (int i = 0; i < levels; ++i)
            count (2).raw ({7}).count (1); // an array holding one element
        // A value of size zero, which stands for the innermost void element.
        count (0);
        return *this;
    }

    // Copies the bytes, so a block stays valid when its Bytes goes away.
    juce::MemoryBlock block() const { return {data.data(), data.size()}; }

    std::vector<std::uint8_t> data;
};

struct MalformedCase
{
    const char* what;
    Bytes bytes;
};

std::vector<MalformedCase> malformedCases()
{
    // A count no stream here comes near, so a reader that trusted it would run past the end.
    const int big = 0x7fffffff;
    // One level past the limit, paired with the at-limit streams of
    // NestingOneLevelBeyondTheLimitIsRefused.
    const int deep = StateGuard::maxNestingDepth + 1;

    return {
        {"empty first string", Bytes().raw ({0, 'R', 0, 0, 0})},
        {"type without terminator", Bytes().raw ({'P', 'A', 'R', 'A', 'M'})},
        {"property count beyond the bytes", Bytes().text ("R").count (big)},
        {"child count beyond the bytes", Bytes().text ("R").count (0).count (big)},
        {"child count beyond the bytes, children present",
         Bytes().text ("R").count (0).count (3).text ("a").count (0).count (0)},
        {"binary value larger than the bytes",
         Bytes().text ("R").count (1).text ("b").count (big).raw ({8}).filler (16)},
        {"string value larger than the bytes",
         Bytes().text ("R").count (1).text ("s").count (40).raw ({5}).filler (8)},
        {"unknown value larger than the bytes",
         Bytes().text ("R").count (1).text ("u").count (40).raw ({42}).filler (8)},
        {"int value cut short", Bytes().text ("R").count (1).text ("i").count (5).raw ({1, 0xAA})},
        {"double value cut short", Bytes().text ("R").count (1).text ("d").count (9).raw ({4, 1, 2, 3})},
        {"value size without marker", Bytes().text ("R").count (1).text ("v").count (3)},
        {"array count beyond the bytes",
         Bytes().text ("R").count (1).text ("a").count (6).raw ({7}).count (big)},
        {"compressed int of five bytes", Bytes().text ("R").raw ({0x05, 1, 0, 0, 0, 0}).count (0)},
        {"compressed int cut short", Bytes().text ("R").raw ({0x04, 1, 0})},
        {"negated smallest int", Bytes().text ("R").raw ({0x84, 0x00, 0x00, 0x00, 0x80}).count (0)},
        {"negative property count", Bytes().text ("R").count (-1).count (0)},
        {"negative child count", Bytes().text ("R").count (0).count (-2)},
        {"negative value size", Bytes().text ("R").count (1).text ("v").count (-5).count (0)},
        {"negative array count",
         Bytes().text ("R").count (1).text ("a").count (2).raw ({7}).count (-1).count (0)},
        {"property without name", Bytes().text ("R").count (1).raw ({0}).count (0).count (0)},
        {"child without type", Bytes().text ("R").count (0).count (1).raw ({0}).count (0).count (0)},
        {"type with a stray continuation byte", Bytes().raw ({'R', 0x80, 0}).count (0).count (0)},
        {"type with a sequence cut short", Bytes().raw ({'R', 0xe2, 0x82, 0}).count (0).count (0)},
        {"type with a surrogate", Bytes().raw ({0xed, 0xa0, 0x80, 0}).count (0).count (0)},
        {"type with the last surrogate", Bytes().raw ({0xed, 0xbf, 0xbf, 0}).count (0).count (0)},
        {"type beyond U+10FFFF", Bytes().raw ({0xf4, 0x90, 0x80, 0x80, 0}).count (0).count (0)},
        {"property name in an overlong form",
         Bytes().text ("R").count (1).raw ({'p', 0xc0, 0x80, 0}).count (0).count (0)},
        {"type in an overlong three-byte form", Bytes().raw ({0xe0, 0x82, 0x80, 0}).count (0).count (0)},
        {"type in an overlong four-byte form", Bytes().raw ({0xf0, 0x80, 0xa0, 0x80, 0}).count (0).count (0)},
        {"type in an overlong four-byte form of a three-byte character",
         Bytes().raw ({0xf0, 0x81, 0x80, 0x80, 0}).count (0).count (0)},
        {"children nested too deep", Bytes().text ("R").count (0).nestedChildren (deep)},
        {"arrays nested too deep", Bytes().text ("R").count (1).text ("p").nestedArrays (deep).count (0)},
    };
}

using StateGuardTest = ProcessorTest;

// Each case must fail in the guard as well as through a full restore; both are checked so that a
// restore refusing by some other route still shows up.
TEST_F (StateGuardTest, MalformedStreamsAreRefusedAndChangeNothing)
{
    // Moving a value off its default makes a restore that reset the state visible in the saved
    // blob.
    set (*processor, "tom_decay", 0.77f);
    const auto before = save (*processor);

    for (const auto& c : malformedCases())
    {
        // Names the case in any failure message.
        SCOPED_TRACE (c.what);
        const auto block = c.bytes.block();
        EXPECT_FALSE (StateGuard::isReadableTree (block.getData(), block.getSize()));

        // A new recorder for each case, so it sees only the notifications of this one restore.
        NotificationRecorder recorder (*processor);
        restore (*processor, block);
        EXPECT_TRUE (recorder.notifications.empty());
        EXPECT_EQ (save (*processor), before);
    }
}

// A blob cut anywhere short of its end is refused whole: the state keeps its values rather than
// taking the part that was read.
TEST_F (StateGuardTest, TruncatedBlobIsRefusedAtEveryLength)
{
    // Every parameter is set, so the full blob carries a value for each and any prefix that got
    // through would change the saved state.
    TambroProcessor source;
    for (const auto& id : layoutOrderIds)
        set (source, id, id == "volume" ? 0.0f : 0.25f);
    const auto full = save (source);
    const auto before = save (*processor);

    // Lengths run from 1 to one byte short of the whole; ASSERT stops at the first prefix that is
    // accepted and reports its length.
    for (size_t length = 1; length < full.getSize(); ++length)
    {
        ASSERT_FALSE (StateGuard::isReadableTree (full.getData(), length)) << length;
        processor->setStateInformation (full.getData(), (int)length);
    }

    // After every prefix has been tried, nothing of any of them has been taken.
    EXPECT_EQ (save (*processor), before);
    // The whole blob passes, so the refusals above come from the cut alone.
    EXPECT_TRUE (StateGuard::isReadableTree (full.getData(), full.getSize()));
}

TEST_F (StateGuardTest, NullDataIsRefused)
{
    // A size with a null pointer must be refused without reading.
    EXPECT_FALSE (StateGuard::isReadableTree (nullptr, 16));
}

// Every kind of value that JUCE's writer produces, in properties of a foreign root and of nested
// children down to the deepest level that a restore must accept.
constexpr int deepestAcceptedNesting = 64;

// Root "Foreign" holds one property per value kind; child 0 heads a chain of 64 children, each
// with a property "n", and child 1 is the PARAM for ohat_tune.
juce::ValueTree everyKindOfTree()
{
    juce::MemoryBlock binary;
    // The three bytes include a zero and 0xff, so the data cannot pass as text.
    binary.append ("\x00\x01\xff", 3);
    juce::Array<juce::var> inner{juce::var (1), juce::var ("two")};
    // An array holding a nested array, a void, a double and an empty array.
    juce::Array<juce::var> outer{juce::var (inner), juce::var(), juce::var (2.5),
                                 juce::var (juce::Array<juce::var>())};

    juce::ValueTree root ("Foreign");
    root.setProperty ("int", 42, nullptr);
    root.setProperty ("int64", (juce::int64)1 << 40, nullptr);
    root.setProperty ("yes", true, nullptr);
    root.setProperty ("no", false, nullptr);
    root.setProperty ("double", -1.5, nullptr);
    root.setProperty ("string", juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f")), nullptr);
    root.setProperty ("emptyString", juce::String(), nullptr);
    root.setProperty ("binary", binary, nullptr);
    root.setProperty ("emptyBinary", juce::MemoryBlock(), nullptr);
    root.setProperty ("array", outer, nullptr);
    root.setProperty ("void", juce::var(), nullptr);
    root.setProperty ("undefined", juce::var::undefined(), nullptr);
    root.setProperty (
        juce::Identifier (juce::String (juce::CharPointer_UTF8 ("\xc3\xa4\xe2\x82\xac\xf0\x9f\xa5\x81"))),
        "a name of 2-, 3- and 4-byte characters", nullptr);
    root.setProperty (juce::Identifier (juce::String (juce::CharPointer_UTF8 ("last\xf4\x8f\xbf\xbf"))),
                      "a name that ends in U+10FFFF", nullptr);

    auto parent = root;
    // ValueTree is a shared handle, so assigning child to parent moves the attach point down and
    // each level ends up one deeper; level 64 lies 64 below the root.
    for (int level = 1; level <= deepestAcceptedNesting; ++level)
    {
        juce::ValueTree child ("Level" + juce::String (level));
        child.setProperty ("n", level, nullptr);
        parent.appendChild (child, nullptr);
        parent = child;
    }

    // Appended after the chain, so it is child 1.
    root.appendChild (paramChild ("ohat_tune", 0.875), nullptr);
    return root;
}

// The guard and the restore must take the whole foreign tree, not just its parameters.
TEST_F (StateGuardTest, WellFormedForeignTreeOfEveryValueKindIsInstalledWhole)
{
    const auto foreign = everyKindOfTree();
    const auto blob = blobOf (foreign);
    ASSERT_TRUE (StateGuard::isReadableTree (blob.getData(), blob.getSize()));

    restore (*processor, blob);

    EXPECT_NEAR (value (*processor, "ohat_tune"), 0.875f, gridTolerance);
    const auto saved = treeOf (save (*processor));
    EXPECT_EQ (saved.getType().toString(), "Foreign");
    EXPECT_EQ (saved.getNumProperties(), foreign.getNumProperties());
    for (int i = 0; i < foreign.getNumProperties(); ++i)
    {
        const auto name = foreign.getPropertyName (i);
        // JUCE's reader takes an undefined value as a void one.
        const auto expected =
            name == juce::Identifier ("undefined") ? juce::var() : foreign.getProperty (name);
        // equalsWithSameType also tells int from int64 and bool, and binary from string.
        EXPECT_TRUE (saved.getProperty (name).equalsWithSameType (expected)) << name.toString();
    }
    // isEquivalentTo compares the whole 64-level chain, properties included.
    EXPECT_TRUE (saved.getChild (0).isEquivalentTo (foreign.getChild (0)));
    // The child that names a parameter holds the value played.
    EXPECT_EQ (saved.getChild (1).getProperty ("id").toString(), "ohat_tune");
    // An exact comparison: the stored value must be the very float the processor holds.
    EXPECT_EQ ((double)saved.getChild (1).getProperty ("value"), (double)value (*processor, "ohat_tune"));
}

// JUCE's reader keeps the last of two properties of one name, comparing it with the first: two
// empty binary values are compared without touching their (null) data.
TEST_F (StateGuardTest, PropertyRepeatedWithEmptyBinaryValuesKeepsOne)
{
    // Root "R" with two properties, both named "b"; size 1 covers only the binary marker 8, so
    // each value is empty.
    Bytes bytes;
    bytes.text ("R").count (2);
    for (int i = 0; i < 2; ++i)
        bytes.text ("b").count (1).raw ({8}); // an empty binary value
    // One PARAM child: "id" has size 7, the marker, five characters and the zero.
    bytes.count (1).text ("PARAM").count (2).text ("id").count (7).raw ({5}).text (
        "drive"); // 5 characters, zero, marker
    // Size 9 is the double marker 4 and eight little-endian bytes.
    bytes.text ("value").count (9).raw ({4, 0, 0, 0, 0, 0, 0, 0xe8, 0x3f}).count (0); // 0.75, no children
    const auto blob = bytes.block();
    ASSERT_TRUE (StateGuard::isReadableTree (blob.getData(), blob.getSize()));

    restore (*processor, blob);

    const auto saved = treeOf (save (*processor));
    // The repeated name leaves a single property.
    EXPECT_EQ (saved.getNumProperties(), 1);
    ASSERT_TRUE (saved.getProperty ("b").isBinaryData());
    EXPECT_EQ (saved.getProperty ("b").getBinaryData()->getSize(), 0u);
    EXPECT_NEAR (value (*processor, "drive"), 0.75f, gridTolerance);
}

TEST_F (StateGuardTest, NestingOneLevelBeyondTheLimitIsRefused)
{
    // Exactly maxNestingDepth levels below the root must still pass.
    const auto atLimit = Bytes().text ("R").count (0).nestedChildren (StateGuard::maxNestingDepth).block();
    const auto beyond = Bytes().text ("R").count (0).nestedChildren (StateGuard::maxNestingDepth + 1).block();

    EXPECT_TRUE (StateGuard::isReadableTree (atLimit.getData(), atLimit.getSize()));
    EXPECT_FALSE (StateGuard::isReadableTree (beyond.getData(), beyond.getSize()));

    // Arrays count their levels below the tree that holds them: the root's arrays may nest as deep.
    const auto arraysAtLimit =
        Bytes().text ("R").count (1).text ("p").nestedArrays (StateGuard::maxNestingDepth).count (0).block();
    // maxNestingDepth array levels inside a root property pass as well.
    EXPECT_TRUE (StateGuard::isReadableTree (arraysAtLimit.getData(), arraysAtLimit.getSize()));
}

// A stream of the most children its bytes can hold passes in one linear walk.
TEST_F (StateGuardTest, ManySmallChildrenPass)
{
    // Each child takes four bytes, "c", its zero and two zero counts, so the stream is about 800
    // KB.
    const int numChildren = 200000;
    Bytes bytes;
    bytes.text ("R").count (0).count (numChildren);
    for (int i = 0; i < numChildren; ++i)
        bytes.text ("c").count (0).count (0);
    const auto block = bytes.block();

    EXPECT_TRUE (StateGuard::isReadableTree (block.getData(), block.getSize()));
}

} // namespace
} // namespace tambro::test
