// qdwebload: uploads a WWW server's document tree, from the disk or from a
// tar archive of it, over one native connection.
#include <fcntl.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/communication/editconst.h"
#include "common/communication/oderror.h"
#include "common/communication/odstub.h"
#include "common/errorhandler/messagehandler.h"
#include "common/errorhandler/programerror.h"
#include "common/utils/guardedpath.h"
#include "common/utils/standardfds.h"
#include "common/utils/stoprequest.h"
#include "common/utils/verbose.h"
#include "tools/qdwebload/loadwww.h"
#include "tools/upload/runlock.h"
#include "tools/upload/tfileio.h"
#include "tools/upload/toolident.h"
#include "tools/upload/tooloptions.h"
#include "tools/upload/uploadkey.h"
#include "tools/upload/uploadrecord.h"
#include "tools/upload/uploadstop.h"
#include "tools/upload/walkpaths.h"

namespace {

const char kWhatString[] =
    "@(#)[Quendle] [Native] qdupload\t2.06 [Uploads WWW server] [Development Team]";

// The usage text after its head: an option line is eight blanks, the
// option padded to 40 characters in all, "-- " and the description; a line
// without option continues the description above, after 43 blanks.
const struct {
    const char* option;
    const char* text;
} kUsage[] = {
    {"-help", "display usage and defaults"},
    {"-version", "show Quendle version string"},
    {"-qdhost name", "name of Quendle server host"},
    {"-qdport port", "port number to connect to"},
    {"-identify ['user[ passwd]']", "interactively (user + password)"},
    {"-user user", "shift identification"},
    {"-parent parent", "name or id of parent"},
    {"-basedir basedir", "path to the WWW-Servers '/'-directory"},
    {nullptr, "default is '.'"},
    {"-startdir startdir", "default is basedir"},
    {"-prefix prefix", "name prefix"},
    {"-fulltitle", "use relative path as collection title"},
    {"-nochanges", "don't insert; scan directories only."},
    {"-nonrecursive", "insert only content of startdir"},
    {"-nodot", "ignore directories and files beginning with '.'"},
    {"-nocollections", "don't insert collections"},
    {"-nolinks", "don't follow symbolic links"},
    {"-magic", "make a magic number test"},
    {"-exist", "don't try to insert if document exists"},
    {"-replace", "replace existing documents"},
    {"-html", "insert only html-documents"},
    {"-txt", "insert only txt-documents "},
    {"-ps", "insert only ps-documents"},
    {"-image", "insert only image-documents"},
    {"-java", "Insert only java-classes"},
    {"-movie", "Insert only movie-documents"},
    {"-sound", "Insert only sound-documents"},
    {"-zbc", "Insert only zbc-documents"},
    {"-other", "print all unknown files."},
    {"-addtype", "add new type to insert"},
    {nullptr, "\"extension|type[|mimetype]\""},
    {"-hopo hostport", "hostport of WWW server to insert"},
    {nullptr, "(e.g. 'www.example.org:8000')"},
    {"-language lang", "language of Title attributes (e.g. 'en')"},
    {"-logfile logfile", "create logfile"},
    {"-tarfile tarfile", "filename of tararchive"},
    {"-statistics", "show statistics"},
    {"-qdm", "treat qdm files"},
    {"-defaulttype", "type to insert unknown files"},
    {nullptr, "\"type|mimetype\""},
    {"-checkout", "checkout version controlled documents automatically"},
    {"-checkin", "checkin version controlled documents after replacing"},
    {"-noautocommit", "do not commit version on checkin automatically"},
    {"-forcedcheckin", "checkin not version-controlled documents"},
};

std::string usageText(const char* program) {
    char head[4096];
    std::snprintf(head, sizeof head, "Usage : %s [options]\n", program);
    std::string text = head;
    text += "\nOptions:\n";
    for (const auto& line : kUsage) {
        if (!line.option) {
            text += std::string(43, ' ') + line.text + "\n";
            continue;
        }
        std::string field = std::string(8, ' ') + line.option;
        if (field.size() < 40) field.resize(40, ' ');
        text += field + "-- " + line.text + "\n";
    }
    return text;
}

// The identification requests of the tools' front end on the native stub.
class StubIdentity : public ToolStub {
  public:
    explicit StubIdentity(OdStub& stub) : stub_(stub) {}
    void identify_(bool flag, const RString& user, const RString& password) override {
        stub_.identify_(user, password, flag ? 1 : 0);
    }
    RString user() const override { return stub_.user(); }
    bool idsByQuery(const RString& query, ObjIdArray& ids) override {
        return stub_.idsByQuery(query, ids);
    }
    ObjectID mapId(ObjectID first, ObjectID second) override {
        return stub_.mapId(first.id(), second.id());
    }

