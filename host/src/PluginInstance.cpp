/*
 * Runs one plug-in class from a loaded module the way a host does. It creates and initialises the
 * audio component, finds or creates the edit controller, connects the two and passes the
 * component's state to a separate controller. It then drives buses, processing set-up and process
 * calls, state, parameters and units. startProcessing activates the default buses and calls
 * setupProcessing before setActive(true) and setProcessing(true). The destructor stops processing,
 * deactivates, disconnects, and terminates the controller before the component. Audio buffers are
 * owned here and laid out again only when a bus or set-up change clears layoutValid or a block
 * needs more room. renderBlocks cuts a long render into blocks and gives each block its events and
 * automation, with offsets relative to the block.
 */
#include "tambro/host/PluginInstance.h"

#include "tambro/host/MemoryStream.h"
#include "tambro/host/Text.h"

#include <pluginterfaces/base/funknownimpl.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>

namespace tambro::host
{

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

template <typename Interface>
IPtr<Interface> createObject (Module& module, const ClassId& classId, const char* what)
{
    // A result other than kResultOk, or success with a null object, becomes a HostError naming the
    // class id and the code; owned adopts the reference createInstance returned.
    TUID cid;
    copyToTuid (classId, cid);
    Interface* object = nullptr;
    const auto code =
        module.factory()->createInstance (cid, Interface::iid, reinterpret_cast<void**> (&object));

    if (code != kResultOk || object == nullptr)
        throw HostError (std::string ("the factory could not create the ") + what + " " +
                         formatTuid (classId) + " (" + resultName (code) + ")");

    return owned (object);
}

void initialise (IPluginBase& object, HostApplication& host, const char* what)
{
    // The module's host application is the context; any result but kResultOk throws.
    const auto code = object.initialize (host.unknownCast());

    if (code != kResultOk)
        throw HostError (std::string ("the ") + what + " refused initialize (" + resultName (code) + ")");
}

// Output buffers are filled with NaN before each process call, so samples the plug-in did not
// write stay NaN, while any written value, zero included, differs from it.
constexpr float unwrittenSample = std::numeric_limits<float>::quiet_NaN();

} // namespace

PluginInstance::PluginInstance (Module& module, const ClassId& componentClass)
    : handlerPtr (owned (new ComponentHandler()))
{
    componentPtr = createObject<IComponent> (module, componentClass, "audio component");
    initialise (*componentPtr, module.hostApplication(), "audio component");

    processorPtr = U::cast<IAudioProcessor> (componentPtr.get());

    if (processorPtr == nullptr)
    {
        // A failed constructor runs no destructor, so the initialised component is terminated here
        // before throwing.
        componentPtr->terminate();
        throw HostError ("the audio component offers no IAudioProcessor");
    }

    createController (module);
    unitInfoPtr = U::cast<IUnitInfo> (controllerPtr.get());
    // The handler is set before connecting and syncing, so calls the controller makes to the
    // handler during those steps are recorded.
    controllerPtr->setComponentHandler (handlerPtr.get());
    connectParts();
    syncControllerWithComponent();

    // The context starts at time zero, 120 bpm and 4/4, with only tempo, time signature and
    // continuous time flagged valid; setupProcessing fills in the sample rate.
    context.state =
        ProcessContext::kTempoValid | ProcessContext::kTimeSigValid | ProcessContext::kContTimeValid;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
}

void PluginInstance::createController (Module& module)
{
    // When the component also implements IEditController, the same object serves as controller:
    // separateController stays false, and nothing further is created, initialised or later
    // terminated for it.
    controllerPtr = U::cast<IEditController> (componentPtr.get());

    if (controllerPtr != nullptr)
        return;

    try
    {
        TUID cid{};
        const auto code = componentPtr->getControllerClassId (cid);

        if (code != kResultOk)
            throw HostError ("the audio component names no edit controller (" + resultName (code) + ")");

        controllerClass = toClassId (cid);
        controllerPtr = createObject<IEditController> (module, controllerClass, "edit controller");
        // The flag is set as soon as a second object exists.
        separateController = true;
        initialise (*controllerPtr, module.hostApplication(), "edit controller");
    }
    catch (...)
    {
        // Any failure leaves no controller and a terminated component before the error leaves the
        // constructor.
        controllerPtr = nullptr;
        componentPtr->terminate();
        throw;
    }
}

