/*
 * Tests how the processor turns a block's MIDI events and posted triggers into sound, with each
 * render checked against the reference model through AudioRig. Most tests either render fresh rigs
 * and compare their left channels bit for bit through leftOfOneBlock and sameBits, or run one rig
 * over several blocks, where every process call itself asserts agreement with the model. The cases
 * cover event timing and filtering, trigger order, velocity arithmetic, the hat choke, mono, extra
 * and zero buffer channels, parameter changes, and per-voice calls made by index.
 */
#include "AudioRig.h"

#include <cmath>

using reference::Event;

namespace
{
const juce::String snareLevel = "snare_level";

// Renders one block of a fresh stereo processor at 48 kHz with the given events and returns its left
// channel, for comparisons between renders.
std::vector<float> leftOfOneBlock (const std::vector<Event>& events, int numSamples = 256)
{
    // A fresh rig on each call keeps renders independent, so two calls differ only in their
    // events.
    AudioRig rig;
    rig.prepare (48000.0);
    EXPECT_TRUE (rig.process (numSamples, events));
    const float* left = rig.buffer.getReadPointer (0);
    // The samples are copied out before the rig, and its buffer, goes out of scope.
    return {left, left + numSamples};
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // Vectors of different lengths never match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (bitsOf (a[i]) != bitsOf (b[i]))
            return false;
    return true;
}
} // namespace

TEST (BlockRendering, ANoteStartsAtItsSamplePosition)
{
    const auto silent = leftOfOneBlock ({});
    const auto withNote = leftOfOneBlock ({noteOn (64, 38, 100)});
    // Every sample before position 64 must equal silence bit for bit, and sample 64 must already
    // carry the note.
    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ (bitsOf (withNote[i]), bitsOf (silent[i])) << i;
    EXPECT_NE (withNote[64], silent[64]);

    AudioRig rig;
    rig.prepare (44100.0);
    EXPECT_TRUE (rig.process (512, {noteOn (64, 38, 100)}));
    // The second block checks that processor and model still agree once the note carries over a
    // block boundary.
    EXPECT_TRUE (rig.process (512));
}

TEST (BlockRendering, EveryVoiceMapsToItsNoteOnAnyChannel)
{
    // notes[voice] is the note this test plays for each voice index.
    const int notes[] = {36, 38, 39, 42, 46, 45, 37};
    for (int voice = 0; voice < numVoices; ++voice)
    {
        AudioRig rig;
        rig.prepare (48000.0);
        // Spreads voices over MIDI channels: voice 0 gets channel 1, voice 1 gets 6, voice 3 gets
        // 16, and voice 4 wraps round to 1 + 20 % 16 = 5.
        const int channel = 1 + (voice * 5) % 16;
        ASSERT_TRUE (rig.process (300, {noteOn (10 + voice, notes[voice], 90, channel)})) << voice;
        ASSERT_TRUE (rig.process (300)) << voice;
        // A nonzero model amplitude after two blocks shows that the note really triggered that
        // voice.
        EXPECT_NE (rig.model.voices[(size_t)voice].amp, 0.0f) << voice;
    }
}

TEST (BlockRendering, OnlyNoteOnsWithAVelocityPlay)
{
    const std::vector<Event> ignored = {
        {0, {0x80, 38, 100}},                // note-off
        {5, {0x93, 38, 0}},                  // note-on with velocity 0
        {6, {0xb0, 38, 100}},                // controller
        {7, {0xa0, 38, 100}},                // aftertouch
        {8, {0xf0, 0x7e, 0x09, 0x01, 0xf7}}, // system exclusive
        {9, {0x90, 40, 100}},                // a note that plays no voice
        {10, {0xe0, 0x00, 0x40}},            // pitch bend
    };
    // Every event in the list must leave the output bit-identical to a block with no events.
    EXPECT_TRUE (sameBits (leftOfOneBlock (ignored), leftOfOneBlock ({})));

    // A note-off or a velocity-0 note-on does not stop a ringing voice.
    auto events = std::vector<Event>{noteOn (0, 38, 100)};
    const auto ringing = leftOfOneBlock (events);
    events.push_back ({20, {0x80, 38, 64}});
    events.push_back ({30, {0x90, 38, 0}});
    EXPECT_TRUE (sameBits (leftOfOneBlock (events), ringing));
}

