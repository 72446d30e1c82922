/*
 * Sets up and configures an upload run: it fills the tables of types and MIME types, locates the
 * program's directory for the magic number file, resolves the parent and keeps the counters. The
 * constructor loads the built-in tables, then selectType() and addtype() collect choices in two
 * separate sets. update() merges these into the enabled types and the list of extensions, so it
 * has to follow the last of those calls. Failed settings leave their reason in the error message.
 */
#include "tools/qdwebload/loadwww.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "common/communication/odstub.h"
#include "common/utils/charset.h"
#include "common/utils/environ.h"
#include "common/utils/verbose.h"
#include "tools/qdwebload/nativeinsert.h"
#include "tools/upload/magictest.h"
#include "tools/upload/tfileio.h"
#include "tools/upload/tooloptions.h"

LoadWWW::LoadWWW(OdStub* stub, const RString& programPath, TFileIO* files)
    : language_(toolSettings().string(kOptLanguage)),
      user(&LoadWWWUser::defaultUser()),
      stub_(stub),
      programPath_(programPath),
      files_(files) {
    if (!files_) {
        static TFileIO defaultFiles;
        files_ = &defaultFiles;
    }
    // These rows are what selectType() checks against, and what update() enables when nothing was
    // selected.
    for (const ToolTypeExtension& pair : toolTypeExtensions())
        typeTable_.add(pair.type, pair.extension);
    for (const ToolMimeType& row : toolMimeTypes()) mimeTable_.add(row.extension, row.mimeType);
    RString host;
    wwwServer = Environ::getenv("QDHOST", host) ? host : RString("localhost");
    resetStatistics();
    RString directory;
    // Without the program's directory the magic file cannot be located. The run goes on with the
    // magic test switched off, as it does when the tester reports a bad status.
    if (!findProgramDirectory(directory)) {
        magicTest_ = false;
        return;
    }
    MagicNumberTest* tester = new MagicNumberTest(directory + "magic");
    MagicNumberTest::instance(tester);
    if (tester->status() != 0) magicTest_ = false;
}

LoadWWW::~LoadWWW() {
    // The stub outlives the run and must not tell a watch that is gone.
    if (stub_) stub_->watchLocks(nullptr);
}

void LoadWWW::clearError_() {
    errormessage_ = RString();
    errorCode_ = 0;
}

void LoadWWW::fail_(const RString& text, int code) {
    errormessage_ = text;
    errorCode_ = code;
}

// Rebuilds the program's full path from the way it was called. A name without a slash is searched
// for along PATH, any other is taken as absolute or relative to the working directory. It returns
// false when the working directory does not fit the buffer or no readable file is found.
bool LoadWWW::findProgramDirectory(RString& directory) const {
    char buffer[500];
    if (!::getcwd(buffer, sizeof buffer)) return false;
    const RString cwd(buffer);
    // The root directory already ends in a slash, so none is added and the path does not start
    // with two.
    const RString slashAfterCwd = cwd.length() > 0 && cwd[cwd.length() - 1] == '/' ? "" : "/";
    RString found;
    const int slash = programPath_.index('/');
    if (slash < 0) {
        RString path;
        if (!Environ::getenv("PATH", path) || path.isEmpty()) return false;
        RString element;
        int position = 0;
        while (path.nextToken(position, ':', element)) {
            // A relative PATH element counts from the working directory: with /home/u, element bin
            // and program load, the candidate is /home/u/bin/load.
            RString candidate = element.startsWith("/") ? RString() : cwd + slashAfterCwd;
            candidate += element;
            if (element[element.length() - 1] != '/') candidate += "/";
            candidate += programPath_;
            if (::access(candidate.c_str(), R_OK) == 0) {
                found = candidate;
                break;
            }
        }
        if (found.isEmpty()) return false;
    } else {
        found = slash == 0 ? programPath_ : cwd + slashAfterCwd + programPath_;
        if (::access(found.c_str(), R_OK) != 0) return false;
    }
    int last = -1;
    // Each hit moves the search one place on, so the last one stays: in /usr/bin/x the hits are 0,
    // 4 and 8. The path is absolute here, so there is at least one.
    for (int at = 0; (at = found.index(at, '/')) >= 0; ++at) last = at;
    directory = found.substring(0, last);
    return true;
}

