#include "api/javascript/qdjsfile.h"

#include <fcntl.h>
#include <js/String.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsaccesslist.h"
#include "api/javascript/qdjsblockingcall.h"
#include "common/errorhandler/programerror.h"
#include "common/utils/filestat.h"
#include "common/utils/streamflush.h"
#include "common/utils/verbose.h"

namespace {

const char* const CATEGORY = "DEB_JS_FILE";
// read() grows its string by at most this much a step, as data arrives.
const size_t READ_STEP = 64 * 1024;

void traceEntry(const char* method) {
    QD_TRACE(CATEGORY, "QDJS_File::" << method << "()");
}

bool returnBoolean(const JS::CallArgs& args, bool value) {
    args.rval().setBoolean(value);
    return true;
}

// An access-list refusal: -2 for the rest of the object's life.
bool refuse(const JS::CallArgs& args, QDJS_FilePrivate& file, const char* trace,
            JS::Value result = JS::FalseValue()) {
    QD_TRACE(CATEGORY, "QDJS_File::" << trace << file.name.c_str());
    file.refused = -2;
    args.rval().set(result);
    return true;
}

// The result of a file-system call: on failure its errno is kept for error().
bool outcome(const JS::CallArgs& args, QDJS_FilePrivate& file, bool succeeded) {
    if (!succeeded) file.lastErrno = errno;
    return returnBoolean(args, succeeded);
}

bool requireOpen(const jse::NativeArgs& args, const QDJS_FilePrivate& file) {
    return file.file != nullptr || args.fail("file not open");
}

// In update mode every read and write ends with a seek to where the stream
// is, so that the next call may change direction. The seek writes out what
// the stream holds: its errno when that fails (a full file system), else 0.
// A FIFO, pipe or terminal has no position to seek to: a flush is all the
// change of direction it needs (it keeps what was read ahead), and only its
// failure is one.
int reposition(QDJS_FilePrivate& file) {
    if (!file.update) return 0;
    QDJS_BlockingCall blocking;
    const off_t at = ::ftello(file.file);
    if (at < 0 && errno == ESPIPE) return std::fflush(file.file) == 0 ? 0 : errno;
    return ::fseeko(file.file, at, SEEK_SET) == 0 ? 0 : errno;
}

// A write's result once the stream is repositioned: the bytes it handed the
// stream have not all arrived when the seek's flush failed.
bool repositionAfterWrite(QDJS_FilePrivate& file, bool written) {
    const int flushError = reposition(file);
    if (!written || flushError == 0) return written;
    file.lastErrno = flushError;
    return false;
}

bool statOf(const RString& path, FileStat& status, QDJS_FilePrivate& file) {
    QDJS_BlockingCall blocking;
    if (status.load(path)) return true;
    file.lastErrno = errno;
    return false;
}

RString lockPath(const RString& name) {
    RString path = name;
    path += ".lock";
    return path;
}

// Writes each argument as its string; false at the first that falls short.
bool writeValues(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    // A FIFO, pipe or terminal open both ways cannot seek back over the
    // bytes read ahead before the write: its stream keeps them for the next
    // reads.
    if (file.update && file.waitingStream) file.waitingStream->keepReadAhead(file.file);
    for (unsigned i = 0; i < call.length(); ++i) {
        if (!jse::valueToBytes(cx, call[i], file.buffer)) {
            JS_ClearPendingException(cx);  // a value without a string is skipped
            continue;
        }
        QDJS_BlockingCall blocking;
        if (std::fwrite(file.buffer.data(), 1, file.buffer.size(), file.file) <
            file.buffer.size()) {
            file.lastErrno = errno;
            return false;
        }
    }
    return true;
}

// The permission and type tests of the path, without the access list.
bool statTest(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file, const char* function,
              bool (*test)(const FileStat&)) {
    jse::NativeArgs args(cx, call, function);
    if (!args.arity(0, 0)) return false;
    QD_TRACE(CATEGORY, "checking file " << file.name.c_str());
    FileStat status;
    return returnBoolean(call, statOf(file.name, status, file) && test(status));
}

// The Files with an open stream, in the order they were opened. Files live
// and are finalized on the thread of the script; the lock is for the stop
// thread's end (flushOpenFilesNow).
std::mutex openFilesLock;
std::vector<QDJS_FilePrivate*>& openFiles() {
    static auto* files = new std::vector<QDJS_FilePrivate*>;
    return *files;
}

void remember(QDJS_FilePrivate* file) {
    std::lock_guard<std::mutex> hold(openFilesLock);
    openFiles().push_back(file);
}

void forget(QDJS_FilePrivate* file) {
    std::lock_guard<std::mutex> hold(openFilesLock);
    std::vector<QDJS_FilePrivate*>& files = openFiles();
    files.erase(std::remove(files.begin(), files.end(), file), files.end());
}

// "File NAME: N bytes not written (REASON)".
void reportUnwritten(const QDJS_FilePrivate& file, const FlushOutcome& outcome) {
    std::string line = "File ";
    line += file.name.c_str();
    line += ": " + std::to_string(outcome.unwritten) + " bytes not written (";
    line += outcome.error ? std::strerror(outcome.error) : "the file took no more without waiting";
    line += ")";
    printError(line.c_str());
}

void flushAndReport(const QDJS_FilePrivate& file) {
    const FlushOutcome outcome = file.waitingStream ? file.waitingStream->flushAtTheEnd(file.file)
                                                    : flushUnlessStopped(file.file);
    if (outcome.unwritten > 0) reportUnwritten(file, outcome);
}

}  // namespace

