#ifndef QD_API_JAVASCRIPT_QDJSSHELL_H
#define QD_API_JAVASCRIPT_QDJSSHELL_H

// The shell functions of qdjs scripts: print, writeln, write, read, readln,
// getpass, interactive, GC, maybeGC, exit, include, system and setBinary,
// and the output callbacks for standard output and standard error.

#include <jsapi.h>

#include "api/javascript/qdjsutils.h"

class QDJS_StdoutCB : public QDJS_ClientCB {
  public:
    void write(const char* data, int length) override;
};

class QDJS_StderrCB : public QDJS_ClientCB {
  public:
    void write(const char* data, int length) override;
};

class QDJS_Shell {
  public:
    // Writing to standard output and the collector: print, write, writeln,
    // setBinary, GC, maybeGC.
    static const JSFunctionSpec outputFunctions[];
    // What reads the terminal or standard input, ends the program, loads a
    // local file or runs a command: exit, getpass, include, interactive,
    // read, readln, system.
    static const JSFunctionSpec machineFunctions[];
};

#endif
