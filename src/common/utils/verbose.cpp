/*
 * Decides which trace statements print and writes their lines, to standard error or to a file
 * opened for appending. setLevel fills the category set and the flags that isOn and prefix read;
 * setOutput switches the FILE that the stream, writeLine and printLine share. The stream reaches
 * that FILE through FileBuffer, which follows each switch by itself. The verboseDiagnostic
 * functions at the end stand apart from the switchboard: they write to standard error whatever
 * setOutput chose, and add no prefix.
 */
#include "common/utils/verbose.h"

#include <sys/time.h>

#include <cstdarg>
#include <cstring>
#include <ctime>

#include "common/utils/charset.h"
#include "common/utils/lazystreambuf.h"

int verboseFlag = 0;

namespace {

CharSet charSetOf(const char* characters) {
    CharSet set;
    set.set(characters, static_cast<int>(std::strlen(characters)));
    return set;
}

// Separators of the category names of a trace statement and of a -vlevel
// value, made on first use: only a switchboard that prints asks for them.
const CharSet& statementSeparators() {
    static const CharSet separators = charSetOf(" \t|");
    return separators;
}

const CharSet& levelSeparators() {
    static const CharSet separators = charSetOf(" \t+");
    return separators;
}

// The prefix, the formatted text and a line feed, flushed at once.
void writeFormattedLine(FILE* output, const char* prefix, const char* format, va_list arguments) {
    // The prefix goes through fputs, not into the format, so a percent sign in it is never read as
    // a conversion.
    std::fputs(prefix, output);
    std::vfprintf(output, format, arguments);
    std::fputc('\n', output);
    std::fflush(output);
}

}  // namespace

// Writes straight to the switchboard's current output FILE, which the C
// library buffers (standard error: not at all).
class Verbose::FileBuffer : public LazilyBoundStreambuf {
  public:
    // Takes a reference to the pointer, not its value: when setOutput changes output_, the next
    // write goes to the new FILE without a new buffer or stream. The Verbose object must therefore
    // outlive this buffer.
    explicit FileBuffer(FILE* const& output) : output_(output) {}

  protected:
    int_type overflow(int_type c) override {
        // An overflow call with eof carries no character to write; not_eof returns a value that
        // counts as success.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        return std::fputc(c, output_) == EOF ? traits_type::eof() : c;
    }
    // Passes a whole piece of text on in one fwrite instead of one overflow call per character. A
    // short count tells the stream that the write failed.
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return static_cast<std::streamsize>(
            std::fwrite(text, 1, static_cast<size_t>(count), output_));
    }
    int sync() override { return std::fflush(output_) == 0 ? 0 : -1; }

  private:
    FILE* const& output_;
};

Verbose* Verbose::instance_ = nullptr;

void Verbose::setInstance(Verbose* verbose) {
    // Installing the current instance again must not delete it. After a null argument, the next
    // instance() call makes a fresh, quiet object. References obtained earlier from instance()
    // dangle once the old object is deleted.
    if (verbose == instance_) return;
    delete instance_;
    instance_ = verbose;
}

Verbose::Verbose()
    : buffer_(std::make_unique<FileBuffer>(output_)),
      stream_(std::make_unique<std::ostream>(buffer_.get())) {}

Verbose::~Verbose() {
    if (openedFile_) std::fclose(openedFile_);
}

bool Verbose::setLevel(const RString& level) {
    // Everything is reset first, so a new value replaces the old one rather than adding to it.
    categories_.clear();
    all_ = false;
    quiet_ = true;
    stamp_ = false;
    int position = 0;
    RString token;
    while (level.nextToken(position, levelSeparators(), token)) {
        // Any token ends the quiet state, even "STAMP" alone, although isOn then still finds no
        // enabled category. For "deb+stamp" the set becomes {DEB} and stamp_ is true.
        quiet_ = false;
        // isOn compares exactly and statements use upper case, so the names are stored in upper
        // case.
        token.toUpper();
        if (token == "ALL") {
            all_ = true;
        } else if (token == "STAMP") {
            stamp_ = true;
        } else {
            categories_.insert(token);
        }
    }
    return true;
}

bool Verbose::setOutput(const RString& target) {
    // Must come before the fclose below, while output_ still points to an open FILE.
    stream_->flush();
    if (openedFile_) {
        std::fclose(openedFile_);
        openedFile_ = nullptr;
    }
    // Set before the open is tried, so that output_ is usable on every return path and never keeps
    // pointing to the closed file.
    output_ = stderr;
    if (target == "-") return true;
    openedFile_ = std::fopen(target.c_str(), "a");
    if (!openedFile_) return false;
    output_ = openedFile_;
    return true;
}

bool Verbose::isOn(const RString& categories, bool deb) const {
    // Tested before deb, so the -verbose switch alone prints no trace lines: some level must have
    // been set as well. With "js" as the level and deb true, a "DEB|QDTPOBJECT" statement prints
    // because of its first name.
    if (quiet_) return false;
    if (all_) return true;
    int position = 0;
    RString token;
    while (categories.nextToken(position, statementSeparators(), token)) {
        if ((deb && token == "DEB") || categories_.contains(token)) return true;
    }
    return false;
}

RString Verbose::prefix() const {
    if (!stamp_) return RString();
    timeval now;
    gettimeofday(&now, nullptr);
    std::tm utc;
    const time_t seconds = now.tv_sec;
    gmtime_r(&seconds, &utc);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 99 and 2 print as 1999 and 03. The
    // microseconds are padded to six digits: 42 becomes 000042.
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d.%06d: ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(now.tv_usec));
    return RString(text);
}

void Verbose::writeLine(const char* text) {
    // Pushes out what was written through the stream before this line goes to the FILE directly.
    stream_->flush();
    std::fputs(prefix().c_str(), output_);
    // The text is written as it is; percent signs have no meaning here, unlike in printLine.
    std::fputs(text, output_);
    std::fputc('\n', output_);
    std::fflush(output_);
}

void Verbose::printLine(const char* format, ...) {
    stream_->flush();
    va_list arguments;
    va_start(arguments, format);
    // The temporary string made by prefix() lives until the end of this statement, so its c_str()
    // stays valid during the call.
    writeFormattedLine(output_, prefix().c_str(), format, arguments);
    va_end(arguments);
}

std::string tracePointer(const void* pointer) {
    // What "%p" prints for null differs between C libraries, so null gets a fixed text.
    if (!pointer) return "nil";
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// Does not look at verboseFlag itself; the QD_VERBOSE macros test it before they call.
void verboseDiagnostic(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    writeFormattedLine(stderr, "", format, arguments);
    va_end(arguments);
}

void verboseDiagnosticText(const char* text) {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
