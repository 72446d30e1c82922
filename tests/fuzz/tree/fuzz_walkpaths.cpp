// The paths of an upload walk: the input is a base and a path separated by
// the first NUL, both resolved first. A resolved path is absolute, holds no
// empty, "." or ".." part and resolves to itself; it climbs above the root
// exactly when its ".." parts outnumber the parts before them. The base
// leads the path exactly when the path's parts begin with the base's parts
// ("/x/www2" is never inside "/x/www"), and a walk that entered the base
// finds every directory that leads to it leading back.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tools/upload/walkpaths.h"

namespace {

std::vector<std::string> partsOf(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') {
            part += path[i];
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    return parts;
}

// Whether a ".." would climb above the root, counted apart from the code.
bool climbsAboveRoot(const std::string& path) {
    long depth = 0;
    for (const std::string& part : partsOf(path)) {
        if (part == ".") continue;
        depth += part == ".." ? -1 : 1;
        if (depth < 0) return true;
    }
    return false;
}

std::string text(const RString& s) {
    return std::string(s.c_str(), size_t(s.length()));
}

// The path resolved, with its properties checked.
std::string checkedResolution(const std::string& raw) {
    RString resolved;
    const bool inside = resolvePath(RString(raw.data(), int(raw.size())), resolved);
    FUZZ_CHECK(inside == !climbsAboveRoot(raw));
    const std::string path = text(resolved);
    FUZZ_CHECK(!path.empty() && path[0] == '/');
    FUZZ_CHECK(path == "/" || path.back() != '/');
    FUZZ_CHECK(path.find("//") == std::string::npos);
    for (const std::string& part : partsOf(path)) FUZZ_CHECK(part != "." && part != "..");
    RString again;
    FUZZ_CHECK(resolvePath(resolved, again));
    FUZZ_CHECK(text(again) == path);
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 4096) return 0;
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    const size_t split = input.find('\0');
    if (split == std::string::npos || input.find('\0', split + 1) != std::string::npos) return 0;
    const std::string base = checkedResolution(input.substr(0, split));
    const std::string path = checkedResolution(input.substr(split + 1));

    const std::vector<std::string> baseParts = partsOf(base), pathParts = partsOf(path);
    const bool leads = baseParts.size() <= pathParts.size() &&
                       std::equal(baseParts.begin(), baseParts.end(), pathParts.begin());
    FUZZ_CHECK(isLeadingPath(base, path) == leads);
    // A name with a character more is never inside ("/x/www2", "/x/www").
    FUZZ_CHECK(base == "/" || !isLeadingPath(base, base + "2"));

    WalkedDirectories walked;
    FUZZ_CHECK(walked.enter(base));
    FUZZ_CHECK(!walked.enter(base));
    RString warning;
    const bool back = walked.leadsBack(path, RString(path.c_str()), warning);
    FUZZ_CHECK(back == isLeadingPath(path, base));
    FUZZ_CHECK(warning.isEmpty() != back);
    // Reported once per target.
    FUZZ_CHECK(walked.leadsBack(path, RString(path.c_str()), warning) == back);
    FUZZ_CHECK(warning.isEmpty());
    return 0;
}
