/*
 * Reads a saved state as a binary tree: each node is a NUL-ended type name, a counted list of
 * properties (a NUL-ended name, then a value prefixed by its compressed-int size and led by a
 * marker byte) and a counted list of child nodes. readSavedNumbers keeps the root's children that
 * carry an "id" string, with their "value" number, and fails as a whole when any count or size
 * runs past the bytes. savedParameterReadings turns those numbers into one reading per table
 * entry, in the table's order, each with its range.
 */
#include "SavedState.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tambro::fuzz
{
namespace
{
// Stands for a value that is absent or not a number; checkRanges rejects it because it is not
// finite.
constexpr auto missing = std::numeric_limits<double>::quiet_NaN();

// The value markers of JUCE's var stream format.
enum Marker : std::uint8_t
{
    intMarker = 1,
    doubleMarker = 4,
    stringMarker = 5,
    int64Marker = 6
};

// Reads front to back with one position; the ok flag, once cleared, makes every later read fail,
// so a failure anywhere shows at the end of readRoot.
class TreeReader
{
public:
    explicit TreeReader (const Bytes& bytesToRead)
        : bytes (bytesToRead)
    {
    }

    // The root's children, or nothing when the tree does not fit in the bytes.
    std::optional<std::vector<SavedNumber>> readRoot()
    {
        std::vector<SavedNumber> children;

        if (!text() || !skipProperties())
            return std::nullopt;

        const auto numChildren = compressedInt();

        for (std::int64_t i = 0; ok && i < numChildren; ++i)
        {
            auto child = readChild();
            if (child.has_value())
                children.push_back (*child);
        }

        // Children read before a failure are dropped along with the rest.
        return ok ? std::optional (children) : std::nullopt;
    }

private:
    // A child of the root: its "id" and "value" properties, and its own children skipped.
    std::optional<SavedNumber> readChild()
    {
        SavedNumber number{"", missing, std::nullopt};
        bool hasId = false;
        text();
        const auto numProperties = compressedInt();

        for (std::int64_t i = 0; ok && i < numProperties; ++i)
        {
            const auto name = text();
            const auto value = readValue();

            if (name == "id" && value.text.has_value())
            {
                number.id = *value.text;
                hasId = true;
            }
            else if (name == "value")
            {
                number.value = value.number;
                number.doubleOffset = value.doubleOffset;
            }
        }

        skipChildren();
        // A child without a string "id" is left out, whatever its value.
        return hasId ? std::optional (number) : std::nullopt;
    }

    struct Value
    {
        double number = missing;
        std::optional<std::string> text;
        std::optional<std::size_t> doubleOffset;
    };

    Value readValue()
    {
        Value value;
        const auto size = compressedInt();

        // The size is compared with the bytes left rather than added to position, so the sum
        // cannot overflow.
        if (!ok || size < 0 || (std::size_t)size > bytes.size() - position)
            return fail(), value;

        const auto start = position;
        // The position moves past the whole value even when its marker is unknown, so such a value
        // is skipped and keeps NaN.
        position += (std::size_t)size;

        if (size == 0)
            return value;

        const auto marker = bytes[start];
        const auto* payload = bytes.data() + start + 1;

        // The size counts the marker byte: a double is 1 + 8 = 9 bytes, an int 1 + 4 = 5, and the
        // string "ab" is marker, two characters and NUL, 4 bytes.
        if (marker == doubleMarker && size == 9)
        {
            std::memcpy (&value.number, payload, 8);
            value.doubleOffset = start + 1;
        }
        else if (marker == intMarker && size == 5)
            value.number = (double)little<std::int32_t> (payload);
        else if (marker == int64Marker && size == 9)
            value.number = (double)little<std::int64_t> (payload);
        else if (marker == stringMarker && size >= 2 && bytes[start + (std::size_t)size - 1] == 0)
            value.text = std::string (reinterpret_cast<const char*> (payload), (std::size_t)size - 2);

        return value;
    }

    void skipChildren()
    {
        const auto numChildren = compressedInt();

        for (std::int64_t i = 0; ok && i < numChildren; ++i)
        {
            text();
            skipProperties();
            skipChildren();
        }
    }

    bool skipProperties()
    {
        const auto numProperties = compressedInt();

        for (std::int64_t i = 0; ok && i < numProperties; ++i)
        {
            text();
            readValue();
        }

        return ok;
    }

    std::optional<std::string> text()
    {
        const auto* start = bytes.data() + position;
        // Searches only the bytes left; a name with no NUL before the end fails.
        const auto* end = static_cast<const std::uint8_t*> (std::memchr (start, 0, bytes.size() - position));

        if (!ok || end == nullptr)
            return fail(), std::nullopt;

        position += (std::size_t) (end - start) + 1;
        return std::string (reinterpret_cast<const char*> (start), (std::size_t) (end - start));
    }

    // JUCE's compressed int: a byte with the count of bytes that follow (and the sign in its top
    // bit), then the magnitude in that many little-endian bytes.
    std::int64_t compressedInt()
    {
        if (!ok || position >= bytes.size())
            return fail(), 0;

        const auto head = bytes[position++];
        // Example: 0x01 0x17 reads 23; 0x82 0x00 0x01 reads two bytes, magnitude 256, and the set
        // top bit makes it -256. A count above four fails.
        const auto numBytes = (std::size_t) (head & 0x7f);

        if (numBytes > 4 || numBytes > bytes.size() - position)
            return fail(), 0;

        std::int64_t magnitude = 0;
        for (std::size_t i = 0; i < numBytes; ++i)
            magnitude |= (std::int64_t)bytes[position++] << (8 * i);

        return (head & 0x80) != 0 ? -magnitude : magnitude;
    }

    template <typename T>
    static T little (const std::uint8_t* payload)
    {
        T value;
        std::memcpy (&value, payload, sizeof value);
        return value;
    }

    void fail() { ok = false; }

    const Bytes& bytes;
    std::size_t position = 0;
    bool ok = true;
};

struct SavedRange
{
    const char* id;
    double minimum, maximum;
};

// Each saved id with the range its value must lie in; the readings come out in this order.
constexpr std::array<SavedRange, numParameters> savedRanges{
    {{"kick_level", 0, 1}, {"kick_tune", 0, 1},   {"kick_decay", 0, 1}, {"snare_level", 0, 1},
     {"snare_tune", 0, 1}, {"snare_decay", 0, 1}, {"clap_level", 0, 1}, {"clap_tune", 0, 1},
     {"clap_decay", 0, 1}, {"chat_level", 0, 1},  {"chat_tune", 0, 1},  {"chat_decay", 0, 1},
     {"ohat_level", 0, 1}, {"ohat_tune", 0, 1},   {"ohat_decay", 0, 1}, {"tom_level", 0, 1},
     {"tom_tune", 0, 1},   {"tom_decay", 0, 1},   {"rim_level", 0, 1},  {"rim_tune", 0, 1},
     {"rim_decay", 0, 1},  {"drive", 0, 1},       {"volume", -60, 6}}};

bool isInside (double value, const SavedRange& range)
{
    // NaN is never inside, so it counts as outside when a parameter is named twice.
    return value >= range.minimum && value <= range.maximum;
}
} // namespace

std::optional<std::vector<SavedNumber>> readSavedNumbers (const Bytes& bytes)
{
    return TreeReader (bytes).readRoot();
}

std::vector<ParameterReading> savedParameterReadings (const std::vector<SavedNumber>& saved)
{
    std::vector<ParameterReading> readings;

    for (const auto& range : savedRanges)
    {
        // A parameter named twice reads its first value outside the range, if any.
        std::optional<double> value;

        // Trace for range 0 to 1 and values 0.5, 2, 3: 0.5 is taken first, 2 replaces it because 2
        // is outside and 0.5 inside, and 3 does not replace the 2.
        for (const auto& number : saved)
            if (number.id == range.id && (!value.has_value() || !isInside (number.value, range)))
                if (!value.has_value() || isInside (*value, range))
                    value = number.value;

        // A value that is missing, or no number, reads NaN.
        const auto name =
            std::string ("saved ") + range.id + (value.has_value() ? "" : " (no child names it)");
        readings.push_back ({name, value.value_or (missing), range.minimum, range.maximum});
    }

    return readings;
}

} // namespace tambro::fuzz
