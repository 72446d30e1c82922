#include "common/errorhandler/programerror.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "common/utils/standardoutput.h"

namespace {

RString& programName() {
    static RString* name = new RString;
    return *name;
}

void (*cleanupFunction)() = nullptr;

// One line on standard error, written at once, as a wait that a stop now
// ends (the line is then dropped).
void writeLine(const char* separator, const char* text) {
    std::string line = programName().c_str();
    line += separator;
    line += text ? text : "";
    line += '\n';
    writeStandard(STDERR_FILENO, line.data(), line.size());
}

// The two lines of a fatal error.
std::string fatalLines(const char* text, int code) {
    const std::string name = programName().c_str();
    return name + ". Fatal error: " + (text ? text : "") + "\n" + name +
           " terminated with exit code " + std::to_string(code) + ".\n";
}

// Writes to standard error what it takes at once and drops the rest. A pipe
// is written through a description of its own opened without blocking: the
// shared one keeps its flags, as the shell and the other programs on it
// expect. A socket is sent to without waiting; anything else is written
// only while it has room.
void writeWithoutWaiting(const std::string& bytes) {
    struct stat target;
    if (::fstat(STDERR_FILENO, &target) != 0) return;
    const bool pipe = S_ISFIFO(target.st_mode);
    const bool socket = S_ISSOCK(target.st_mode);
    const int fd =
        pipe ? ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC) : STDERR_FILENO;
    if (fd < 0) return;
    for (size_t written = 0; written < bytes.size();) {
        const char* rest = bytes.data() + written;
        const size_t left = bytes.size() - written;
        ssize_t n = -1;
        if (socket) {
            n = ::send(fd, rest, left, MSG_DONTWAIT | MSG_NOSIGNAL);
        } else if (pipe) {
            n = ::write(fd, rest, left);
        } else {
            pollfd room{fd, POLLOUT, 0};
            if (::poll(&room, 1, 0) == 1 && (room.revents & POLLOUT)) n = ::write(fd, rest, left);
        }
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    if (pipe) ::close(fd);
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
    writeLine(" terminated with exit code ", (std::to_string(code) + ".").c_str());
    std::exit(code);
}

void fatalErrorWithoutWaiting(const char* text, int code) {
    writeWithoutWaiting(fatalLines(text, code));
    std::exit(code);
}

void fatalErrorNow(const char* text, int code) {
    writeWithoutWaiting(fatalLines(text, code));
    ::_exit(code);
}