TEST (BlockRendering, EventsOutsideTheBlockAreTakenAtItsEdgesOrNotAtAll)
{
    // A negative position plays at sample 0; a position at or past the end is never looked at.
    EXPECT_TRUE (sameBits (leftOfOneBlock ({noteOn (-40, 36, 100)}), leftOfOneBlock ({noteOn (0, 36, 100)})));
    EXPECT_TRUE (
        sameBits (leftOfOneBlock ({noteOn (256, 36, 100), noteOn (900, 38, 100)}), leftOfOneBlock ({})));

    AudioRig rig;
    rig.prepare (48000.0);
    // The note at -3 plays at sample 0 and the note at 127 plays on the block's last sample, while
    // the note at 128 lies outside the 128-sample block.
    EXPECT_TRUE (rig.process (128, {noteOn (-3, 45, 77), noteOn (127, 37, 50), noteOn (128, 36, 100)}));
    EXPECT_TRUE (rig.process (128));
    EXPECT_EQ (rig.model.voices[0].amp, 0.0f); // the kick at position 128 was dropped with its block
}

TEST (BlockRendering, TheLaterOfTwoNoteOnsAtOnePositionStands)
{
    // Both notes hit the same voice at the same sample, and the result matches the velocity-120
    // note alone.
    const auto both = leftOfOneBlock ({noteOn (12, 39, 30), noteOn (12, 39, 120)});
    EXPECT_TRUE (sameBits (both, leftOfOneBlock ({noteOn (12, 39, 120)})));
    EXPECT_FALSE (sameBits (both, leftOfOneBlock ({noteOn (12, 39, 30)})));
}

TEST (BlockRendering, VelocityArithmeticDiffersBetweenPostedAndMidiTriggers)
{
    // Posted triggers divide by 127, MIDI multiplies by 1/127; the two differ for eight velocities.
    std::vector<int> differing;
    // Recomputes the two formulas for every MIDI velocity, so the pinned list below is checked
    // rather than assumed.
    for (int v = 1; v <= 127; ++v)
        if ((float)v / 127.0f != (float)v * (1.0f / 127.0f))
            differing.push_back (v);
    ASSERT_EQ (differing, (std::vector<int>{9, 13, 18, 26, 36, 52, 72, 104}));

    for (int velocity : differing)
    {
        AudioRig posted, played;
        posted.prepare (48000.0);
        played.prepare (48000.0);
        posted.post (rim, velocity);
        // A zero-sample block takes posted triggers without rendering, so the voice's amplitude
        // can be read before any sample moves it.
        ASSERT_TRUE (posted.process (0)) << velocity; // takes the posted trigger
        EXPECT_EQ (bitsOf (posted.model.voices[rim].amp), bitsOf ((float)velocity / 127.0f));
        ASSERT_TRUE (posted.process (256)) << velocity;
        // The played rig also gets an empty block first, so that both rigs have processed the same
        // sequence of blocks.
        ASSERT_TRUE (played.process (0)) << velocity;
        ASSERT_TRUE (played.process (256, {noteOn (0, 37, velocity)})) << velocity;
        bool anyDifference = false;
        for (int i = 0; i < 256; ++i)
            anyDifference |=
                bitsOf (posted.buffer.getSample (0, i)) != bitsOf (played.buffer.getSample (0, i));
        // At least one sample has to differ, which shows that the one-bit amplitude gap reaches
        // the output.
        EXPECT_TRUE (anyDifference) << velocity;
    }
}

TEST (BlockRendering, PostedTriggersActBeforeTheBlocksMidi)
{
    AudioRig rig;
    rig.prepare (48000.0);
    rig.post (snare, 100);
    rig.post (kick, 127);
    ASSERT_TRUE (rig.process (256, {noteOn (0, 38, 50)}));
    // Both posted slots are cleared once the block has taken them.
    EXPECT_EQ (rig.processor.pendingTriggers[snare].load(), 0);
    EXPECT_EQ (rig.processor.pendingTriggers[kick].load(), 0);

    // The MIDI note replaces the posted snare entirely.
    AudioRig midiOnly;
    midiOnly.prepare (48000.0);
    midiOnly.post (kick, 127);
    ASSERT_TRUE (midiOnly.process (256, {noteOn (0, 38, 50)}));
    // The rig with a posted snare plus a MIDI snare matches the rig with the MIDI snare alone, so
    // the posted trigger came first and was overwritten.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (bitsOf (rig.buffer.getSample (0, i)), bitsOf (midiOnly.buffer.getSample (0, i))) << i;
}