void LoadWWW::resetStatistics() {
    statistics_.clear();
    for (int32_t& counter : counters_) counter = 0;
}

Attributes LoadWWW::statistics() {
    // The names follow the order of the Counter enum, whose values index both arrays. A new
    // counter needs its name at the same place.
    static const char* const kNames[COUNTERS] = {"Collections", "Documents", "AddNames", "inserted",
                                                 "replaced",    "existing",  "errors"};
    for (int i = 0; i < COUNTERS; ++i) {
        // The longest 32-bit value, -2147483648, takes 11 characters and the closing null, so 16
        // bytes are enough.
        char text[16];
        std::snprintf(text, sizeof text, "%i", counters_[i]);
        statistics_.add(kNames[i], text);
    }
    return statistics_;
}

// An empty extension enables the type with all its extensions, a given one only if the table lists
// it for that type. The first success also ends the default of enabling everything, since update()
// then finds enabled_ filled.
bool LoadWWW::selectType(const RString& type, const RString& extension) {
    const AttributeEntry entry = typeTable_.attribute(type);
    if (!typeTable_.contains(type)) return false;
    if (extension.isEmpty()) {
        enabled_.insert(entry);
        return true;
    }
    if (!entry.values().contains(extension)) return false;
    enabled_.add(type, extension);
    return true;
}

bool LoadWWW::addtype(const RString& type, const RString& extension, const RString& mimeType) {
    clearError_();
    if (type.isEmpty() && extension.isEmpty()) {
        fail_("You have to specify type and extension");
        return false;
    }
    // HTML given as plain text is filed under Html: text with text/html becomes Html, while text
    // with text/plain stays text.
    const RString typeToAdd = type == "text" && mimeType == "text/html" ? RString("Html") : type;
    // Kept apart from enabled_, because an added type must not count as a selection in update().
    added_.add(typeToAdd, extension);
    if (!mimeType.isEmpty()) mimeTable_.add(extension, mimeType);
    return true;
}

bool LoadWWW::setParent(const RString& parent) {
    clearError_();
    const ObjectID found = nativeinsert::lookup(*stub_, parent);
    // An unknown parent returns before anything is assigned, so an earlier parent stays in force.
    if (found == 0) {
        fail_("specified parent does not exist");
        return false;
    }
    parent_ = parent;
    parentId_ = found;
    parentPending_ = true;
    return true;
}

RString LoadWWW::resolvedParent() {
    // The default parent is answered without a request. Otherwise the id behind "/" is compared,
    // so the root given by its id yields the same key as "/".
    if (parent_ == "/" || nativeinsert::lookup(*stub_, "/") == parentId_) return "/";
    return parentId_.string();
}

void LoadWWW::update() {
    // The default must be settled before the added types are merged. In the other order, one added
    // type would make enabled_ non-empty and shut out the whole built-in table.
    if (enabled_.count() == 0) enabled_ = typeTable_;
    for (const AttributeEntry& entry : added_) enabled_.insert(entry);
    // Rebuilt from scratch on each call, so the list matches enabled_ exactly.
    extensions_.clear();
    for (const AttributeEntry& entry : enabled_)
        for (int i = 0; i < entry.count(); ++i) extensions_.insert(entry.value(i));
    if (verboseFlag) {
        std::fprintf(stderr,
                     "LoadWWW::load toinserttable: \n%s\n\nLoadWWW::load typehints:\n%s\n\n",
                     enabled_.toRecord().c_str(), mimeTable_.toRecord().c_str());
        std::fflush(stderr);
    }
}
