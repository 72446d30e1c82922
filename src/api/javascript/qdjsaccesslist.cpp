/*
 * Decides whether a script may touch a local path, by looking it up in sorted lists of granted
 * prefixes. The free functions ask a holder, which creates an empty list on first reading unless
 * one, or nil, was installed before; nil grants everything. The lookup examines a single neighbour
 * in the sorted list, which works because add() never lets one entry begin another.
 */
#include "api/javascript/qdjsaccesslist.h"

#include <unistd.h>

#include <string>

#include "api/javascript/engine/jsargs.h"
#include "common/utils/constinit.h"
#include "common/utils/verbose.h"

QD_CONSTINIT AccessListHolder fileAccessList;
QD_CONSTINIT AccessListHolder directoryAccessList;

namespace {

RString currentDirectory() {
    char buffer[1025];
    // A directory that is unknown or does not fit the buffer becomes an empty string, which makes
    // check() refuse relative paths.
    return ::getcwd(buffer, sizeof buffer) ? RString(buffer) : RString();
}

}  // namespace

AccessList::AccessList() : AccessList(currentDirectory()) {}

AccessList::AccessList(const RString& workingDirectory) : cwd_(workingDirectory) {
    QD_TRACE("DEB_JS_ACCESS", "AccessList::AccessList(): cwd_ = " << cwd_.c_str());
}

bool AccessList::check(Set set, const RString& path) const {
    QD_TRACE("DEB_JS_ACCESS", "AccessList::check(): " << path.c_str());
    // The test looks for the two characters, not for a path component, so "/a/b..c" is refused
    // too.
    if (path.isEmpty() || path.findEnd("..") >= 0) return false;
    RString normalized = path;
    if (path[0] != '/') {
        if (cwd_.isEmpty()) return false;
        // With working directory "/w", "." becomes "/w" and "x" becomes "/w/x".
        normalized = cwd_;
        if (path != ".") {
            normalized += "/";
            normalized += path;
        }
    }
    QD_TRACE("DEB_JS_ACCESS", "AccessList::check(): normalized: " << normalized.c_str());
    const SortedArray<RString>& list = entries(set);
    int index;
    // When nothing matches, find leaves in index the position where the path would be inserted.
    if (list.find(normalized, index)) {
        QD_TRACE("DEB_JS_ACCESS", "AccessList::check(): found in array: " << index);
        return true;
    }
    // No entry begins another, so only the one just before can begin the path.
    if (index > 0 && normalized.startsWith(list[index - 1])) {
        // Entry "/data" grants "/data/x" but not "/database". The character exists, since a path
        // equal to the entry was already found above.
        char after = normalized[list[index - 1].length()];
        QD_TRACE("DEB_JS_ACCESS", "AccessList::check(): checking char '" << after << "'");
        return after == '/';
    }
    QD_TRACE("DEB_JS_ACCESS", "AccessList::check(): no prefix found");
    return false;
}

void AccessList::add(Set set, const RString& path) {
    RString entry = path;
    int length = entry.length();
    while (length > 0 && entry[length - 1] == '/') --length;
    // The second argument of substring is the last position kept: "/ab/" has length 3 after
    // trimming and gives positions 0 to 2, "/ab". "/" becomes the empty entry, which begins every
    // path and is followed by '/' in absolute ones.
    entry = length > 0 ? entry.substring(0, length - 1) : RString();
    SortedArray<RString>& list = entries_(set);
    int index;
    if (list.find(entry, index)) return;
    if (index > 0 && entry.startsWith(list[index - 1])) return;
    // Entries that begin with the new one sort directly behind it, so the loop can stop at the
    // first that does not: adding "/a" to "/a/b" and "/a/c" leaves "/a" alone.
    list.insert(entry);
    while (index + 1 < list.count() && list[index + 1].startsWith(entry)) list.removeAt(index + 1);
}

AccessListHolder& AccessListHolder::operator=(AccessList* list) {
    // Counted before the old one is released: installing the list held is
    // safe.
    RefCounted::ref(list);
    RefCounted::unref(list_);
    list_ = list;
    // Set for a null list too; this is what tells an installed nil from a holder never set.
    installed_ = true;
    return *this;
}

AccessList* AccessListHolder::get() {
    // The default list records the working directory at this first reading, not at program start.
    if (!installed_) *this = new AccessList;
    return list_;
}

bool accessGranted(AccessListHolder& holder, AccessList::Set set, const RString& path) {
    return !holder.ok() || holder->check(set, path);
}

bool transferGranted(AccessListHolder& holder, const RString& source, const RString& destination) {
    return accessGranted(holder, AccessList::READ, source) &&
           accessGranted(holder, AccessList::WRITE, destination);
}

bool accessGrantedEither(AccessListHolder& holder, const RString& path) {
    return !holder.ok() || holder->check(AccessList::READ, path) ||
           holder->check(AccessList::WRITE, path);
}

bool pathArgument(JSContext* cx, const JS::CallArgs& call, const char* function, RString& path) {
    jse::NativeArgs args(cx, call, function);
    std::string bytes;
    if (!args.arity(1, 1) || !args.path(0, bytes, "argument must be a string")) return false;
    path = RString(bytes.c_str());
    return true;
}