void PluginInstance::connectParts()
{
    if (!separateController)
        return;

    componentConnection = U::cast<IConnectionPoint> (componentPtr.get());
    controllerConnection = U::cast<IConnectionPoint> (controllerPtr.get());

    // When either side lacks IConnectionPoint, no connection is made and the destructor has
    // nothing to disconnect.
    if (componentConnection == nullptr || controllerConnection == nullptr)
        return;

    // Each side is connected to the other, and both results are kept in `codes`.
    codes.connectComponent = componentConnection->connect (controllerConnection.get());
    codes.connectController = controllerConnection->connect (componentConnection.get());
}

void PluginInstance::syncControllerWithComponent()
{
    if (!separateController)
        return;

    // The component's state is written to a memory stream and rewound before the controller reads
    // it; when getState fails, the controller receives nothing.
    MemoryStream stream;
    codes.getState = componentPtr->getState (&stream);

    if (codes.getState != kResultOk)
        return;

    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    codes.setComponentState = controllerPtr->setComponentState (&stream);
}

PluginInstance::~PluginInstance()
{
    // Only the steps that the flags record as done are undone.
    if (processing)
        processorPtr->setProcessing (false);

    if (active)
        componentPtr->setActive (false);

    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection.get());
        controllerConnection->disconnect (componentConnection.get());
    }

    componentConnection = nullptr;
    controllerConnection = nullptr;
    unitInfoPtr = nullptr;

    // A combined component and controller is terminated only once, as the component.
    if (separateController)
        controllerPtr->terminate();

    controllerPtr = nullptr;
    componentPtr->terminate();
    processorPtr = nullptr;
    componentPtr = nullptr;
}

//==================================================================================================
// Buses

int32 PluginInstance::busCount (MediaType type, BusDirection direction) const
{
    return componentPtr->getBusCount (type, direction);
}

Result<BusDescription> PluginInstance::busInfo (MediaType type, BusDirection direction, int32 index) const
{
    Result<BusDescription> result;
    // The name is converted even when the call fails, from whatever `raw` then holds.
    result.code = componentPtr->getBusInfo (type, direction, index, result.value.raw);
    result.value.name = utf16ToUtf8 (result.value.raw.name);
    return result;
}

std::vector<BusDescription> PluginInstance::buses (MediaType type, BusDirection direction) const
{
    std::vector<BusDescription> list;

    // Buses whose info fails are left out, so a list position can differ from the bus index.
    for (int32 i = 0; i < busCount (type, direction); ++i)
        if (auto info = busInfo (type, direction, i); info.ok())
            list.push_back (info.value);

    return list;
}

tresult PluginInstance::activateBus (MediaType type, BusDirection direction, int32 index, bool state)
{
    // A bus change marks the buffers stale, so the next prepareBuffers lays them out again.
    layoutValid = false;
    return componentPtr->activateBus (type, direction, index, state);
}

tresult PluginInstance::setBusArrangements (std::vector<SpeakerArrangement> inputs,
                                            std::vector<SpeakerArrangement> outputs)
{
    layoutValid = false;
    return processorPtr->setBusArrangements (inputs.data(), static_cast<int32> (inputs.size()),
                                             outputs.data(), static_cast<int32> (outputs.size()));
}

Result<SpeakerArrangement> PluginInstance::busArrangement (BusDirection direction, int32 index) const
{
    Result<SpeakerArrangement> result;
    result.code = processorPtr->getBusArrangement (direction, index, result.value);
    return result;
}

//==================================================================================================
// Processing set-up

tresult PluginInstance::canProcessSampleSize (int32 symbolicSampleSize) const
{
    return processorPtr->canProcessSampleSize (symbolicSampleSize);
}

