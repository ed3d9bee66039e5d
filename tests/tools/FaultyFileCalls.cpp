// Put in front of the C library's rename() and open() in a build of the render tool (linked with
// -Wl,--wrap=rename,--wrap=open), for tests of what each step of making the temporary files and
// giving the files their names leaves behind. Calls of each function are counted from 1; every call
// writes a line "faulty-files: FUNCTION NUMBER" to standard error, so that a test can count them.
//   TAMBRO_RENAME_FAULTS  the renames (numbers separated by commas) that fail with EIO and move nothing
//   TAMBRO_RENAME_SIGNAL  "CALL:SIGNAL": raises the signal just before that rename
//   TAMBRO_OPEN_CLASH     the opens before which a file is planted under the name to be opened
//   TAMBRO_OPEN_SIGNAL    "CALL:SIGNAL": raises the signal just after that open

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" int __real_rename (const char* from, const char* to);
extern "C" int __real_open (const char* path, int flags, ...);

namespace
{
// Whether the comma-separated list holds the number.
bool listed (const char* list, int number)
{
    for (const char* at = list; at != nullptr && *at != '\0';)
    {
        char* end = nullptr;
        if (std::strtol (at, &end, 10) == number)
            return true;
        at = *end == ',' ? end + 1 : nullptr;
    }
    return false;
}

// Raises the signal of the variable ("CALL:SIGNAL") when it names this call.
void raiseIfSignalled (const char* variable, int call)
{
    if (const char* signal = std::getenv (variable))
    {
        char* separator = nullptr;
        if (std::strtol (signal, &separator, 10) == call && *separator == ':')
            std::raise ((int)std::strtol (separator + 1, nullptr, 10));
    }
}

void traceCall (const char* function, int call)
{
    const auto line = std::string ("faulty-files: ") + function + " " + std::to_string (call) + "\n";
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, line.data(), line.size());
}

// A file that is none of the tool's, under the name that the tool is about to create.
void plantFile (const char* path)
{
    const int descriptor = __real_open (path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const char text[] = "planted";
    [[maybe_unused]] const auto written = ::write (descriptor, text, sizeof (text) - 1);
    ::close (descriptor);
}
} // namespace

extern "C" int __wrap_rename (const char* from, const char* to)
{
    static int calls = 0;
    traceCall ("rename", ++calls);
    raiseIfSignalled ("TAMBRO_RENAME_SIGNAL", calls);
    if (listed (std::getenv ("TAMBRO_RENAME_FAULTS"), calls))
    {
        errno = EIO;
        return -1;
    }
    return __real_rename (from, to);
}

extern "C" int __wrap_open (const char* path, int flags, ...)
{
    va_list arguments;
    va_start (arguments, flags);
    const auto mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg (arguments, mode_t) : mode_t (0);
    va_end (arguments);

    static int calls = 0;
    traceCall ("open", ++calls);
    if (listed (std::getenv ("TAMBRO_OPEN_CLASH"), calls))
        plantFile (path);
    const int descriptor = __real_open (path, flags, mode);
    const int error = errno;
    raiseIfSignalled ("TAMBRO_OPEN_SIGNAL", calls);
    errno = error;
    return descriptor;
}