void QDJS_FilePrivate::setStream(FILE* stream, QDJS_FileStream* waiting) {
    if (file) closeStream();
    file = stream;
    waitingStream = stream ? waiting : nullptr;
    if (file) remember(this);
}

int QDJS_FilePrivate::closeStream() {
    if (!file) return 0;
    forget(this);
    const int result = std::fclose(file);
    file = nullptr;
    waitingStream = nullptr;
    return result;
}

QDJS_FilePrivate::~QDJS_FilePrivate() {
    closeStream();
    if (!heldLock.isEmpty()) ::unlink(heldLock.c_str());
    std::free(line);
}

void QDJS_File::flushOpenFiles() {
    std::vector<QDJS_FilePrivate*> files;
    {
        std::lock_guard<std::mutex> hold(openFilesLock);
        files = openFiles();
    }
    for (QDJS_FilePrivate* file : files) flushAndReport(*file);
}

void QDJS_File::flushOpenFilesNow() {
    std::unique_lock<std::mutex> hold(openFilesLock, std::try_to_lock);
    if (!hold.owns_lock()) return;
    for (QDJS_FilePrivate* file : openFiles()) {
        // A stream the script's thread is writing is left to it.
        if (ftrylockfile(file->file) != 0) continue;
        flushAndReport(*file);
        funlockfile(file->file);
    }
}