tresult PluginInstance::setupProcessing (double sampleRate, int32 maxSamplesPerBlock, int32 processMode,
                                         int32 symbolicSampleSize)
{
    // Starts from the current setup, so fields not passed here carry over.
    ProcessSetup proposed = setup;
    proposed.processMode = processMode;
    proposed.symbolicSampleSize = symbolicSampleSize;
    proposed.maxSamplesPerBlock = maxSamplesPerBlock;
    proposed.sampleRate = sampleRate;
    const auto code = processorPtr->setupProcessing (proposed);

    // A setup that the plug-in refuses leaves the previous one in force, for the host as well.
    if (code == kResultOk)
    {
        setup = proposed;
        context.sampleRate = sampleRate;
        layoutValid = false;
    }
    return code;
}

tresult PluginInstance::setActive (bool state)
{
    layoutValid = false;
    const auto code = componentPtr->setActive (state);
    // `active` and `processing` take the requested state even when the plug-in returns an error,
    // so the destructor still switches them off.
    active = state;
    return code;
}

tresult PluginInstance::setProcessing (bool state)
{
    const auto code = processorPtr->setProcessing (state);
    processing = state;
    return code;
}

uint32 PluginInstance::tailSamples() const
{
    return processorPtr->getTailSamples();
}

uint32 PluginInstance::latencySamples() const
{
    return processorPtr->getLatencySamples();
}

// Activates each audio and event bus, in both directions, whose info succeeds and carries
// kDefaultActive. It goes on past failures and returns the first failing code.
tresult PluginInstance::activateDefaultBuses()
{
    tresult result = kResultOk;

    for (const auto type : {kAudio, kEvent})
    {
        for (const auto direction : {kInput, kOutput})
        {
            for (int32 index = 0; index < busCount (type, direction); ++index)
            {
                const auto info = busInfo (type, direction, index);

                if (!info.ok() || (info.value.raw.flags & BusInfo::kDefaultActive) == 0)
                    continue;

                if (const auto code = activateBus (type, direction, index, true);
                    code != kResultOk && result == kResultOk)
                    result = code;
            }
        }
    }

    return result;
}

tresult PluginInstance::startProcessing (double sampleRate, int32 maxSamplesPerBlock, int32 processMode)
{
    if (const auto code = activateDefaultBuses(); code != kResultOk)
        throw HostError ("activating the default buses failed (" + resultName (code) + ")");

    if (const auto code = setupProcessing (sampleRate, maxSamplesPerBlock, processMode); code != kResultOk)
        throw HostError ("setupProcessing failed (" + resultName (code) + ")");

    if (const auto code = setActive (true); code != kResultOk)
        throw HostError ("setActive(true) failed (" + resultName (code) + ")");

    // Failures of the first three steps throw; the result of setProcessing is returned instead.
    return setProcessing (true);
}

//==================================================================================================
// Processing

void PluginInstance::layOutBuses (BusDirection direction, std::vector<BusBuffers>& buffers,
                                  std::vector<AudioBusBuffers>& busBuffers, int32 numSamples)
{
    const auto count = busCount (kAudio, direction);
    buffers.assign (static_cast<std::size_t> (count), {});
    busBuffers.assign (static_cast<std::size_t> (count), {});

    for (int32 bus = 0; bus < count; ++bus)
    {
        const auto arrangement = busArrangement (direction, bus);
        // The channel count comes from getBusArrangement when that succeeds and from the bus info
        // otherwise; a stereo arrangement gives two channels of numSamples zeroed floats.
        const auto channels = arrangement.ok() ? SpeakerArr::getChannelCount (arrangement.value)
                                               : busInfo (kAudio, direction, bus).value.raw.channelCount;
        auto& storage = buffers[static_cast<std::size_t> (bus)];
        storage.channels.assign (static_cast<std::size_t> (channels),
                                 std::vector<float> (static_cast<std::size_t> (numSamples), 0.0f));

        // The pointers are taken once all channel vectors exist and stay valid until the next
        // layout, which is the only step that reassigns these vectors.
        for (auto& channel : storage.channels)
            storage.pointers.push_back (channel.data());

        auto& busBuffer = busBuffers[static_cast<std::size_t> (bus)];
        busBuffer.numChannels = channels;
        busBuffer.channelBuffers32 = storage.pointers.data();
    }
}

