#include "tools/upload/walkpaths.h"

#include <limits.h>
#include <stdlib.h>

#include <vector>

std::string realPathOf(const RString& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? resolved : path.c_str();
}

bool isLeadingPath(const std::string& base, const std::string& path) {
    if (base == "/") return !path.empty() && path[0] == '/';
    return path.compare(0, base.size(), base) == 0 &&
           (path.size() == base.size() || path[base.size()] == '/');
}

bool resolvePath(const RString& path, RString& resolved) {
    std::vector<RString> parts;
    RString part;
    bool inside = true;
    int position = 0;
    while (path.nextToken(position, '/', part)) {
        if (part == ".") continue;
        if (part == "..") {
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
    for (auto seen = entered_.begin(); !back && seen != entered_.end(); ++seen)
        back = isLeadingPath(key, *seen);
    if (back && reported_.insert(key).second)
        warning = "link to " + target + " leads back into the walk; not followed";
    return back;
}
