/*
 * Tests for the in-memory byte stream behind the VST3 `IBStream` and `ISizeableStream` interfaces,
 * covering reads, writes, seeks, size changes and interface queries. Each test builds a fresh
 * `MemoryStream` from a known byte vector, moves the cursor with `seek`, and checks the result
 * code, the reported count or position, and the stored bytes through `bytes()` and `position()`.
 * Seeks may place the cursor past the end. A read there delivers nothing. A write there zero-fills
 * the gap. Refused calls leave bytes, cursor and out-parameters as they were.
 */
#include "tambro/host/MemoryStream.h"

#include <pluginterfaces/vst/ivstevents.h>

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace Steinberg;
using tambro::host::MemoryStream;
using tambro::host::StreamKind;

// Copies each character into a byte, so the tests can compare stored contents with plain strings.
std::vector<std::uint8_t> bytesOf (const std::string& text)
{
    return {text.begin(), text.end()};
}

// Ten distinct bytes, so the bytes a read returns show the offset they came from.
const std::string digits = "0123456789";

struct ReadCase
{
    std::int64_t start;
    int32 requested;
};

class MemoryStreamRead : public ::testing::TestWithParam<ReadCase>
{
};

// A read delivers what lies between the cursor and the end, at most the requested count, and
// always answers kResultOk, also at or past the end.
TEST_P (MemoryStreamRead, DeliversTheAvailableBytesAndMovesTheCursor)
{
    const auto [start, requested] = GetParam();
    MemoryStream stream (bytesOf (digits));
    ASSERT_EQ (stream.seek (start, IBStream::kIBSeekSet, nullptr), kResultOk);

    // One byte more than requested, all '#', so a write past the delivered count is caught at
    // buffer[count].
    std::string buffer (static_cast<std::size_t> (requested) + 1, '#');
    // Starts at -1 so the test can tell that read set the count.
    int32 count = -1;
    EXPECT_EQ (stream.read (buffer.data(), requested, &count), kResultOk);

    const auto size = static_cast<std::int64_t> (digits.size());
    // Expected count is the requested count, capped at what lies after the cursor and floored at
    // zero. For start 8 and requested 4 that is min(4, 10 - 8) = 2, giving "89". For start 12 it
    // is max(0, min(4, -2)) = 0.
    const auto available = std::max<std::int64_t> (0, std::min<std::int64_t> (requested, size - start));
    EXPECT_EQ (count, available);
    EXPECT_EQ (buffer.substr (0, static_cast<std::size_t> (count)),
               available > 0
                   ? digits.substr (static_cast<std::size_t> (start), static_cast<std::size_t> (available))
                   : "");
    EXPECT_EQ (buffer[static_cast<std::size_t> (count)], '#') << "wrote past the delivered bytes";

    int64 position = -1;
    EXPECT_EQ (stream.tell (&position), kResultOk);
    EXPECT_EQ (position, start + available);
}

// The cases cover a read inside the data, exactly to the end, across the end, at the end (10),
// past the end (12) and a zero-length request.
INSTANTIATE_TEST_SUITE_P (Cases, MemoryStreamRead,
                          ::testing::Values (ReadCase{0, 4}, ReadCase{0, 10}, ReadCase{3, 10}, ReadCase{8, 4},
                                             ReadCase{9, 1}, ReadCase{10, 4}, ReadCase{12, 4},
                                             ReadCase{5, 0}));

TEST (MemoryStream, ReadWithoutACountPointerStillReads)
{
    MemoryStream stream (bytesOf (digits));
    char buffer[3] = {};
    EXPECT_EQ (stream.read (buffer, 3, nullptr), kResultOk);
    EXPECT_EQ (std::string (buffer, 3), "012");
    EXPECT_EQ (stream.position(), 3);
}

// Each call breaks exactly one rule: a negative count or a null buffer.
TEST (MemoryStream, InvalidReadsAndWritesChangeNothing)
{
    MemoryStream stream (bytesOf (digits));
    stream.seek (4, IBStream::kIBSeekSet, nullptr);
    char buffer[4] = {};
    // A value no successful call would report, so any write to the count is seen.
    int32 count = 77;

    EXPECT_EQ (stream.read (buffer, -1, &count), kInvalidArgument);
    EXPECT_EQ (stream.read (nullptr, 2, &count), kInvalidArgument);
    EXPECT_EQ (stream.write (buffer, -1, &count), kInvalidArgument);
    EXPECT_EQ (stream.write (nullptr, 2, &count), kInvalidArgument);
    EXPECT_EQ (count, 77);
    EXPECT_EQ (stream.position(), 4);
    EXPECT_EQ (stream.bytes(), bytesOf (digits));
}

struct WriteCase
{
    std::string initial;
    std::int64_t start;
    std::string written;
    std::string expected;
};

class MemoryStreamWrite : public ::testing::TestWithParam<WriteCase>
{
};

// The cursor ends at start plus the written length, even when the write began past the old end.
TEST_P (MemoryStreamWrite, OverwritesGrowsAndZeroFillsGaps)
{
    const auto& c = GetParam();
    MemoryStream stream (bytesOf (c.initial));
    ASSERT_EQ (stream.seek (c.start, IBStream::kIBSeekSet, nullptr), kResultOk);

    auto data = c.written;
    int32 count = -1;
    EXPECT_EQ (stream.write (data.data(), static_cast<int32> (data.size()), &count), kResultOk);
    EXPECT_EQ (count, static_cast<int32> (data.size()));
    EXPECT_EQ (stream.bytes(), bytesOf (c.expected));
    EXPECT_EQ (stream.position(), c.start + static_cast<std::int64_t> (data.size()));
}

