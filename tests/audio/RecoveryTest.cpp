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

// Every sample of the last block is +0.
void expectSilence (const Player& player)
{
    for (auto bits : player.bits())
        ASSERT_EQ (bits, 0u);
}

// Renders one block with the parameter at the poisoned value while the notes play, then puts the
// parameter back. The poison makes a sample of the block not finite, so the whole block comes out as
// silence.
void poisonOneBlock (Player& player, const Poison& poison, const std::vector<Event>& notes = everyVoice)
{
    auto& raw = player.raw (poison.id);
    const float kept = raw.load();
    raw.store (poison.value);
    player.play (512, notes);
    raw.store (kept);
    expectSilence (player);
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
        poisonOneBlock (poisoned, {id, notANumber}, {noteOn (0, id[0] == 'k' ? 36 : 37, 127)});

        expectToPlayAlike (poisoned, fresh);
    }
}

// A block whose output holds a sample that is not finite comes out as silence, and the whole kit starts
// again from silence, the voices whose state stayed finite too. A level far above its range, finite
// or not, leaves every voice finite but takes the drive stage's input beyond what it can take.
TEST (Recovery, ABlockWithANonFiniteSampleIsSilenceAndTheKitStartsAgain)
{
    const Poison poisons[] = {{"kick_level", 1e30f}, {"snare_level", -infinity}, {"ohat_level", notANumber}};
    for (const auto& poison : poisons)
    {
        SCOPED_TRACE (std::string (poison.id) + " at " + std::to_string (poison.value));
        Player poisoned, fresh;
        poisoned.play (512, everyVoice);
        poisonOneBlock (poisoned, poison, {});

        expectToPlayAlike (poisoned, fresh);
    }
}

// Rates outside the playable range, just outside and far: every block is exact silence, and the notes
// played then leave no trace in what the processor plays once it is prepared at a rate it can play at.
// A short block with a kick is enough: had the kick started, it would still ring in the next block.
TEST (Recovery, UnplayableSampleRatesGiveSilenceAndLeaveNoTrace)
{
    const double rates[] = {0.0,
                            -44100.0,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::denorm_min(),
                            25.0,
                            50.0,
                            50.000001,
                            1000.0,
                            std::nextafter (FmDrumVoice::lowestSampleRate, 0.0),
                            std::nextafter (FmDrumVoice::highestSampleRate, (double)infinity),
                            768000.0,
                            1e8,
                            1.1e11,
                            1e300,
                            infinity};
    for (double rate : rates)
    {
        SCOPED_TRACE (rate);
        Player tried (rate), fresh;
        tried.play (64, {noteOn (0, 36, 127)});
        expectSilence (tried);
        EXPECT_EQ (bitsOf (tried.processor.meterValues[1].load()), 0u);

        tried.processor.prepareToPlay (44100.0, 512);
        tried.play (512);
        expectSilence (tried);
        expectToPlayAlike (tried, fresh);
    }
}

// The ends of the playable range and rates between them render as the model does.
TEST (Recovery, EveryPlayableSampleRateRendersAsTheModel)
{
    for (double rate :
         {FmDrumVoice::lowestSampleRate, 11025.0, 44100.0, 192000.0, FmDrumVoice::highestSampleRate})
    {
        SCOPED_TRACE (rate);
        AudioRig rig;
        rig.prepare (rate);
        ASSERT_TRUE (rig.process (512, everyVoice));
        ASSERT_TRUE (rig.process (512));
    }
}

namespace
{
// The loudest the kit can be: every level, the drive and the volume at the top of their ranges, and
// every voice at its highest tune and longest decay.
void setEverythingToTheTop (TambroProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (1.0f);
}

// Plays a minute of blocks without notes and checks every sample: all finite, and the sound dies
// away: a silent block follows one below -120 dB, where a block that came out silent because it held a
// sample that was not finite would follow a loud one.
void expectToDieAwayWithinAMinute (Player& player, double sampleRate)
{
    const int blocks = (int)(60.0 * sampleRate / 512.0) + 1;
    float lastPeak = 0.0f;
    for (int block = 0; block < blocks; ++block)
    {
        player.play (512);
        ASSERT_TRUE (player.allFinite()) << "block " << block;
        const float peak = player.buffer.getMagnitude (0, 512);
        if (peak == 0.0f)
        {
            ASSERT_LT (lastPeak, 1e-6f) << "block " << block << " cut the sound off";
        }
        lastPeak = peak;
    }
}
} // namespace

// A change of sample rate: from, to.
using RateChange = std::pair<double, double>;

class CarriedOverSound : public ::testing::TestWithParam<RateChange>
{
};

// A voice that rings on through a change of sample rate keeps its filter memory, which the new rate's
// filter answers with a transient that grows with the new rate over the old one. At the ends of the
// playable range and between them, the whole kit, ringing at its loudest from the other end of the
// range, plays on finite and dies away.
TEST_P (CarriedOverSound, FromTheOtherEndOfTheRangeDiesAway)
{
    const auto [from, to] = GetParam();
    Player player (from);
    setEverythingToTheTop (player.processor);
    player.play (256, everyVoice);
    player.processor.prepareToPlay (to, 512);
    expectToDieAwayWithinAMinute (player, to);
}

constexpr double lowest = FmDrumVoice::lowestSampleRate, highest = FmDrumVoice::highestSampleRate;

INSTANTIATE_TEST_SUITE_P (PlayableRates, CarriedOverSound,
                          ::testing::Values (RateChange{highest, lowest}, RateChange{lowest, highest},
                                             RateChange{lowest, 44100.0}, RateChange{highest, 44100.0},
                                             RateChange{lowest, 192000.0}, RateChange{highest, 192000.0}),
                          [] (const auto& change)
                          {
                              return "From" + std::to_string ((int)change.param.first) + "To" +
                                     std::to_string ((int)change.param.second);
                          });
