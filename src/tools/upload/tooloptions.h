#ifndef QD_TOOLS_UPLOAD_TOOLOPTIONS_H
#define QD_TOOLS_UPLOAD_TOOLOPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/utils/array.h"
#include "common/utils/cmdlineparser.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// The ids of the options the uploaders accept, as the global option table
// numbers them.
enum ToolOptionId {
    kOptHelp = 1,
    kOptUser = 4,
    kOptQdHost = 26,
    kOptQdPort = 27,
    kOptHtml = 31,
    kOptIdentify = 33,
    kOptLanguage = 38,
    kOptParent = 49,
    kOptVerbose = 68,
    kOptVlevel = 69,
    kOptVersion = 73,
    kOptBaseDir = 74,
    kOptStartDir = 75,
    kOptNoChanges = 76,
    kOptTxt = 77,
    kOptPs = 78,
    kOptImage = 79,
    kOptJava = 80,
    kOptMovie = 81,
    kOptSound = 82,
    kOptZbc = 83,
    kOptNoCollections = 84,
    kOptNoLinks = 85,
    kOptHopo = 86,
    kOptNonRecursive = 87,
    kOptExist = 88,
    kOptNoDot = 89,
    kOptReplaceDocs = 90,
    kOptOlder = 91,
    kOptOther = 92,
    kOptLogFile = 93,
    kOptAddType = 94,
    kOptDefaultType = 95,
    kOptMagicNumTest = 96,
    kOptStatistics = 97,
    kOptQdm = 98,
    kOptPrefix = 99,
    kOptFullTitle = 100,
    kOptTarFile = 102,
    kOptCheckout = 108,
    kOptCheckin = 109,
    kOptForcedCheckin = 110,
    kOptQdtp = 134,
    kOptProxy = 144,
    kOptProxyPort = 145,
    kOptNoAutoCommit = 150,
    kOptMaxId = 150,
};

// How an option stores what it is given.
enum ToolOptionKind {
    kHelp,
    kVersion,
    kFlag,       // set to true
    kString,     // the argument, the last one wins
    kInt10,      // strtol base 10
    kInt16,      // strtol base 16
    kIntAuto,    // strtol base 0
    kPort,       // a decimal TCP port, 1 to 65535; anything else is an error
    kHostPort,   // HOST or HOST:PORT (toolParseHostPort), or empty for none; else an error
    kSet,        // each argument added to a sorted set
    kSplitSet,   // the argument split at blanks into a sorted set
    kSplitList,  // the argument split at blanks into a list
    kUnchecked,  // a string taken even when it looks like an option
    kIdentify,   // a flag with an optional argument
    kVlevel,     // applied to the debug switchboard at once
    kMove,       // a flag and two arguments
    kLink,       // a flag and the destination
    kUnlink,     // a flag and the source
    kBase,       // a string that also sets the -html flag
    kType,       // a string checked against the document types
    kAddType,    // an -addtype entry (toolParseTypeEntry) added to a sorted set; else an error
    kTypeEntry,  // a -defaulttype entry (toolParseTypeEntry), or empty for none; else an error
};

struct ToolOptionRow {
    const char* name;
    int32_t id;
    ToolOptionKind kind;
};

// The process-wide settings of every option, with their defaults.
class ToolSettings {
  public:
    ToolSettings();
    bool flag(int id) const { return flags_[id]; }
    const RString& string(int id) const { return strings_[id]; }
    int32_t integer(int id) const { return integers_[id]; }
    const SortedArray<RString>& set(int id) const { return sets_[id]; }
    const Array<RString>& list(int id) const { return lists_[id]; }
    const RString& moveSource() const { return moveSource_; }
    const RString& moveDestination() const { return moveDestination_; }
    // Whether the command line gave the option (an environment default
    // alone does not count).
    bool given(int id) const { return given_[id]; }
    // Where a port's value came from, as the user typed it ("-qdport 0418",
    // "QDPORT=418"); empty for the built-in default.
    const RString& typedAs(int id) const { return typedAs_[id]; }

