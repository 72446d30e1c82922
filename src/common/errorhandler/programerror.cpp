#include "common/errorhandler/programerror.h"

#include <cstdlib>
#include <iostream>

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
