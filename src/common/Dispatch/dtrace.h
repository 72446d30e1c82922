#ifndef QD_COMMON_DISPATCH_DTRACE_H
#define QD_COMMON_DISPATCH_DTRACE_H

// Diagnostic output of the dispatch classes.  Two kinds of lines:
//  - debug traces, printed when their category (for example "DEB_DISP") is
//    enabled with -vlevel;
//  - plain diagnostic lines of the transport classes, printed when -verbose
//    set the process-wide verbose switch.
// Both are one line each, flushed at once, and cost one test when off.

namespace dtrace {

bool categoryOn(const char* category);
bool verboseOn();
void traceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void verboseLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "%p" text of a pointer, or "nil" for a null one.
struct PointerText {
    explicit PointerText(const void* pointer);
    char text[32];
};

}  // namespace dtrace

#define QD_DTRACE(category, ...)                                          \
    do {                                                                  \
        if (dtrace::categoryOn(category)) dtrace::traceLine(__VA_ARGS__); \
    } while (0)

#define QD_DVERBOSE(...)                                              \
    do {                                                              \
        if (dtrace::verboseOn()) dtrace::verboseLine(__VA_ARGS__);    \
    } while (0)

#define QD_PTR(pointer) (dtrace::PointerText(pointer).text)

#endif
