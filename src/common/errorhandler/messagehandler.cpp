/*
 * Turns an error entry into text: looks up a template by source, code and language, falls back to
 * a built-in one, and fills in the entry's fields. Where the templates are is kept in the one
 * ResourceFile instance, so a directory or file name set through one handler holds for all of
 * them, while the language and the last text belong to each handler. Given argv0, the code finds
 * the program's directory and makes it the message directory, which useWhenMissing() can later
 * change if the default language's file is not there.
 */
#include "common/errorhandler/messagehandler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>

#include "common/errorhandler/resourcefile.h"
#include "common/utils/verbose.h"

namespace {

// Expanded like a text from a file, so it may use just the escapes known to appendEscape(). Source
// 7 and code 3 give "7.3: No resource available:" as the first line.
const char BUILT_IN_TEXT[] =
    "%c.%r: No resource available:%.sourceName(): %n%.quote()     : %q%.file()      : %f%."
    "line()      : %l%.xPos()      : %x%.yPos()      : %y%.zPos()      : %z%.";

// A regular file that the effective user may execute.
bool isExecutableFile(const std::string& path) {
    struct stat st;
    int result;
    do {
        result = ::stat(path.c_str(), &st);
    } while (result != 0 && errno == EINTR);
    // A directory can have execute permission too, hence the test for a regular file. eaccess()
    // checks the effective user, where access() would check the real one.
    return result == 0 && S_ISREG(st.st_mode) && ::eaccess(path.c_str(), X_OK) == 0;
}

bool endsWithSlash(const std::string& text) {
    return !text.empty() && text.back() == '/';
}

void appendNumber(RString& out, long value) {
    out += std::to_string(value).c_str();
}

// The escapes of a message text that stand for a field of the reason.
struct NumberEscape {
    char escape;
    int32_t (UniversalErrorEntry::*field)() const;
};
// A new numeric field needs a row here and no other code; its letter must not be in the other
// table, which is searched second.
const NumberEscape NUMBER_ESCAPES[] = {
    {'c', &UniversalErrorEntry::source}, {'r', &UniversalErrorEntry::code},
    {'l', &UniversalErrorEntry::line},   {'x', &UniversalErrorEntry::xPos},
    {'y', &UniversalErrorEntry::yPos},   {'z', &UniversalErrorEntry::zPos}};

struct TextEscape {
    char escape;
    const RString& (UniversalErrorEntry::*field)() const;
};
const TextEscape TEXT_ESCAPES[] = {{'n', &UniversalErrorEntry::sourceName},
                                   {'q', &UniversalErrorEntry::quote},
                                   {'f', &UniversalErrorEntry::file}};

// Appends what "%" followed by escape stands for; an unknown escape is dropped.
void appendEscape(RString& out, char escape, const UniversalErrorEntry& entry) {
    if (escape == '.') {
        out += '\n';
        return;
    }
    for (const NumberEscape& number : NUMBER_ESCAPES) {
        if (number.escape == escape) {
            appendNumber(out, (entry.*number.field)());
            return;
        }
    }
    for (const TextEscape& text : TEXT_ESCAPES) {
        if (text.escape == escape) {
            // The field goes in unexpanded: expand() scans the template and not its output, so a
            // percent sign inside a quote stays.
            out += (entry.*text.field)();
            return;
        }
    }
}

}  // namespace

MessageHandler::MessageHandler(const char* argv0) {
    setBinary(argv0);
}

MessageHandler::MessageHandler(const RString& directory, const RString& name) {
    setDirectory(directory);
    setMessageFileName(name);
}

bool MessageHandler::setLanguage(const QDLanguage& language) {
    language_ = language;
    return true;
}

bool MessageHandler::setBinary(const char* argv0) {
    RString directory = locate_binary(RString(argv0));
    // "." is locate_binary's answer when it failed; the working directory is
    // no place to look for message files.
    if (directory == "." || directory.length() == 0) directory = ResourceFile::defaultDirectory();
    return setDirectory(directory);
}

bool MessageHandler::setDirectory(const RString& directory) {
    return ResourceFile::instance().setDirectory(directory);
}

bool MessageHandler::setMessageFileName(const RString& name) {
    return ResourceFile::instance().setName(name);
}

RString MessageHandler::configuredDirectory() {
    const char* value = std::getenv("QD_MESSAGE_DIR");
    return RString(value ? value : "");
}

bool MessageHandler::useWhenMissing(const RString& directory) {
    if (configuredDirectory().length() > 0 || directory.length() == 0) return false;
    ResourceFile& file = ResourceFile::instance();
    // With name "msg" and default language "en", directory "/opt/app" gives "/opt/app/msg.en".
    auto textFile = [&file](const RString& in) {
        return in + RString("/") + file.name() + RString(".") + ResourceFile::defaultLanguage();
    };
    struct stat st;
    // Existence is enough here; the file is not opened. The present directory is asked first, so
    // one that has the file is kept.
    if (::stat(textFile(file.directory()).c_str(), &st) == 0) return false;
    if (::stat(textFile(directory).c_str(), &st) != 0) return false;
    return file.setDirectory(directory);
}

