#include "DemoPattern.h"

namespace tambro::render
{
namespace
{
constexpr double secondsPerStep = 0.125; // sixteenth notes at 120 beats per minute
constexpr double leadInSeconds = 0.25;   // lets the output's 20 ms level ramps settle first
constexpr int stepsPerBar = 16;
constexpr int bars = 2;

struct Hit
{
    int step;
    int note;
    int velocity;
};

// One bar: kick 36, snare 38, clap 39, closed hat 42, open hat 46, tom 45, rim 37.
constexpr Hit bar[] = {
    {0, 36, 124},  {0, 42, 90},  {2, 46, 100}, {3, 37, 70},  {4, 38, 112}, {4, 42, 84},
    {6, 42, 64},   {6, 36, 92},  {8, 36, 118}, {8, 42, 88},  {10, 42, 60}, {11, 37, 76},
    {12, 38, 120}, {12, 39, 84}, {12, 42, 82}, {13, 45, 96}, {14, 42, 58}, {15, 45, 108},
};
} // namespace

std::vector<MidiNote> demoPattern()
{
    std::vector<MidiNote> notes;
    for (int b = 0; b < bars; ++b)
        for (const auto& hit : bar)
            notes.push_back ({leadInSeconds + (b * stepsPerBar + hit.step) * secondsPerStep, true, 9,
                              hit.note, hit.velocity});
    return notes;
}
} // namespace tambro::render
