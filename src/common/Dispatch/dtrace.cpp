/*
 * Writes one diagnostic line to stderr for either kind of trace; both variadic entry points pass
 * their argument list to one shared writer, and the on/off test is left to the caller.
 */
#include "common/Dispatch/dtrace.h"

#include "common/utils/verbose.h"

#include <cstdarg>
#include <cstdio>

namespace dtrace {

// Until the category switchboard is linked in, debug traces are off.
bool categoryOn(const char*) { return false; }
bool verboseOn() { return verboseFlag != 0; }

static void writeLine(const char* format, va_list arguments) {
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void traceLine(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    writeLine(format, arguments);
    va_end(arguments);
}

void verboseLine(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    writeLine(format, arguments);
    va_end(arguments);
}

// The text lies in the object itself, so a pointer to it is good only while that object lives.
PointerText::PointerText(const void* pointer) {
    if (pointer)
        std::snprintf(text, sizeof text, "%p", pointer);
    else
        std::snprintf(text, sizeof text, "nil");
}

}  // namespace dtrace