const RString& MessageHandler::message(const UniversalErrorEntry& entry,
                                       const QDLanguage& language) {
    ResourceFile& file = ResourceFile::instance();
    RString text = file.getmessage(entry.source(), entry.code(), language);
    // An empty text means not found. English is not asked for twice, nor when no language was
    // given.
    if (text.length() == 0 && !language.isEmpty() && !(language.code() == "en"))
        text = file.getmessage(entry.source(), entry.code(), QDLanguage("en"));
    if (text.length() == 0) text = BUILT_IN_TEXT;
    text_ = expand(text, entry);
    return text_;
}

// Copies the stretches between percent signs, p being the first character not yet handled. For
// "50\% of %q" with quote "x" the sign at 3 follows a backslash, so "50" and "%" go out and p is
// 4; the sign at 8 sends " of " and "x", giving "50% of x".
RString MessageHandler::expand(const RString& text, const UniversalErrorEntry& entry) {
    RString out;
    const char* t = text.c_str();
    const int n = text.length();
    int p = 0;
    for (int i = text.index(p, '%'); i >= 0; i = text.index(p, '%')) {
        if (i > 0 && t[i - 1] == '\\') {
            out.append(t + p, i - 1 - p);
            out += '%';
            p = i + 1;
            continue;
        }
        out.append(t + p, i - p);
        if (i + 1 >= n) {
            p = i + 1;
            continue;
        }
        appendEscape(out, t[i + 1], entry);
        // Both characters are used up, so "%%" gives nothing: the second sign counts as an unknown
        // escape.
        p = i + 2;
    }
    if (p < n) out.append(t + p, n - p);
    return out;
}

RString MessageHandler::locate_binary(const RString& argv0) {
    const std::string program(argv0.c_str());
    QD_VERBOSE_TEXT("MessageHandler::locate_binary(" + program + ")");

    char cwdBuffer[1024];
    if (!::getcwd(cwdBuffer, sizeof cwdBuffer)) {
        std::cerr << "MessageHandler: cannot get current working directory" << std::endl;
        return RString(".");
    }
    const std::string cwd(cwdBuffer);
    std::string path;

    if (!program.empty() && program[0] == '/') {
        QD_VERBOSE_TEXT("MessageHandler::locate_binary: absolute path");
        path = program;
        if (!isExecutableFile(path)) {
            std::cerr << "MessageHandler: cannot stat binary '" << path << "'" << std::endl;
            return RString(".");
        }
    } else if (program.find('/') != std::string::npos) {
        QD_VERBOSE_TEXT("MessageHandler::locate_binary: argv0 with slash");
        path = cwd + (endsWithSlash(cwd) ? "" : "/") + program;
        if (!isExecutableFile(path)) {
            std::cerr << "MessageHandler: cannot stat binary '" << path << "'" << std::endl;
            return RString(".");
        }
    } else {
        QD_VERBOSE_TEXT("MessageHandler::locate_binary: argv0 without slash");
        const char* env = std::getenv("PATH");
        if (!env || !*env) {
            std::cerr << "MessageHandler: environment variable PATH not set" << std::endl;
            return RString(".");
        }
        std::string list(env);
        size_t eq = list.find('=');
        if (eq != std::string::npos) list.erase(0, eq + 1);
        size_t start = 0;
        // The first hit ends the search. For "/bin:/usr/bin", 13 characters, start goes 0, 5, 14,
        // and 14 ends the loop.
        while (path.empty() && start <= list.size()) {
            size_t colon = list.find(':', start);
            if (colon == std::string::npos) colon = list.size();
            std::string component = list.substr(start, colon - start);
            start = colon + 1;
            if (component.empty()) continue;
            // A relative component is taken from the working directory: "bin" under "/srv" gives
            // "/srv/bin/tool" for the program "tool".
            std::string candidate = component[0] == '/' ? "" : cwd;
            if (!endsWithSlash(candidate)) candidate += '/';
            candidate += component;
            if (!endsWithSlash(component)) candidate += '/';
            candidate += program;
            if (isExecutableFile(candidate)) path = candidate;
        }
        if (path.empty()) return RString();
    }

    QD_VERBOSE_TEXT("MessageHandler::locate_binary: binary found");
    // Each branch leaves a path with a slash in it, so rfind() finds one. "/srv/bin/tool" is cut
    // to "/srv/bin"; a slash at 0 means a program in "/", and the result is empty.
    size_t slash = path.rfind('/');
    std::string directory;
    if (slash == 0) {
        std::cerr << "MessageHandler: fatal error in locate_binary()" << std::endl;
    } else {
        directory = path.substr(0, slash);
    }
    QD_VERBOSE_TEXT("MessageHandler::locate_binary: path = " + directory);
    return RString(directory.c_str());
}