    // The process's settings; reset() gives them their defaults again.
    static ToolSettings& instance();
    static void reset();

  private:
    friend class ToolParser;
    bool flags_[kOptMaxId + 1] = {};
    bool given_[kOptMaxId + 1] = {};
    RString strings_[kOptMaxId + 1];
    RString typedAs_[kOptMaxId + 1];
    int32_t integers_[kOptMaxId + 1] = {};
    SortedArray<RString> sets_[kOptMaxId + 1];
    Array<RString> lists_[kOptMaxId + 1];
    RString moveSource_, moveDestination_;
};

inline ToolSettings& toolSettings() {
    return ToolSettings::instance();
}

// One -addtype or -defaulttype entry as both uploaders read it.
struct ToolTypeEntry {
    RString extension;  // lower case, as the walks compare a file's extension
    RString type;
    RString mimeType;  // empty: the table's, or none
};
// Reads "extension|type[|mimetype]" (withExtension) or "type[|mimetype]":
// each "|" separates two fields, so no field moves into another's place;
// the type is one a file can be stored as (toolStorableTypes), the MIME
// type empty or of the form "kind/subtype", the extension one the built-in
// table does not type otherwise. False with the reason in why otherwise.
bool toolParseTypeEntry(const RString& text, bool withExtension, ToolTypeEntry& entry,
                        RString& why);
// The document types a file of the tree can be stored as, in the order the
// uploaders' messages list them.
const std::vector<const char*>& toolStorableTypes();

// Sets what both uploaders' walkers take alike from the options: the
// default type, the folders, language and WWW server, recursion, which files
// go and what they replace, the type filters and the content test. A
// walker's own type additions come first.
template <class Walker>
void applyWalkOptions(const ToolSettings& settings, Walker& walker) {
    ToolTypeEntry fallback;
    RString why;
    if (!settings.string(kOptDefaultType).isEmpty() &&
        toolParseTypeEntry(settings.string(kOptDefaultType), false, fallback, why)) {
        walker.defaultType = fallback.type;
        walker.defaultMimeType = fallback.mimeType;
        walker.defaultTypeSet = true;
    }
    if (!settings.string(kOptBaseDir).isEmpty()) walker.basedir = settings.string(kOptBaseDir);
    walker.startdir = settings.string(kOptStartDir);
    walker.language_ = settings.string(kOptLanguage);
    if (!settings.string(kOptHopo).isEmpty()) walker.wwwServer = settings.string(kOptHopo);
    if (settings.flag(kOptNonRecursive)) walker.recursive = false;
    if (settings.flag(kOptNoCollections)) walker.collections = walker.recursive = false;
    walker.replaceDocs = settings.flag(kOptReplaceDocs);
    walker.older = settings.flag(kOptOlder);
    walker.exist = settings.flag(kOptExist);
    walker.other = settings.flag(kOptOther);
    walker.noChanges = settings.flag(kOptNoChanges);
    if (settings.flag(kOptNoLinks)) walker.followLinks = false;
    if (settings.flag(kOptNoDot)) walker.dotFiles = false;

    const struct {
        int option;
        const char* type;
        const char* extension;
    } filters[] = {{kOptHtml, "Html", ""},         {kOptTxt, "text", ""},
                   {kOptPs, "PostScript", ""},     {kOptImage, "Image", ""},
                   {kOptJava, "Program", "class"}, {kOptMovie, "Movie", ""},
                   {kOptSound, "Sound", ""},       {kOptZbc, "Generic", "zbc"}};
    for (const auto& filter : filters)
        if (settings.flag(filter.option)) walker.selectType(filter.type, filter.extension);
    if (settings.flag(kOptMagicNumTest)) walker.setMagicTest(true);
}

// The id lists of the two uploaders, each ending with 0.
extern const int32_t kQdUploadOptions[];
extern const int32_t kQdWebloadOptions[];

