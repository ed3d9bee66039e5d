// Block lengths that break the promise of setupProcessing: a block longer than the maximum is
// rendered as a host that kept the promise would have it rendered, a negative length and a maximum
// without samples are refused and change nothing, and so is a maximum whose buffers cannot be had.
// Under the sanitizer build these also show that no call reads or writes outside a buffer.

#include "Vst3TestSupport.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMBRO_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef TAMBRO_ADDRESS_SANITIZER
// The sanitizer's allocator cannot live under an address-space limit: it answers allocations of
// more than 4 GB with null instead (which JUCE turns into std::bad_alloc), in every test of this
// program.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=4096";
}
#endif

namespace tambro::test
{
namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double sampleRate = 48000.0;
constexpr int32 largeMaximum = 4096;

// Notes on every voice, at absolute positions around and beyond the maxima of the cases below.
const std::vector<Event> notes = []
{
    const std::pair<int32, int16> onsets[] = {{0, 36},   {100, 42}, {511, 38},  {512, 46},
                                              {519, 39}, {700, 45}, {2048, 37}, {4095, 42}};
    std::vector<Event> events;
    for (const auto& [position, pitch] : onsets)
        events.push_back (host::noteOn (position, pitch, host::velocityFromMidi (100)));
    return events;
}();

const std::vector<host::AutomationPoint> automation{{vst3ParamId ("kick_tune"), 300, 0.8},
                                                    {vst3ParamId ("drive"), 515, 0.9},
                                                    {vst3ParamId ("volume"), 900, 0.7}};

float peakFrom (const std::vector<std::vector<float>>& channels, std::size_t start)
{
    float peak = 0.0f;
    for (const auto& channel : channels)
        for (std::size_t i = start; i < channel.size(); ++i)
            peak = std::max (peak, std::abs (channel[i]));
    return peak;
}

// Holds the process's address space to what it uses now and a few gigabytes more, so that an
// allocation far beyond that fails whatever memory the machine has. Without effect in the sanitizer
// build (see above).
class ScopedAddressSpaceLimit
{
public:
    ScopedAddressSpaceLimit()
    {
        ::getrlimit (RLIMIT_AS, &previous);
#ifndef TAMBRO_ADDRESS_SANITIZER
        constexpr unsigned long long headroom = 4ull << 30;
        unsigned long long pages = 0;
        std::ifstream ("/proc/self/statm") >> pages;
        rlimit limit = previous;
        limit.rlim_cur = (rlim_t)(pages * (unsigned long long)::sysconf (_SC_PAGESIZE) + headroom);
        EXPECT_EQ (::setrlimit (RLIMIT_AS, &limit), 0);
#endif
    }

    ~ScopedAddressSpaceLimit()
    {
        ::setrlimit (RLIMIT_AS, &previous);
    }

