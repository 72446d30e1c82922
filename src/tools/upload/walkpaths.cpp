/*
 * Answers where paths lie in an upload walk, partly by text, partly through realpath and partly by
 * device and inode. The text side rests on isLeadingPath for whole-component prefixes and on
 * resolvePath for "." and ".."; the other path functions feed these with real paths where the disk
 * can give them. WalkedDirectories applies the same prefix test to the keys collected by enter,
 * while PassedOver compares identities gathered beforehand, so noteRunsOwn has to run before its
 * queries can match anything.
 */
#include "tools/upload/walkpaths.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tools/upload/uploadrecord.h"

std::string realPathOf(const RString& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? resolved : path.c_str();
}

RString refusedStepText(const RString& what, int error, const std::string& refusal) {
    if (!refusal.empty()) return what + " is refused: " + refusal.c_str();
    return error == 0 ? what : what + " (" + std::strerror(error) + ")";
}

bool isLeadingPath(const std::string& base, const std::string& path) {
    // The root already ends in the slash that the general test expects after the base: for "/x"
    // that test would look at index 1, find 'x' and say no.
    if (base == "/") return !path.empty() && path[0] == '/';
    return path.compare(0, base.size(), base) == 0 &&
           (path.size() == base.size() || path[base.size()] == '/');
}

std::vector<RString> foldersBetween(const RString& base, const RString& folder) {
    std::vector<RString> between;
    if (!isLeadingPath(base.c_str(), folder.c_str())) return between;
    const RString rest = folder.substring(base == "/" ? 1 : base.length());
    RString path = base, part;
    int position = 0;
    while (rest.nextToken(position, '/', part)) {
        // Pushing before the next component is added keeps the folder itself out: base /w and
        // folder /w/a/b give just /w/a.
        if (!(path == base)) between.push_back(path);
        path = path == "/" ? path + part : path + "/" + part;
    }
    return between;
}

RString startOutsideBaseText(const RString& base, const RString& start, bool inArchive) {
    if (start.isEmpty()) return RString();
    const RString baseGiven = base.isEmpty() ? RString(".") : base;
    std::string basePath, startPath;
    if (inArchive) {
        basePath = resolvedPath(baseGiven).c_str();
        startPath = resolvedPath(start).c_str();
    } else {
        char resolved[PATH_MAX];
        if (!::realpath(baseGiven.c_str(), resolved)) return RString();
        // Copied out at once, because the second realpath call writes into the same buffer.
        basePath = resolved;
        if (!::realpath(start.c_str(), resolved)) return RString();
        startPath = resolved;
    }
    if (isLeadingPath(basePath, startPath)) return RString();
    return "-startdir " + start + " is not below -basedir " + baseGiven;
}

bool resolvePath(const RString& path, RString& resolved) {
    std::vector<RString> parts;
    RString part;
    bool inside = true;
    int position = 0;
    while (path.nextToken(position, '/', part)) {
        if (part == ".") continue;
        if (part == "..") {
            // One climb too many settles the answer, even if later components lead down again:
            // "/../a" gives "/a" and false.
            if (parts.empty())
                inside = false;
            else
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    resolved = RString();
    for (const RString& p : parts) resolved += "/" + p;
    if (resolved.isEmpty()) resolved = "/";
    return inside;
}

RString resolvedPath(const RString& path) {
    RString resolved;
    resolvePath(path, resolved);
    return resolved;
}

RString linkDestination(const RString& link, const RString& written) {
    char real[PATH_MAX];
    if (::realpath(link.c_str(), real)) return real;
    if (written.startsWith("/")) return resolvedPath(written);
    const std::string path = link.c_str();
    const size_t slash = path.rfind('/');
    // The slash is kept so that a link directly below the root, such as /l, gets the folder "/"
    // and not an empty one.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    return resolvedPath(RString(realPathOf(folder.c_str()).c_str()) + "/" + written);
}

void WalkedDirectories::clear() {
    entered_.clear();
    reported_.clear();
}

bool WalkedDirectories::enter(const std::string& key) {
    return entered_.insert(key).second;
}

bool WalkedDirectories::leadsBack(const std::string& key, const RString& target, RString& warning) {
    warning = RString();
    bool back = entered_.count(key) > 0;
    // Runs when the exact lookup missed: with /a/b entered, a link to /a leads back, but one to
    // /a/b/c does not.
    for (auto seen = entered_.begin(); !back && seen != entered_.end(); ++seen)
        back = isLeadingPath(key, *seen);
    if (back && reported_.insert(key).second)
        warning = "link to " + target + " leads back into the walk; not followed";
    return back;
}

void PassedOver::noteRunsOwn() {
    folders_.clear();
    files_.clear();
    struct stat status;
    for (const std::string& folder : {UploadRecord::stateFolder(), UploadRecord::temporaryFolder()})
        if (!folder.empty() && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            folders_.emplace_back(status.st_dev, status.st_ino);
    // Asked by descriptor, so no file name is needed; a terminal or a pipe is no regular file and
    // adds nothing.
    for (int fd : {STDOUT_FILENO, STDERR_FILENO})
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
            files_.emplace_back(status.st_dev, status.st_ino);
}

bool PassedOver::holds_(const std::vector<Identity>& identities, const std::string& path) {
    struct stat status;
    // A path that cannot be looked at counts as not held.
    if (identities.empty() || ::stat(path.c_str(), &status) != 0) return false;
    return std::find(identities.begin(), identities.end(),
                     Identity(status.st_dev, status.st_ino)) != identities.end();
}

bool PassedOver::holdsFolder(const std::string& path) const {
    return holds_(folders_, path);
}

bool PassedOver::holdsFile(const std::string& path) const {
    return holds_(files_, path);
}

bool PassedOver::within(const std::string& path) const {
    if (holdsFile(path)) return true;
    if (folders_.empty()) return false;
    for (std::string part = path; !part.empty(); part = part.substr(0, part.rfind('/'))) {
        if (holdsFolder(part)) return true;
        // A relative path ends here: with no slash left, rfind gives npos, substr would return the
        // same text and the loop would never end. An absolute one ends by becoming empty, as /a
        // does.
        if (part.find('/') == std::string::npos) break;
    }
    return false;
}
