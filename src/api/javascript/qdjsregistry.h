#ifndef QD_API_JAVASCRIPT_QDJSREGISTRY_H
#define QD_API_JAVASCRIPT_QDJSREGISTRY_H

// The script classes and function tables of the system, in the one table a
// global object is given them from (qdjsregistry.cpp). A new class takes one
// line there.
//
// Every entry belongs to one kind (Scope); a global object is made with the
// kinds it may have (the masks below) and gets exactly their entries. What a
// document-class method stored on the server gets by default is the confined
// mask: nothing there reaches the local machine or opens a connection.

#include <jsapi.h>

class QDJS_Registry {
  public:
    enum Scope : unsigned {
        // Computes, converts and formats, writes standard error, waits: the
        // standard classes, the value classes of the client API and of the
        // document-class API, the parsers, crypt, writeError, writelnError,
        // timestamp, msleep, sleep.
        HARMLESS = 1,
        // The qdjs program's standard output and its collector: print, write,
        // writeln, setBinary, GC, maybeGC.
        OUTPUT = 2,
        // Reaches the local machine or opens a connection: File, Directory,
        // SendMail, resdef, lrc, the constructors of QD_API_Server,
        // QD_DC_API_Server and QD_DAP.
        LOCAL = 4,
        // The qdjs program's own: the environment object, exit, include,
        // system, read, readln, getpass, interactive, OptionParser, Socket.
        PROGRAM = 8,
        // QD_API_Server and QD_DC_API_Server without their constructors: the
        // prototypes of the server object a confined method is handed.
        SERVER_PROTOTYPES = 16,
        // The qdjs script's own global alone: argv (a trusted method's
        // global finds it on the script's, its prototype).
        SCRIPT = 32,
    };

    // The globals, each as the kinds it is made with.
    enum Global : unsigned {
        // Every script class without the program's own: a trusted method's
        // global where no qdjs program runs (the core interpreter).
        EVERY_GLOBAL = HARMLESS | LOCAL,
        // The qdjs program's global, and a trusted method's under qdjs.
        PROGRAM_GLOBAL = HARMLESS | OUTPUT | LOCAL | PROGRAM,
        // The qdjs script's global.
        SCRIPT_GLOBAL = PROGRAM_GLOBAL | SCRIPT,
        // A stored method's global under qdjs, unless methods are trusted.
        CONFINED_METHOD = HARMLESS | OUTPUT | SERVER_PROTOTYPES,
        // A stored method's global where no qdjs program runs.
        CONFINED_HOST_METHOD = HARMLESS | SERVER_PROTOTYPES,
    };

    // Installs every entry meant for one of `scopes`, in table order; false
    // at the first that fails, which `failed` names.
    [[nodiscard]] static bool install(JSContext* cx, JS::HandleObject global, unsigned scopes,
                                      const char*& failed);
};

#endif
