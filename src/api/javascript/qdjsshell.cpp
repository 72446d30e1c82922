#include "api/javascript/qdjsshell.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsstop.h"
#include "api/javascript/engine/jsvalues.h"
#include "common/utils/shellcommand.h"
#include "common/utils/standardoutput.h"
#include "common/utils/stoprequest.h"

namespace {

// What one write takes at most; a content streamed to the output goes in
// pieces of it.
const size_t OUTPUT_PIECE = 64 * 1024;

// The output collecting for each standard descriptor, innermost first.
QDJS_StandardCB* collecting[3] = {nullptr, nullptr, nullptr};

}  // namespace

QDJS_StandardCB::QDJS_StandardCB(int fd) : fd_(fd), outer_(collecting[fd]) {
    if (outer_) outer_->flush();
    collecting[fd] = this;
}

QDJS_StandardCB::~QDJS_StandardCB() {
    collecting[fd_] = outer_;
}

void QDJS_StandardCB::write(const char* data, int length) {
    if (stopped_ || length <= 0) return;
    held_.append(data, static_cast<size_t>(length));
    if (held_.size() >= OUTPUT_PIECE) flush();
}

bool QDJS_StandardCB::flush() {
    if (!stopped_ && !held_.empty() && !writeStandard(fd_, held_.data(), held_.size()))
        stopped_ = errno == ECANCELED;
    held_.clear();
    return !stopped_;
}

namespace {

// print and writeln: the values with blanks between them and a line break.
// Like every output of the script, a wait a stop ends (jse::stoppable).
bool shellPrint(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    QDJS_StdoutCB out;
    bool ok = QDJS_Utils::write(cx, args, &out, true);
    if (ok) out.write("\n", 1);
    out.flush();
    args.rval().setUndefined();
    return ok;
}

bool shellWrite(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    QDJS_StdoutCB out;
    bool ok = QDJS_Utils::write(cx, args, &out, true);
    out.flush();
    args.rval().setUndefined();
    return ok;
}

// Whether the next read of standard input's stream returns at once: stdio
// holds bytes of it, or it has ended or failed.
bool inputAtHand() {
    return stdin->_IO_read_ptr < stdin->_IO_read_end || std::feof(stdin) || std::ferror(stdin);
}

// Waits until standard input can be read without blocking; false when a
// stop ends the wait. Any other failure of the wait is left to the read.
bool awaitInput() {
    if (inputAtHand()) return true;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return pollUnlessStopped(&input, 1, -1) >= 0 || errno != ECANCELED;
}

// The next byte of standard input (EOF at its end), or false on a stop.
bool nextInputByte(int& c) {
    if (!awaitInput()) return false;
    c = getc_unlocked(stdin);
    return true;
}

// read(n): up to n bytes of standard input. The buffer grows with what
// arrives, so a large count costs nothing when the input is short; a
// negative count reads nothing.
bool shellRead(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::NativeArgs args(cx, argc, vp, "read");
    int32_t wanted = 0;
    if (!args.count(1, 1, jse::WRONG_NUMBER_OF_ARGUMENTS) ||
        !args.integer(0, wanted, jse::INVALID_ARGUMENT))
        return false;
    std::string bytes;
    int c = 0;
    while (static_cast<int32_t>(bytes.size()) < wanted) {
        if (!nextInputByte(c)) return false;
        if (c == EOF) break;
        bytes += static_cast<char>(c);
    }
    return args.returnBytes(bytes);
}

// One line of standard input's stream without its line feed; `ended`
// tells a line feed from the end of the input. False on a stop.
bool readInputLine(std::string& line, bool& ended) {
    int c = 0;
    for (;;) {
        if (!nextInputByte(c)) return false;
        if (c == EOF || c == '\n') {
            ended = c == '\n';
            return true;
        }
        line += static_cast<char>(c);
    }
}

// readln(): one line without its line feed; at the end of the input what was
// read before it (possibly nothing).
bool shellReadln(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::NativeArgs args(cx, argc, vp, "readln");
    if (!args.count(0, 0, jse::TOO_MANY_ARGUMENTS)) return false;
    std::string line;
    bool ended = false;
    return readInputLine(line, ended) && args.returnBytes(line);
}

void writeAll(int fd, const std::string& bytes) {
    for (size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        written += static_cast<size_t>(n);
    }
}

// One line of the terminal, read without echo; false on a stop. `ended`
// tells a line feed from the end of the input.
bool readTerminalLine(int tty, std::string& line, bool& ended) {
    for (;;) {
        pollfd input{tty, POLLIN, 0};
        if (pollUnlessStopped(&input, 1, -1) < 0 && errno == ECANCELED) return false;
        char c;
        const ssize_t n = ::read(tty, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0 || c == '\n') {
            ended = n > 0;
            return true;
        }
        line += c;
    }
}

// getpass as the C library has it: the prompt and the answer on the
// terminal, without echo, and standard error and input where the process
// has no terminal; but a stop ends the wait, and the terminal's Ctrl-C is
// one (it stays a signal), while the terminal gets its echo back.
bool readPassword(const std::string& prompt, std::string& password) {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    const int in = tty >= 0 ? tty : STDIN_FILENO;
    const int out = tty >= 0 ? tty : STDERR_FILENO;
    writeAll(out, prompt);
    termios saved;
    bool quiet = false;
    if (::tcgetattr(in, &saved) == 0) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet = ::tcsetattr(in, TCSAFLUSH, &silent) == 0;
    }
    bool ended = false;
    const bool read =
        tty >= 0 ? readTerminalLine(tty, password, ended) : readInputLine(password, ended);
    if (quiet) {
        ::tcsetattr(in, TCSAFLUSH, &saved);
        // The line feed the terminal did not echo.
        if (ended) writeAll(out, "\n");
    }
    if (tty >= 0) ::close(tty);
    return read;
}

