// libFuzzer target: any bytes as a sequence of VST3 calls that a buggy or hostile host makes on a
// new instance of the built bundle (format in CallSequence.h): the lifecycle, processing setups at
// any rate and maximum, bus arrangements and activation, process calls of any length and bus shape
// with notes, sysex and parameter changes of any value, controller calls, and component states.
// The rules, each checked after every call and aborting as a crash when broken: nothing written
// outside the audio buffers the host handed over; after a process call that succeeded, every output
// sample of the plug-in's buses finite (so written); every value the controller reports inside 0 to
// 1; every value the component saves finite and inside its parameter's range.
//
// Every input runs in a fraction of a second: the host's buffers hold at most hostBufferSamples
// samples, and all the blocks of an input together at most samplesPerInput; a longer block is cut
// to that. (A block of billions of samples is rendered whole, in slices of the setup's maximum: the
// bundle tests send the longest one.) Channels that the host gives beyond a bus's arrangement need not be
// written: only their guards are checked.

#include "CallSequence.h"
#include "FuzzOracle.h"
#include "GuardedBuses.h"
#include "SavedState.h"
#include "tambro/host/Module.h"
#include "tambro/host/PluginInstance.h"
#include "tambro/host/Text.h"

#include <pluginterfaces/base/funknownimpl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
using namespace tambro::fuzz;
using namespace tambro::fuzz::calls;
using namespace Steinberg;
using namespace Steinberg::Vst;
using tambro::host::MemoryStream;

// Buffers hold at most this many samples per channel, and blockLength cuts every non-negative
// block to it, so a block never claims more samples than its buffers have.
constexpr int32 hostBufferSamples = 4096;
// Shared by all blocks of one input. For example, two blocks asking for 1 << 30 samples each get
// 4096, and any later non-negative block then gets 0.
constexpr std::int64_t samplesPerInput = 1 << 13;
// run stops after this many calls even when bytes remain, so a long input cannot make a long run.
constexpr int maxCallsPerInput = 128;
// std::min lets negative maxima through unchanged: -1 and int32Min still reach setupProcessing.
constexpr int32 largestSetupMaximum = 1 << 16; // larger ones would only test the allocator
// The size of sysexBytes. Sysex events that carry bytes claim at most this many, so the plug-in's
// reads stay inside the buffer.
constexpr std::size_t sysexCapacity = 4096;

// Built once by LLVMFuzzerInitialize and shared by every input: the loaded module, the class to
// instantiate, a long-lived instance, its first state and its parameter list.
struct Fixture
{
    tambro::host::Module module{TAMBRO_VST3_BUNDLE};
    tambro::host::ClassId componentClass = module.findClass ("Audio Module Class");
    // Keeps JUCE's message thread running between inputs.
    tambro::host::PluginInstance anchor{module, componentClass};
    // The state of an instance that no call has touched yet. stateFor uses it for odd sources, and
    // also when getState of the session's component fails.
    Bytes initialState = anchor.componentState().value;
    // Parallel to parameterTitles, index for index. Reader::parameter picks from it by position,
    // and checkControllerValues pairs each id with its title.
    std::vector<ParamID> parameterIds;
    std::vector<std::string> parameterTitles;

    Fixture()
    {
        for (const auto& p : anchor.parameters())
        {
            parameterIds.push_back (p.raw.id);
            parameterTitles.push_back (p.title);
        }
    }
};

// Decodes the input; past its end every byte reads 0.
class Reader
{
public:
    // Keeps a reference to the fixture's ids, so the fixture must outlive the reader.
    Reader (const std::uint8_t* bytes, std::size_t size, const std::vector<ParamID>& ids)
        : data (bytes)
        , end (bytes + size)
        , parameterIds (ids)
    {
    }

    // Only run tests this. A byte read at the end leaves data where it is, so once true it stays
    // true.
    bool atEnd() const { return data == end; }
    std::uint8_t byte() { return data < end ? *data++ : 0; }

    // Every field of each argument struct goes through code(), so the struct's defaults never
    // survive. At the end of the input, pick gives table[0] and raw gives 0; for SetupArgs that is
    // 44100 Hz, maximum 512, mode 0 and 32-bit samples.
    template <typename Args>
    Args read()
    {
        Args args;
        code (*this, args);
        return args;
    }