    ScopedAddressSpaceLimit (const ScopedAddressSpaceLimit&) = delete;
    ScopedAddressSpaceLimit& operator= (const ScopedAddressSpaceLimit&) = delete;

private:
    rlimit previous{};
};

class BlockLength : public BundleTest
{
protected:
    static std::unique_ptr<host::PluginInstance> playing (int32 maximum)
    {
        auto plugin = newInstance();
        plugin->startProcessing (sampleRate, maximum);
        return plugin;
    }
};

// A block of `length` after a setup with `maximum`: its notes sound as after a setup with a maximum
// large enough for them (two such blocks, the second going on from the first), and its notes and
// parameter changes together as when a host sends the same in blocks of the maximum (the client
// applies a block's parameter changes at its start, so a long block's changes would act earlier).
TEST_F (BlockLength, BlockLongerThanTheMaximumSoundsAsInBlocksOfTheMaximum)
{
    struct Case
    {
        int32 maximum, length;
    };
    const Case cases[] = {{512, 520}, {512, 4096}, {1, 4096}};

    for (const auto& [maximum, length] : cases)
    {
        SCOPED_TRACE (testing::Message() << "maximum " << maximum << ", blocks of " << length);
        const auto notesExpected = playing (largeMaximum)->render (2 * length, length, notes);
        const auto notesRendered = playing (maximum)->render (2 * length, length, notes);
        const auto expected = playing (maximum)->render (length, maximum, notes, automation);
        const auto rendered = playing (maximum)->render (length, length, notes, automation);

        ASSERT_EQ (notesExpected.code, kResultOk);
        ASSERT_GT (peakFrom (notesExpected.channels, (std::size_t)length), 0.01f);
        EXPECT_EQ (notesRendered.code, kResultOk);
        EXPECT_TRUE (sameBits (notesRendered.channels, notesExpected.channels));

        ASSERT_EQ (expected.code, kResultOk);
        ASSERT_GT (peakFrom (expected.channels, (std::size_t)maximum), 0.01f);
        EXPECT_EQ (rendered.code, kResultOk);
        EXPECT_TRUE (sameBits (rendered.channels, expected.channels));
    }
}

// The refused block writes no sample and takes neither its notes nor its parameter changes: what
// follows is what an instance that never saw it plays.
TEST_F (BlockLength, NegativeLengthIsRefusedAndWritesNothing)
{
    constexpr int32 maximum = 512;
    auto plugin = playing (maximum);
    const auto expected = playing (maximum)->render (3 * maximum, maximum, notes, automation);

    host::EventList events;
    events.add (host::noteOn (0, 38, 1.0f));
    host::ParameterChanges changes;
    changes.add (vst3ParamId ("volume"), 0, 1.0);

    EXPECT_EQ (plugin->process (-1, &events, &changes), kInvalidArgument);
    for (const auto* channel : plugin->outputChannels())
        for (int32 i = 0; i < maximum; ++i)
            ASSERT_TRUE (std::isnan (channel[i])) << "sample " << i << " written";

    const auto rendered = plugin->render (3 * maximum, maximum, notes, automation);
    EXPECT_EQ (rendered.code, kResultOk);
    EXPECT_TRUE (sameBits (rendered.channels, expected.channels));
}

// A setup without a sample in its maximum is refused and the previous setup, at another sample
// rate, stays in force for the activation that follows.
TEST_F (BlockLength, SetupWithoutSamplesIsRefusedAndTheLastSetupStays)
{
    constexpr int32 maximum = 512;
    const auto expected = playing (maximum)->render (3 * maximum, maximum, notes);

    for (const int32 refusedMaximum : {0, -1, std::numeric_limits<int32>::min()})
    {
        SCOPED_TRACE (testing::Message() << "maximum " << refusedMaximum);
        auto plugin = newInstance();
        ASSERT_EQ (plugin->activateDefaultBuses(), kResultOk);
        ASSERT_EQ (plugin->setupProcessing (sampleRate, maximum), kResultOk);

        EXPECT_EQ (plugin->setupProcessing (44100.0, refusedMaximum), kInvalidArgument);

        ASSERT_EQ (plugin->setActive (true), kResultOk);
        plugin->setProcessing (true);
        const auto rendered = plugin->render (3 * maximum, maximum, notes);
        EXPECT_EQ (rendered.code, kResultOk);
        EXPECT_TRUE (sameBits (rendered.channels, expected.channels));
    }
}

// The largest maximum asks for scratch buffers of 16 GB (float) and 32 GB (double): a setup whose
// buffers cannot be had is refused, the previous setup stays in force for the activation that
// follows, and the instance goes without freeing anything twice.
TEST_F (BlockLength, SetupWhoseBuffersCannotBeHadIsRefusedAndTheLastSetupStays)
{
    constexpr int32 maximum = 512;
    const auto expected = playing (maximum)->render (3 * maximum, maximum, notes);

    auto plugin = newInstance();
    ASSERT_EQ (plugin->activateDefaultBuses(), kResultOk);
    ASSERT_EQ (plugin->setupProcessing (sampleRate, maximum), kResultOk);
    {
        const ScopedAddressSpaceLimit limit;
        EXPECT_EQ (plugin->setupProcessing (44100.0, std::numeric_limits<int32>::max()), kOutOfMemory);
    }

    ASSERT_EQ (plugin->setActive (true), kResultOk);
    plugin->setProcessing (true);
    const auto rendered = plugin->render (3 * maximum, maximum, notes);
    EXPECT_EQ (rendered.code, kResultOk);
    EXPECT_TRUE (sameBits (rendered.channels, expected.channels));
}

} // namespace
} // namespace tambro::test
