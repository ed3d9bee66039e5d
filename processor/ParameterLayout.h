#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

// The seven voices, in the order that every per-voice table and member follows.
enum VoiceIndex
{
    kick = 0,
    snare,
    clap,
    closedHat,
    openHat,
    tom,
    rim
};

inline constexpr int numVoices = 7;

// Parameter-id stems of the voices.
inline constexpr std::array<const char*, numVoices> voiceIds{"kick", "snare", "clap", "chat",
                                                             "ohat", "tom",   "rim"};

// Display names of the voices: parameter-name stems and trigger-button texts.
inline constexpr std::array<const char*, numVoices> voiceNames{"KICK",  "SNARE", "CLAP", "C.HAT",
                                                               "O.HAT", "TOM",   "RIM"};

inline constexpr const char* driveParamId = "drive";
inline constexpr const char* volumeParamId = "volume";

using ParameterText = std::function<juce::String (float, int)>;

// Value texts: the 0..1 parameters as whole percent ("12 %"), the volume in decibels ("-6.0 dB").
extern const ParameterText percentText;
extern const ParameterText decibelText;