TEST (BlockRendering, PostedValuesBelowOneAreDiscardedAndLargeOnesKept)
{
    AudioRig rig;
    rig.prepare (44100.0);
    // -5 and 0 are discarded and 300 is kept; either way, every slot reads 0 after the block. The
    // second block checks that the model agreed on what sounded.
    rig.post (kick, -5);
    rig.post (clap, 0);
    rig.post (tom, 300);
    ASSERT_TRUE (rig.process (200));
    for (const auto& slot : rig.processor.pendingTriggers)
        EXPECT_EQ (slot.load(), 0);
    ASSERT_TRUE (rig.process (200));
}

TEST (BlockRendering, TheClosedHatChokesTheOpenHat)
{
    AudioRig rig;
    rig.prepare (48000.0);
    ASSERT_TRUE (rig.process (512, {noteOn (0, 46, 127)}));
    const float openBefore = rig.model.voices[openHat].amp;
    // The closed hat at sample 200 comes while the open hat from the previous block is still
    // sounding.
    ASSERT_TRUE (rig.process (512, {noteOn (200, 42, 100)}));
    ASSERT_TRUE (rig.process (512));
    // An open-hat trigger does not choke the closed hat.
    ASSERT_TRUE (rig.process (512, {noteOn (0, 42, 100), noteOn (100, 46, 100)}));
    ASSERT_TRUE (rig.process (512));
    // Confirms the open hat was actually ringing before the choke, so the choke had something to
    // cut.
    EXPECT_GT (openBefore, 0.0f);

    // Both hats posted in one block: the choke comes first, then the open hat starts at full velocity.
    rig.post (closedHat, 100);
    rig.post (openHat, 100);
    ASSERT_TRUE (rig.process (0));
    // Starting at 100/127 shows that the earlier closed-hat choke did not touch the newly started
    // open hat.
    EXPECT_EQ (rig.model.voices[openHat].amp, 100.0f / 127.0f);
    ASSERT_TRUE (rig.process (64));
}

TEST (BlockRendering, AMonoOutputCarriesTheLeftMix)
{
    const std::vector<Event> allVoices = {noteOn (0, 36, 100), noteOn (3, 38, 100), noteOn (5, 39, 100),
                                          noteOn (8, 42, 100), noteOn (9, 46, 100), noteOn (11, 45, 100),
                                          noteOn (20, 37, 127)};
    // Both rigs get the same events, and in each the model checks every output channel.
    AudioRig mono (1), stereo (2);
    mono.prepare (48000.0);
    stereo.prepare (48000.0);
    ASSERT_TRUE (mono.process (512, allVoices));
    ASSERT_TRUE (stereo.process (512, allVoices));
    // Without a drive ramp in flight both runs step the drive smoother alike for channel 0.
    for (int block = 0; block < 4; ++block)
    {
        ASSERT_TRUE (mono.process (512));
        ASSERT_TRUE (stereo.process (512));
    }
}

TEST (BlockRendering, ABlockOfZeroSamplesTakesPostedTriggersButNoMidi)
{
    AudioRig rig;
    rig.prepare (48000.0);
    rig.post (clap, 90);
    ASSERT_TRUE (rig.process (0, {noteOn (0, 36, 100)}));
    EXPECT_EQ (rig.processor.pendingTriggers[clap].load(), 0);
    // With no samples rendered, the meter reads exactly 0.
    EXPECT_EQ (rig.processor.meterValues[1].load(), 0.0f);
    EXPECT_EQ (rig.model.voices[clap].amp, 90.0f / 127.0f); // taken, not yet rendered
    // The MIDI kick in the zero-sample block was never taken.
    EXPECT_EQ (rig.model.voices[kick].amp, 0.0f);
    ASSERT_TRUE (rig.process (256));
}

TEST (BlockRendering, ALevelChangeActsFromTheNextSampleWithoutSmoothing)
{
    AudioRig rig;
    rig.prepare (48000.0);
    // Volume at 0 dB keeps the output gain out of the level comparison.
    rig.setParameter ("volume", 0.0f);
    ASSERT_TRUE (rig.process (256, {noteOn (0, 38, 127)}));
    // Each level change lands between blocks, and the model gets the same raw value, so any ramp
    // in the processor would show as a mismatch.
    rig.setParameter (snareLevel, 0.3f);
    ASSERT_TRUE (rig.process (256));
    rig.setParameter (snareLevel, 0.0f); // silent, but still decaying
    ASSERT_TRUE (rig.process (256));
    rig.setParameter (snareLevel, 1.0f);
    ASSERT_TRUE (rig.process (256));
}

