#pragma once

#include <pluginterfaces/base/funknownimpl.h>
#include <pluginterfaces/base/ibstream.h>

#include <cstdint>
#include <vector>

namespace tambro::host
{

// Whether a stream offers ISizeableStream. Hosts differ: some hand the plug-in a stream whose
// size it can ask for, others one that it has to read until no bytes are left.
enum class StreamKind
{
    sizeable,
    plain
};

// A growable byte stream in memory, as a host hands it to getState/setState.
//
// Semantics:
//  - read copies min(numBytes, bytes left after the cursor) bytes and answers kResultOk, also
//    when that is fewer than asked for or none at all (at or past the end); numBytesRead (if
//    given) receives the count. A negative count, or a null buffer with a positive count, is
//    kInvalidArgument and reads nothing.
//  - write stores at the cursor, overwriting and growing as needed; writing after a seek past the
//    end fills the gap with zero bytes.
//  - seek moves to kIBSeekSet/kIBSeekCur/kIBSeekEnd + pos; a target before the start or an
//    unknown mode is kInvalidArgument and leaves the cursor. Seeking past the end is allowed.
//  - ISizeableStream: getStreamSize answers the byte count; setStreamSize truncates or zero-pads
//    and leaves the cursor where it was. A stream of the plain kind answers kNoInterface when
//    asked for ISizeableStream, as the stream of a host without it does.
// The stream is owned by the host (for example on the stack); the plug-in's reference counting
// does not delete it, so it must outlive the call it is passed to.
class MemoryStream : public Steinberg::U::ImplementsNonDestroyable<
                         Steinberg::U::Directly<Steinberg::IBStream, Steinberg::ISizeableStream>>
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<std::uint8_t> initialBytes, StreamKind kind = StreamKind::sizeable);

    const std::vector<std::uint8_t>& bytes() const { return data; }
    std::int64_t position() const { return cursor; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes,
                                         Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode,
                                        Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override;

private:
    std::vector<std::uint8_t> data;
    std::int64_t cursor = 0;
    StreamKind kind = StreamKind::sizeable;
};

} // namespace tambro::host