void PluginInstance::prepareBuffers (int32 numSamples)
{
    // Capacity is the largest of the block, maxSamplesPerBlock and 1. With maxSamplesPerBlock at
    // 512, a block of 100 gets 512 samples, and a block of 1000 forces a new layout of 1000.
    const auto needed = std::max ({numSamples, setup.maxSamplesPerBlock, 1});

    if (!layoutValid || needed > bufferCapacity)
    {
        layOutBuses (kInput, inputBuffers, inputBusBuffers, needed);
        layOutBuses (kOutput, outputBuffers, outputBusBuffers, needed);
        bufferCapacity = needed;
        layoutValid = true;
    }

    // Outputs are refilled with NaN on every call while inputs keep their contents, so samples
    // written through input() before process reach the plug-in.
    for (auto& bus : outputBuffers)
        for (auto& channel : bus.channels)
            std::fill (channel.begin(), channel.end(), unwrittenSample);

    for (auto& busBuffer : outputBusBuffers)
        busBuffer.silenceFlags = 0;
}

tresult PluginInstance::process (int32 numSamples, EventList* events, ParameterChanges* changes)
{
    prepareBuffers (numSamples);
    // The output changes and events are emptied before each call, so they hold only what the
    // latest block produced.
    outputChanges.clear();
    outputEventList.clear();

    ProcessData data;
    data.processMode = setup.processMode;
    // Processing is always 32-bit here, whatever sample size the setup names.
    data.symbolicSampleSize = kSample32;
    data.numSamples = numSamples;
    data.numInputs = static_cast<int32> (inputBusBuffers.size());
    data.numOutputs = static_cast<int32> (outputBusBuffers.size());
    data.inputs = inputBusBuffers.empty() ? nullptr : inputBusBuffers.data();
    data.outputs = outputBusBuffers.empty() ? nullptr : outputBusBuffers.data();
    // Null arguments are replaced by empty lists, so the plug-in always receives list objects.
    data.inputParameterChanges = changes != nullptr ? changes : &emptyChanges;
    data.outputParameterChanges = &outputChanges;
    data.inputEvents = events != nullptr ? events : &emptyEvents;
    data.outputEvents = &outputEventList;
    data.processContext = &context;

    const auto code = processorPtr->process (data);
    // Time advances by the block length even when process fails, and a negative count advances it
    // by zero; two blocks of 256 bring projectTimeSamples to 512.
    lastNumSamples = std::max (numSamples, 0);
    context.projectTimeSamples += lastNumSamples;
    context.continousTimeSamples += lastNumSamples;
    return code;
}

int32 PluginInstance::outputBusCount() const
{
    return static_cast<int32> (outputBuffers.size());
}

int32 PluginInstance::outputChannelCount (int32 bus) const
{
    // at() throws std::out_of_range for a bus or channel that does not exist.
    return static_cast<int32> (outputBuffers.at (static_cast<std::size_t> (bus)).channels.size());
}

const float* PluginInstance::output (int32 bus, int32 channel) const
{
    return outputBuffers.at (static_cast<std::size_t> (bus))
        .channels.at (static_cast<std::size_t> (channel))
        .data();
}

std::vector<const float*> PluginInstance::outputChannels() const
{
    std::vector<const float*> channels;
    for (int32 bus = 0; bus < outputBusCount(); ++bus)
        for (int32 channel = 0; channel < outputChannelCount (bus); ++channel)
            channels.push_back (output (bus, channel));
    return channels;
}

std::vector<float> PluginInstance::outputChannel (int32 bus, int32 channel) const
{
    const auto* samples = output (bus, channel);
    // Copies only the latest block's samples, not the whole buffer capacity.
    return std::vector<float> (samples, samples + lastNumSamples);
}