    template <typename T>
    void raw (T& value)
    {
        // Bytes are copied in input order. On a little-endian machine the first byte is the
        // lowest, so 01 02 00 00 read as an int32 gives 513.
        std::uint8_t bytes[sizeof (T)];
        for (auto& b : bytes)
            b = byte();
        std::memcpy (&value, bytes, sizeof (T));
    }

    template <typename T, std::size_t n>
    void pick (T& value, const std::array<T, n>& table)
    {
        // For sampleRates (23 entries), byte 5 gives 8000, byte 23 or 47 gives 23 and means that 8
        // raw bytes follow, and byte 24 wraps to 0 and gives 44100. Writer always writes n itself,
        // then the raw value.
        if (const auto index = byte() % (n + 1); index < n)
            value = table[index];
        else
            raw (value);
    }

    // A raw text is a length below 32 and its bytes.
    void pick (std::string& text, const std::array<std::string, valueTexts.size()>& table)
    {
        // Byte 14 or 29 selects a raw text.
        if (const auto index = byte() % (table.size() + 1); index < table.size())
            return void (text = table[index]);

        // The length byte is taken modulo 32, so 0x25 gives 5 characters, each one the next input
        // byte.
        text.resize (byte() % 32u);
        for (auto& c : text)
            c = (char)byte();
    }

    void parameter (std::uint32_t& id)
    {
        // With three parameters, byte 7 gives index 7 % 3 = 1, the second id. Only 0xff reads a
        // raw 4-byte id, which may name no parameter at all.
        if (const auto index = byte(); index < 0xff)
            id = parameterIds[index % parameterIds.size()];
        else
            raw (id);
    }

    template <typename T, typename CodeItem>
    void list (std::vector<T>& items, std::size_t maxSize, CodeItem codeItem)
    {
        // The count byte is taken modulo maxSize + 1. For events (maximum 8), byte 10 gives one
        // event and byte 9 gives none.
        items.resize (byte() % (maxSize + 1));
        for (auto& item : items)
            codeItem (item);
    }

private:
    const std::uint8_t* data;
    const std::uint8_t* end;
    const std::vector<ParamID>& parameterIds;
};

// True when any of the 128 characters is zero. Callers fill the text with '?' first, so a text
// that came back without an end is caught.
bool isTerminated (const String128& text)
{
    return std::find (std::begin (text), std::end (text), 0) != std::end (text);
}

// One input's calls on a new instance.
class Session
{
public:
    // Members are built in declaration order, so plugin exists before component, processor and
    // controller are bound to its interfaces. Every input gets a new instance.
    explicit Session (Fixture& f)
        : fixture (f)
        , plugin (std::make_unique<tambro::host::PluginInstance> (f.module, f.componentClass))
        , component (*plugin->component())
        , processor (*plugin->processor())
        , controller (*plugin->controller())
    {
        // Tempo and time signature are fixed and flagged valid. setupProcessing updates the sample
        // rate, and process advances projectTimeSamples after each block.
        context.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
        context.tempo = 120.0;
        context.timeSigNumerator = context.timeSigDenominator = 4;
    }

    // Processing is switched off before deactivation, whatever state the calls left, so the
    // instance can be released after a run that ended mid-processing.
    ~Session()
    {
        processor.setProcessing (false);
        component.setActive (false);
    }

