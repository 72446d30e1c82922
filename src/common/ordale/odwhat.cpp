#include "common/ordale/odwhat.h"

#include "common/utils/posixregexp.h"

namespace {

// POSIX basic syntax: inside brackets a backslash stands for itself, and the
// blank sets hold a real tab character.
const char WHAT_PATTERN[] =
    "@(#)"
    "\\[\\(Ordale\\|Quendle\\)\\]"
    "[ \t]\\{1,\\}"
    "\\[\\([-A-Za-z_]\\{1,\\}\\)\\]"
    "[ \t]\\{1,\\}"
    "\\([-A-Za-z_().\\]\\{1,\\}\\)"
    "[ \t]\\{1,\\}"
    "\\([0-9]\\{1,\\}\\.[0-9]\\{1,\\}\\)"
    "\\([ A-Za-z0-9.\\\t]*\\)"
    "[ \t]\\{1,\\}"
    "\\[\\([-&,;A-Za-z0-9_ \t.\\/]\\{1,\\}\\)\\]"
    "[ \t]\\{1,\\}"
    "\\[\\([-&,;A-Za-z0-9_ \t.\\/@]\\{1,\\}\\)\\]";

POSIXRegexp& whatPattern() {
    static POSIXRegexp* pattern = new POSIXRegexp(WHAT_PATTERN);
    return *pattern;
}

// Compiled before main runs.
struct Initialiser {
    Initialiser() { whatPattern(); }
} initialiser;

}  // namespace

ODWhat::ODWhat(const RString& whatString) : text(whatString) {
    POSIXRegMatches groups(7);
    if (whatPattern().match(text, groups) != 0) return;
    RString* fields[] = {&product,       &module,      &name,   &version,
                         &versionSuffix, &description, &authors};
    for (int i = 0; i < 7; ++i) groups.match(i + 1, *fields[i]);
    valid = true;
}