float* PluginInstance::input (int32 bus, int32 channel)
{
    // prepareBuffers(0) makes sure the input buffers exist with the current layout; it also
    // refills the outputs with NaN. The pointer stays valid until the next layout.
    prepareBuffers (0);
    return inputBuffers.at (static_cast<std::size_t> (bus))
        .channels.at (static_cast<std::size_t> (channel))
        .data();
}

namespace
{

// Hands out, block after block, the items whose positions lie in each block, in their own order,
// walking once along them in the order of their blocks (an index sorted by block, which keeps the
// items' own order inside a block). The items must outlive the object.
template <typename Item>
class BlockItems
{
public:
    using Position = std::int64_t (*) (const Item&);

    BlockItems (const std::vector<Item>& allItems, int32 blockSize, Position itemPosition)
        : items (allItems)
        , order (allItems.size())
        , size (blockSize)
        , position (itemPosition)
    {
        std::iota (order.begin(), order.end(), std::size_t (0));
        // The stable sort by block keeps items of the same block in their own order. With a block
        // size of 100, positions 250, 30, 220 and 40 are visited as 30, 40, then 250, 220.
        std::stable_sort (order.begin(), order.end(),
                          [this] (std::size_t a, std::size_t b) { return block (a) < block (b); });
    }

    // Calls deliver (item, offset in the block) for the items of the block that starts at `start`.
    template <typename Deliver>
    void forBlock (std::int64_t start, int32 length, Deliver&& deliver)
    {
        // Calls must come with rising starts. Each call consumes every item whose block is at or
        // before the block of `start`, but delivers only those that lie inside [start, start +
        // length), so each item is examined once.
        for (; next < order.size() && block (order[next]) <= start / size; ++next)
            if (const auto at = position (items[order[next]]); at >= start && at < start + length)
                deliver (items[order[next]], static_cast<int32> (at - start));
    }

private:
    // Integer division; a position of 250 with a size of 100 is in block 2.
    std::int64_t block (std::size_t index) const { return position (items[index]) / size; }

    const std::vector<Item>& items;
    std::vector<std::size_t> order;
    std::int64_t size;
    Position position;
    std::size_t next = 0;
};

} // namespace

tresult PluginInstance::renderBlocks (std::int64_t totalSamples, int32 blockSize,
                                      const std::vector<Event>& events,
                                      const std::vector<AutomationPoint>& automation,
                                      const std::function<void (int32)>& blockDone)
{
    tresult firstFailure = kResultOk;
    EventList blockEvents;
    ParameterChanges blockChanges;
    BlockItems<Event> eventsByBlock (events, blockSize,
                                     [] (const Event& e) -> std::int64_t { return e.sampleOffset; });
    BlockItems<AutomationPoint> pointsByBlock (automation, blockSize,
                                               [] (const AutomationPoint& p) { return p.position; });

    for (std::int64_t start = 0; start < totalSamples; start += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 256 give 256, 256, 256 and 232.
        const auto length = static_cast<int32> (std::min<std::int64_t> (blockSize, totalSamples - start));
        blockEvents.clear();
        blockChanges.clear();
        eventsByBlock.forBlock (start, length,
                                [&] (Event event, int32 offset)
                                {
                                    // The copied event is rebased onto the block: an event at 600,
                                    // in the block that starts at 512, gets offset 88.
                                    event.sampleOffset = offset;
                                    blockEvents.add (event);
                                });
        pointsByBlock.forBlock (start, length,
                                [&] (const AutomationPoint& point, int32 offset)
                                { blockChanges.add (point.id, offset, point.value); });

        // Every block is rendered even after a failure, and the first failing code is the one
        // returned.
        if (const auto code = process (length, &blockEvents, &blockChanges);
            code != kResultOk && firstFailure == kResultOk)
            firstFailure = code;
        // blockDone runs after each process call, while the outputs still hold that block.
        blockDone (length);
    }

    return firstFailure;
}