    void run (Reader& reader)
    {
        for (int calls = 0; calls < maxCallsPerInput && !reader.atEnd(); ++calls)
        {
            // With 17 calls, opcode byte 20 gives 3, terminateController. Call::numCalls is never
            // produced.
            const auto call = static_cast<Call> (reader.byte() % static_cast<int> (Call::numCalls));

            if (tracing)
                std::fprintf (stderr, "call %d: %s\n", calls, callNames[static_cast<std::size_t> (call)]);

            perform (call, reader);
            checkControllerValues();
            checkSavedValues();
        }
    }

private:
    void perform (Call call, Reader& reader)
    {
        auto* hostContext = fixture.module.hostApplication().unknownCast();

        // Calls come in any order, including before initialize or after terminate. Return codes
        // are ignored except where a rule reads them.
        switch (call)
        {
        case Call::initializeComponent:
            component.initialize (hostContext);
            break;
        case Call::terminateComponent:
            component.terminate();
            break;
        case Call::initializeController:
            controller.initialize (hostContext);
            break;
        case Call::terminateController:
            controller.terminate();
            break;
        case Call::setActive:
            // Only bit 0 of the byte counts, so 2 deactivates and 3 activates.
            component.setActive (reader.read<Flag>().on());
            break;
        case Call::setProcessing:
            processor.setProcessing (reader.read<Flag>().on());
            break;
        case Call::setupProcessing:
            setupProcessing (reader.read<SetupArgs>());
            break;
        case Call::setBusArrangements:
            setBusArrangements (reader.read<ArrangementArgs>());
            break;
        case Call::activateBus:
            activateBus (reader.read<BusArgs>());
            break;
        case Call::process:
            process (reader.read<ProcessArgs>());
            break;
        case Call::setParamNormalized:
            setParamNormalized (reader.read<ValueArgs>());
            break;
        case Call::paramStringByValue:
            paramStringByValue (reader.read<ValueArgs>());
            break;
        case Call::paramValueByString:
            paramValueByString (reader.read<TextArgs>());
            break;
        case Call::setComponentState:
            setComponentState (reader.read<StateArgs>());
            break;
        case Call::setControllerComponentState:
            setControllerComponentState (reader.read<StateArgs>());
            break;
        case Call::controllerStateRoundTrip:
            controllerStateRoundTrip();
            break;
        case Call::programQueries:
            programQueries (reader.read<ProgramArgs>());
            break;
        case Call::numCalls:
            break;
        }
    }

    //==============================================================================================
    // Set-up

    void setupProcessing (const SetupArgs& args)
    {
        // Positional ProcessSetup fields: mode, sample size, maximum block, rate.
        ProcessSetup proposed{args.processMode, args.sampleSize,
                              std::min (args.maxSamples, largestSetupMaximum), args.sampleRate};

        // A rejected setup leaves the last accepted one in place. Later blocks and isDouble follow
        // it, starting from realtime, 32-bit samples, maximum 0 and rate 0.
        if (processor.setupProcessing (proposed) == kResultOk)
        {
            setup = proposed;
            context.sampleRate = proposed.sampleRate;
        }
    }

    void setBusArrangements (ArrangementArgs args)
    {
        // Either list may be empty, in which case its pointer may be null and its count is 0.
        processor.setBusArrangements (args.inputs.data(), (int32)args.inputs.size(), args.outputs.data(),
                                      (int32)args.outputs.size());
    }

    void activateBus (const BusArgs& args)
    {
        const auto type = (args.bits & 1) != 0 ? kEvent : kAudio;
        const auto direction = (args.bits & 2) != 0 ? kOutput : kInput;
        // The index is bits 3–4 minus 1, ranging from -1 to 2. For example, 0x0C activates audio
        // input bus 0, and 0x00 deactivates audio input bus -1.
        component.activateBus (type, direction, ((args.bits >> 3) & 3) - 1, (args.bits & 4) != 0);
    }

    //==============================================================================================
    // Processing

