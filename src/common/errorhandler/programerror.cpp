#include "common/errorhandler/programerror.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

RString& programName() {
    static RString* name = new RString;
    return *name;
}

void (*cleanupFunction)() = nullptr;

void writeLine(const char* separator, const char* text) {
    std::cerr << programName().c_str() << separator << (text ? text : "") << std::endl;
}

}  // namespace

void setProgramName(const RString& name, void (*cleanup)()) {
    programName() = name;
    cleanupFunction = cleanup;
}

void printMessage(const char* text) {
    writeLine(": ", text);
}

void printError(const char* text) {
    writeLine(". Error: ", text);
}

void fatalError(const char* text, int code) {
    writeLine(". Fatal error: ", text);
    if (cleanupFunction) cleanupFunction();
    std::cerr << programName().c_str() << " terminated with exit code " << code << '.' << std::endl;
    std::exit(code);
}

void fatalErrorNow(const char* text, int code) {
    const std::string name = programName().c_str();
    const std::string lines = name + ". Fatal error: " + (text ? text : "") + "\n" + name +
                              " terminated with exit code " + std::to_string(code) + ".\n";
    for (size_t written = 0; written < lines.size();) {
        const ssize_t n = ::write(STDERR_FILENO, lines.data() + written, lines.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    ::_exit(code);
}
