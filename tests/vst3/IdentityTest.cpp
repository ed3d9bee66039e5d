// Everything a host learns about the plug-in's identity and configuration through the VST3
// interfaces of the built bundle: factory, classes, module exports, buses, units and programs,
// parameters, processing set-up, and where JUCE 8.0.6's client answers differently from 8.0.4.

#include "Vst3TestSupport.h"

#include "tambro/host/MemoryStream.h"
#include "tambro/host/Text.h"

#include <pluginterfaces/base/iplugincompatibility.h>
#include <pluginterfaces/vst/ivstremapparamid.h>

#include <dlfcn.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace tambro::test
{
namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using host::ClassId;

// A class id from JUCE's two fixed words and the codes "Kyrv" and "Tmb1", in this platform's TUID
// byte layout (see Tuid.h): word 1, word 2, then the code characters in order.
ClassId juceClassId (std::uint32_t word1, std::uint32_t word2)
{
    // Builds the 16 bytes in the platform's TUID layout. In COM order, word 1 is stored low byte
    // first and each 16-bit half of word 2 is stored low byte first. Otherwise every word is
    // stored high byte first. For example, 0xABCDEF01 becomes 01 EF CD AB in COM order and AB CD
    // EF 01 otherwise.
    ClassId id{};
    const bool comOrder = host::platformTuidLayout == host::TuidLayout::comOrder;
    for (int i = 0; i < 4; ++i)
        id[(size_t)i] = (std::uint8_t) (word1 >> (comOrder ? 8 * i : 24 - 8 * i));
    // Word 2 is split into its upper and lower halves because the COM layout reverses the bytes
    // within each half separately, not across the whole word.
    const std::uint16_t upper = (std::uint16_t) (word2 >> 16), lower = (std::uint16_t)word2;
    id[4] = (std::uint8_t) (comOrder ? upper : upper >> 8);
    id[5] = (std::uint8_t) (comOrder ? upper >> 8 : upper);
    id[6] = (std::uint8_t) (comOrder ? lower : lower >> 8);
    id[7] = (std::uint8_t) (comOrder ? lower >> 8 : lower);
    // Copies exactly the eight code characters into bytes 8 to 15, leaving out the string's
    // terminator. These bytes are the same in both layouts.
    std::memcpy (id.data() + 8, "KyrvTmb1", 8);
    return id;
}

using Identity = BundleTest;

TEST_F (Identity, FactoryInformation)
{
    const auto info = module->factoryInfo();

    // The vendor must match the one every class reports further down. The url and email are
    // expected to be empty.
    EXPECT_EQ (info.code, kResultOk);
    EXPECT_EQ (info.value.vendor, "KYR Audio");
    EXPECT_EQ (info.value.url, "");
    EXPECT_EQ (info.value.email, "");
    // The value 16 is the factory's Unicode flag, which tells a host to ask for the Unicode class
    // information as well.
    EXPECT_EQ (info.value.flags, 16);
    // A null result pointer must be refused with kInvalidArgument rather than written through.
    EXPECT_EQ (module->factory()->getFactoryInfo (nullptr), kInvalidArgument);
}

TEST_F (Identity, ThreeClassesWithTheirInformationInEveryForm)
{
    struct Expected
    {
        const char* category;
        std::uint32_t word2;
        std::uint32_t flags;
        const char* subCategories;
    };
    // The table is indexed by class index, so the factory must list these classes in exactly this
    // order. The compatibility class is the only one with no flags and no subcategories.
    const Expected expected[] = {{"Audio Module Class", 0x9182FAEB, 2, "Instrument|Synth"},
                                 {"Component Controller Class", 0x1234ABCD, 2, "Instrument|Synth"},
                                 {"Plugin Compatibility Class", 0xC0DEF00D, 0, ""}};

    // ASSERT rather than EXPECT, because the loop reads expected[i] for i up to 2 and would
    // otherwise ask for classes that do not exist.
    ASSERT_EQ (module->classCount(), 3);

    for (int32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (expected[i].category);
        const auto info = module->classInfo (i);
        ASSERT_EQ (info.basicCode, kResultOk);
        ASSERT_EQ (info.extendedCode, kResultOk);
        ASSERT_EQ (info.unicodeCode, kResultOk);

        // All three classes share the first word 0xABCDEF01 and differ only in word 2.
        const auto id = juceClassId (0xABCDEF01, expected[i].word2);
        // The basic, extended and Unicode forms must each carry the same id, category and text. A
        // host may read any one of the three.
        EXPECT_EQ (info.id(), id);
        EXPECT_EQ (host::toClassId (info.extended.cid), id);
        EXPECT_EQ (host::toClassId (info.unicode.cid), id);
        EXPECT_EQ (info.category(), expected[i].category);
        EXPECT_EQ (host::fixedText (info.extended.category), expected[i].category);
        EXPECT_EQ (host::fixedText (info.unicode.category), expected[i].category);
        EXPECT_EQ (info.name(), "KYR TAMBRO");
        EXPECT_EQ (info.unicodeName(), "KYR TAMBRO");
        // The value 0x7FFFFFFF is the VST3 many-instances cardinality, meaning a host may create
        // any number of instances.
        EXPECT_EQ (info.cardinality(), 0x7FFFFFFF);
        EXPECT_EQ (info.extended.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (info.unicode.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (info.classFlags(), expected[i].flags);
        EXPECT_EQ (info.unicode.classFlags, expected[i].flags);
        EXPECT_EQ (info.subCategories(), expected[i].subCategories);
        EXPECT_EQ (host::fixedText (info.unicode.subCategories), expected[i].subCategories);
        EXPECT_EQ (info.vendor(), "KYR Audio");
        EXPECT_EQ (info.unicodeVendor(), "KYR Audio");
        EXPECT_EQ (info.version(), "0.1.0");
        EXPECT_EQ (info.unicodeVersion(), "0.1.0");
        EXPECT_EQ (info.sdkVersion(), "VST 3.7.12");
        EXPECT_EQ (info.unicodeSdkVersion(), "VST 3.7.12");
    }
}

// The text form is the same on every platform: word 1, word 2, then the codes in hexadecimal.
TEST_F (Identity, AudioComponentClassIdText)
{
    EXPECT_EQ (module->classInfo (0).idText(), "ABCDEF019182FAEB4B797276546D6231");
}

// Hosts list a plug-in from the module information in its bundle without loading its library: it
// names the classes that the factory makes.
TEST_F (Identity, BundleCarriesTheModuleInformationOfItsClasses)
{
    std::ifstream file (std::string (TAMBRO_VST3_BUNDLE) + "/Contents/Resources/moduleinfo.json");
    ASSERT_TRUE (file.is_open());
    std::stringstream text;
    text << file.rdbuf();
    const auto json = text.str();
    const auto holds = [&json] (const std::string& key, const std::string& value)
    { return json.find ("\"" + key + "\": \"" + value + "\"") != std::string::npos; };

    EXPECT_TRUE (holds ("Name", "KYR TAMBRO"));
    EXPECT_TRUE (holds ("Vendor", "KYR Audio"));
    EXPECT_TRUE (holds ("Version", "0.1.0"));
    // Every class that the loaded factory reports must also appear in the bundle's JSON. This ties
    // the file that hosts read without loading the library to what the library actually exports.
    for (int32 i = 0; i < module->classCount(); ++i)
    {
        const auto info = module->classInfo (i);
        EXPECT_TRUE (holds ("CID", info.idText())) << i;
        EXPECT_TRUE (holds ("Category", info.category())) << i;
    }
}

TEST_F (Identity, ClassRequestsWithoutAResultOrForAnUnknownIdFail)
{
    EXPECT_EQ (module->factory()->getClassInfo (0, nullptr), kInvalidArgument);
    EXPECT_EQ (module->factory2()->getClassInfo2 (0, nullptr), kInvalidArgument);
    EXPECT_EQ (module->factory3()->getClassInfoUnicode (0, nullptr), kInvalidArgument);

    // Uses the same first word as the real classes with a word 2 that none of them has, so only
    // the id's tail is unknown.
    auto unknown = juceClassId (0xABCDEF01, 0x01020304);
    TUID cid;
    host::copyToTuid (unknown, cid);
    // The pointer is set to non-null before the call so the test can show that a failed
    // createInstance clears it to nullptr.
    void* object = &unknown;
    EXPECT_NE (module->factory()->createInstance (cid, FUnknown::iid, &object), kResultOk);
    EXPECT_EQ (object, nullptr);
}

TEST_F (Identity, EveryCallOfGetPluginFactoryGivesANewFactory)
{
    // RTLD_NOLOAD returns a handle only to the library the fixture has already loaded, so nothing
    // new is loaded. The dlclose at the end balances the extra reference this call adds.
    void* library = dlopen (module->libraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE (library, nullptr);
    using GetFactory = IPluginFactory* (*)();
    const auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);
    EXPECT_NE (dlsym (library, "ModuleEntry"), nullptr);
    EXPECT_NE (dlsym (library, "ModuleExit"), nullptr);

    // Calling the export twice must yield two distinct objects, not one shared singleton.
    auto* first = getFactory();
    auto* second = getFactory();
    EXPECT_NE (first, nullptr);
    EXPECT_NE (first, second);
    // Releasing each factory once returning 0 shows that each was handed out holding exactly one
    // reference.
    EXPECT_EQ (first->release(), 0u);
    EXPECT_EQ (second->release(), 0u);
    dlclose (library);
}

TEST_F (Identity, CompatibilityClassDeclaresNoReplacedPlugIn)
{
    TUID cid;
    host::copyToTuid (juceClassId (0xABCDEF01, 0xC0DEF00D), cid);
    // The IPluginCompatibility interface id is written out in full here and passed directly to
    // createInstance.
    const TUID compatibilityIid = INLINE_UID (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);
    void* object = nullptr;
    ASSERT_EQ (module->factory()->createInstance (cid, compatibilityIid, &object), kResultOk);
    auto* compatibility = static_cast<IPluginCompatibility*> (object);

    host::MemoryStream stream;
    EXPECT_EQ (compatibility->getCompatibilityJSON (&stream), kResultOk);
    compatibility->release();

    // The JSON must be exactly an empty array, meaning the compatibility class lists no other
    // plug-in.
    EXPECT_EQ (std::string (stream.bytes().begin(), stream.bytes().end()), "[]");
}

TEST_F (Identity, ComponentNamesItsControllerAndAnswersJucesPrivateInterface)
{
    const auto plugin = newInstance();
    EXPECT_EQ (plugin->controllerClassId(), juceClassId (0xABCDEF01, 0x1234ABCD));

    TUID privateIid;
    // The private interface id is built with the same layout helper as the class ids, with
    // 0x0101ABAB as the first word and 0xABCDEF01 as the second.
    host::copyToTuid (juceClassId (0x0101ABAB, 0xABCDEF01), privateIid);
    FUnknown* juceProcessor = nullptr;
    EXPECT_EQ (plugin->component()->queryInterface (privateIid, reinterpret_cast<void**> (&juceProcessor)),
               kResultOk);
    ASSERT_NE (juceProcessor, nullptr);
    juceProcessor->release();
}

TEST_F (Identity, OneEventInputBusAndOneStereoOutput)
{
    const auto plugin = newInstance();

    ASSERT_EQ (plugin->busCount (kEvent, kInput), 1);
    EXPECT_EQ (plugin->busCount (kEvent, kOutput), 0);
    const auto events = plugin->busInfo (kEvent, kInput, 0);
    EXPECT_EQ (events.code, kResultOk);
    EXPECT_EQ (events.value.raw.mediaType, kEvent);
    EXPECT_EQ (events.value.raw.direction, kInput);
    EXPECT_EQ (events.value.raw.channelCount, 16);
    EXPECT_EQ (events.value.name, "MIDI Input");
    EXPECT_EQ (events.value.raw.busType, kMain);
    EXPECT_EQ (events.value.raw.flags, (uint32)BusInfo::kDefaultActive);

    EXPECT_EQ (plugin->busCount (kAudio, kInput), 0);
    ASSERT_EQ (plugin->busCount (kAudio, kOutput), 1);
    const auto output = plugin->busInfo (kAudio, kOutput, 0);
    EXPECT_EQ (output.value.name, "Output");
    EXPECT_EQ (output.value.raw.channelCount, 2);
}

TEST_F (Identity, RootUnitWithTheFactoryPresetsProgramList)
{
    const auto plugin = newInstance();

    // There is exactly one unit, the root unit. It carries the program list whose id equals the
    // program-change parameter's id.
    ASSERT_EQ (plugin->unitCount(), 1);
    const auto unit = plugin->unitInfoAt (0);
    EXPECT_EQ (unit.value.raw.id, kRootUnitId);
    EXPECT_EQ (unit.value.raw.parentUnitId, kNoParentUnitId);
    EXPECT_EQ (unit.value.name, "Root Unit");
    EXPECT_EQ (unit.value.raw.programListId, (ProgramListID)programId);
    EXPECT_EQ (plugin->selectedUnit(), kRootUnitId);

    ASSERT_EQ (plugin->programListCount(), 1);
    const auto list = plugin->programListInfo (0);
    EXPECT_EQ (list.value.raw.id, (ProgramListID)programId);
    EXPECT_EQ (list.value.name, "Factory Presets");
    EXPECT_EQ (list.value.raw.programCount, 4);

    const char* names[] = {"808 Kit", "909 Punch", "Deep Sub", "Tight & Dry"};
    for (int32 i = 0; i < 4; ++i)
    {
        const auto name = plugin->programName (programId, i);
        // Either success code is accepted for a name that exists.
        EXPECT_TRUE (name.code == kResultOk || name.code == kResultTrue);
        EXPECT_EQ (name.value, names[i]);
    }

    struct Outside
    {
        ProgramListID list;
        int32 index;
    };
    // The three lookups are index -1, index 4 (one past the four programs), and list id 1, which
    // the check expects to be no list. Each must answer kResultFalse with an empty name.
    for (const auto& [listId, index] : {Outside{programId, -1}, Outside{programId, 4}, Outside{1, 0}})
    {
        const auto name = plugin->programName (listId, index);
        EXPECT_EQ (name.code, kResultFalse) << listId << " " << index;
        EXPECT_EQ (name.value, "");
    }
}

TEST_F (Identity, ProgramInformationAndUnitProgramDataAreNotImplemented)
{
    const auto plugin = newInstance();

    EXPECT_EQ (plugin->programInfo (programId, 0, "name").code, kNotImplemented);
    EXPECT_EQ (plugin->unitInfo()->setUnitProgramData (programId, 0, nullptr), kNotImplemented);
}

// JUCE 8.0.6 answers kResultFalse here; 8.0.4 answered kNotImplemented.
TEST_F (Identity, ProgramPitchNamesAnswerFalse)
{
    const auto plugin = newInstance();

    EXPECT_EQ (plugin->hasProgramPitchNames (programId, 0), kResultFalse);
    EXPECT_EQ (plugin->programPitchName (programId, 0, 36).code, kResultFalse);
}

// JUCE 8.0.6's controller offers the parameter-id remapping interface; this plug-in replaces no
// other, so there is nothing to map.
TEST_F (Identity, ControllerOffersParameterIdRemapping)
{
    const auto plugin = newInstance();
    const TUID remapIid = INLINE_UID (0x2B88021E, 0x6286B646, 0xB49DF76A, 0x5663061C);
    IRemapParamID* remap = nullptr;

    ASSERT_EQ (plugin->controller()->queryInterface (remapIid, reinterpret_cast<void**> (&remap)), kResultOk);
    ASSERT_NE (remap, nullptr);
    remap->release();
}

struct ExpectedParameter
{
    ParamID id;
    std::string title;
    int32 stepCount;
    double defaultValue;
    int32 flags;
};

// Gives the default normalised value each id is expected to have. Volume maps -6 within a 66-wide
// span starting at -60 and then raises the result to 2.5: (54 / 66)^2.5 ≈ 0.6055. Drive is 0.12.
// Any id containing "_level" is 0.8, and every other id is 0.5.
double defaultNormalised (const std::string& id)
{
    if (id == "volume")
        return std::pow ((-6.0 + 60.0) / 66.0, 2.5);
    if (id == "drive")
        return 0.12;
    return id.find ("_level") != std::string::npos ? 0.8 : 0.5;
}

// Turns an id into its expected title. "drive" and "volume" only have their first letter
// capitalised. Other ids split at the underscore, upper-case the stem (with chat and ohat written
// as "C.HAT" and "O.HAT"), and capitalise the part after it. For example, "kick_level" becomes
// "KICK Level" and "chat_decay" becomes "C.HAT Decay".
std::string titleOf (const std::string& id)
{
    if (id == "drive" || id == "volume")
        return std::string (1, (char)std::toupper (id[0])) + id.substr (1);
    const auto underscore = id.find ('_');
    const auto stem = id.substr (0, underscore);
    const auto kind = id.substr (underscore + 1);
    const std::string voice = stem == "chat"   ? "C.HAT"
                              : stem == "ohat" ? "O.HAT"
                                               : [&]
    {
        std::string upper = stem;
        for (auto& c : upper)
            c = (char)std::toupper (c);
        return upper;
    }();
    return voice + " " + (char)std::toupper (kind[0]) + kind.substr (1);
}

TEST_F (Identity, TwentyFiveParametersInOrder)
{
    const auto plugin = newInstance();
    std::vector<ExpectedParameter> expected;
    // The layout-order parameters come first with no steps. Bypass (one step) and the program
    // change (three steps, one fewer than the four programs) follow them.
    for (const auto& id : layoutOrderIds)
        expected.push_back (
            {vst3ParamId (id), titleOf (id), 0, defaultNormalised (id), ParameterInfo::kCanAutomate});
    expected.push_back ({bypassId, "Bypass", 1, 0.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass});
    expected.push_back (
        {programId, "Program", 3, 0.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsProgramChange});

    ASSERT_EQ (plugin->parameterCount(), 25);

    for (int32 i = 0; i < 25; ++i)
    {
        const auto& e = expected[(size_t)i];
        SCOPED_TRACE (e.title);
        const auto info = plugin->parameterInfo (i);
        ASSERT_EQ (info.code, kResultOk);
        EXPECT_EQ (info.value.raw.id, e.id);
        EXPECT_EQ (info.value.title, e.title);
        // The short title is the title cut to eight characters. For example, "C.HAT Decay" becomes
        // "C.HAT De".
        EXPECT_EQ (info.value.shortTitle, e.title.substr (0, 8));
        EXPECT_EQ (info.value.units, "");
        EXPECT_EQ (info.value.raw.stepCount, e.stepCount);
        // A tolerance is used because the volume default is a computed power, not an exact
        // constant.
        EXPECT_NEAR (info.value.raw.defaultNormalizedValue, e.defaultValue, 1.0e-6);
        EXPECT_EQ (info.value.raw.flags, e.flags);
        EXPECT_EQ (info.value.raw.unitId, kRootUnitId);
    }
}

TEST_F (Identity, WorkedParameterIds)
{
    // Fixes two concrete ids so that any change to vst3ParamId's mapping shows up here directly,
    // not only through the parameter list.
    EXPECT_EQ (vst3ParamId ("kick_level"), 0x5B50EC4Bu);
    EXPECT_EQ (vst3ParamId ("drive"), 0x05B6998Au);
}

TEST_F (Identity, TailOfTwoSecondsAtTheProcessingRate)
{
    const auto plugin = newInstance();

    // The tail is two seconds of samples at the set-up rate: 2 × 44100 = 88200 and 2 × 48000 =
    // 96000. Setting up again at a new rate must update the tail.
    for (const auto& [rate, samples] : {std::pair{44100.0, 88200u}, std::pair{48000.0, 96000u}})
    {
        ASSERT_EQ (plugin->setupProcessing (rate, 512), kResultOk);
        EXPECT_EQ (plugin->tailSamples(), samples) << rate;
    }
}

TEST_F (Identity, ProcessesThirtyTwoBitSamplesOnly)
{
    const auto plugin = newInstance();

    EXPECT_EQ (plugin->canProcessSampleSize (kSample32), kResultTrue);
    EXPECT_EQ (plugin->canProcessSampleSize (kSample64), kResultFalse);
}

TEST_F (Identity, ControllerKeepsNoStateOfItsOwn)
{
    const auto plugin = newInstance();

    EXPECT_EQ (plugin->controllerState().code, kNotImplemented);
    // Controller state is refused in both directions, whatever bytes are offered.
    EXPECT_EQ (plugin->setControllerState ({1, 2, 3}), kNotImplemented);
}

// JUCE 8.0.6 signals values changed and parameter-id mapping changed (0x804) where 8.0.4 signalled
// values changed (0x4) alone.
TEST_F (Identity, ComponentStateMakesTheControllerAskForEveryValueAgain)
{
    const auto plugin = newInstance();
    const auto chunk = plugin->componentState();
    // The handler log is cleared after reading the state, so the only recorded calls are those
    // caused by setControllerComponentState.
    plugin->handler().clear();

    EXPECT_EQ (plugin->setControllerComponentState (chunk.value), kResultOk);

    const auto calls = plugin->handler().calls();
    // Exactly one restartComponent call is expected. A host re-reads every parameter value on the
    // value-change flag alone.
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].kind, host::HandlerCall::Kind::restartComponent);
    EXPECT_EQ (calls[0].flags, kParamValuesChanged | kParamIDMappingChanged);
    EXPECT_EQ (calls[0].flags, 0x804);
}

} // namespace
} // namespace tambro::test
