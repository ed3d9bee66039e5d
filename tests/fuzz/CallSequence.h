#pragma once

// The byte format of the call-sequence fuzzer's inputs, shared by the target that decodes them and
// by the seed corpus that writes them. An input is a list of calls, each an opcode byte (taken
// modulo the number of calls) and its arguments. Each argument's fields are listed once, in
// code(): the reader fills them from the bytes (a missing byte reads as 0), the writer appends
// them. A field picked from a table is a byte whose remainder modulo (table size + 1) indexes the
// table, the index past its end meaning that the raw value follows in little-endian bytes; the
// writer always writes the raw value.

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tambro::fuzz::calls
{

enum class Call : std::uint8_t
{
    initializeComponent,
    terminateComponent,
    initializeController,
    terminateController,
    setActive,
    setProcessing,
    setupProcessing,
    setBusArrangements,
    activateBus,
    process,
    setParamNormalized,
    paramStringByValue,
    paramValueByString,
    setComponentState,           // IComponent::setState
    setControllerComponentState, // IEditController::setComponentState
    controllerStateRoundTrip,    // the controller's getState handed back to its setState
    programQueries,
    numCalls
};

inline constexpr std::array<const char*, static_cast<std::size_t> (Call::numCalls)> callNames{
    "initializeComponent",
    "terminateComponent",
    "initializeController",
    "terminateController",
    "setActive",
    "setProcessing",
    "setupProcessing",
    "setBusArrangements",
    "activateBus",
    "process",
    "setParamNormalized",
    "paramStringByValue",
    "paramValueByString",
    "setComponentState",
    "setControllerComponentState",
    "controllerStateRoundTrip",
    "programQueries"};

inline constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr auto inf = std::numeric_limits<double>::infinity();
inline constexpr auto int32Max = std::numeric_limits<std::int32_t>::max();
inline constexpr auto int32Min = std::numeric_limits<std::int32_t>::min();

inline constexpr std::array<double, 23> sampleRates{
    44100.0, 48000.0, 96000.0, 192000.0, 22050.0, 8000.0,  1.0,     0.0, -44100.0, 25.0, 50.0,    50.000001,
    50.01,   50.5,    51.0,    2.0e7,    1.0e8,   1.07e11, 1.0e300, inf, -inf,     nan,  4.9e-324};

inline constexpr std::array<std::int32_t, 13> maxBlockSizes{512,  1,    2,    3, 64, 100,     256,
                                                            1024, 2048, 4096, 0, -1, int32Min};

inline constexpr std::array<std::int32_t, 21> blockLengths{
    0,   1,    2,    3,    16,   31, 32,       64,       100,     511,          512,
    513, 1023, 1024, 2048, 4096, -1, int32Min, int32Max, 1 << 30, (1 << 20) + 1};

inline constexpr std::array<std::int32_t, 3> sampleSizes{Steinberg::Vst::kSample32, Steinberg::Vst::kSample64,
                                                         2};

inline constexpr std::array<Steinberg::Vst::SpeakerArrangement, 6> arrangements{
    Steinberg::Vst::SpeakerArr::kEmpty,  Steinberg::Vst::SpeakerArr::kMono,
    Steinberg::Vst::SpeakerArr::kStereo, Steinberg::Vst::SpeakerArr::k51,
    Steinberg::Vst::SpeakerArr::k71Cine, Steinberg::Vst::SpeakerArr::kAmbi1stOrderACN};

// Values as normalised parameter values, velocities and points of parameter queues.
inline constexpr std::array<double, 18> normalizedValues{0.0,
                                                         1.0,
                                                         0.5,
                                                         0.25,
                                                         -0.0,
                                                         nan,
                                                         inf,
                                                         -inf,
                                                         -1.0,
                                                         2.0,
                                                         5.0,
                                                         1.0000000000000002,
                                                         -4.9e-324,
                                                         std::numeric_limits<double>::max(),
                                                         -std::numeric_limits<double>::max(),
                                                         2.2250738585072014e-308,
                                                         1.0e-320,
                                                         0.999};

// Values written into a saved parameter's "value", in the parameter's own units.
inline constexpr std::array<double, 16> plainValues{-5.0,     1.0000000335, 0.0,     1.0,   -60.0, 6.0,
                                                    6.0001,   -60.0001,     nan,     inf,   -inf,  1.0e300,
                                                    -1.0e300, 0.5,          1.0e-40, 0.0005};

inline constexpr std::array<std::int32_t, 10> sampleOffsets{0,   1,   7,  63,       64,
                                                            511, 512, -1, int32Max, int32Min};

inline constexpr std::array<std::uint32_t, 8> sysexSizes{0, 1, 2, 3, 16, 255, 65536, 0xffffffffu};

inline constexpr std::array<std::int32_t, 6> programIndices{0, 1, -1, 15, 16, int32Max};

inline const std::array<std::string, 14> valueTexts{"",        "0",   "50",   "100",   "50 %",
                                                    "-6.0 dB", "nan", "inf",  "-inf",  "1e308",
                                                    "-1e308",  "abc", "0x10", "1e-320"};

// The bus shape of a process call's outputs: the low three bits pick how the count and the array
// of buses are given, the next two the channel counts of the buses, and single bits put null
// channel arrays or null channel pointers in.
enum class BusList : std::uint8_t
{
    asPrepared,    // the plug-in's bus count, the array present
    none,          // count 0, array null
    noneWithArray, // count 0, array present
    minusOne,      // count -1, array present
    nullArray,     // the plug-in's bus count, array null
    extraBus,      // one more bus than the plug-in has
    mostNegative,  // the most negative count, array present
    numBusLists
};

enum class ChannelCount : std::uint8_t
{
    asArrangement,
    zero,
    oneMore,
    oneFewer
};

struct OutputShape
{
    std::uint8_t bits = 0;

    BusList busList() const { return static_cast<BusList> (bits % 8 < 7 ? bits % 8 : 0); }
    ChannelCount channelCount() const { return static_cast<ChannelCount> ((bits >> 3) & 3); }
    bool nullChannelArrayOnLastBus() const { return (bits & 0x20) != 0; }
    bool nullFirstChannel() const { return (bits & 0x40) != 0; }
    bool nullProcessContext() const { return (bits & 0x80) != 0; }

    static std::uint8_t make (BusList list, ChannelCount count = ChannelCount::asArrangement)
    {
        return static_cast<std::uint8_t> (static_cast<int> (list) | (static_cast<int> (count) << 3));
    }
};

// The inputs of a process call (the plug-in has no audio input).
enum class InputList : std::uint8_t
{
    none,      // count 0, array null
    stereoBus, // one stereo bus with buffers
    minusOne,  // count -1, array present
    nullArray, // count 1, array null
    numInputLists
};

enum class EventKind : std::uint8_t
{
    noteOn,
    noteOff,
    sysexWithBytes,
    sysexWithoutBytes, // bytes null, whatever the size says
    polyPressure,
    legacyController,
    numEventKinds
};

//==================================================================================================
// Arguments

struct Flag
{
    std::uint8_t value = 0;
    bool on() const { return (value & 1) != 0; }
};

struct SetupArgs
{
    double sampleRate = 44100.0;
    std::int32_t maxSamples = 512;
    std::int32_t processMode = 0;
    std::int32_t sampleSize = Steinberg::Vst::kSample32;
};

struct ArrangementArgs
{
    std::vector<Steinberg::Vst::SpeakerArrangement> inputs, outputs;
};

// Bit 0: event bus (else audio); bit 1: output (else input); bit 2: activate; bits 3-4: index - 1.
struct BusArgs
{
    std::uint8_t bits = 0;
};

struct EventArgs
{
    std::uint8_t kind = 0;
    std::int32_t sampleOffset = 0;
    std::int16_t pitch = 36;
    double velocity = 1.0;
    std::int16_t channel = 0;
    std::uint32_t sysexSize = 0;
};

struct PointArgs
{
    std::uint32_t parameter = 0; // see ParameterPick
    std::int32_t sampleOffset = 0;
    double value = 0.0;
};

struct ProcessArgs
{
    std::int32_t numSamples = 0;
    std::uint8_t outputShape = 0;
    std::uint8_t inputList = 0;
    std::vector<EventArgs> events;
    std::vector<PointArgs> points;
};

// A parameter: a byte below 0xff picks one of the controller's parameters in the order it lists
// them (modulo their count), 0xff is followed by a raw parameter id.
struct ParameterPick
{
    std::uint32_t id = 0;
};

struct ValueArgs
{
    ParameterPick parameter;
    double value = 0.0;
};

struct TextArgs
{
    ParameterPick parameter;
    std::string text;
};

// A state: the component's own current state (source even) or a new instance's (odd), with the
// value of one saved parameter (picked modulo the saved numbers; none when the byte is 0xff)
// replaced.
struct StateArgs
{
    std::uint8_t source = 0;
    std::uint8_t savedValue = 0xff;
    double value = 0.0;
};

struct ProgramArgs
{
    std::int32_t listIndex = 0;
    std::int32_t programIndex = 0;
};

template <typename Coder>
void code (Coder& c, Flag& a)
{
    c.raw (a.value);
}

template <typename Coder>
void code (Coder& c, SetupArgs& a)
{
    c.pick (a.sampleRate, sampleRates);
    c.pick (a.maxSamples, maxBlockSizes);
    c.raw (a.processMode);
    c.pick (a.sampleSize, sampleSizes);
}

template <typename Coder>
void code (Coder& c, ArrangementArgs& a)
{
    c.list (a.inputs, 2, [&] (auto& arrangement) { c.pick (arrangement, arrangements); });
    c.list (a.outputs, 2, [&] (auto& arrangement) { c.pick (arrangement, arrangements); });
}

template <typename Coder>
void code (Coder& c, BusArgs& a)
{
    c.raw (a.bits);
}

template <typename Coder>
void code (Coder& c, EventArgs& a)
{
    c.raw (a.kind);
    c.pick (a.sampleOffset, sampleOffsets);
    c.raw (a.pitch);
    c.pick (a.velocity, normalizedValues);
    c.raw (a.channel);
    c.pick (a.sysexSize, sysexSizes);
}

template <typename Coder>
void code (Coder& c, ParameterPick& a)
{
    c.parameter (a.id);
}

template <typename Coder>
void code (Coder& c, PointArgs& a)
{
    c.parameter (a.parameter);
    c.pick (a.sampleOffset, sampleOffsets);
    c.pick (a.value, normalizedValues);
}

template <typename Coder>
void code (Coder& c, ProcessArgs& a)
{
    c.pick (a.numSamples, blockLengths);
    c.raw (a.outputShape);
    c.raw (a.inputList);
    c.list (a.events, 8, [&] (auto& event) { code (c, event); });
    c.list (a.points, 4, [&] (auto& point) { code (c, point); });
}

template <typename Coder>
void code (Coder& c, ValueArgs& a)
{
    code (c, a.parameter);
    c.pick (a.value, normalizedValues);
}

template <typename Coder>
void code (Coder& c, TextArgs& a)
{
    code (c, a.parameter);
    c.pick (a.text, valueTexts);
}

template <typename Coder>
void code (Coder& c, StateArgs& a)
{
    c.raw (a.source);
    c.raw (a.savedValue);
    c.pick (a.value, plainValues);
}

template <typename Coder>
void code (Coder& c, ProgramArgs& a)
{
    c.raw (a.listIndex);
    c.pick (a.programIndex, programIndices);
}

//==================================================================================================
// The writer, for seeds

class Writer
{
public:
    const std::vector<std::uint8_t>& bytes() const { return out; }

    Writer& call (Call call)
    {
        out.push_back (static_cast<std::uint8_t> (call));
        return *this;
    }

    template <typename Args>
    Writer& call (Call callToMake, Args args)
    {
        call (callToMake);
        code (*this, args);
        return *this;
    }

    template <typename T>
    void raw (const T& value)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*> (&value);
        out.insert (out.end(), bytes, bytes + sizeof (T));
    }

    template <typename T, std::size_t n>
    void pick (const T& value, const std::array<T, n>&)
    {
        out.push_back (static_cast<std::uint8_t> (n));
        raw (value);
    }

    void pick (const std::string& text, const std::array<std::string, valueTexts.size()>&)
    {
        out.push_back (static_cast<std::uint8_t> (valueTexts.size()));
        out.push_back (static_cast<std::uint8_t> (text.size()));
        out.insert (out.end(), text.begin(), text.end());
    }

    void parameter (std::uint32_t id)
    {
        out.push_back (0xff);
        raw (id);
    }

    template <typename T, typename CodeItem>
    void list (std::vector<T>& items, std::size_t, CodeItem codeItem)
    {
        out.push_back (static_cast<std::uint8_t> (items.size()));
        for (auto& item : items)
            codeItem (item);
    }

private:
    std::vector<std::uint8_t> out;
};

} // namespace tambro::fuzz::calls
