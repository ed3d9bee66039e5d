#pragma once

#include "MidiFile.h"

#include <vector>

namespace tambro::render
{
// A short built-in groove for the seven voices: two bars at 120 beats per minute with varied
// velocities, including an open hi-hat that the next closed hi-hat chokes.
std::vector<MidiNote> demoPattern();
} // namespace tambro::render
