// The host bypass through the built bundle: while it is on, the output is silent, nothing
// advances and MIDI reaches no voice; afterwards the sound continues where it stopped.

#include "Vst3TestSupport.h"

namespace tambro::test
{
namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;

// Automation positions and the block helper both count in multiples of this, so each block has a
// single bypass state.
constexpr int32 blockSize = 512;
constexpr int16 kickNote = 36;

class Bypass : public BundleTest
{
protected:
    // Copies block index of one channel; the render must hold at least (index + 1) × blockSize
    // samples, e.g. 2048 for index 3.
    static std::vector<float> block (const std::vector<float>& samples, size_t index)
    {
        const auto start = samples.begin() + (std::ptrdiff_t) (index * blockSize);
        return {start, start + blockSize};
    }
};

TEST_F (Bypass, OutputIsSilentAndTheSoundResumesWhereItStopped)
{
    const auto reference = newInstance();
    reference->startProcessing (44100.0, blockSize);
    // Only two blocks are needed: block 0 is the sound before the bypass, block 1 what should
    // follow once it ends.
    const auto plain = reference->render (2 * blockSize, blockSize, {host::noteOn (0, kickNote, 1.0f)});

    const auto bypassed = newInstance();
    bypassed->startProcessing (44100.0, blockSize);
    // Bypass goes on at sample 512 and off at 1536, so blocks 1 and 2 are bypassed; block 3
    // matching the reference's block 1 shows that nothing advanced during those 1024 samples.
    const auto result = bypassed->render (4 * blockSize, blockSize, {host::noteOn (0, kickNote, 1.0f)},
                                          {{bypassId, blockSize, 1.0}, {bypassId, 3 * blockSize, 0.0}});

    ASSERT_EQ (result.code, kResultOk);
    const std::vector<float> silence (blockSize, 0.0f);
    for (size_t channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        EXPECT_EQ (block (result.channels[channel], 0), block (plain.channels[channel], 0));
        // Ensures the kick really sounds, so the later equalities are not between two silences.
        EXPECT_NE (block (result.channels[channel], 0), silence);
        EXPECT_EQ (block (result.channels[channel], 1), silence);
        EXPECT_EQ (block (result.channels[channel], 2), silence);
        EXPECT_EQ (block (result.channels[channel], 3), block (plain.channels[channel], 1));
    }
}

// The same render with and without a note sent while the bypass is on.
TEST_F (Bypass, NoteDuringTheBypassReachesNoVoice)
{
    const std::vector<host::AutomationPoint> bypass{{bypassId, 0, 1.0}, {bypassId, 2 * blockSize, 0.0}};
    const auto withNote = newInstance();
    withNote->startProcessing (44100.0, blockSize);
    const auto withoutNote = newInstance();
    withoutNote->startProcessing (44100.0, blockSize);

    // The note at sample 522 falls inside the bypass, which spans samples 0 to 1023.
    const auto result =
        withNote->render (4 * blockSize, blockSize, {host::noteOn (blockSize + 10, kickNote, 1.0f)}, bypass);
    const auto reference = withoutNote->render (4 * blockSize, blockSize, {}, bypass);

    ASSERT_EQ (result.code, kResultOk);
    // A note that reached a voice would sound after the bypass ends at 1024, and the two renders
    // would then differ.
    EXPECT_EQ (result.channels, reference.channels);
    EXPECT_EQ (block (result.channels[0], 1), std::vector<float> (blockSize, 0.0f));
}

} // namespace
} // namespace tambro::test