// The natives of the methods, behind the class's check of `this`.
namespace {
namespace natives {

bool close(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("close");
    jse::NativeArgs args(cx, call, "File.close");
    if (!args.arity(0, 0)) return false;
    if (!file.file) return returnBoolean(call, true);
    int result;
    {
        QDJS_BlockingCall blocking;
        result = file.closeStream();
    }
    QD_TRACE(CATEGORY, "QDJS_File::close(): fclose returned " << result);
    return outcome(call, file, result == 0);
}

bool eof(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("eof");
    jse::NativeArgs args(cx, call, "File.eof");
    if (!args.arity(0, 0) || !requireOpen(args, file)) return false;
    QDJS_BlockingCall blocking;
    return returnBoolean(call, std::feof(file.file) != 0);
}

bool exists(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("exists");
    jse::NativeArgs args(cx, call, "File.exists");
    if (!args.arity(0, 0)) return false;
    if (!accessGrantedEither(fileAccessList, file.name))
        return refuse(call, file, "exists(): no permission for file ");
    FileStat status;
    return returnBoolean(call, statOf(file.name, status, file));
}

bool flush(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("flush");
    jse::NativeArgs args(cx, call, "File.flush");
    if (!args.arity(0, 0) || !requireOpen(args, file)) return false;
    int result;
    {
        QDJS_BlockingCall blocking;
        result = std::fflush(file.file);
    }
    QD_TRACE(CATEGORY, "QDJS_File::flush(): fflush returned " << result);
    return outcome(call, file, result == 0);
}

bool getLength(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("length");
    jse::NativeArgs args(cx, call, "File.getLength");
    if (!args.arity(0, 0)) return false;
    if (!accessGrantedEither(fileAccessList, file.name))
        return refuse(call, file, "length(): no permission for file ", JS::Int32Value(-1));
    FileStat status;
    double size = statOf(file.name, status, file) ? double(status.status().st_size) : -1;
    QD_TRACE(CATEGORY, "QDJS_File::length(): size = " << size);
    call.rval().setNumber(size);
    return true;
}

bool getPosition(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("getPos");
    jse::NativeArgs args(cx, call, "File.getPosition");
    if (!args.arity(0, 0) || !requireOpen(args, file)) return false;
    off_t position;
    {
        QDJS_BlockingCall blocking;
        position = ::ftello(file.file);
    }
    QD_TRACE(CATEGORY, "QDJS_File::getPos(): ftell returned " << position);
    if (position < 0) file.lastErrno = errno;
    call.rval().setNumber(double(position < 0 ? -1 : position));
    return true;
}

bool open(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("open");
    jse::NativeArgs args(cx, call, "File.open");
    std::string mode;
    if (!args.arity(1, 1) || !args.bytes(0, mode, "first argument must be a string")) return false;
    if (mode.empty() || std::strchr("rwa", mode[0]) == nullptr ||
        mode.find('\0') != std::string::npos)
        return args.fail("first argument type mismatch");
    const bool plus = mode.find('+') != std::string::npos;
    const bool reads = mode[0] == 'r' || plus;
    const bool writes = mode[0] != 'r' || plus;
    if ((reads && !accessGranted(fileAccessList, AccessList::READ, file.name)) ||
        (writes && !accessGranted(fileAccessList, AccessList::WRITE, file.name)))
        return refuse(call, file, "open(): no permission for file ");
    QDJS_BlockingCall blocking;
    // The object keeps one stream: an open one is closed first. One on a
    // FIFO or terminal waits as qdjs's other outputs and inputs wait.
    FILE* opened = std::fopen(file.name.c_str(), mode.c_str());
    QDJS_FileStream* waiting = nullptr;
    if (opened) opened = QDJS_FileStream::takeOver(opened, waiting);
    file.setStream(opened, waiting);
    file.update = mode.find('+', 1) != std::string::npos;
    QD_TRACE(CATEGORY, "QDJS_File::open(): fopen returned " << tracePointer(file.file));
    return outcome(call, file, file.file != nullptr);
}

bool read(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("read");
    jse::NativeArgs args(cx, call, "File.read");
    int64_t count = 0;
    if (!args.arity(1, 1) || !args.exactInteger(0, count, "argument must be an integer") ||
        !requireOpen(args, file))
        return false;
    // No string is longer than the engine allows: the rest stays for the next read.
    count = std::min<int64_t>(count, JS::MaxStringLength);
    jse::ByteStringBuffer bytes(cx);
    {
        QDJS_BlockingCall blocking;
        // The string grows with the data, never to the count ahead of it.
        while (count > 0 && int64_t(bytes.length()) < count) {
            size_t step =
                size_t(std::min<int64_t>(count - int64_t(bytes.length()), int64_t(READ_STEP)));
            char* room = bytes.reserve(step);
            if (!room) {
                JS_ReportOutOfMemory(cx);
                return false;
            }
            size_t got = std::fread(room, 1, step, file.file);
            bytes.commit(got);
            if (got < step) {
                if (std::ferror(file.file)) file.lastErrno = errno;
                break;
            }
        }
    }
    reposition(file);
    JSString* str = bytes.take();
    if (!str) return false;
    call.rval().setString(str);
    return true;
}

bool readln(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("readln");
    jse::NativeArgs args(cx, call, "File.readln");
    if (!args.arity(0, 0) || !requireOpen(args, file)) return false;
    ssize_t length = 0;
    {
        QDJS_BlockingCall blocking;
        if (!std::feof(file.file)) {
            length = ::getdelim(&file.line, &file.lineCapacity, '\n', file.file);
            if (length < 0) {
                if (std::ferror(file.file)) file.lastErrno = errno;
                length = 0;
            } else if (file.line[length - 1] == '\n') {
                --length;
            }
        }
    }
    reposition(file);
    return args.returnBytes(file.line ? file.line : "", size_t(length));
}

bool setPosition(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("setPos");
    jse::NativeArgs args(cx, call, "File.setPosition");
    int64_t offset = 0;
    int32_t origin = 0;
    if (!args.arity(1, 2) || !args.exactInteger(0, offset, "first argument must be an integer") ||
        (args.length() == 2 && !args.integer(1, origin, "second argument must be an integer")) ||
        !requireOpen(args, file))
        return false;
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    int result;
    {
        QDJS_BlockingCall blocking;
        result = ::fseeko(file.file, off_t(offset), whence);
    }
    QD_TRACE(CATEGORY, "QDJS_File::setPos(): fseek returned " << result);
    return outcome(call, file, result == 0);
}

bool write(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("write");
    jse::NativeArgs args(cx, call, "File.write");
    if (!requireOpen(args, file)) return false;
    const bool written = writeValues(cx, call, file);
    return returnBoolean(call, repositionAfterWrite(file, written));
}

bool writeln(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("writeln");
    jse::NativeArgs args(cx, call, "File.writeln");
    if (!requireOpen(args, file)) return false;
    bool written = writeValues(cx, call, file);
    if (written && std::fputc('\n', file.file) == EOF) {
        file.lastErrno = errno;
        written = false;
    }
    return returnBoolean(call, repositionAfterWrite(file, written));
}

bool error(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    jse::NativeArgs args(cx, call, "File.error");
    if (!args.arity(0, 0)) return false;
    const bool inError = file.file && std::ferror(file.file);
    int code = file.refused ? file.refused : !file.file || inError ? file.lastErrno : 0;
    QD_TRACE(CATEGORY, "QDJS_File::error(): file->error() = " << file.refused
                                                              << ", errno = " << file.lastErrno
                                                              << "ferror = " << int(inError));
    call.rval().setInt32(code);
    return true;
}

bool isDirectory(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("isDirectory");
    return statTest(cx, call, file, "File.isDirectory",
                    [](const FileStat& s) { return S_ISDIR(s.status().st_mode); });
}

bool isReadable(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("isReadable");
    return statTest(cx, call, file, "File.isReadable",
                    [](const FileStat& s) { return s.isReadable(); });
}

bool isWriteable(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("isWriteable");
    return statTest(cx, call, file, "File.isWriteable",
                    [](const FileStat& s) { return s.isWritable(); });
}

bool copy(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("copy");
    RString destination;
    if (!pathArgument(cx, call, "File.copy", destination)) return false;
    if (!transferGranted(fileAccessList, file.name, destination))
        return refuse(call, file, "copy(): no permission ");
    QDJS_BlockingCall blocking;
    return outcome(call, file, copyFile(file.name, destination));
}

bool move(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("move");
    RString destination;
    if (!pathArgument(cx, call, "File.move", destination)) return false;
    if (!transferGranted(fileAccessList, file.name, destination))
        return refuse(call, file, "move(): no permission ");
    QDJS_BlockingCall blocking;
    bool moved = ::rename(file.name.c_str(), destination.c_str()) == 0;
    if (moved) file.name = destination;
    return outcome(call, file, moved);
}

bool remove(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("remove");
    jse::NativeArgs args(cx, call, "File.remove");
    if (!args.arity(0, 0)) return false;
    if (!accessGranted(fileAccessList, AccessList::WRITE, file.name))
        return refuse(call, file, "remove(): no writing permission on path ");
    QDJS_BlockingCall blocking;
    return outcome(call, file, ::unlink(file.name.c_str()) == 0);
}

bool lock(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("lock");
    jse::NativeArgs args(cx, call, "File.lock");
    if (!args.arity(0, 0)) return false;
    if (!accessGrantedEither(fileAccessList, file.name))
        return refuse(call, file, "lock(): no permission for file ");
    QDJS_BlockingCall blocking;
    // The lock is the lock file's existence: made exclusively, never waited for.
    RString path = lockPath(file.name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        ::close(fd);
        file.heldLock = path;
    }
    return outcome(call, file, fd >= 0);
}

bool unlock(JSContext* cx, const JS::CallArgs& call, QDJS_FilePrivate& file) {
    traceEntry("unlock");
    jse::NativeArgs args(cx, call, "File.unlock");
    if (!args.arity(0, 0)) return false;
    {
        // The lock of the path, whoever made it, and one this object made
        // before the file moved.
        QDJS_BlockingCall blocking;
        RString path = lockPath(file.name);
        ::unlink(path.c_str());
        if (!file.heldLock.isEmpty() && file.heldLock != path) ::unlink(file.heldLock.c_str());
    }
    file.heldLock = RString();
    return args.returnUndefined();
}

}  // namespace natives
}  // namespace

