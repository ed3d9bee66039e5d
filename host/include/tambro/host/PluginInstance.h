#pragma once

#include "tambro/host/EventList.h"
#include "tambro/host/HostContext.h"
#include "tambro/host/HostError.h"
#include "tambro/host/MemoryStream.h"
#include "tambro/host/Module.h"
#include "tambro/host/ParameterChanges.h"
#include "tambro/host/Tuid.h"

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tambro::host
{

struct BusDescription
{
    Steinberg::Vst::BusInfo raw{};
    std::string name;
};

struct ParameterDescription
{
    Steinberg::Vst::ParameterInfo raw{}; // id, stepCount, defaultNormalizedValue, unitId, flags
    std::string title, shortTitle, units;
};

struct UnitDescription
{
    Steinberg::Vst::UnitInfo raw{};
    std::string name;
};

struct ProgramListDescription
{
    Steinberg::Vst::ProgramListInfo raw{};
    std::string name;
};

// A parameter change at an absolute sample position of a render.
struct AutomationPoint
{
    Steinberg::Vst::ParamID id;
    std::int64_t position;
    Steinberg::Vst::ParamValue value;
};

struct RenderResult
{
    Steinberg::tresult code = Steinberg::kResultOk; // the first process() code that was not kResultOk
    std::vector<std::vector<float>> channels;       // every output bus's channels, bus 0's first
};

// One plug-in instance set up the way a host sets it up:
//   the audio component is created by class id and initialised with the module's host context;
//   its IAudioProcessor is fetched; the edit controller is the component itself when it offers
//   IEditController, otherwise it is created from getControllerClassId and initialised; a
//   recording ComponentHandler is installed; component and controller are connected through
//   IConnectionPoint when both offer it; and the component's state is handed to the controller
//   (getState, then setComponentState). Failing to create or initialise either object, or a
//   component without IAudioProcessor, throws HostError. The destructor stops processing,
//   deactivates, disconnects, terminates and releases both.
//
// Threads. Everything may be called from one thread (the "host thread"). Because the host context
// offers no Linux::IRunLoop, JUCE's VST3 client on Linux then behaves like this:
//  - It runs its own message thread (JUCE's MessageManager thread) while any component or
//    controller exists, and stops it when the last one is released. The host thread is not JUCE's
//    message thread.
//  - Calls from the host thread run synchronously on it: setState/getState, setParamNormalized
//    (which moves the processor's parameter at once), setComponentState (which calls
//    restartComponent(kParamValuesChanged | kParamIDMappingChanged) before it returns), all the
//    queries and process().
//  - Parameter changes that the plug-in makes itself off JUCE's message thread (for example a
//    program change through the program parameter, which writes a preset's values) are not sent
//    to the component handler as beginEdit/performEdit/endEdit. The client reports them as output
//    parameter changes of the next process() call instead (outputParameterChanges()); the
//    controller's own values follow only when the host passes those on (setParamNormalized) or
//    calls setComponentState.
//  - A restartComponent that the processor asks for through updateHostDisplay (program, latency or
//    parameter-info changes) is posted to JUCE's message thread and arrives there later: wait for it
//    with handler().waitForRestart(...) instead of checking right after the call.
// A run-loop host (editor windows) can later answer Linux::IRunLoop on the host context; the client
// then makes the thread that registers the run loop its message thread, and the posted calls above
// arrive only while that run loop is served.
class PluginInstance
{
public:
    PluginInstance (Module& module, const ClassId& componentClass);
    ~PluginInstance();

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    // The raw interfaces, for calls the wrappers below do not make. unitInfo is the controller's
    // IUnitInfo, or null.
    Steinberg::Vst::IComponent* component() const { return componentPtr.get(); }
    Steinberg::Vst::IAudioProcessor* processor() const { return processorPtr.get(); }
    Steinberg::Vst::IEditController* controller() const { return controllerPtr.get(); }
    Steinberg::Vst::IUnitInfo* unitInfo() const { return unitInfoPtr.get(); }
    ComponentHandler& handler() const { return *handlerPtr; }

    // getControllerClassId's id (all zero for a single-component plug-in).
    const ClassId& controllerClassId() const { return controllerClass; }

    // The codes of the set-up steps that a host does not treat as fatal.
    struct SetupCodes
    {
        Steinberg::tresult connectComponent = Steinberg::kNotImplemented;  // component->connect
        Steinberg::tresult connectController = Steinberg::kNotImplemented; // controller->connect
        Steinberg::tresult getState = Steinberg::kNotImplemented;          // component->getState
        Steinberg::tresult setComponentState = Steinberg::kNotImplemented; // controller->...
    };
    const SetupCodes& setupCodes() const { return codes; }

    //==================================================================================================
    // Buses

    Steinberg::int32 busCount (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection direction) const;
    Result<BusDescription> busInfo (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection direction,
                                    Steinberg::int32 index) const;
    std::vector<BusDescription> buses (Steinberg::Vst::MediaType type,
                                       Steinberg::Vst::BusDirection direction) const;
    Steinberg::tresult activateBus (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection direction,
                                    Steinberg::int32 index, bool state);
    Steinberg::tresult setBusArrangements (std::vector<Steinberg::Vst::SpeakerArrangement> inputs,
                                           std::vector<Steinberg::Vst::SpeakerArrangement> outputs);
    Result<Steinberg::Vst::SpeakerArrangement> busArrangement (Steinberg::Vst::BusDirection direction,
                                                               Steinberg::int32 index) const;

    //==================================================================================================
    // Processing set-up

    Steinberg::tresult canProcessSampleSize (Steinberg::int32 symbolicSampleSize) const;
    // A setup that the plug-in refuses leaves the previous one in force for the host too.
    Steinberg::tresult setupProcessing (double sampleRate, Steinberg::int32 maxSamplesPerBlock,
                                        Steinberg::int32 processMode = Steinberg::Vst::kRealtime,
                                        Steinberg::int32 symbolicSampleSize = Steinberg::Vst::kSample32);
    Steinberg::tresult setActive (bool state);
    Steinberg::tresult setProcessing (bool state);
    Steinberg::uint32 tailSamples() const;
    Steinberg::uint32 latencySamples() const;

    // Activates every bus whose flags hold kDefaultActive, as hosts do before using a plug-in (JUCE's
    // client writes no output bus that the host has not activated). Answers the first failing code.
    Steinberg::tresult activateDefaultBuses();

    // What a host does before playing: activateDefaultBuses, setupProcessing, setActive(true) and
    // setProcessing(true). Throws HostError when one of the first three fails; setProcessing's code
    // is returned (plug-ins may answer kNotImplemented).
    Steinberg::tresult startProcessing (double sampleRate, Steinberg::int32 maxSamplesPerBlock,
                                        Steinberg::int32 processMode = Steinberg::Vst::kRealtime);

    //==================================================================================================
    // Processing

    // Processes one block of `numSamples` samples (0 is allowed) in 32-bit float. Output buffers
    // (one per output bus, channel counts from the bus arrangements) belong to the host and hold
    // max (numSamples, maxSamplesPerBlock of the set-up) samples, so a block longer than the set-up
    // promised can be sent; before the call every output sample is set to NaN, so a sample that the
    // plug-in did not write stays NaN. Input audio buffers start at zero and keep what the caller
    // writes into input(). `events` and `changes` are the block's input events and parameter
    // changes; null passes empty lists. The process context advances by numSamples after each call.
    // A negative numSamples is passed on as it is and then counts as a block of 0 samples.
    Steinberg::tresult process (Steinberg::int32 numSamples, EventList* events = nullptr,
                                ParameterChanges* changes = nullptr);

    // Buffers of the last block; valid until the next process() or layout change.
    Steinberg::int32 outputBusCount() const;
    Steinberg::int32 outputChannelCount (Steinberg::int32 bus) const;
    const float* output (Steinberg::int32 bus, Steinberg::int32 channel) const;
    std::vector<const float*> outputChannels() const; // every bus's channels, in bus order
    std::vector<float> outputChannel (Steinberg::int32 bus,
                                      Steinberg::int32 channel) const; // last block's samples
    float* input (Steinberg::int32 bus, Steinberg::int32 channel);
    Steinberg::int32 lastBlockSize() const { return lastNumSamples; }

    // What the plug-in reported in the last block.
    const ParameterChanges& outputParameterChanges() const { return outputChanges; }
    const EventList& outputEvents() const { return outputEventList; }

    // The context passed with every block: sample rate of the set-up, tempo 120, 4/4, stopped.
    // Change it freely. Note that while kPlaying is set, JUCE's controller stops passing
    // setParamNormalized on to the processor (it expects the values through process() then).
    Steinberg::Vst::ProcessContext& processContext() { return context; }

    // Renders `totalSamples` samples in blocks of `blockSize` (the last one shorter). `events`
    // carry absolute positions from the start of the render in their sampleOffset and
    // `automation` absolute positions too; each is delivered in the block that contains it, with
    // its offset inside that block. Processing must have been started.
    RenderResult render (std::int64_t totalSamples, Steinberg::int32 blockSize,
                         const std::vector<Steinberg::Vst::Event>& events = {},
                         const std::vector<AutomationPoint>& automation = {});

    // Renders like render() but keeps no output: after each block, `blockDone` is called with the
    // block's length while output() holds its samples. The cost grows with the number of blocks plus
    // the number of events and points. Answers the first process() code that was not kResultOk.
    Steinberg::tresult renderBlocks (std::int64_t totalSamples, Steinberg::int32 blockSize,
                                     const std::vector<Steinberg::Vst::Event>& events,
                                     const std::vector<AutomationPoint>& automation,
                                     const std::function<void (Steinberg::int32 numSamples)>& blockDone);

    //==================================================================================================
    // State, through a MemoryStream of the kind set here (sizeable unless set otherwise)

    void setStreamKind (StreamKind kind) { streamKind = kind; }
    Result<std::vector<std::uint8_t>> componentState() const;                      // component->getState
    Steinberg::tresult setComponentState (const std::vector<std::uint8_t>& bytes); // component->setState
    Steinberg::tresult setControllerComponentState (const std::vector<std::uint8_t>& bytes);
    Result<std::vector<std::uint8_t>> controllerState() const; // controller->getState
    Steinberg::tresult setControllerState (const std::vector<std::uint8_t>& bytes);

    //==================================================================================================
    // Parameters (edit controller)

    Steinberg::int32 parameterCount() const;
    Result<ParameterDescription> parameterInfo (Steinberg::int32 index) const;
    std::vector<ParameterDescription> parameters() const; // those whose getParameterInfo succeeds
    Steinberg::Vst::ParamValue paramNormalized (Steinberg::Vst::ParamID id) const;
    Steinberg::tresult setParamNormalized (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);
    Result<std::string> paramStringByValue (Steinberg::Vst::ParamID id,
                                            Steinberg::Vst::ParamValue value) const;
    Result<Steinberg::Vst::ParamValue> paramValueByString (Steinberg::Vst::ParamID id,
                                                           const std::string& text) const;
    Steinberg::Vst::ParamValue normalizedToPlain (Steinberg::Vst::ParamID id,
                                                  Steinberg::Vst::ParamValue value) const;
    Steinberg::Vst::ParamValue plainToNormalized (Steinberg::Vst::ParamID id,
                                                  Steinberg::Vst::ParamValue value) const;

    //==================================================================================================
    // Units and programs (the controller's IUnitInfo; without it counts are 0 and codes kNoInterface)

    Steinberg::int32 unitCount() const;
    Result<UnitDescription> unitInfoAt (Steinberg::int32 index) const;
    Steinberg::int32 programListCount() const;
    Result<ProgramListDescription> programListInfo (Steinberg::int32 index) const;
    Result<std::string> programName (Steinberg::Vst::ProgramListID list, Steinberg::int32 index) const;
    Steinberg::tresult hasProgramPitchNames (Steinberg::Vst::ProgramListID list,
                                             Steinberg::int32 index) const;
    Result<std::string> programPitchName (Steinberg::Vst::ProgramListID list, Steinberg::int32 index,
                                          Steinberg::int16 pitch) const;
    Result<std::string> programInfo (Steinberg::Vst::ProgramListID list, Steinberg::int32 index,
                                     const std::string& attributeId) const;
    Steinberg::Vst::UnitID selectedUnit() const;

private:
    struct BusBuffers
    {
        std::vector<std::vector<float>> channels;
        std::vector<float*> pointers;
    };

    void createController (Module& module);
    void connectParts();
    void syncControllerWithComponent();
    void prepareBuffers (Steinberg::int32 numSamples);
    void layOutBuses (Steinberg::Vst::BusDirection direction, std::vector<BusBuffers>& buffers,
                      std::vector<Steinberg::Vst::AudioBusBuffers>& busBuffers, Steinberg::int32 numSamples);

    Steinberg::IPtr<Steinberg::Vst::IComponent> componentPtr;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processorPtr;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controllerPtr;
    Steinberg::IPtr<Steinberg::Vst::IUnitInfo> unitInfoPtr;
    Steinberg::IPtr<ComponentHandler> handlerPtr;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection, controllerConnection;
    bool separateController = false;
    ClassId controllerClass{};
    SetupCodes codes;
    StreamKind streamKind = StreamKind::sizeable;

    Steinberg::Vst::ProcessSetup setup{};
    Steinberg::Vst::ProcessContext context{};
    bool active = false, processing = false, layoutValid = false;
    Steinberg::int32 bufferCapacity = 0, lastNumSamples = 0;
    std::vector<BusBuffers> inputBuffers, outputBuffers;
    std::vector<Steinberg::Vst::AudioBusBuffers> inputBusBuffers, outputBusBuffers;
    EventList emptyEvents, outputEventList;
    ParameterChanges emptyChanges, outputChanges;
};

} // namespace tambro::host