RenderResult PluginInstance::render (std::int64_t totalSamples, int32 blockSize,
                                     const std::vector<Event>& events,
                                     const std::vector<AutomationPoint>& automation)
{
    RenderResult result;
    result.code = renderBlocks (
        totalSamples, blockSize, events, automation,
        [&] (int32 length)
        {
            const auto channels = outputChannels();
            // The result's channel vectors are created on the first block, from that block's
            // channel count, with room reserved for the whole render.
            if (result.channels.empty())
                for (std::size_t c = 0; c < channels.size(); ++c)
                    result.channels.emplace_back().reserve (static_cast<std::size_t> (totalSamples));

            for (std::size_t c = 0; c < channels.size(); ++c)
                result.channels[c].insert (result.channels[c].end(), channels[c], channels[c] + length);
        });
    return result;
}

//==================================================================================================
// State

namespace
{

Result<std::vector<std::uint8_t>> readState (StreamKind kind,
                                             const std::function<tresult (IBStream*)>& getState)
{
    // A fresh empty stream of the instance's kind; its bytes are taken whatever the result, so a
    // failing getState still yields anything it wrote.
    MemoryStream stream ({}, kind);
    Result<std::vector<std::uint8_t>> result;
    result.code = getState (&stream);
    result.value = stream.bytes();
    return result;
}

tresult writeState (StreamKind kind, const std::vector<std::uint8_t>& bytes,
                    const std::function<tresult (IBStream*)>& setState)
{
    // The plug-in reads a copy of the bytes, starting at position 0.
    MemoryStream stream (bytes, kind);
    return setState (&stream);
}

} // namespace

Result<std::vector<std::uint8_t>> PluginInstance::componentState() const
{
    return readState (streamKind, [this] (IBStream* stream) { return componentPtr->getState (stream); });
}

tresult PluginInstance::setComponentState (const std::vector<std::uint8_t>& bytes)
{
    return writeState (streamKind, bytes,
                       [this] (IBStream* stream) { return componentPtr->setState (stream); });
}

tresult PluginInstance::setControllerComponentState (const std::vector<std::uint8_t>& bytes)
{
    return writeState (streamKind, bytes,
                       [this] (IBStream* stream) { return controllerPtr->setComponentState (stream); });
}

Result<std::vector<std::uint8_t>> PluginInstance::controllerState() const
{
    return readState (streamKind, [this] (IBStream* stream) { return controllerPtr->getState (stream); });
}

tresult PluginInstance::setControllerState (const std::vector<std::uint8_t>& bytes)
{
    return writeState (streamKind, bytes,
                       [this] (IBStream* stream) { return controllerPtr->setState (stream); });
}

//==================================================================================================
// Parameters

int32 PluginInstance::parameterCount() const
{
    return controllerPtr->getParameterCount();
}

Result<ParameterDescription> PluginInstance::parameterInfo (int32 index) const
{
    Result<ParameterDescription> result;
    auto& description = result.value;
    result.code = controllerPtr->getParameterInfo (index, description.raw);
    description.title = utf16ToUtf8 (description.raw.title);
    description.shortTitle = utf16ToUtf8 (description.raw.shortTitle);
    description.units = utf16ToUtf8 (description.raw.units);
    return result;
}

std::vector<ParameterDescription> PluginInstance::parameters() const
{
    std::vector<ParameterDescription> list;

    // Parameters whose info fails are left out.
    for (int32 i = 0; i < parameterCount(); ++i)
        if (auto info = parameterInfo (i); info.ok())
            list.push_back (info.value);

    return list;
}

ParamValue PluginInstance::paramNormalized (ParamID id) const
{
    return controllerPtr->getParamNormalized (id);
}

tresult PluginInstance::setParamNormalized (ParamID id, ParamValue value)
{
    return controllerPtr->setParamNormalized (id, value);
}

