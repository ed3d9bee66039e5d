// Put in front of the C library's rename() in a build of the render tool (linked with
// -Wl,--wrap=rename), for tests of what each step of giving the files their names leaves behind.
// TAMBRO_RENAME_FAULTS lists the calls (counted from 1, separated by commas) that fail with EIO and
// move nothing; TAMBRO_RENAME_SIGNAL ("CALL:SIGNAL") raises a signal just before that call.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int __real_rename (const char* from, const char* to);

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
} // namespace

extern "C" int __wrap_rename (const char* from, const char* to)
{
    static int calls = 0;
    ++calls;
    if (const char* signal = std::getenv ("TAMBRO_RENAME_SIGNAL"))
    {
        char* separator = nullptr;
        if (std::strtol (signal, &separator, 10) == calls && *separator == ':')
            std::raise ((int)std::strtol (separator + 1, nullptr, 10));
    }
    if (listed (std::getenv ("TAMBRO_RENAME_FAULTS"), calls))
    {
        errno = EIO;
        return -1;
    }
    return __real_rename (from, to);
}