  private:
    OdStub& stub_;
};

// The answers of a run that writes a log file: nobody is there to ask, so
// failures and existing objects are ignored and links followed, and the
// question is written to the log with the answer.
class LogFileUser : public LoadWWWUser {
  public:
    int askOnFailure(const RString& text) override { return answer_(text, "* ignored *", Ignore); }
    int askReplace(const RString& text) override { return answer_(text, "* ignored *", Ignore); }
    int askFollowLink(const RString& text) override {
        return answer_(text, "* follow link *", Follow);
    }

  private:
    static int answer_(const RString& text, const char* said, int answer) {
        std::cout << text << "\n" << said << "\n" << std::flush;
        return answer;
    }
};

// An exit status that a shell never reads as success: the low byte of a
// native error code may be 0.
int stateStatus(int state) {
    return (state & 0xff) != 0 ? state : 255;
}

// Whether the archive's root lists no member: every member was left out,
// or there was none.
bool holdsNothing(Tar& archive) {
    if (!archive.openDir("/")) return true;
    const bool empty = archive.readDir().isEmpty();
    archive.closeDir();
    return empty;
}

// The -tarfile archive, its index read and its problems told as warnings.
// What is not a regular file is never opened (a FIFO would wait for a
// writer), nor one the kernel's guards for folders others may write in
// would refuse (another user's link to a private archive), and a file that
// holds no tar header at all is no archive: each ends the run, as a missing
// archive does.
// A command that unpacks a compressed archive beside itself: the
// compressor's own with -k where the name ends as the compressor expects,
// else one that writes the plain archive to a name of its own.
std::string unpackCommand(const std::string& compressor, const std::string& name) {
    static const struct {
        const char* compressor;
        const char* unpack;  // keeps the packed file, takes a name with the suffix
        const char* stream;  // writes what it unpacks to standard output
        const char* suffixes;
    } kTools[] = {{"gzip", "gunzip -k", "gzip -dc", ".gz .tgz"},
                  {"bzip2", "bunzip2 -k", "bzip2 -dc", ".bz2 .tbz .tbz2"},
                  {"xz", "unxz -k", "xz -dc", ".xz .txz"},
                  {"zstd", "unzstd", "zstd -dc", ".zst .tzst"},
                  {"compress", "uncompress -c", "uncompress -c", ""},
                  {"lzip", "lzip -dk", "lzip -dc", ".lz .tlz"}};
    const auto endsWith = [&](const std::string& suffix) {
        return name.size() > suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    for (const auto& tool : kTools) {
        if (compressor != tool.compressor) continue;
        std::istringstream suffixes(tool.suffixes);
        std::string suffix;
        while (suffixes >> suffix)
            if (endsWith(suffix)) return std::string(tool.unpack) + " " + name;
        const size_t slash = name.rfind('/');
        std::string plain = name.substr(slash == std::string::npos ? 0 : slash + 1);
        const size_t dot = plain.find('.');
        if (dot != std::string::npos && dot > 0) plain.erase(dot);
        return std::string(tool.stream) + " " + name + " > " + plain + ".tar";
    }
    return compressor + " -d " + name;
}

TarPtr openArchive(const ToolSettings& settings) {
    const RString& name = settings.string(kOptTarFile);
    std::string reason;
    bool refused = false;
    const int fd = openGuarded(name.c_str(), GuardedKind::kFile, reason, refused);
    if (fd < 0 && refused)
        fatalError(("-tarfile " + std::string(name.c_str()) + " is refused: " + reason).c_str(),
                   -15);
    if (fd < 0)
        fatalError(
            ("cannot open the tar archive " + std::string(name.c_str()) + " (" + reason + ")")
                .c_str(),
            -15);
    TarPtr archive(new Tar(fd));
    const std::string compressor = archive->compression();
    if (!compressor.empty())
        fatalError(("the file " + std::string(name.c_str()) + " is compressed with " + compressor +
                    ": qdwebload reads plain tar; unpack it first, e.g. " +
                    unpackCommand(compressor, name.c_str()))
                       .c_str(),
                   -15);
    if (!archive->startsAsArchive())
        fatalError(
            ("the file " + name + " is not a tar archive: it begins with no tar header").c_str(),
            -15);
    // "./a" is a, as on disk; a name that climbs out with ".." is left
    // out, and said so.
    archive->normaliseNames(true);
    archive->isDir(".");
    for (int i = 0; i < archive->problems().count(); ++i)
        printMessage(("warning: " + archive->problems()[i]).c_str());
    if (holdsNothing(*archive))
        printMessage(("warning: the archive " + name + " holds nothing to upload").c_str());
    return archive;
}

// The folders at the archive's root, quoted and in the archive's order;
// past the first few, how many more there are.
RString topFoldersText(Tar& archive) {
    const int kNamed = 8;
    std::vector<RString> names;
    if (archive.openDir("/")) {
        for (RString name = archive.readDir(); !name.isEmpty(); name = archive.readDir()) {
            // A folder is listed with its final "/", which the option
            // needs not.
            if (name[name.length() - 1] == '/') name = RString(name.c_str(), name.length() - 1);
            names.push_back(name);
        }
        archive.closeDir();
    }
    RString text;
    int folders = 0;
    for (const RString& name : names) {
        if (!archive.openDir("/" + name)) continue;
        archive.closeDir();
        if (++folders <= kNamed) text += (folders > 1 ? ", \"" : "\"") + name + "\"";
    }
    if (folders > kNamed) text += " and " + decimal_text(folders - kNamed) + " more";
    return text;
}

// -basedir and -startdir name folders of the archive, from its root and
// however they are written: one the archive does not hold ends the run
// before anything is sent, naming the archive, since a folder of the disk
// by that name is never read. The line says so, with the option as typed
// and the folders the archive does hold at its top: a path of the disk
// (the archive's own folder, say) is the likeliest slip.
void requireArchiveFolder(Tar& archive, const ToolSettings& settings, int option) {
    const RString& given = settings.string(option);
    if (given.isEmpty()) return;
    RString folder;
    if (resolvePath(given, folder) && archive.openDir(folder)) {
        archive.closeDir();
        return;
    }
    const RString top = topFoldersText(archive);
    const RString word = option == kOptBaseDir ? "-basedir" : "-startdir";
    fatalError(
        ("the archive " + settings.string(kOptTarFile) + " holds no folder " + given + ": " + word +
         " \"" + given + "\" names a folder of the archive from its root, not of the disk; " +
         (top.isEmpty() ? RString("the archive holds no folder at its top, and \".\" is "
                                  "the whole archive")
                        : "the folders at its top are " + top + ", and \".\" is the whole archive"))
            .c_str(),
        -15);
}

// A start folder outside the base is refused before anything is sent, from
// the disk as from an archive.
void requireStartBelowBase(const ToolSettings& settings) {
    const RString text =
        startOutsideBaseText(settings.string(kOptBaseDir), settings.string(kOptStartDir),
                             !settings.string(kOptTarFile).isEmpty());
    if (!text.isEmpty()) fatalError(text.c_str(), -15);
}

// What an upload from an archive is over: the archive and the folder of it
// that -basedir names, so that two folders of one archive are two uploads,
// as two folders on the disk are, however either is written. The whole
// archive is named by its path alone.
std::string archiveTree(const RString& archive, const RString& base) {
    const RString folder = resolvedPath(base.isEmpty() ? RString(".") : base);
    std::string tree = "tar " + UploadRecord::realPath(archive.c_str());
    if (!(folder == "/")) tree += folder.c_str();
    return tree;
}

}  // namespace

int main(int argc, char** argv) {
    openClosedStandardDescriptors();
    // A server or document cache that closes a connection while a request
    // or a document is written is a failed request, never the end of the run.
    std::signal(SIGPIPE, SIG_IGN);
    // Under a file-size limit (ulimit -f) an output written to a file past it
    // fails with EFBIG and is cut there; the upload goes on instead of the
    // signal ending it in the middle of an object without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    const int status =
        startToolCommandLine(argc, argv, kQdWebloadOptions, usageText(argv[0]), kWhatString);
    if (status >= 0) return status;
    const ToolSettings& settings = toolSettings();
    // The reasons are told in the words of the message file beside the
    // program, or of the one the setting points at.
    if (MessageHandler::configuredDirectory().length() > 0)
        MessageHandler::setDirectory(MessageHandler::configuredDirectory());
    requireLanguage(settings.string(kOptLanguage), EditConst::languages());
    warnOfOverruledOptions(settings);
    refuseGuardedPaths(settings, !settings.string(kOptTarFile).isEmpty());

    // The archive is read before the connection: one that cannot be used
    // ends the run before anything is sent.
    static TFileIO files;
    if (!settings.string(kOptTarFile).isEmpty()) {
        files.setArchive(openArchive(settings));
        requireArchiveFolder(*files.archive(), settings, kOptBaseDir);
        requireArchiveFolder(*files.archive(), settings, kOptStartDir);
    }
    requireStartBelowBase(settings);

    OdStubPtr stub = new OdStub(settings.string(kOptQdHost), settings.integer(kOptQdPort), true,
                                false, true, OdStub::CLIENT_VERSION, 0);
    if (stub->state() != 0) {
        const RString problem = stub->openingProblem();
        fatalError((problem.isEmpty() ? odErrorDescription(stub->state()) : problem).c_str(),
                   stateStatus(stub->state()));
    }

    LoadWWW load(stub.get(), argv[0], &files);
    load.checkout = settings.flag(kOptCheckout);
    load.checkin = settings.flag(kOptCheckin);
    load.forcedCheckin = settings.flag(kOptForcedCheckin);
    load.noAutoCommit = settings.flag(kOptNoAutoCommit);
    load.setMagicTest(false);

    // Without a terminal to ask on, the run goes on as the user it is.
    StubIdentity identity(*stub);
    toolIdentify(identity, std::cin, std::cerr, !toolIdentifyCannotAsk());
    if (!settings.string(kOptParent).isEmpty() && !load.setParent(settings.string(kOptParent)))
        printMessage((load.errorMessage() + " - default parent is used").c_str());
    applyWalkOptions(settings, load);

    // The object on its way is recorded for the next run over the same
    // tree, server and parent, however they were written; the record lives
    // until the process ends (a fatal error too). Its run lock is taken
    // before the log is opened: a run refused for another run at work says
    // so on the terminal and leaves that run's log as it is.
    const RString& archive = settings.string(kOptTarFile);
    const std::string tree = archive.isEmpty() ? UploadRecord::realPath(load.basedir.c_str())
                                               : archiveTree(archive, load.basedir);
    static UploadRecord record(
        {uploadServerKey(settings.string(kOptQdHost).c_str(), settings.integer(kOptQdPort), false),
         "native", load.resolvedParent().c_str(), tree});
    if (!load.noChanges && !record.claim()) {
        printMessage(otherRunLine(record.otherRun()).c_str());
        return kOtherRunStatus;
    }
    static LogFileUser logFileUser;
    if (!settings.string(kOptLogFile).isEmpty()) {
        redirectToolOutput(settings.string(kOptLogFile));
        load.user = &logFileUser;
    }

    const SortedArray<RString>& added = settings.set(kOptAddType);
    for (int i = 0; i < added.count(); ++i) {
        ToolTypeEntry entry;
        RString why;
        if (toolParseTypeEntry(added[i], true, entry, why))
            load.addtype(entry.type, entry.extension, entry.mimeType);
    }
    load.sideFiles = settings.flag(kOptQdm);
    load.fullTitle = settings.flag(kOptFullTitle);
    RString prefix = settings.string(kOptPrefix);
    if (!prefix.isEmpty()) {
        if (prefix.startsWith("/")) prefix = prefix.substring(1);
        if (!prefix.isEmpty() && prefix[prefix.length() - 1] != '/') prefix += "/";
        load.prefix = prefix;
    }
    if (!load.noChanges && record.open()) load.record = &record;
    // Met here only where the state folder took no record and the temporary
    // folder was opened for it then.
    if (record.otherRunAtWork()) {
        printMessage(otherRunLine(record.otherRun()).c_str());
        return kOtherRunStatus;
    }
    // Until the walk begins nothing is stored, and a stop signal ends the
    // program at once.
    stopUploadOnSignals();
    const bool loaded = load.load();
    const UploadProgress& progress = load.progress();
    if (!loaded && !progress.stopped())
        fatalError(progress.lostReport(load.errorMessage()).c_str(), -15);
    if (progress.stopped()) printMessage(progress.report().c_str());
    if (settings.flag(kOptStatistics))
        std::cout << "\nStatistics:\n" << load.statistics().toRecord() << "\n" << std::flush;
    return progress.stopped() ? stoppedStatus() : 0;
}