Result<std::string> PluginInstance::paramStringByValue (ParamID id, ParamValue value) const
{
    String128 text{};
    Result<std::string> result;
    result.code = controllerPtr->getParamStringByValue (id, value, text);
    result.value = utf16ToUtf8 (text);
    return result;
}

Result<ParamValue> PluginInstance::paramValueByString (ParamID id, const std::string& text) const
{
    // The plug-in reads the UTF-16 copy, which lives until the call returns.
    auto utf16 = utf8ToUtf16 (text);
    Result<ParamValue> result;
    result.code = controllerPtr->getParamValueByString (id, utf16.data(), result.value);
    return result;
}

ParamValue PluginInstance::normalizedToPlain (ParamID id, ParamValue value) const
{
    return controllerPtr->normalizedParamToPlain (id, value);
}

ParamValue PluginInstance::plainToNormalized (ParamID id, ParamValue value) const
{
    return controllerPtr->plainParamToNormalized (id, value);
}

//==================================================================================================
// Units and programs

int32 PluginInstance::unitCount() const
{
    // With no IUnitInfo, this and programListCount report 0.
    return unitInfoPtr != nullptr ? unitInfoPtr->getUnitCount() : 0;
}

Result<UnitDescription> PluginInstance::unitInfoAt (int32 index) const
{
    // With no IUnitInfo, the result carries kNoInterface and a default description, converted to
    // an empty name.
    Result<UnitDescription> result{kNoInterface, {}};

    if (unitInfoPtr != nullptr)
        result.code = unitInfoPtr->getUnitInfo (index, result.value.raw);

    result.value.name = utf16ToUtf8 (result.value.raw.name);
    return result;
}

int32 PluginInstance::programListCount() const
{
    return unitInfoPtr != nullptr ? unitInfoPtr->getProgramListCount() : 0;
}

Result<ProgramListDescription> PluginInstance::programListInfo (int32 index) const
{
    Result<ProgramListDescription> result{kNoInterface, {}};

    if (unitInfoPtr != nullptr)
        result.code = unitInfoPtr->getProgramListInfo (index, result.value.raw);

    result.value.name = utf16ToUtf8 (result.value.raw.name);
    return result;
}

namespace
{

Result<std::string> textResult (IUnitInfo* unitInfo,
                                const std::function<tresult (IUnitInfo&, String128)>& call)
{
    // The text is zeroed before the call, so a plug-in that writes nothing yields an empty string;
    // with no IUnitInfo the code is kNoInterface.
    String128 text{};
    Result<std::string> result{kNoInterface, {}};

    if (unitInfo != nullptr)
        result.code = call (*unitInfo, text);

    result.value = utf16ToUtf8 (text);
    return result;
}

} // namespace

Result<std::string> PluginInstance::programName (ProgramListID list, int32 index) const
{
    return textResult (unitInfoPtr.get(), [&] (IUnitInfo& unitInfo, String128 text)
                       { return unitInfo.getProgramName (list, index, text); });
}

tresult PluginInstance::hasProgramPitchNames (ProgramListID list, int32 index) const
{
    return unitInfoPtr != nullptr ? unitInfoPtr->hasProgramPitchNames (list, index) : kNoInterface;
}

Result<std::string> PluginInstance::programPitchName (ProgramListID list, int32 index, int16 pitch) const
{
    return textResult (unitInfoPtr.get(), [&] (IUnitInfo& unitInfo, String128 text)
                       { return unitInfo.getProgramPitchName (list, index, pitch, text); });
}

Result<std::string> PluginInstance::programInfo (ProgramListID list, int32 index,
                                                 const std::string& attributeId) const
{
    return textResult (unitInfoPtr.get(), [&] (IUnitInfo& unitInfo, String128 text)
                       { return unitInfo.getProgramInfo (list, index, attributeId.c_str(), text); });
}

UnitID PluginInstance::selectedUnit() const
{
    // With no IUnitInfo, the root unit is reported as selected.
    return unitInfoPtr != nullptr ? unitInfoPtr->getSelectedUnit() : kRootUnitId;
}

} // namespace tambro::host
