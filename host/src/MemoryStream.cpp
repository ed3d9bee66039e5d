/*
 * An IBStream kept in a byte vector, with one cursor shared by read, write and seek, used to hand
 * state to and from a plug-in. After a seek the cursor may sit past the end: a read there returns
 * no bytes, and a write there fills the gap with zeros. A plain stream refuses ISizeableStream in
 * queryInterface, so the plug-in sees a stream without size queries even though the methods exist.
 */
#include "tambro/host/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace tambro::host
{

using namespace Steinberg;

MemoryStream::MemoryStream (std::vector<std::uint8_t> initialBytes, StreamKind streamKind)
    : data (std::move (initialBytes))
    , kind (streamKind)
{
}

tresult PLUGIN_API MemoryStream::queryInterface (const TUID iid, void** obj)
{
    if (kind == StreamKind::plain && obj != nullptr && FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
    {
        *obj = nullptr;
        return kNoInterface;
    }

    return Base::queryInterface (iid, obj);
}

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return kInvalidArgument;

    const auto size = static_cast<std::int64_t> (data.size());
    // The count is the number of bytes left after the cursor, clamped to 0..numBytes. With 10
    // bytes and the cursor at 8, asking for 5 gives 2; with the cursor at 12 it gives 0, still
    // with kResultOk.
    const auto count = static_cast<int32> (std::clamp<std::int64_t> (size - cursor, 0, numBytes));

    if (count > 0)
        std::memcpy (buffer, data.data() + cursor, static_cast<std::size_t> (count));

    // The cursor moves only by the bytes actually read.
    cursor += count;

    if (numBytesRead != nullptr)
        *numBytesRead = count;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return kInvalidArgument;

    // The vector grows to cursor + numBytes when that is larger. With 4 bytes and the cursor at 6,
    // writing 3 gives a size of 9, with bytes 4 and 5 set to zero.
    const auto end = static_cast<std::size_t> (cursor + numBytes);

    if (end > data.size())
        data.resize (end, 0);

    if (numBytes > 0)
        std::memcpy (data.data() + cursor, buffer, static_cast<std::size_t> (numBytes));

    cursor += numBytes;

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    std::int64_t target = 0;

    switch (mode)
    {
    case IBStream::kIBSeekSet:
        target = pos;
        break;
    case IBStream::kIBSeekCur:
        target = cursor + pos;
        break;
    case IBStream::kIBSeekEnd:
        target = static_cast<std::int64_t> (data.size()) + pos;
        break;
    default:
        return kInvalidArgument;
    }

    // A seek before the start is refused and leaves the cursor where it was; a seek past the end
    // is allowed.
    if (target < 0)
        return kInvalidArgument;

    cursor = target;

    if (result != nullptr)
        *result = cursor;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = cursor;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::getStreamSize (int64& size)
{
    size = static_cast<int64> (data.size());
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::setStreamSize (int64 size)
{
    if (size < 0)
        return kInvalidArgument;

    // Resizing never moves the cursor, and bytes added by growing are zero.
    data.resize (static_cast<std::size_t> (size), 0);
    return kResultOk;
}

} // namespace tambro::host
