#ifndef QD_TESTS_TOOLS_QDWEBLOAD_WEBLOADENV_H
#define QD_TESTS_TOOLS_QDWEBLOAD_WEBLOADENV_H

// What the program tests of qdwebload share: the program, the two sources
// of a tree (the disk, a tar archive) and the environment it runs in.

#include <stdlib.h>

#include <ostream>
#include <string>

namespace webloadenv {

constexpr char kProgram[] = QD_BINARY_DIR "/src/tools/qdwebload/qdwebload";

struct Source {
    const char* name;
    bool tar;
};

inline void PrintTo(const Source& source, std::ostream* out) {
    *out << source.name;
}

constexpr Source kSources[] = {{"disk", false}, {"tar", true}};

// The environment the program reads, fixed for a test: HOME (where it looks
// for its settings and keeps the record of the object on its way), the time zone, the locale, and
// none of the settings that would change a run.
inline void fixEnvironment(const std::string& home) {
    for (const char* name : {"QDUSER", "QDHOST", "QDPORT", "QDLANGUAGE", "QDPARENT", "QDVERBOSE",
                             "QD_IDLE_TIMEOUT", "ODCOMPRESS", "ODDISTRIBUTED", "XDG_STATE_HOME"})
        unsetenv(name);
    setenv("HOME", home.c_str(), 1);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
}

// A fresh folder /tmp/<prefix>XXXXXX made the HOME of fixEnvironment; empty
// when none could be made.
inline std::string freshHome(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (!mkdtemp(&pattern[0])) return "";
    fixEnvironment(pattern);
    return pattern;
}

}  // namespace webloadenv

#endif