    void process (const ProcessArgs& args)
    {
        const OutputShape shape{args.outputShape};
        const auto pluginBuses = component.getBusCount (kAudio, kOutput);
        const auto outputCount = busCount (shape.busList(), pluginBuses);
        // Only none and nullArray send a null array; minusOne, mostNegative and noneWithArray
        // still send the array.
        const bool outputArray = shape.busList() != BusList::none && shape.busList() != BusList::nullArray;
        const auto inputList =
            static_cast<InputList> (args.inputList % static_cast<int> (InputList::numInputLists));
        // stereoBus and nullArray both report one bus; only stereoBus backs it with buffers.
        const auto inputCount = inputList == InputList::none ? 0 : inputList == InputList::minusOne ? -1 : 1;
        const bool inputArray = inputList == InputList::stereoBus || inputList == InputList::minusOne;

        // blockLength runs first because the buffers are sized from its result.
        const auto numSamples = blockLength (args.numSamples);
        // Only negative lengths change here: -1 gives buffers of 0 samples while data.numSamples
        // stays -1.
        const auto bufferLength = std::clamp (numSamples, 0, hostBufferSamples);
        layOutOutputs (shape, pluginBuses, bufferLength);
        // The stereo input is prepared every block even when it is passed as null, so its guards
        // are always there to check.
        inputs.prepare ({2}, bufferLength, isDouble());

        ProcessData data;
        data.processMode = setup.processMode;
        data.symbolicSampleSize = setup.symbolicSampleSize;
        data.numSamples = numSamples;
        data.numInputs = inputCount;
        data.inputs = inputArray ? inputs.buses() : nullptr;
        data.numOutputs = outputCount;
        data.outputs = outputArray ? outputs.buses() : nullptr;
        // Event and parameter lists are never null; only their contents vary.
        data.inputEvents = fillEvents (args.events);
        data.inputParameterChanges = fillChanges (args.points);
        data.outputEvents = &outputEvents;
        data.outputParameterChanges = &outputChanges;
        data.processContext = shape.nullProcessContext() ? nullptr : &context;
        // Output lists are emptied before each block so they hold only this block's output.
        outputEvents.clear();
        outputChanges.clear();

        const auto code = processor.process (data);
        // Negative lengths do not move the timeline.
        context.projectTimeSamples += std::max (numSamples, 0);

        // Guards are checked whatever the return code, since a failed call may still have written.
        outputs.checkGuards ("output");
        inputs.checkGuards ("input");

        // The written check covers at most the plug-in's own buses, so the extra bus that extraBus
        // adds is only checked for its guards.
        if (code == kResultOk && outputArray && outputCount > 0)
            outputs.checkWritten (arrangedChannels, (std::size_t)std::min (outputCount, pluginBuses),
                                  "output");
    }

    static int32 busCount (BusList list, int32 pluginBuses)
    {
        switch (list)
        {
        case BusList::none:
        case BusList::noneWithArray:
            return 0;
        case BusList::minusOne:
            return -1;
        case BusList::extraBus:
            return pluginBuses + 1;
        case BusList::mostNegative:
            return int32Min;
        case BusList::asPrepared:
        case BusList::nullArray:
        case BusList::numBusLists:
            break;
        }

        // asPrepared and nullArray report the plug-in's own count.
        return pluginBuses;
    }

    // The plug-in's buses with the channel counts of their arrangements, one stereo bus more,
    // then changed as the shape says.
    void layOutOutputs (const OutputShape& shape, int32 pluginBuses, int32 numSamples)
    {
        // Rebuilt every block from the current arrangements, so it reflects any setBusArrangements
        // call made since the last block.
        arrangedChannels.clear();

        for (int32 bus = 0; bus < pluginBuses; ++bus)
        {
            // Left 0 if the query fails, which gives a channel count of 0.
            SpeakerArrangement arrangement = 0;
            processor.getBusArrangement (kOutput, bus, arrangement);
            arrangedChannels.push_back (SpeakerArr::getChannelCount (arrangement));
        }

        auto channels = arrangedChannels;
        // The spare bus gives extraBus's extra count an array element to point at. With one stereo
        // bus and oneMore, channels becomes {3, 3}.
        channels.push_back (2);

        for (auto& count : channels)
        {
            switch (shape.channelCount())
            {
            case ChannelCount::asArrangement:
                break;
            case ChannelCount::zero:
                count = 0;
                break;
            case ChannelCount::oneMore:
                ++count;
                break;
            case ChannelCount::oneFewer:
                // Keeps an empty bus at 0 rather than -1.
                count = std::max (count - 1, 0);
                break;
            }
        }

        outputs.prepare (channels, numSamples, isDouble());

        // The last of the plug-in's buses, or the spare bus 0 when the plug-in has none.
        if (shape.nullChannelArrayOnLastBus())
            outputs.removeChannelArray ((std::size_t)std::max (pluginBuses - 1, 0));

        if (shape.nullFirstChannel())
            outputs.removeChannel (0, 0);
    }

    // The block's length as sent: cut to the host's buffers and, with the blocks before it, to the
    // input's share of samples. A negative length goes as it is.
    int32 blockLength (int32 asked)
    {
        if (asked < 0)
            return asked;

        // Worked example from a budget of 8192: asked 5000 gives 4096 (4096 left), then asked 100
        // gives 100 (3996 left), then asked 9000 gives 3996 (0 left).
        const auto length =
            (int32)std::min ({(std::int64_t)asked, (std::int64_t)hostBufferSamples, samplesLeft});
        samplesLeft -= length;
        return length;
    }