TEST (BlockRendering, HatDecayParametersAreScaledIntoTheirOwnRanges)
{
    struct Case
    {
        int voice;
        float decay, seconds;
    };
    // Decay time t = (decay x factor x 0.6 + 0.05) x decayTime: 0.6 for the closed hat, 1.6 for the open.
    const Case cases[] = {{closedHat, 0.0f, 0.0175f},
                          {closedHat, 1.0f, 0.1435f},
                          {openHat, 0.0f, 0.05f},
                          {openHat, 1.0f, 1.01f}};
    for (const auto& c : cases)
    {
        AudioRig rig;
        rig.prepare (48000.0);
        rig.setParameter (juce::String (voiceIds[(size_t)c.voice]) + "_decay", c.decay);
        ASSERT_TRUE (rig.process (128, {noteOn (0, c.voice == closedHat ? 42 : 46, 127)}));
        // ampFactor is the per-sample multiplier on amplitude. Falling to 0.001 takes log(0.001) /
        // log(factor) samples, and dividing by 48000 turns that into seconds, checked to within
        // 0.1%.
        const double perSample = std::log (rig.model.voices[(size_t)c.voice].ampFactor);
        EXPECT_NEAR (std::log (0.001) / (perSample * 48000.0), c.seconds, c.seconds * 1e-3)
            << c.voice << " " << c.decay;
        // Further blocks check that the decay keeps matching the model as it runs out.
        for (int block = 0; block < 4; ++block)
            ASSERT_TRUE (rig.process (512));
    }
}

TEST (BlockRendering, ABufferWithoutChannelsIsSkipped)
{
    // A buffer with zero channels against a stereo bus.
    AudioRig rig (2, 0);
    rig.prepare (48000.0);
    rig.post (kick, 100);
    ASSERT_TRUE (rig.process (256, {noteOn (0, 38, 100)}));
    // The posted trigger is still pending, so the processor returned before taking posted
    // triggers.
    EXPECT_EQ (rig.processor.pendingTriggers[kick].load(), 100);
}

TEST (BlockRendering, ExtraBufferChannelsRunThroughTheSecondDriveMemoryWithoutGain)
{
    // Three buffer channels against a stereo bus, so the model comparison covers the extra channel
    // 2 as well.
    AudioRig rig (2, 3);
    rig.prepare (48000.0);
    ASSERT_TRUE (rig.process (512, {noteOn (0, 36, 127)}));
    ASSERT_TRUE (rig.process (512));
}

TEST (BlockRendering, PerVoiceOperationsByIndex)
{
    EXPECT_EQ (TambroProcessor::voicePan (closedHat), 0.25f);
    EXPECT_EQ (TambroProcessor::voicePan (openHat), 0.25f);
    EXPECT_EQ (TambroProcessor::voicePan (rim), -0.2f);
    // Every index outside the three panned voices, including negative and out-of-range ones, gets
    // centre pan 0.
    for (int v : {-1, (int)kick, (int)snare, (int)clap, (int)tom, numVoices, 100})
        EXPECT_EQ (TambroProcessor::voicePan (v), 0.0f) << v;

    AudioRig rig;
    rig.prepare (48000.0);
    ASSERT_TRUE (rig.process (100)); // sets every voice's parameters
    auto& processor = rig.processor;
    // The model's reference voice, which is driven by hand alongside the processor's voice.
    auto& model = rig.model.voices[snare];

    // Out-of-range indices trigger nothing and render 0.
    processor.triggerVoice (-1, 1.0f);
    processor.triggerVoice (numVoices, 1.0f);
    EXPECT_EQ (processor.renderVoice (-1), 0.0f);
    EXPECT_EQ (processor.renderVoice (numVoices), 0.0f);

    // The processor and model voices get the same trigger, then must render 300 identical samples.
    processor.triggerVoice (snare, 0.5f);
    model.trigger (0.5f);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (bitsOf (processor.renderVoice (snare)), bitsOf (model.render())) << i;
}
