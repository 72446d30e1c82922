#ifndef QD_COMMON_UTILS_VERBOSE_H
#define QD_COMMON_UTILS_VERBOSE_H

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// The process-wide switch set by a program's -verbose option (0 at start).
// While it is set the utility and transport classes write their plain
// diagnostic lines to standard error, each flushed at once, and trace
// statements count the category "DEB" as enabled.
extern int verboseFlag;

// The process-wide switchboard of debug output.
//
// Trace statements name one or more categories (separated by blanks, tabs or
// '|', written in upper case, e.g. "DEB|QDTPOBJECT") and print one line when
// one of them is enabled. setLevel takes the -vlevel value: category names
// separated by blanks, tabs or '+', in any case, plus the keywords "ALL"
// (every category) and "STAMP" (lines start with a UTC time stamp). Until a
// non-empty value is given the switchboard is quiet and prints nothing.
class Verbose {
  public:
    // The process-wide instance, made on first use. Inline: every trace
    // statement asks for it, and most print nothing.
    static Verbose& instance() {
        if (!instance_) instance_ = new Verbose;
        return *instance_;
    }
    // Deletes the current instance, if any, and installs the given one.
    static void setInstance(Verbose* verbose);

    Verbose();
    // Closes an output file opened by setOutput.
    virtual ~Verbose();

    Verbose(const Verbose&) = delete;
    Verbose& operator=(const Verbose&) = delete;

    // Replaces the enabled categories by those of the -vlevel value.
    // Returns true.
    bool setLevel(const RString& level);

    // "-" selects standard error; any other text is a file path opened for
    // appending. When it cannot be opened, standard error is used and the
    // result is false. A file opened before is closed first.
    bool setOutput(const RString& target);

    // Whether a statement with these categories prints; deb is the -verbose
    // switch, which enables the category "DEB". Categories are compared
    // exactly: statements write them in upper case.
    bool isOn(const RString& categories, bool deb) const;

    bool quiet() const { return quiet_; }
    // The output: the file opened by setOutput, or standard error.
    FILE* file() const { return output_; }
    // The start of each trace line: empty, or with "STAMP" the UTC time as
    // "1999/03/04 17:05:09.000042: ".
    RString prefix() const;
    // The stream trace statements write to; it writes straight to file().
    std::ostream& stream() { return *stream_; }

    // Writes one trace line (prefix, text, line feed) and flushes it.
    void writeLine(const char* text);
    void printLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

  private:
    static Verbose* instance_;
    class FileBuffer;

    SortedArray<RString> categories_;
    bool all_ = false;
    bool quiet_ = true;
    bool stamp_ = false;
    FILE* openedFile_ = nullptr;
    FILE* output_ = stderr;
    std::unique_ptr<FileBuffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

// "%p" text of a pointer, or "nil" for a null one, as trace lines print them.
std::string tracePointer(const void* pointer);

// A trace statement: when one of the categories is enabled, writes the prefix,
// the pieces (joined with <<) and a line feed, and flushes:
//   QD_TRACE("DEB_JS", "JavaScriptContext::JavaScriptContext(): cx_ = " << tracePointer(cx));
// A quiet switchboard costs one test.
#define QD_TRACE(categories, pieces)                                              \
    do {                                                                          \
        Verbose& qdVerbose_ = Verbose::instance();                                \
        if (!qdVerbose_.quiet() && qdVerbose_.isOn((categories), verboseFlag)) {  \
            qdVerbose_.stream() << qdVerbose_.prefix().c_str() << pieces << '\n'; \
            qdVerbose_.stream().flush();                                          \
        }                                                                         \
    } while (0)

// The same with a printf format.
#define QD_TRACEF(categories, ...)                                               \
    do {                                                                         \
        Verbose& qdVerbose_ = Verbose::instance();                               \
        if (!qdVerbose_.quiet() && qdVerbose_.isOn((categories), verboseFlag)) { \
            qdVerbose_.printLine(__VA_ARGS__);                                   \
        }                                                                        \
    } while (0)

// A plain diagnostic line on standard error, written only while verboseFlag
// is set: QD_VERBOSE_LINE("TimerManager::startTimer()");
#define QD_VERBOSE_LINE(...)                             \
    do {                                                 \
        if (verboseFlag) verboseDiagnostic(__VA_ARGS__); \
    } while (0)

// The same for a text put together from pieces; the expression is evaluated
// only while verboseFlag is set, so a quiet program builds no strings:
// QD_VERBOSE_TEXT(RString("ContentImpl_File::read(") + number(n) + " bytes)");
#define QD_VERBOSE_TEXT(text)                           \
    do {                                                \
        if (verboseFlag) verboseDiagnosticText((text)); \
    } while (0)

// Writes the formatted text and a line feed to standard error and flushes.
void verboseDiagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));
void verboseDiagnosticText(const char* text);
inline void verboseDiagnosticText(const std::string& text) {
    verboseDiagnosticText(text.c_str());
}
inline void verboseDiagnosticText(const RString& text) {
    verboseDiagnosticText(text.c_str());
}

#endif
