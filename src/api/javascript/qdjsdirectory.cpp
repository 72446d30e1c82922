#include "api/javascript/qdjsdirectory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/qdjsaccesslist.h"
#include "api/javascript/qdjsblockingcall.h"
#include "common/utils/verbose.h"

namespace {

const char* const CATEGORY = "DEB_JS_DIR";

void traceEntry(const char* method) {
    QD_TRACE(CATEGORY, "QDJS_Directory::" << method << "()");
}

bool returnBoolean(const JS::CallArgs& args, bool value) {
    args.rval().setBoolean(value);
    return true;
}

bool refuse(const JS::CallArgs& args, QDJS_DirectoryPrivate& dir, const char* trace) {
    QD_TRACE(CATEGORY, "QDJS_Directory::" << trace << dir.name.c_str());
    dir.error = -2;
    return returnBoolean(args, false);
}

// The result of mkdir, rename or rmdir (0 or -1), its errno kept on failure.
bool outcome(const JS::CallArgs& args, QDJS_DirectoryPrivate& dir, int result) {
    if (result != 0) dir.error = errno;
    return returnBoolean(args, result == 0);
}

}  // namespace

// The natives of the methods, behind the class's check of `this`.
namespace {
namespace natives {

// The frame of create, remove and open: no arguments, the permission `set`
// on the path (else `refusal` is traced and the method gives false), then
// `body` inside the blocking brackets.
template <typename Body>
bool withPermission(JSContext* cx, const JS::CallArgs& call, QDJS_DirectoryPrivate& dir,
                    const char* method, AccessList::Set set, const char* refusal, Body body) {
    traceEntry(method);
    const std::string function = std::string("Directory.") + method;
    if (!jse::NativeArgs(cx, call, function.c_str()).count(0, 0, jse::TOO_MANY_ARGUMENTS))
        return false;
    if (!accessGranted(directoryAccessList, set, dir.name)) return refuse(call, dir, refusal);
    QDJS_BlockingCall blocking;
    return body();
}

bool create(JSContext* cx, const JS::CallArgs& call, QDJS_DirectoryPrivate& dir) {
    return withPermission(cx, call, dir, "create", AccessList::WRITE,
                          "create(): no writing permission on path ", [&] {
                              int result = ::mkdir(dir.name.c_str(), 0750);
                              QD_TRACE(CATEGORY,
                                       "QDJS_Directory::create(): mkdir returned " << result);
                              return outcome(call, dir, result);
                          });
}

bool move(JSContext* cx, const JS::CallArgs& call, QDJS_DirectoryPrivate& dir) {
    traceEntry("move");
    RString destination;
    if (!pathArgument(cx, call, "Directory.move", destination)) return false;
    if (!transferGranted(directoryAccessList, dir.name, destination))
        return refuse(call, dir, "move(): no permission on path ");
    QDJS_BlockingCall blocking;
    int result = ::rename(dir.name.c_str(), destination.c_str());
    if (result == 0) dir.name = destination;
    return outcome(call, dir, result);
}

bool remove(JSContext* cx, const JS::CallArgs& call, QDJS_DirectoryPrivate& dir) {
    return withPermission(cx, call, dir, "remove", AccessList::WRITE,
                          "remove(): no writing permission on path ", [&] {
                              int result = ::rmdir(dir.name.c_str());
                              QD_TRACE(CATEGORY,
                                       "QDJS_Directory::remove(): rmdir returned " << result);
                              return outcome(call, dir, result);
                          });
}

bool open(JSContext* cx, const JS::CallArgs& call, QDJS_DirectoryPrivate& dir) {
    return withPermission(cx, call, dir, "open", AccessList::READ,
                          "open(): no reading permission on path ", [&] {
                              // A listing still open is closed first.
                              dir.reader.close();
                              return returnBoolean(call, dir.reader.open(dir.name.c_str()));
                          });
}

bool read(JSContext* cx, const JS::CallArgs& call, QDJS_DirectoryPrivate& dir) {
    traceEntry("read");
    jse::NativeArgs args(cx, call, "Directory.read");
    if (!args.count(0, 0, jse::TOO_MANY_ARGUMENTS)) return false;
    if (!dir.reader.isOpen()) return args.fail("directory not open");
    QDDirEntry entry;
    bool found;
    {
        QDJS_BlockingCall blocking;
        found = dir.reader.next(entry);
    }
    if (!found) return args.returnUndefined();
    return args.returnBytes(entry.name.c_str(), size_t(entry.name.length()));
}

bool close(JSContext* cx, const JS::CallArgs& call, QDJS_DirectoryPrivate& dir) {
    traceEntry("close");
    if (!jse::NativeArgs(cx, call, "Directory.close").count(0, 0, jse::TOO_MANY_ARGUMENTS))
        return false;
    QDJS_BlockingCall blocking;
    return returnBoolean(call, dir.reader.close());
}

bool error(JSContext* cx, const JS::CallArgs& call, QDJS_DirectoryPrivate& dir) {
    if (!jse::NativeArgs(cx, call, "Directory.error").count(0, 0, jse::TOO_MANY_ARGUMENTS))
        return false;
    int code = dir.error != 0 ? dir.error : dir.reader.error();
    QD_TRACE(CATEGORY, "QDJS_Directory::error(): dir->error() = " << code);
    call.rval().setInt32(code);
    return true;
}

}  // namespace natives
}  // namespace

const JSFunctionSpec QDJS_Directory::methods[] = {
    JS_FN("create", method<&natives::create>, 0, 0), JS_FN("move", method<&natives::move>, 0, 0),
    JS_FN("remove", method<&natives::remove>, 0, 0), JS_FN("open", method<&natives::open>, 0, 0),
    JS_FN("read", method<&natives::read>, 0, 0),     JS_FN("close", method<&natives::close>, 0, 0),
    JS_FN("error", method<&natives::error>, 0, 0),   JS_FS_END,
};

const JSPropertySpec QDJS_Directory::properties[] = {
    JS_PSG("name", method<&pathName<QDJS_DirectoryPrivate>>, JSPROP_PERMANENT),
    JS_PS_END,
};

std::unique_ptr<QDJS_DirectoryPrivate> QDJS_Directory::construct(JSContext* cx,
                                                                 const JS::CallArgs& call) {
    auto dir = newPathObject<QDJS_DirectoryPrivate>(cx, call, "Directory.constructor");
    if (dir)
        QD_TRACE(CATEGORY,
                 "QDJS_Directory::dir_constructor(): initialized dir: " << tracePointer(dir.get()));
    return dir;
}
