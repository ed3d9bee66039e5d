/*
 * Loads a VST3 module from a bundle folder or a shared library, enters it and reaches its plug-in
 * factory. The constructor resolves the library path, opens it with dlopen, calls ModuleEntry and
 * takes the factory. It then casts the factory to the version 2 and 3 interfaces and gives a
 * version 3 factory a HostApplication as its host context. closeLibrary undoes this: it drops the
 * factory and host references, calls ModuleExit only when ModuleEntry succeeded, and unloads the
 * library. It runs from the destructor and after any failure partway through the constructor.
 * ClassInfo turns the fixed-size and UTF-16 texts of the class info structures into strings.
 */
#include "tambro/host/Module.h"

#include "tambro/host/Text.h"

#include <pluginterfaces/base/funknownimpl.h>

#include <dlfcn.h>

namespace tambro::host
{

using namespace Steinberg;
namespace fs = std::filesystem;

namespace
{

#if defined(__x86_64__)
// The folder under Contents that holds the library for the processor this is built for; any other
// architecture stops the build.
constexpr const char* architectureFolder = "x86_64-linux";
#elif defined(__aarch64__)
constexpr const char* architectureFolder = "aarch64-linux";
#elif defined(__i386__)
constexpr const char* architectureFolder = "i386-linux";
#else
#error "unknown architecture: add its VST3 bundle folder name"
#endif

using ModuleEntryFunction = bool (void*);
using ModuleExitFunction = bool();
using GetFactoryFunction = IPluginFactory*();

template <typename Function>
Function* findSymbol (void* handle, const char* name)
{
    return reinterpret_cast<Function*> (dlsym (handle, name));
}

[[noreturn]] void fail (const fs::path& path, const std::string& detail)
{
    throw HostError ("cannot load VST3 module '" + path.string() + "': " + detail);
}

} // namespace

fs::path Module::findLibrary (const fs::path& bundleOrLibrary)
{
    std::error_code error;

    // The error_code overloads make an unreadable path count as missing instead of throwing
    // filesystem_error.
    if (fs::is_directory (bundleOrLibrary, error))
    {
        // A folder's name may end in slashes ("Name.vst3/"); the library is named after the folder.
        const auto bundle = bundleOrLibrary.has_filename() ? bundleOrLibrary : bundleOrLibrary.parent_path();
        // For example, "Synth.vst3" gives "Synth.vst3/Contents/x86_64-linux/Synth.so" on x86_64;
        // stem drops the ".vst3" extension.
        const auto library = bundle / "Contents" / architectureFolder / (bundle.stem().string() + ".so");

        if (!fs::is_regular_file (library, error))
            fail (bundleOrLibrary, "the bundle holds no library " + library.string());

        return library;
    }

    // Any path that is not a folder must be a regular file, and it is used as it stands.
    if (!fs::is_regular_file (bundleOrLibrary, error))
        fail (bundleOrLibrary, "no such bundle or library");

    return bundleOrLibrary;
}

Module::Module (const fs::path& bundleOrLibrary)
    : library (findLibrary (bundleOrLibrary))
{
    // RTLD_NOW resolves every symbol at load time, so unresolved symbols fail here; RTLD_LOCAL
    // keeps the module's symbols out of the global namespace.
    handle = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        fail (library, std::string ("dlopen failed: ") + dlerror());

    try
    {
        auto* moduleEntry = findSymbol<ModuleEntryFunction> (handle, "ModuleEntry");
        auto* getFactory = findSymbol<GetFactoryFunction> (handle, "GetPluginFactory");

        if (moduleEntry == nullptr)
            fail (library, "it exports no ModuleEntry");
        if (getFactory == nullptr)
            fail (library, "it exports no GetPluginFactory");
        if (!moduleEntry (handle))
            fail (library, "ModuleEntry failed");

        // `entered` is set only after ModuleEntry returned true, and closeLibrary calls ModuleExit
        // only when it is set.
        entered = true;
        // owned adopts the reference that GetPluginFactory returns.
        factory1 = owned (getFactory());

        if (factory1 == nullptr)
            fail (library, "GetPluginFactory returned no factory");

        factoryV2 = U::cast<IPluginFactory2> (factory1.get());
        factoryV3 = U::cast<IPluginFactory3> (factory1.get());
        host = owned (new HostApplication());

        // The result of setHostContext is only stored; a refusal does not stop loading.
        if (factoryV3 != nullptr)
            hostContextResult = factoryV3->setHostContext (host->unknownCast());
    }
    catch (...)
    {
        // Any failure after dlopen unloads the library, calling ModuleExit first when entered,
        // before the error is rethrown.
        closeLibrary();
        throw;
    }
}

Module::~Module()
{
    closeLibrary();
}

void Module::closeLibrary()
{
    // All references into the module are released before ModuleExit and dlclose, since their code
    // lives in the library.
    factoryV3 = nullptr;
    factoryV2 = nullptr;
    factory1 = nullptr;
    host = nullptr;

    if (entered)
        if (auto* moduleExit = findSymbol<ModuleExitFunction> (handle, "ModuleExit"))
            moduleExit();

    entered = false;
    dlclose (handle);
    handle = nullptr;
}

Result<FactoryInfo> Module::factoryInfo() const
{
    Result<FactoryInfo> result;
    auto& info = result.value;
    result.code = factory1->getFactoryInfo (&info.raw);
    info.vendor = fixedText (info.raw.vendor);
    info.url = fixedText (info.raw.url);
    info.email = fixedText (info.raw.email);
    info.flags = info.raw.flags;
    return result;
}

int32 Module::classCount() const
{
    return factory1->countClasses();
}

ClassInfo Module::classInfo (int32 index) const
{
    ClassInfo info;
    info.basicCode = factory1->getClassInfo (index, &info.basic);

    // The extended and Unicode infos are read only when the factory offers those interfaces;
    // otherwise their codes and structures keep the defaults of ClassInfo.
    if (factoryV2 != nullptr)
        info.extendedCode = factoryV2->getClassInfo2 (index, &info.extended);

    if (factoryV3 != nullptr)
        info.unicodeCode = factoryV3->getClassInfoUnicode (index, &info.unicode);

    return info;
}

ClassId Module::findClass (const std::string& category) const
{
    for (int32 i = 0; i < classCount(); ++i)
    {
        const auto info = classInfo (i);

        // Returns the first class, in index order, whose basic info succeeded and whose category
        // matches exactly; a class whose getClassInfo fails is skipped.
        if (info.basicCode == kResultOk && info.category() == category)
            return info.id();
    }

    throw HostError ("the module '" + library.string() + "' has no class of category '" + category + "'");
}

ClassId ClassInfo::id() const
{
    return toClassId (basic.cid);
}

std::string ClassInfo::idText() const
{
    return formatTuid (id());
}

std::string ClassInfo::category() const
{
    return fixedText (basic.category);
}

std::string ClassInfo::name() const
{
    return fixedText (basic.name);
}

int32 ClassInfo::cardinality() const
{
    return basic.cardinality;
}

std::string ClassInfo::subCategories() const
{
    return fixedText (extended.subCategories);
}

std::string ClassInfo::vendor() const
{
    return fixedText (extended.vendor);
}

std::string ClassInfo::version() const
{
    return fixedText (extended.version);
}

std::string ClassInfo::sdkVersion() const
{
    return fixedText (extended.sdkVersion);
}

uint32 ClassInfo::classFlags() const
{
    return extended.classFlags;
}

std::string ClassInfo::unicodeName() const
{
    return utf16ToUtf8 (unicode.name);
}

std::string ClassInfo::unicodeVendor() const
{
    return utf16ToUtf8 (unicode.vendor);
}

std::string ClassInfo::unicodeVersion() const
{
    return utf16ToUtf8 (unicode.version);
}

std::string ClassInfo::unicodeSdkVersion() const
{
    return utf16ToUtf8 (unicode.sdkVersion);
}

} // namespace tambro::host
