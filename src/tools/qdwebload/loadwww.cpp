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

namespace {

struct TableRow {
    const char* key;
    const char* values;  // blank-separated
};

// MIME types and the extensions that have them (104 extensions).
const TableRow kMimeTypes[] = {
    {"application/msword", "doc dot wiz"},
    {"application/octet-stream", "a arc bin dump exe gz hqx o saveme uu z"},
    {"application/oda", "oda"},
    {"application/pdf", "pdf"},
    {"application/postscript", "ai eps ps"},
    {"application/pot", "pot"},
    {"application/rtf", "rtf rtx"},
    {"application/vnd.ms-excel", "xlb xls"},
    {"application/vnd.ms-powerpoint", "pot ppa pps ppt pwz"},
    {"application/x-bcpio", "bcpio"},
    {"application/x-cpio", "cpio"},
    {"application/x-dvi", "dvi"},
    {"application/x-gtar", "gtar"},
    {"application/x-hdf", "hdf"},
    {"application/x-javascript", "js"},
    {"application/x-latex", "latex"},
    {"application/x-netcdf", "cdf nc"},
    {"application/x-shar", "sh shar"},
    {"application/x-sv4cpio", "sv4cpio"},
    {"application/x-sv4crc", "sv4crc"},
    {"application/x-tar", "tar"},
    {"application/x-tex", "tex"},
    {"application/x-texinfo", "texi texinfo"},
    {"application/x-troff", "roff t tr"},
    {"application/x-troff-man", "man"},
    {"application/x-troff-me", "me"},
    {"application/x-troff-ms", "ms"},
    {"application/x-troff-msvideo", "avi"},
    {"application/x-ustar", "ustar"},
    {"application/x-wais-source", "src wsrc"},
    {"application/x-zbcard", "zbw"},
    {"application/zbcpage", "zbc"},
    {"application/zip", "zip"},
    {"audio/basic", "au snd"},
    {"audio/x-aiff", "aif aifc aiff"},
    {"audio/x-wav", "wav"},
    {"image/gif", "gif"},
    {"image/ief", "ief"},
    {"image/jpeg", "jfif jfif-tbnl jpe jpeg jpg"},
    {"image/tiff", "tif tiff"},
    {"image/x-cmu-rast", "ras"},
    {"image/x-portable-anymap", "pnm"},
    {"image/x-portable-bitmap", "pbm"},
    {"image/x-portable-graymap", "pgm"},
    {"image/x-portable-pixmap", "ppm"},
    {"image/x-rgb", "rgb"},
    {"image/x-xbitmap", "xbm"},
    {"image/x-xpixmap", "xpm"},
    {"image/x-xwindowdump", "xwd"},
    {"message/rfc822", "mime"},
    {"text/html", "htm html xml"},
    {"text/plain", "c c++ cc h java pl text txt"},
    {"text/tab-separated-values", "tsv"},
    {"text/x-css", "css"},
    {"text/x-setext", "etx"},
    {"video/mpeg", "mpe mpeg mpg"},
    {"video/quicktime", "mov qt"},
    {"video/x-sgi-movie", "movie mv"},
};

// MIME rows are read the other way round into extension -> MIME types.
void fillMimeTable(Attributes& table) {
    for (const TableRow& row : kMimeTypes) {
        const RString values(row.values);
        RString value;
        int position = 0;
        while (values.nextToken(position, ' ', value)) table.add(value, row.key);
    }
}

}  // namespace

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
    for (const ToolTypeExtension& pair : toolTypeExtensions())
        typeTable_.add(pair.type, pair.extension);
    fillMimeTable(mimeTable_);
    RString host;
    wwwServer = Environ::getenv("QDHOST", host) ? host : RString("localhost");
    resetStatistics();
    RString directory;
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

bool LoadWWW::findProgramDirectory(RString& directory) const {
    char buffer[500];
    if (!::getcwd(buffer, sizeof buffer)) return false;
    const RString cwd(buffer);
    const RString slashAfterCwd = cwd.length() > 0 && cwd[cwd.length() - 1] == '/' ? "" : "/";
    RString found;
    const int slash = programPath_.index('/');
    if (slash < 0) {
        RString path;
        if (!Environ::getenv("PATH", path) || path.isEmpty()) return false;
        RString element;
        int position = 0;
        while (path.nextToken(position, ':', element)) {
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
    for (int at = 0; (at = found.index(at, '/')) >= 0; ++at) last = at;
    directory = found.substring(0, last);
    return true;
}

void LoadWWW::resetStatistics() {
    statistics_.clear();
    for (int32_t& counter : counters_) counter = 0;
}

Attributes LoadWWW::statistics() {
    static const char* const kNames[COUNTERS] = {"Collections", "Documents", "AddNames", "inserted",
                                                 "replaced",    "existing",  "errors"};
    for (int i = 0; i < COUNTERS; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%i", counters_[i]);
        statistics_.add(kNames[i], text);
    }
    return statistics_;
}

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
    const RString typeToAdd = type == "text" && mimeType == "text/html" ? RString("Html") : type;
    added_.add(typeToAdd, extension);
    if (!mimeType.isEmpty()) mimeTable_.add(extension, mimeType);
    return true;
}

bool LoadWWW::setParent(const RString& parent) {
    clearError_();
    const ObjectID found = nativeinsert::lookup(*stub_, parent);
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
    if (parent_ == "/" || nativeinsert::lookup(*stub_, "/") == parentId_) return "/";
    return parentId_.string();
}

void LoadWWW::update() {
    if (enabled_.count() == 0) enabled_ = typeTable_;
    for (const AttributeEntry& entry : added_) enabled_.insert(entry);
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