    // Follows the last accepted setup, so the buffers match the sample size the plug-in agreed to.
    bool isDouble() const { return setup.symbolicSampleSize == kSample64; }

    IEventList* fillEvents (const std::vector<EventArgs>& list)
    {
        inputEvents.clear();

        for (const auto& args : list)
            inputEvents.add (makeEvent (args));

        return &inputEvents;
    }

    Event makeEvent (const EventArgs& args)
    {
        Event event{};
        event.sampleOffset = args.sampleOffset;
        // The velocity is narrowed to float for the event structs, as are the pressure values that
        // share it.
        const auto velocity = (float)args.velocity;

        switch (static_cast<EventKind> (args.kind % static_cast<int> (EventKind::numEventKinds)))
        {
        case EventKind::noteOn:
            event.type = Event::kNoteOnEvent;
            // The fields are channel, pitch, tuning, velocity, length and noteId, so tuning and
            // length are 0 and the note id is -1.
            event.noteOn = {args.channel, args.pitch, 0.0f, velocity, 0, -1};
            break;
        case EventKind::noteOff:
            event.type = Event::kNoteOffEvent;
            event.noteOff = {args.channel, args.pitch, velocity, -1, 0.0f};
            break;
        case EventKind::sysexWithBytes:
            event.type = Event::kDataEvent;
            // 65536 and 0xffffffff both become 4096, so the claimed size never passes the end of
            // sysexBytes.
            event.data = {(uint32)std::min<std::size_t> (args.sysexSize, sysexCapacity),
                          DataEvent::kMidiSysEx, sysexBytes.data()};
            break;
        case EventKind::sysexWithoutBytes:
            event.type = Event::kDataEvent;
            // Keeps the full size, up to 0xffffffff, with a null pointer.
            event.data = {args.sysexSize, DataEvent::kMidiSysEx, nullptr};
            break;
        case EventKind::polyPressure:
            event.type = Event::kPolyPressureEvent;
            event.polyPressure = {args.channel, args.pitch, velocity, -1};
            break;
        case EventKind::legacyController:
        // numEventKinds is unreachable after the modulo.
        case EventKind::numEventKinds:
            event.type = Event::kLegacyMIDICCOutEvent;
            // The control number is pitch's low byte and value is its high byte; value2 is the low
            // byte of the sysex size.
            event.midiCCOut = {(uint8)args.pitch, (int8)args.channel, (int8)(args.pitch >> 8),
                               (int8)(args.sysexSize & 0xff)};
            break;
        }

        return event;
    }

    IParameterChanges* fillChanges (const std::vector<PointArgs>& points)
    {
        inputChanges.clear();

        for (const auto& point : points)
            inputChanges.add (point.parameter, point.sampleOffset, point.value);

        return &inputChanges;
    }

    //==============================================================================================
    // Controller

    void setParamNormalized (const ValueArgs& args)
    {
        // Any double reaches the controller, NaN and infinities included. After the call,
        // checkControllerValues reads every parameter back.
        controller.setParamNormalized (args.parameter.id, args.value);
    }

    void paramStringByValue (const ValueArgs& args)
    {
        String128 text;
        std::fill (std::begin (text), std::end (text), u'?');

        if (controller.getParamStringByValue (args.parameter.id, args.value, text) == kResultOk &&
            !isTerminated (text))
            breakRule ("the text of a parameter's value fills its 128 characters without an end");
    }

    void paramValueByString (const TextArgs& args)
    {
        auto text = tambro::host::utf8ToUtf16 (args.text);
        ParamValue value = 0.0;

        // Only a successful conversion is checked, and its value must lie in 0 to 1.
        if (controller.getParamValueByString (args.parameter.id, reinterpret_cast<TChar*> (text.data()),
                                              value) == kResultOk)
            checkRanges ({{"the value of the text \"" + args.text + "\"", value, 0.0, 1.0}});
    }

    void controllerStateRoundTrip()
    {
        MemoryStream stream;

        if (controller.getState (&stream) != kResultOk)
            return;

        // Rewound so that setState reads from the start of what getState wrote.
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        controller.setState (&stream);
    }