const JSFunctionSpec QDJS_File::methods[] = {
    JS_FN("close", method<&natives::close>, 0, 0),
    JS_FN("eof", method<&natives::eof>, 0, 0),
    JS_FN("exists", method<&natives::exists>, 0, 0),
    JS_FN("flush", method<&natives::flush>, 0, 0),
    JS_FN("getLength", method<&natives::getLength>, 0, 0),
    JS_FN("getPosition", method<&natives::getPosition>, 0, 0),
    JS_FN("open", method<&natives::open>, 1, 0),
    JS_FN("read", method<&natives::read>, 1, 0),
    JS_FN("readln", method<&natives::readln>, 0, 0),
    JS_FN("setPosition", method<&natives::setPosition>, 0, 0),
    JS_FN("write", method<&natives::write>, 1, 0),
    JS_FN("writeln", method<&natives::writeln>, 1, 0),
    JS_FN("error", method<&natives::error>, 0, 0),
    JS_FN("isDirectory", method<&natives::isDirectory>, 0, 0),
    JS_FN("isReadable", method<&natives::isReadable>, 0, 0),
    JS_FN("isWriteable", method<&natives::isWriteable>, 0, 0),
    JS_FN("copy", method<&natives::copy>, 1, 0),
    JS_FN("move", method<&natives::move>, 1, 0),
    JS_FN("remove", method<&natives::remove>, 0, 0),
    JS_FN("lock", method<&natives::lock>, 0, 0),
    JS_FN("unlock", method<&natives::unlock>, 0, 0),
    JS_FS_END,
};

const JSPropertySpec QDJS_File::properties[] = {
    JS_PSG("name", method<&pathName<QDJS_FilePrivate>>, JSPROP_PERMANENT),
    JS_PS_END,
};

std::unique_ptr<QDJS_FilePrivate> QDJS_File::construct(JSContext* cx, const JS::CallArgs& call) {
    auto file = newPathObject<QDJS_FilePrivate>(cx, call, "File.constructor");
    if (file)
        QD_TRACE(CATEGORY,
                 "QDJS_File::file_constructor(): initialized file: " << tracePointer(file.get()));
    return file;
}
