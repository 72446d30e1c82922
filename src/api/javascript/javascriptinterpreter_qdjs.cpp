// The qdjs program: runs one JavaScript file with the shell functions, the
// script's arguments and the environment object.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/cplusplus/public/qd_api.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsjobs.h"
#include "api/javascript/engine/jsregistry.h"
#include "api/javascript/engine/jsstop.h"
#include "api/javascript/javascriptinterpreter.h"
#include "api/javascript/javascriptobject.h"
#include "api/javascript/javascriptruntime.h"
#include "api/javascript/qdjsaccesslist.h"
#include "api/javascript/qdjsargs.h"
#include "api/javascript/qdjsfile.h"
#include "api/javascript/qdjsresource.h"
#include "api/javascript/qdjsutils.h"
#include "api/ssp/cplusplus/function_external.h"
#include "api/ssp/cplusplus/qd_dc_api.h"
#include "common/errorhandler/messagehandler.h"
#include "common/errorhandler/programerror.h"
#include "common/resrep/res_absmaker.h"
#include "common/resrep/res_init.h"
#include "common/utils/cmdlineparser.h"
#include "common/utils/filestat.h"
#include "common/utils/standardfds.h"
#include "common/utils/stoprequest.h"
#include "common/utils/verbose.h"

namespace {

const char VERSION_STRING[] =
    "@(#)[Quendle] [javascript] qdjs\t 2.07 [javascript] [Development Team]";

const char USAGE[] =
    "Usage : qdjs [options] file\n"
    "\n"
    "Options\n"
    "        -help                           -- display usage\n"
    "        -version                        -- show Quendle version string\n"
    "        file                            ++ javascript file\n"
    "\n";

enum OptionId {
    OPT_VERSION = 0,
    OPT_VERBOSE = 1,
    OPT_VLEVEL = 2,
    OPT_HELP = 3,
    OPT_STACK = 4,
    OPT_MAXMEMORY = 5,
    OPT_RESROOT = 6,
    OPT_RESLANG = 7,
    OPT_RESWARN = 8,
};

CommandLineParser::Option options[] = {
    {"-version", OPT_VERSION}, {"-verbose", OPT_VERBOSE},
    {"-vlevel", OPT_VLEVEL},   {"-help", OPT_HELP},
    {"-stack", OPT_STACK},     {"-maxmemory", OPT_MAXMEMORY},
    {"-resroot", OPT_RESROOT}, {"-reslang", OPT_RESLANG},
    {"-reswarn", OPT_RESWARN}, {nullptr, 0},
};

const int FATAL = 101;

// The end of a script that a stop signal stopped: the Files are flushed
// and the engine is shut down as at every end, but nothing waits: a File on
// a pipe or FIFO takes what it can at once, and the lines go out as far as
// the output takes them, so that the end comes even when nobody reads.
[[noreturn]] void endInterrupted() {
    QDJS_File::flushOpenFiles();
    fatalErrorWithoutWaiting("* interrupted", stoppedStatus());
}

// The handler stays for the whole run. Once every File is flushed and qdjs
// takes no more stops (jse::endStops), a stop signal ends nothing: qdjs is
// ending with its own status, and the waits of that end (a line for a full
// output) give up at once.
void stopScript(int) {
    if (!jse::requestStop()) requestStop(true);
}

// A script that waits outside the project's code and does not come back in
// time is ended from the stop thread; so is one that ended the program
// itself (exit()) after a Ctrl-C that nothing had noticed. The Files the
// script's thread does not hold are flushed first, without waiting.
void endUnansweredStop() {
    QDJS_File::flushOpenFilesNow();
    fatalErrorNow("* interrupted", stoppedStatus());
}

// A stop signal (Ctrl-C, SIGTERM, SIGHUP) stops the running script (also
// one looping forever, or one in a regular expression) within a second; so
// does any later one. The stop thread starts once the script names one of
// the program's classes or functions or WebAssembly (jsstop.h): an empty
// script or one that only computes never needs it.
void stopScriptOnSignals() {
    jse::watchStopsWhenNeeded(endUnansweredStop);
    handleStopSignals(stopScript);
}

bool isResourceLanguage(const RString& language) {
    static const char* const languages[] = {"fr", "ge", "en", "sp", "it",
                                            "da", "nl", "sv", "no", "pt"};
    for (const char* known : languages)
        if (language == known) return true;
    return false;
}

// The parameter of an option: the next argument, unless there is none or it
// is itself an option name.
RString optionParameter(CommandLineParser& parser, const char* optionName) {
    if (!parser.more() || parser.nextIsOption()) {
        RString message = "* ";
        message += optionName;
        message += " must have a parameter";
        fatalError(message.c_str(), FATAL);
    }
    return parser.parameter();
}

// The script heap's limit: a whole number of bytes the engine can take
// ("64m" or "-5" are refused, never read as 64 or as a wrapped value).
uint32_t heapLimitParameter(CommandLineParser& parser) {
    const RString text = optionParameter(parser, "-maxmemory");
    uint64_t bytes = 0;
    bool whole = !text.isEmpty();
    for (const char* c = text.c_str(); whole && *c; ++c) {
        whole = *c >= '0' && *c <= '9';
        if (whole) bytes = bytes * 10 + static_cast<uint64_t>(*c - '0');
        if (bytes > UINT32_MAX) whole = false;
    }
    if (!whole || bytes == 0) {
        RString message =
            "* -maxmemory must be a whole number of bytes from 1 to 4294967295, not \"";
        message += text;
        message += "\"";
        fatalError(message.c_str(), FATAL);
    }
    return static_cast<uint32_t>(bytes);
}

// The index of the argument the parser stands on.
int parserPosition(const CommandLineParser& parser, int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
        if (argv[i] == parser.current()) return i;
    return argc;
}

// Whether the script may be read; one that is no regular file (a FIFO, a
// terminal) may keep its reader waiting, which only the stop thread ends.
bool readableByEffectiveUser(const char* path) {
    FileStat status;
    if (!status.load(RString(path))) return false;
    if (!S_ISREG(status.status().st_mode)) jse::needStopThread();
    return status.isReadable();
}

// Loads, compiles and runs the script once on the global object.
void runScript(JSContext* cx, const QDJS_GlobalObject& global, const char* scriptPath) {
    JS::RootedObject globalObj(cx, global.obj());
    JS::RootedScript script(cx, QDJS_Utils::loadScript(cx, globalObj, scriptPath, 1));
    if (!script) {
        jse::reportPendingException(cx);
        fatalError("* javascript compilation error", FATAL);
    }

    const char* lastSlash = std::strrchr(scriptPath, '/');
    QDJS_Utils::mainScriptDir() =
        lastSlash ? RString(scriptPath, static_cast<int>(lastSlash - scriptPath + 1)) : RString();

    JS::RootedValue result(cx);
    // The reactions the script's promises queued run when its top-level code has run.
    const bool ran = jse::executeScript(cx, script, &result) && jse::runJobs(cx);
    if (jse::takeStop()) endInterrupted();
    if (!ran) fatalError("* javascript engine failed (evaluation)", FATAL);
}

}  // namespace

