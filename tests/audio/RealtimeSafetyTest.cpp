// processBlock allocates nothing: every allocation of this executable passes through the counters
// below, and the count must not move while blocks are processed, whatever the MIDI (including
// system-exclusive messages longer than a juce::MidiMessage holds without allocating). The
// counters see every global operator new (plain, array, aligned and nothrow, all replaced here)
// and, through the linker's --wrap, every C allocation function (malloc, calloc, realloc,
// aligned_alloc, posix_memalign, memalign, valloc, pvalloc) called from code linked into the
// executable, JUCE's included.

#include "AudioRig.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;

void count()
{
    if (counting)
        ++allocations;
}

// The replaced operators allocate through the C functions, so the counters see them there.
void* allocateOrNull (std::size_t size, std::size_t alignment) noexcept
{
    void* p = nullptr;
    const auto aligned = std::max (alignment, sizeof (void*));
    return posix_memalign (&p, aligned, size == 0 ? 1 : size) == 0 ? p : nullptr;
}

void* allocate (std::size_t size, std::size_t alignment = alignof (std::max_align_t))
{
    if (void* p = allocateOrNull (size, alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

extern "C"
{
    void* __real_malloc (std::size_t size);
    void* __real_calloc (std::size_t count, std::size_t size);
    void* __real_realloc (void* p, std::size_t size);
    void* __real_aligned_alloc (std::size_t alignment, std::size_t size);
    int __real_posix_memalign (void** p, std::size_t alignment, std::size_t size);
    void* __real_memalign (std::size_t alignment, std::size_t size);
    void* __real_valloc (std::size_t size);
    void* __real_pvalloc (std::size_t size);

    void* __wrap_malloc (std::size_t size)
    {
        count();
        return __real_malloc (size);
    }
    void* __wrap_calloc (std::size_t n, std::size_t size)
    {
        count();
        return __real_calloc (n, size);
    }
    void* __wrap_realloc (void* p, std::size_t size)
    {
        count();
        return __real_realloc (p, size);
    }
    void* __wrap_aligned_alloc (std::size_t alignment, std::size_t size)
    {
        count();
        return __real_aligned_alloc (alignment, size);
    }
    int __wrap_posix_memalign (void** p, std::size_t alignment, std::size_t size)
    {
        count();
        return __real_posix_memalign (p, alignment, size);
    }
    void* __wrap_memalign (std::size_t alignment, std::size_t size)
    {
        count();
        return __real_memalign (alignment, size);
    }
    void* __wrap_valloc (std::size_t size)
    {
        count();
        return __real_valloc (size);
    }
    void* __wrap_pvalloc (std::size_t size)
    {
        count();
        return __real_pvalloc (size);
    }
}

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocate (size, static_cast<std::size_t> (alignment));
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocate (size, static_cast<std::size_t> (alignment));
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull (size, alignof (std::max_align_t));
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull (size, alignof (std::max_align_t));
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull (size, static_cast<std::size_t> (alignment));
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull (size, static_cast<std::size_t> (alignment));
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

namespace
{
struct alignas (64) CacheLine
{
    char bytes[64];
};

void* posixMemalign()
{
    void* p = nullptr;
    return posix_memalign (&p, 64, 64) == 0 ? p : nullptr;
}

// Each way of allocating a block. In this executable every operator new allocates with
// posix_memalign, so std::free frees every one of these blocks.
const struct
{
    const char* name;
    void* (*allocate)();
} allocationRoutes[] = {
    {"new", []() -> void* { return new char; }},
    {"new[]", []() -> void* { return new char[8]; }},
    {"aligned new", []() -> void* { return new CacheLine; }},
    {"aligned new[]", []() -> void* { return new CacheLine[2]; }},
    {"nothrow new", []() -> void* { return new (std::nothrow) char; }},
    {"aligned nothrow new", []() -> void* { return new (std::nothrow) CacheLine; }},
    {"malloc", [] { return std::malloc (8); }},
    {"calloc", [] { return std::calloc (1, 8); }},
    {"realloc", [] { return std::realloc (nullptr, 8); }},
    {"aligned_alloc", [] { return std::aligned_alloc (64, 64); }},
    {"posix_memalign", posixMemalign},
    {"memalign", [] { return memalign (64, 64); }},
    {"valloc", [] { return valloc (64); }},
    {"pvalloc", [] { return pvalloc (64); }},
};

// Holds each block until it is freed, so that the compiler cannot drop an allocation whose block
// is freed unused.
void* volatile allocated = nullptr;
} // namespace

// The test below can only see what the counters see: each way of allocating is counted.
TEST (RealtimeSafety, EveryAllocationFunctionIsCounted)
{
    for (const auto& route : allocationRoutes)
    {
        allocations = 0;
        counting = true;
        allocated = route.allocate();
        counting = false;
        EXPECT_NE (allocated, nullptr) << route.name;
        EXPECT_GE (allocations, 1) << route.name;
        std::free (allocated);
    }
}

TEST (RealtimeSafety, ProcessBlockAllocatesNothing)
{
    for (int outputs : {1, 2})
    {
        TambroProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (outputs == 1 ? juce::AudioChannelSet::mono()
                                             : juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
        processor.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> buffer (outputs, 512);
        juce::MidiBuffer midi;
        const std::uint8_t sysex[] = {0xf0, 0x7e, 0x7f, 0x06, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xf7};
        midi.addEvent (sysex, (int)sizeof sysex, 3);
        for (int note : {36, 38, 39, 42, 46, 45, 37})
            midi.addEvent (juce::MidiMessage::noteOn (1 + note % 16, note, (juce::uint8)100), note * 5);
        midi.addEvent (juce::MidiMessage::noteOff (1, 36), 400);
        juce::MidiBuffer noMidi;

        allocations = 0;
        counting = true;
        processor.pendingTriggers[snare] = 90;
        for (int block = 0; block < 200; ++block)
        {
            if (block % 50 == 0)
                processor.pendingTriggers[(size_t)(block / 50)] = 100;
            processor.processBlock (buffer, block % 20 == 0 ? midi : noMidi);
        }
        counting = false;
        EXPECT_EQ (allocations, 0) << outputs;
        EXPECT_GT (processor.meterValues[1].load(), 0.0f);
    }
}
