#include "processor/StateGuard.h"

#include <cstdint>
#include <limits>

namespace
{
// The type markers of JUCE's var stream format.
enum VarMarker : std::uint8_t
{
    intMarker = 1,
    boolTrueMarker = 2,
    boolFalseMarker = 3,
    doubleMarker = 4,
    stringMarker = 5,
    int64Marker = 6,
    arrayMarker = 7,
    binaryMarker = 8
};

// Whether the bytes are well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing beyond U+10FFFF. JUCE writes a name back with as many bytes as
// its decoded characters need. For well-formed text that is the number of bytes it was read from;
// for other text it can be fewer, and the name is then saved without its terminator and read back
// as another tree.
bool isWellFormedUtf8 (const std::uint8_t* next, const std::uint8_t* end)
{
    while (next != end)
    {
        const std::uint32_t lead = *next++;

        if (lead < 0x80)
            continue;

        const int numContinuations = lead >= 0xf0 ? 3 : (lead >= 0xe0 ? 2 : 1);
        const std::uint32_t smallest[] = {0x80, 0x800, 0x10000};
        std::uint32_t code = lead & (0x3fu >> numContinuations);

        if (lead < 0xc2 || lead > 0xf4 || end - next < numContinuations)
            return false;

        for (int i = 0; i < numContinuations; ++i, ++next)
        {
            if ((*next & 0xc0u) != 0x80u)
                return false;

            code = (code << 6) | (*next & 0x3fu);
        }

        if (code < smallest[numContinuations - 1] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
    }

    return true;
}

// Follows JUCE's ValueTree::readFromStream and var::readFromStream over a byte range. Every
// function answers false as soon as a read would leave the range or the stream holds something
// that the writer never produces and the reader does not handle safely.
class TreeWalk
{
public:
    TreeWalk (const void* data, size_t numBytes)
        : next (static_cast<const std::uint8_t*> (data))
        , end (next + numBytes)
    {
    }

    bool tree (int depth)
    {
        int numProperties = 0;
        int numChildren = 0;

        if (depth > StateGuard::maxNestingDepth || !name() || !count (numProperties))
            return false;

        for (int i = 0; i < numProperties; ++i)
            if (!name() || !value (depth))
                return false;

        if (!count (numChildren))
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (!tree (depth + 1))
                return false;

        return true;
    }

private:
    size_t remaining() const { return (size_t)(end - next); }

    bool skip (size_t numBytes)
    {
        if (numBytes > remaining())
            return false;

        next += numBytes;
        return true;
    }

    bool byte (std::uint8_t& result)
    {
        if (remaining() == 0)
            return false;

        result = *next++;
        return true;
    }

    // A type or property name: a zero-terminated, well-formed UTF-8 string whose first byte is not
    // the terminator.
    bool name()
    {
        for (auto* p = next; p != end; ++p)
        {
            if (*p == 0)
            {
                const bool isValid = p != next && isWellFormedUtf8 (next, p);
                next = p + 1;
                return isValid;
            }
        }

        return false;
    }

    // JUCE's compressed int: a length byte (top bit: negative) and up to four little-endian bytes.
    bool compressedInt (int& result)
    {
        std::uint8_t sizeByte = 0;

        if (!byte (sizeByte))
            return false;

        const size_t numBytes = sizeByte & 0x7fu;

        if (numBytes > 4 || numBytes > remaining())
            return false;

        std::uint32_t bits = 0;

        for (size_t i = 0; i < numBytes; ++i)
            bits |= (std::uint32_t)next[i] << (8 * i);

        next += numBytes;
        const auto magnitude = (std::int32_t)bits;

        // The reader negates the number when the top bit of the length byte is set: the
        // smallest int has no negation.
        if ((sizeByte & 0x80u) != 0 && magnitude == std::numeric_limits<std::int32_t>::min())
            return false;

        result = (sizeByte & 0x80u) != 0 ? -magnitude : magnitude;
        return true;
    }

    bool count (int& result) { return compressedInt (result) && result >= 0; }

    bool value (int depth)
    {
        int numBytes = 0;
        std::uint8_t marker = 0;

        if (!count (numBytes))
            return false;

        if (numBytes == 0)
            return true;

        if (!byte (marker))
            return false;

        const auto payloadSize = (size_t)numBytes - 1;

        switch (marker)
        {
        case intMarker:
            return skip (4);
        case int64Marker:
        case doubleMarker:
            return skip (8);
        case boolTrueMarker:
        case boolFalseMarker:
            return true;
        case arrayMarker:
            return array (depth + 1);
        case stringMarker:
        case binaryMarker:
        default: // the reader takes the payload of a string or binary value whole, and skips others
            return skip (payloadSize);
        }
    }

    bool array (int depth)
    {
        int numElements = 0;

        if (depth > StateGuard::maxNestingDepth || !count (numElements))
            return false;

        for (int i = 0; i < numElements; ++i)
            if (!value (depth))
                return false;

        return true;
    }

    const std::uint8_t* next;
    const std::uint8_t* const end;
};
} // namespace

bool StateGuard::isReadableTree (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return false;

    return TreeWalk (data, numBytes).tree (0);
}
