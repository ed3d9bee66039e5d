/*
 * Tests for locating and loading a VST3 plug-in library through `Module`, checking the message of
 * each `HostError` raised on failure. Each test works in its own scratch folder, where it builds
 * bundle layouts or fake files. `Module::findLibrary` maps a bundle to
 * `Contents/x86_64-linux/<bundle name>.so`. Constructing a `Module` fails with one-line messages
 * for a missing path, a bundle without its library, a file that is no library, and a library
 * without entry points.
 */
#include "tambro/host/Module.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <unistd.h>

namespace
{

using namespace tambro::host;
namespace fs = std::filesystem;

// A scratch folder of its own for each test, removed afterwards.
class ModuleLoading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep concurrent runs and different tests from sharing a
        // folder.
        folder =
            fs::temp_directory_path() / ("tambro-host-" + std::to_string (getpid()) + "-" + test->name());
        fs::create_directories (folder);
    }

    void TearDown() override { fs::remove_all (folder); }

    // Expects loading `path` to fail with a message that names `path` and contains `detail`.
    static void expectFailure (const fs::path& path, const std::string& detail)
    {
        try
        {
            Module module (path);
            // Reached only if construction succeeded, which every caller treats as an error.
            ADD_FAILURE() << "loaded " << path;
        }
        catch (const HostError& error)
        {
            const std::string message = error.what();
            EXPECT_NE (message.find (detail), std::string::npos) << message;
            // Messages must fit on one line.
            EXPECT_EQ (message.find ('\n'), std::string::npos) << message;
        }
    }

    fs::path folder;
};

TEST_F (ModuleLoading, AMissingPathIsReported)
{
    // The expected text ends with a quote, so the path must appear quoted with the reason after
    // it.
    expectFailure (folder / "Nothing.vst3",
                   (folder / "Nothing.vst3").string() + "': no such bundle or library");
}

TEST_F (ModuleLoading, ABundleWithoutItsLibraryIsReported)
{
    const auto bundle = folder / "Empty.vst3";
    fs::create_directories (bundle / "Contents");
    const auto expected = bundle / "Contents" / "x86_64-linux" / "Empty.so";
    EXPECT_THROW (Module::findLibrary (bundle), HostError);
    expectFailure (bundle, "the bundle holds no library " + expected.string());
}

TEST_F (ModuleLoading, FindsTheLibraryNamedAfterTheBundle)
{
    const auto bundle = folder / "Some Name.vst3";
    const auto library = bundle / "Contents" / "x86_64-linux" / "Some Name.so";
    fs::create_directories (library.parent_path());
    // The content is not a library. Locating the file only checks that it exists, so this test
    // needs no real shared object.
    std::ofstream (library) << "not a library";

    EXPECT_EQ (Module::findLibrary (bundle), library);
    // A path that already names the library is returned unchanged.
    EXPECT_EQ (Module::findLibrary (library), library);
}

TEST_F (ModuleLoading, AFileThatIsNoLibraryIsReported)
{
    const auto file = folder / "Fake.so";
    std::ofstream (file) << "not a library";
    expectFailure (file, "dlopen failed");
}

// The C library is a real shared library without VST3 entry points.
TEST_F (ModuleLoading, ALibraryWithoutEntryPointsIsReported)
{
    Dl_info info{};
    // Finds the file the already loaded `strlen` comes from, giving a real library path without
    // hard-coding one.
    ASSERT_NE (dladdr (reinterpret_cast<void*> (&strlen), &info), 0);
    ASSERT_NE (info.dli_fname, nullptr);
    expectFailure (info.dli_fname, "it exports no ModuleEntry");
}

} // namespace
