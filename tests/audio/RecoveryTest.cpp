// What a number that is not finite does to the audio path when it reaches a parameter's value behind
// the parameters' backs (the values are written into the atomics that the audio thread reads), and
// what blocks do at sample rates the voices cannot work at.

#include "AudioRig.h"

#include <cmath>
#include <limits>

using reference::Event;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// One note of each voice, spread over a block.
const std::vector<Event> everyVoice = {noteOn (0, 36, 127),  noteOn (40, 38, 110),  noteOn (80, 39, 100),
                                       noteOn (120, 42, 90), noteOn (160, 46, 127), noteOn (200, 45, 100),
                                       noteOn (240, 37, 120)};

struct Poison
{
    const char* id;
    float value;
};

// A stereo processor at 44.1 kHz whose blocks the test renders itself, with any events.
struct Player
{
    explicit Player (double sampleRate = 44100.0) { processor.prepareToPlay (sampleRate, 512); }

    void play (int numSamples, const std::vector<Event>& events = {})
    {
        buffer.setSize (2, numSamples, false, false, true);
        auto midi = toMidiBuffer (events);
        processor.processBlock (buffer, midi);
    }

    std::atomic<float>& raw (const char* id) { return *processor.apvts.getRawParameterValue (id); }

    bool allFinite() const
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (!std::isfinite (buffer.getSample (ch, i)))
                    return false;
        return true;
    }

    std::vector<std::uint32_t> bits() const
    {
        std::vector<std::uint32_t> result;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                result.push_back (bitsOf (buffer.getSample (ch, i)));
        return result;
    }

    TambroProcessor processor;
    juce::AudioBuffer<float> buffer;
};

// Plays the same blocks in both players, every voice in every other block, and compares their outputs
// bit for bit.
void expectToPlayAlike (Player& player, Player& other)
{
    for (int block = 0; block < 6; ++block)
    {
        const auto events = block % 2 == 0 ? everyVoice : std::vector<Event>{};
        player.play (512, events);
        other.play (512, events);
        ASSERT_EQ (player.bits(), other.bits()) << "block " << block;
    }
}

// Renders one block with the parameter at the poisoned value while every voice plays, then puts the
// parameter back. Asserts that the poison reached the output, so that what follows tests a recovery.
void poisonOneBlock (Player& player, const Poison& poison)
{
    auto& raw = player.raw (poison.id);
    const float kept = raw.load();
    raw.store (poison.value);
    player.play (512, everyVoice);
    raw.store (kept);
    ASSERT_FALSE (player.allFinite()) << "the poisoned value did not reach the output";
}
} // namespace

// Once the parameter holds a finite value again, the output is finite after at most the drive and
// gain ramps' 20 ms, and the kit plays.
TEST (Recovery, ANonFiniteParameterValueLeavesTheKitPlaying)
{
    const Poison poisons[] = {
        {"kick_tune", notANumber},  {"snare_tune", infinity},  {"clap_decay", notANumber},
        {"ohat_decay", notANumber}, {"tom_level", notANumber}, {"rim_level", infinity},
        {"drive", notANumber},      {"drive", -infinity},      {"volume", infinity}};
    for (const auto& poison : poisons)
    {
        SCOPED_TRACE (std::string (poison.id) + " at " + std::to_string (poison.value));
        Player player;
        poisonOneBlock (player, poison);
        player.play (1024); // longer than the ramps

        for (int block = 0; block < 40; ++block)
        {
            player.play (512, block % 8 == 0 ? everyVoice : std::vector<Event>{});
            ASSERT_TRUE (player.allFinite()) << "block " << block;
        }
        player.play (512, everyVoice);
        EXPECT_GT (player.buffer.getMagnitude (0, 512), 0.01f);
    }
}

// A voice whose state a bad value made non-finite returns to the state it started in, and so does the
// drive stage's memory: from then on the processor renders exactly what a fresh one does.
TEST (Recovery, APoisonedVoiceStartsAgainAsANewOne)
{
    for (const auto* id : {"kick_tune", "kick_decay", "rim_tune", "rim_decay"})
    {
        SCOPED_TRACE (id);
        Player poisoned, fresh;
        auto& raw = poisoned.raw (id);
        const float kept = raw.load();
        raw.store (notANumber);
        poisoned.play (512, {noteOn (0, id[0] == 'k' ? 36 : 37, 127)});
        raw.store (kept);
        ASSERT_FALSE (poisoned.allFinite());

        expectToPlayAlike (poisoned, fresh);
    }
}

// Rates where the 25 Hz high-pass cannot work, and rates too high for the ramps to count their steps:
// every block is exact silence, and the notes played then leave no trace in what the processor
// plays once it is prepared at a rate it can work at.
TEST (Recovery, UnplayableSampleRatesGiveSilenceAndLeaveNoTrace)
{
    const double rates[] = {0.0,
                            -44100.0,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::denorm_min(),
                            1.0,
                            25.0,
                            26.0,
                            40.0,
                            49.9,
                            50.0,
                            std::numeric_limits<double>::infinity(),
                            1.1e11,
                            1e300};
    for (double rate : rates)
    {
        SCOPED_TRACE (rate);
        Player tried (rate), fresh;
        for (int block = 0; block < 4; ++block)
        {
            tried.play (512, everyVoice);
            for (auto bits : tried.bits())
                ASSERT_EQ (bits, 0u) << "block " << block;
            EXPECT_EQ (bitsOf (tried.processor.meterValues[1].load()), 0u);
        }

        tried.processor.prepareToPlay (44100.0, 512);
        expectToPlayAlike (tried, fresh);
    }
}

// Rates just above the lowest that the voices can work at, and high ones, render as the model does.
TEST (Recovery, EveryPlayableSampleRateRendersAsTheModel)
{
    for (double rate : {50.5, 1000.0, 8000.0, 192000.0, 768000.0})
    {
        SCOPED_TRACE (rate);
        AudioRig rig;
        rig.prepare (rate);
        ASSERT_TRUE (rig.process (512, everyVoice));
        ASSERT_TRUE (rig.process (512));
    }
}
