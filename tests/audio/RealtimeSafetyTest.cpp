// processBlock allocates nothing: every allocation of this executable passes through the counters
// below (operator new, and malloc, calloc and realloc, which the linker routes here for all code
// linked into the executable, JUCE's included), and the count must not move while blocks are
// processed, whatever the MIDI (including system-exclusive messages longer than a juce::MidiMessage
// holds without allocating).

#include "AudioRig.h"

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

void* allocate (std::size_t size)
{
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

extern "C"
{
    void* __real_malloc (std::size_t size);
    void* __real_calloc (std::size_t count, std::size_t size);
    void* __real_realloc (void* p, std::size_t size);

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
}

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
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
