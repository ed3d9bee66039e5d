// Long renders compared with the reference model sample by sample: they hold the block renderer's
// shortcuts (voices rendered a stretch at a time, voices without amplitude that skip their sines,
// filters at rest that are skipped, silence that skips the drive stage) against the plain per-sample
// arithmetic.
#include "AudioRig.h"

#include <cstdint>

namespace
{
// A small deterministic generator, the same on every platform.
class Dice
{
public:
    int below (int n)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (int)((state >> 33) % (std::uint64_t)n);
    }
    float unit() { return (float)below (1001) * 0.001f; }

private:
    std::uint64_t state = 0x7a3b0c1d;
};

const int voiceNotes[numVoices] = {36, 38, 39, 42, 46, 45, 37};

std::vector<reference::Event> randomEvents (Dice& dice, int numSamples, int howMany)
{
    std::vector<reference::Event> events;
    int position = -dice.below (3);
    for (int k = 0; k < howMany; ++k)
    {
        position += dice.below (numSamples / (howMany + 1) + 1);
        const int channel = 1 + dice.below (16);
        switch (dice.below (6))
        {
        case 0:
            events.push_back ({position, {(std::uint8_t) (0x80 | (channel - 1)), 38, 64}});
            break;
        case 1:
            events.push_back (noteOn (position, 60, 100, channel));
            break;
        default:
            events.push_back (
                noteOn (position, voiceNotes[dice.below (numVoices)], 1 + dice.below (127), channel));
        }
    }
    return events;
}

void changeSomeParameter (AudioRig& rig, Dice& dice, bool decays = true)
{
    const char* suffixes[] = {"_level", "_tune", "_decay"};
    switch (dice.below (4))
    {
    case 0:
        rig.setParameter ("drive", dice.unit());
        break;
    case 1:
        rig.setParameter ("volume", -60.0f + 66.0f * dice.unit());
        break;
    default:
        rig.setParameter (juce::String (voiceIds[(size_t)dice.below (numVoices)]) +
                              suffixes[dice.below (decays ? 3 : 2)],
                          dice.unit());
    }
}

bool allEnvelopesEnded (const reference::Model& model)
{
    for (const auto& v : model.voices)
        if (v.amp != 0.0f)
            return false;
    return true;
}
} // namespace

TEST (LongSequence, BusyStereoPatternWithAutomationMatchesTheModel)
{
    AudioRig rig;
    rig.prepare (48000.0, 1024);
    Dice dice;
    int rendered = 0;
    for (int block = 0; rendered < 3 * 48000; ++block)
    {
        const int size = dice.below (5) == 0 ? dice.below (4) : dice.below (1025);
        if (dice.below (3) == 0)
            changeSomeParameter (rig, dice);
        if (dice.below (10) == 0)
            rig.post (dice.below (numVoices), 1 + dice.below (127));
        ASSERT_TRUE (rig.process (size, randomEvents (dice, size, dice.below (6)))) << "block " << block;
        rendered += size;
    }
}

TEST (LongSequence, SparseMonoPatternThroughLongSilencesMatchesTheModel)
{
    AudioRig rig (1);
    double rate = 16000.0;
    rig.prepare (rate);
    for (const char* id : voiceIds)
        rig.setParameter (juce::String (id) + "_decay", 0.0f); // short notes, so that silence comes soon
    Dice dice;
    for (int round = 0; round < 3; ++round)
    {
        const std::vector<reference::Event> all = {noteOn (3, 36, 127),  noteOn (5, 38, 100),
                                                   noteOn (7, 39, 90),   noteOn (11, 46, 127),
                                                   noteOn (13, 45, 110), noteOn (17, 37, 80)};
        ASSERT_TRUE (rig.process (512, all));
        if (round == 1)
        {
            rate = 22050.0; // a new rate while the voices ring
            rig.prepare (rate);
        }
        // Long enough for every amplitude envelope to reach exact zero. The filters' memories fall
        // toward the smallest normal doubles, where flushing their tiny differences to zero can keep
        // them from settling: such voices keep running their filters without their sines.
        for (int block = 0; block * 500 < (int)(8.0 * rate); ++block)
        {
            if (block % 40 == 0)
                changeSomeParameter (rig, dice, false);
            ASSERT_TRUE (rig.process (500)) << "round " << round << " block " << block;
        }
        ASSERT_TRUE (allEnvelopesEnded (rig.model)) << round;
        rig.post (closedHat, 64);
        ASSERT_TRUE (rig.process (300, {noteOn (150, 42, 127)}));
        ASSERT_TRUE (rig.process (300));
    }
}