// The cases cover writing into an empty stream, overwriting inside, overwriting and extending,
// appending at the end, writing two bytes past the end (the gap becomes two zero bytes), and
// writing nothing.
INSTANTIATE_TEST_SUITE_P (Cases, MemoryStreamWrite,
                          ::testing::Values (WriteCase{"", 0, "abc", "abc"},
                                             WriteCase{"0123", 1, "ab", "0ab3"},
                                             WriteCase{"0123", 3, "abc", "012abc"},
                                             WriteCase{"0123", 4, "ab", "0123ab"},
                                             WriteCase{"01", 4, "ab", std::string ("01\0\0ab", 6)},
                                             WriteCase{"0123", 2, "", "0123"}));

struct SeekCase
{
    std::int64_t cursor;
    int32 mode;
    std::int64_t offset;
    tresult code;
    std::int64_t expected; // the cursor afterwards
};

class MemoryStreamSeek : public ::testing::TestWithParam<SeekCase>
{
};

TEST_P (MemoryStreamSeek, MovesRelativeToItsOriginOrRefuses)
{
    const auto& c = GetParam();
    MemoryStream stream (bytesOf (digits));
    ASSERT_EQ (stream.seek (c.cursor, IBStream::kIBSeekSet, nullptr), kResultOk);

    // A value seek never produces, so an untouched result can be told apart on refusal.
    int64 result = -99;
    EXPECT_EQ (stream.seek (c.offset, c.mode, &result), c.code);
    EXPECT_EQ (stream.position(), c.expected);

    if (c.code == kResultOk)
        EXPECT_EQ (result, c.expected);
    else
        EXPECT_EQ (result, -99);
}

// Origins are 0 (set), the cursor (5) and the end (10). End plus 4 lands at 14, past the data, and
// is accepted. A target below zero, such as 5 - 6 = -1 or 10 - 11 = -1, is refused, as is mode 3,
// which names none of the three origins.
INSTANTIATE_TEST_SUITE_P (Cases, MemoryStreamSeek,
                          ::testing::Values (SeekCase{5, IBStream::kIBSeekSet, 2, kResultOk, 2},
                                             SeekCase{5, IBStream::kIBSeekCur, 3, kResultOk, 8},
                                             SeekCase{5, IBStream::kIBSeekCur, -5, kResultOk, 0},
                                             SeekCase{5, IBStream::kIBSeekEnd, -1, kResultOk, 9},
                                             SeekCase{5, IBStream::kIBSeekEnd, 4, kResultOk, 14},
                                             SeekCase{5, IBStream::kIBSeekSet, -1, kInvalidArgument, 5},
                                             SeekCase{5, IBStream::kIBSeekCur, -6, kInvalidArgument, 5},
                                             SeekCase{5, IBStream::kIBSeekEnd, -11, kInvalidArgument, 5},
                                             SeekCase{5, 3, 0, kInvalidArgument, 5}));

TEST (MemoryStream, TellNeedsSomewhereToWrite)
{
    MemoryStream stream;
    EXPECT_EQ (stream.tell (nullptr), kInvalidArgument);
}

TEST (MemoryStream, SizeCanBeReadAndChangedWithoutMovingTheCursor)
{
    MemoryStream stream (bytesOf (digits));
    // The cursor is placed where shrinking to 3 will leave it beyond the end.
    stream.seek (7, IBStream::kIBSeekSet, nullptr);

    int64 size = 0;
    EXPECT_EQ (stream.getStreamSize (size), kResultOk);
    EXPECT_EQ (size, 10);

    EXPECT_EQ (stream.setStreamSize (3), kResultOk);
    EXPECT_EQ (stream.bytes(), bytesOf ("012"));
    // Growing fills the new bytes with zeros. The truncated "3456" does not come back.
    EXPECT_EQ (stream.setStreamSize (5), kResultOk);
    EXPECT_EQ (stream.bytes(), bytesOf (std::string ("012\0\0", 5)));
    EXPECT_EQ (stream.setStreamSize (-1), kInvalidArgument);
    // Neither size change moved the cursor, although it now lies past the 5-byte end.
    EXPECT_EQ (stream.position(), 7);
}

TEST (MemoryStream, AnswersBothStreamInterfacesAndNoOther)
{
    MemoryStream stream;
    void* object = nullptr;

    EXPECT_EQ (stream.queryInterface (IBStream::iid, &object), kResultOk);
    // The pointer must be the object cast to the queried interface, so later calls through it
    // reach this stream.
    EXPECT_EQ (object, static_cast<IBStream*> (&stream));
    EXPECT_EQ (stream.queryInterface (ISizeableStream::iid, &object), kResultOk);
    EXPECT_EQ (object, static_cast<ISizeableStream*> (&stream));
    // Any interface other than the two stream ones is refused, and the out-pointer is set to null.
    EXPECT_EQ (stream.queryInterface (Vst::IEventList::iid, &object), kNoInterface);
    EXPECT_EQ (object, nullptr);
}

TEST (MemoryStream, PlainKindAnswersOnlyTheByteStream)
{
    MemoryStream stream (bytesOf (digits), StreamKind::plain);
    void* object = nullptr;

    EXPECT_EQ (stream.queryInterface (IBStream::iid, &object), kResultOk);
    EXPECT_EQ (object, static_cast<IBStream*> (&stream));
    EXPECT_EQ (stream.queryInterface (ISizeableStream::iid, &object), kNoInterface);
    EXPECT_EQ (object, nullptr);
}

} // namespace