int main(int argc, char** argv) {
    openClosedStandardDescriptors();
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigfillset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    // Under a file-size limit (ulimit -f) a write past it fails with EFBIG,
    // a File's write returns false and the run goes on, instead of the
    // signal ending qdjs and the other Files losing what they held. The
    // commands of system() start with it at its default again.
    ::sigaction(SIGXFSZ, &ignore, nullptr);

    // Released last, after the engine: it keeps the resource cache alive.
    ResInitPtr resourceRepository = new ResInit();

    // The client API formats reasons with the message catalogue beside the
    // program and names the program in every error line; its result is not
    // examined: a missing catalogue only means plainer messages.
    QD_API_init_In apiSettings;
    apiSettings.programPath = QD_API_String(argv[0]);
    apiSettings.clientVersion = QD_API_String(VERSION_STRING);
    QD_API::init(apiSettings);
    ResInit::instance(resourceRepository.get());

    // The resource settings, before the options change them: -resroot the
    // directory, -reslang the language of the script's resources, -reswarn
    // the warn level. The default language, the repository's fallback,
    // stays "en".
    SmartPtr<QDJS_Res> resourceSettings = new QDJS_Res(0, "en", "en", "$HOME/lumigate");
    QDJS_Res::instance(resourceSettings.get());
    uint32_t maxMemory = 8388608;
    long stackChunk = 8192;

    CommandLineParser parser(argc, argv, options);
    if (parser.error() == CommandLineParser::noArguments)
        fatalError("* Try -help for commandline options", FATAL);
    if (parser.error() != CommandLineParser::noError)
        fatalError("* Internal commandline error", FATAL);

    while (parser.more() && parser.nextIsOption()) {
        int id = parser.option();
        switch (id) {
            case OPT_VERSION:
                std::printf("%s\n", VERSION_STRING);
                std::exit(0);
            case OPT_VERBOSE:
                verboseFlag = 1;
                break;
            case OPT_VLEVEL:
                Verbose::instance().setLevel(optionParameter(parser, "-vlevel"));
                break;
            case OPT_HELP:
                std::fprintf(stderr, "%s\n", USAGE);
                std::exit(0);
            case OPT_STACK:
                stackChunk = std::strtol(optionParameter(parser, "-stack").c_str(), nullptr, 10);
                break;
            case OPT_MAXMEMORY:
                maxMemory = heapLimitParameter(parser);
                break;
            case OPT_RESROOT:
                QDJS_Res::setResDir(optionParameter(parser, "-resroot"));
                break;
            case OPT_RESLANG: {
                QDJS_Res::setActLanguage(optionParameter(parser, "-reslang"));
                if (!isResourceLanguage(QDJS_Res::actLanguage()))
                    fatalError("reslang has to be one of fr, ge, en, sp, it, da, nl, sv, no or pt!",
                               FATAL);
                break;
            }
            case OPT_RESWARN:
                QDJS_Res::setWarnlevel(1);
                break;
            case -1:
                fatalError("* Unknown commandline option ", FATAL);
            case -2:
                fatalError("* Ambiguous commandline option", FATAL);
            case -3:
                fatalError("* Internal commandline error", FATAL);
            case -6:
                fatalError("* No more unprocessed arguments (paranoia)", FATAL);
            default:
                fatalError("* Internal commandline error (paranoia)", FATAL);
        }
    }

    int scriptIndex = parserPosition(parser, argc, argv) + 1;
    if (scriptIndex >= argc) fatalError("* need a file to process", FATAL);
    const char* scriptPath = argv[scriptIndex];

    // Reads no file or directory: resource files are looked for only when a
    // script asks for a resource.
    ResInit::instance()->init(QDJS_Res::resDir(), QDJS_Res::defaultLanguage());
    // Without a message file beside the program, the resource root's serves.
    RString resourceRoot = QDJS_Res::resDir();
    PathUtil().simplify(resourceRoot);
    MessageHandler::useWhenMissing(resourceRoot.isEmpty() ? RString(".") : resourceRoot);

    auto* runtime = new JavaScriptRuntime(maxMemory);
    if (!runtime->rt()) fatalError("* javascript initialization error (runtime)", FATAL);
    auto* context = new JavaScriptContext(runtime->rt(), stackChunk);
    if (!context->cx()) fatalError("* javascript initialization error (context)", FATAL);
    JSContext* cx = context->cx();
    // At every end through exit() (the script's exit(), a fatal error, the
    // end of a stop), before the engine is shut down and the streams are
    // closed: registered after the engine's own handler, it runs before it.
    std::atexit(QDJS_File::flushOpenFiles);

    // Document-class methods written in JavaScript run on this context,
    // confined unless the user trusts them, and method look-ups name the
    // context "qdjs".
    stopScriptOnSignals();
    SSP_Function_External::registerInterpreter(
        SSP_InterpreterPtr(new SSP_JavaScriptInterpreter_QDJS(cx, methodTrustFromEnvironment())));
    QD_DC_API::init(QD_API_String("qdjs"));

    // qdjs scripts may touch any path the process may.
    fileAccessList = nullptr;
    directoryAccessList = nullptr;

    // Furnished on demand: each class and function of the script's global is
    // installed when the script first names it (or lists the global's
    // names), so that a script pays only for what it uses.
    QDJS_Client::keepScriptArguments(argc - scriptIndex, argv + scriptIndex);
    auto* global = new QDJS_GlobalObject(cx, jse::lazyGlobalClass(), nullptr);
    if (!global->obj()) {
        RString message = "* javascript initialization error (classes)";
        if (global->failedRegistration()) {
            message += ": ";
            message += global->failedRegistration();
            message += " could not be installed";
        }
        fatalError(message.c_str(), FATAL);
    }
    if (!readableByEffectiveUser(scriptPath)) fatalError("* file input error", FATAL);
    runScript(cx, *global, scriptPath);
    // The Files' last bytes are written, waiting for a reader until a stop.
    // A stop that came after the script's last check or during that wait is
    // answered as one during the script; a later one changes nothing.
    QDJS_File::flushOpenFiles();
    if (jse::endStops()) endInterrupted();

    delete global;
    delete context;
    delete runtime;
    QDJS_Utils::mainScriptDir() = RString();
    resourceRepository = ResInitPtr();
    return 0;
}