bool shellGetpass(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::NativeArgs args(cx, argc, vp, "getpass");
    std::string prompt;
    std::string piece;
    for (unsigned i = 0; i < args.length(); ++i) {
        if (!args.bytes(i, piece)) return false;
        if (i > 0) prompt += ' ';
        prompt += piece;
    }
    std::string password;
    return readPassword(prompt, password) && args.returnBytes(password);
}

bool shellInteractive(JSContext*, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(::isatty(0) != 0);
    return true;
}

bool shellGC(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::collectGarbage(cx);
    return jse::NativeArgs(cx, argc, vp, "GC").returnUndefined();
}

bool shellMaybeGC(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::maybeCollectGarbage(cx);
    return jse::NativeArgs(cx, argc, vp, "maybeGC").returnUndefined();
}

bool shellExit(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::NativeArgs args(cx, argc, vp, "exit");
    if (!args.count(0, 1, jse::TOO_MANY_ARGUMENTS)) return false;
    int32_t code = 0;
    if (args.length() == 1 && !jse::toInt32Rounded(cx, args[0], code))
        return args.fail(jse::INVALID_ARGUMENT);
    std::exit(code);
}

bool shellInclude(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::NativeArgs args(cx, argc, vp, "include");
    std::string name;
    if (!args.count(1, 1, jse::INVALID_NUMBER_OF_ARGUMENTS) ||
        !args.bytes(0, name, jse::INVALID_ARGUMENT))
        return false;
    if (name.empty()) return args.fail("empty file name");
    JS::RootedObject global(cx, JS::CurrentGlobalOrNull(cx));
    JS::RootedScript script(cx, QDJS_Utils::loadScript(cx, global, name.c_str(), 1));
    if (!script) return jse::reportError(cx, "include: could not load file %s", name.c_str());
    return jse::executeScript(cx, script, args.rval());
}

bool shellSystem(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::NativeArgs args(cx, argc, vp, "system");
    std::string command;
    if (!args.count(1, 1, jse::INVALID_NUMBER_OF_ARGUMENTS) ||
        !args.bytes(0, command, jse::INVALID_ARGUMENT))
        return false;
    int status = 0;
    if (!runShellCommand(command.c_str(), status)) return false;
    // A command that Ctrl-C ended stops the script too, as shells take it.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) {
        (void)jse::requestStop();
        return false;
    }
    args.rval().setInt32(status);
    return true;
}

bool shellSetBinary(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::NativeArgs args(cx, argc, vp, "setBinary");
    return args.count(0, 0, jse::TOO_MANY_ARGUMENTS) && args.returnUndefined();
}

}  // namespace

const JSFunctionSpec QDJS_Shell::outputFunctions[] = {
    JS_FN("GC", shellGC, 0, 0),
    JS_FN("maybeGC", shellMaybeGC, 0, 0),
    JS_FN("print", jse::stoppable<shellPrint>, 0, 0),
    JS_FN("write", jse::stoppable<shellWrite>, 0, 0),
    JS_FN("writeln", jse::stoppable<shellPrint>, 0, 0),
    JS_FN("setBinary", shellSetBinary, 0, 0),
    JS_FS_END,
};

const JSFunctionSpec QDJS_Shell::machineFunctions[] = {
    JS_FN("exit", shellExit, 1, 0),
    JS_FN("getpass", jse::stoppable<shellGetpass>, 0, 0),
    JS_FN("include", shellInclude, 1, 0),
    JS_FN("interactive", shellInteractive, 0, 0),
    JS_FN("read", jse::stoppable<shellRead>, 1, 0),
    JS_FN("readln", jse::stoppable<shellReadln>, 0, 0),
    JS_FN("system", jse::stoppable<shellSystem>, 1, 0),
    JS_FS_END,
};