    void programQueries (const ProgramArgs& args)
    {
        // Without unit info there are no program queries, so the call does nothing.
        auto* units = plugin->unitInfo();

        if (units == nullptr)
            return;

        ProgramListInfo list{};
        // When the index names no list, the raw index itself is sent as the list id, so unknown
        // ids reach the queries too.
        const auto listId =
            units->getProgramListInfo (args.listIndex, list) == kResultOk ? list.id : args.listIndex;
        String128 name;
        std::fill (std::begin (name), std::end (name), u'?');

        if (units->getProgramName (listId, args.programIndex, name) == kResultOk && !isTerminated (name))
            breakRule ("a program's name fills its 128 characters without an end");

        units->hasProgramPitchNames (listId, args.programIndex);
    }

    //==============================================================================================
    // States

    Bytes stateFor (const StateArgs& args)
    {
        // Even sources replace this with the current state when getState succeeds; otherwise the
        // first state is kept.
        auto bytes = fixture.initialState;

        if ((args.source & 1) == 0)
            if (MemoryStream stream; component.getState (&stream) == kResultOk)
                bytes = stream.bytes();

        if (args.savedValue == 0xff)
            return bytes;

        std::vector<std::size_t> offsets;

        if (const auto saved = readSavedNumbers (bytes))
            for (const auto& number : *saved)
                if (number.doubleOffset.has_value())
                    offsets.push_back (*number.doubleOffset);

        // With five saved doubles, savedValue 7 overwrites the third (7 % 5 = 2) with the 8 bytes
        // of value. Without any, the state goes as it is.
        if (!offsets.empty())
            std::memcpy (bytes.data() + offsets[args.savedValue % offsets.size()], &args.value,
                         sizeof (double));

        return bytes;
    }

    void setComponentState (const StateArgs& args)
    {
        MemoryStream stream (stateFor (args));
        component.setState (&stream);
    }

    void setControllerComponentState (const StateArgs& args)
    {
        MemoryStream stream (stateFor (args));
        controller.setComponentState (&stream);
    }

    //==============================================================================================
    // Rules

    void checkControllerValues() const
    {
        std::vector<ParameterReading> readings;

        for (std::size_t i = 0; i < fixture.parameterIds.size(); ++i)
            readings.push_back ({"the controller's " + fixture.parameterTitles[i],
                                 controller.getParamNormalized (fixture.parameterIds[i]), 0.0, 1.0});

        checkRanges (readings);
    }

    void checkSavedValues()
    {
        MemoryStream stream;

        // A state the component will not give is not checked.
        if (component.getState (&stream) != kResultOk)
            return;

        const auto saved = readSavedNumbers (stream.bytes());

        if (!saved.has_value())
            breakRule ("the component saved " + std::to_string (stream.bytes().size()) +
                       " bytes that start with no whole value tree");

        checkParameters (savedParameterReadings (*saved));
    }

    // TAMBRO_FUZZ_TRACE in the environment prints each call's name before it is made.
    const bool tracing = std::getenv ("TAMBRO_FUZZ_TRACE") != nullptr;
    Fixture& fixture;
    std::unique_ptr<tambro::host::PluginInstance> plugin;
    IComponent& component;
    IAudioProcessor& processor;
    IEditController& controller;

    // Used until a setup is accepted.
    ProcessSetup setup{kRealtime, kSample32, 0, 0.0};
    ProcessContext context{};
    // Each Session serves exactly one input, so this is that input's whole budget.
    std::int64_t samplesLeft = samplesPerInput;
    // Reused across blocks; each process call prepares them again for its own shape and length.
    GuardedBuses outputs, inputs;
    std::vector<int32> arrangedChannels; // per output bus of the plug-in, at the last block
    tambro::host::EventList inputEvents, outputEvents;
    tambro::host::ParameterChanges inputChanges, outputChanges;
    // The payload that every sysexWithBytes event points at.
    std::vector<std::uint8_t> sysexBytes = std::vector<std::uint8_t> (sysexCapacity, 0x10);
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Builds the single shared Fixture once, before any input, loading the bundle and its anchor
    // instance.
    return FuzzFixture<Fixture>::make();
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& fixture = *FuzzFixture<Fixture>::instance;
    Reader reader (data, size, fixture.parameterIds);
    // The temporary Session is destroyed at the end of this statement, so its destructor stops
    // processing and deactivates before the next input's instance is created.
    Session (fixture).run (reader);
    return 0;
}
