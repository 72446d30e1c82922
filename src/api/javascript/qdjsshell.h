#ifndef QD_API_JAVASCRIPT_QDJSSHELL_H
#define QD_API_JAVASCRIPT_QDJSSHELL_H

// The shell functions of qdjs scripts: print, writeln, write, read, readln,
// getpass, interactive, GC, maybeGC, exit, include, system and setBinary,
// and the output callbacks for standard output and standard error.

#include <jsapi.h>
#include <unistd.h>

#include <string>

#include "api/javascript/qdjsutils.h"

// The output of one call of print, write, writeError and the like: collected
// and written to standard output or error as a wait of the program's
// (common/utils/standardoutput.h), which a stop now ends; a large content
// goes in pieces. A descriptor that fails (a reader gone) takes nothing, as
// a stream would: the script goes on. An output made while another one to
// the same descriptor collects (a print in a value's toString) writes what
// that one holds first, so that the bytes keep their order.
class QDJS_StandardCB : public QDJS_ClientCB {
  public:
    explicit QDJS_StandardCB(int fd);
    ~QDJS_StandardCB() override;
    QDJS_StandardCB(const QDJS_StandardCB&) = delete;
    QDJS_StandardCB& operator=(const QDJS_StandardCB&) = delete;

    void write(const char* data, int length) override;
    // Writes what is collected; false once a stop ended the wait (what
    // comes after it is dropped).
    bool flush();

  private:
    int fd_;
    QDJS_StandardCB* outer_;
    std::string held_;
    bool stopped_ = false;
};

class QDJS_StdoutCB : public QDJS_StandardCB {
  public:
    QDJS_StdoutCB() : QDJS_StandardCB(STDOUT_FILENO) {}
};

class QDJS_StderrCB : public QDJS_StandardCB {
  public:
    QDJS_StderrCB() : QDJS_StandardCB(STDERR_FILENO) {}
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