// The global table of every tool option (150 rows and a null row).
const ToolOptionRow* toolOptionTable();
// A program's option table from its 0-terminated id list: the rows of the
// global table with those ids, in list order, then a null row. Lives as long
// as the process.
const CommandLineParser::Option* buildOptionTable(const int32_t* ids);

// Whether a "-type" value is a document type; a type code (I, M, S, 3D, C,
// G, R, P, T) is replaced by its name. known receives the ten type names.
bool toolCheckType(RString& type, SortedArray<RString>& known);

// The port a text names: true when it is a decimal number from 1 to 65535
// and nothing else.
bool toolParsePort(const RString& text, int32_t& port);

// Whether a text is HOST or HOST:PORT, as a web address's authority takes
// it: a host name or IPv4 address (letters, digits, "-", "." and "_"), or
// an IPv6 address in brackets, then optionally ":" and a port as
// toolParsePort takes it. No scheme, path, user or blank.
bool toolParseHostPort(const RString& text);

// One extension the uploaders know a document type by.
struct ToolTypeExtension {
    RString type;
    RString extension;
};
// Every extension of the built-in type table with its type, in table order.
const std::vector<ToolTypeExtension>& toolTypeExtensions();

// One extension's MIME type in the uploaders' built-in MIME table.
struct ToolMimeType {
    const char* extension;
    const char* mimeType;
};
// The built-in MIME table of both uploaders, by extension: the types a web
// server (Debian's mime.types) gives the files of a document tree, and some
// without a document type for files that -addtype or -defaulttype types.
const std::vector<ToolMimeType>& toolMimeTypes();

// Parses the command line into toolSettings(), after loading the
// environment defaults. Results: 0 done, 1 -help, 2 -version, negative on
// an error, whose message has been written to standard error.
class ToolParser : public CommandLineParser {
  public:
    ToolParser(int count, char** arguments, const int32_t* ids, bool noArgumentsOk);
    ~ToolParser() override = default;
    int parse();

  private:
    static const CommandLineParser::Option* tableFor_(const int32_t* ids);
    void loadEnvironment_();
    int store_(const ToolOptionRow& row, const char* word);
    const int32_t* ids_;
    bool noArgumentsOk_;
    // A QDPORT value that is no port: an error unless -qdport replaces it.
    RString badEnvironmentPort_;
    bool environmentPortBad_ = false;
};

// The start of an uploader's main routine: names the program (argv[0]) in
// its fatal errors, parses its command line (ids as for ToolParser, at
// least one argument required) and turns on -verbose.
// -help writes the usage followed by the defaults, -version the program's
// version text, a wrong command line "Try -help", all to standard error.
// Returns -1 when the program goes on, else the status to exit with.
int startToolCommandLine(int argc, char** argv, const int32_t* ids, const std::string& usage,
                         const char* versionText);

// Options that are taken and then do nothing beside another one: -replace
// beside -exist, which keeps what exists as it is. One line says so before
// the run connects.
void warnOfOverruledOptions(const ToolSettings& settings);

// The paths of the command line a run opens, judged before it connects as
// the kernel's guards for folders that others may write in judge them
// (common/utils/guardedpath.h), whatever the machine sets them to: the log,
// and the base and start folders where they lie on the disk (fromArchive
// false). The log, a file the run writes, is judged by the output rule
// too (common/utils/outputpath.h): no folder on its way that another user
// may change, no file with a second name. One refused ends the run with
// one line that names the path, its owner or mode and why: tool error -16
// for the log, as for a log that cannot be opened, -15 for a folder.
void refuseGuardedPaths(const ToolSettings& settings, bool fromArchive);

// The -logfile setting: standard output and standard error go into the
// file (made anew) from here on; what was written before is flushed to
// where it was going. The file is opened as refuseGuardedPaths judges it
// (what changed at its name since is judged again, and refused with the
// same line), and a FIFO only where a process reads it, never waiting for
// one. A file that cannot be opened ends the program with tool error -16.
void redirectToolOutput(const RString& path);

#endif
