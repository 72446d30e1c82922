// qdwebload: uploads a WWW server's document tree, from the disk or from a
// tar archive of it, over one native connection.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "common/communication/editconst.h"
#include "common/communication/oderror.h"
#include "common/communication/odstub.h"
#include "common/errorhandler/programerror.h"
#include "common/utils/verbose.h"
#include "tools/qdwebload/loadwww.h"
#include "tools/upload/tfileio.h"
#include "tools/upload/toolident.h"
#include "tools/upload/tooloptions.h"

namespace {

const char kWhatString[] =
    "@(#)[Quendle] [Native] qdupload\t2.06 [Uploads WWW server] [Development Team]";

std::string option(const std::string& field, const std::string& description) {
    std::string line = std::string(8, ' ') + field;
    if (line.size() < 40) line.resize(40, ' ');
    return line + "-- " + description + "\n";
}

std::string continuation(const std::string& text) {
    return std::string(43, ' ') + text + "\n";
}

std::string usageText(const char* program) {
    char head[4096];
    std::snprintf(head, sizeof head, "Usage : %s [options]\n", program);
    std::string text = head;
    text += "\nOptions:\n";
    text += option("-help", "display usage and defaults");
    text += option("-version", "show Quendle version string");
    text += option("-qdhost name", "name of Quendle server host");
    text += option("-qdport port", "port number to connect to");
    text += option("-identify ['user[ passwd]']", "interactively (user + password)");
    text += option("-user user", "shift identification");
    text += option("-parent parent", "name or id of parent");
    text += option("-basedir basedir", "path to the WWW-Servers '/'-directory");
    text += continuation("default is '.'");
    text += option("-startdir startdir", "default is basedir");
    text += option("-prefix prefix", "name prefix");
    text += option("-fulltitle", "use relative path as collection title");
    text += option("-nochanges", "don't insert; scan directories only.");
    text += option("-nonrecursive", "insert only content of startdir");
    text += option("-nodot", "ignore directories and files beginning with '.'");
    text += option("-nocollections", "don't insert collections");
    text += option("-nolinks", "don't follow symbolic links");
    text += option("-magic", "make a magic number test");
    text += option("-exist", "don't try to insert if document exists");
    text += option("-replace", "replace existing documents");
    text += option("-html", "insert only html-documents");
    text += option("-txt", "insert only txt-documents ");
    text += option("-ps", "insert only ps-documents");
    text += option("-image", "insert only image-documents");
    text += option("-java", "Insert only java-classes");
    text += option("-movie", "Insert only movie-documents");
    text += option("-sound", "Insert only sound-documents");
    text += option("-zbc", "Insert only zbc-documents");
    text += option("-other", "print all unknown files.");
    text += option("-addtype", "add new type to insert");
    text += continuation("\"extension|type[|mimetype]\"");
    text += option("-hopo hostport", "hostport of WWW server to insert");
    text += continuation("(e.g. 'www.example.org:8000')");
    text += option("-language lang", "language of Title attributes (e.g. 'en')");
    text += option("-logfile logfile", "create logfile");
    text += option("-tarfile tarfile", "filename of tararchive");
    text += option("-statistics", "show statistics");
    text += option("-qdm", "treat qdm files");
    text += option("-defaulttype", "type to insert unknown files");
    text += continuation("\"type|mimetype\"");
    text += option("-checkout", "checkout version controlled documents automatically");
    text += option("-checkin", "checkin version controlled documents after replacing");
    text += option("-noautocommit", "do not commit version on checkin automatically");
    text += option("-forcedcheckin", "checkin not version-controlled documents");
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

// Standard output and standard error go into the log file from here on.
void openLogFile(const RString& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0)
        fatalError(toolErrorText(-16).c_str(), -16);
    ::close(fd);
}

// An exit status that a shell never reads as success: the low byte of a
// native error code may be 0.
int stateStatus(int state) {
    return (state & 0xff) != 0 ? state : 255;
}

}  // namespace

int main(int argc, char** argv) {
    setProgramName(argv[0], nullptr);
    const int status =
        startToolCommandLine(argc, argv, kQdWebloadOptions, usageText(argv[0]), kWhatString);
    if (status >= 0) return status;
    const ToolSettings& settings = toolSettings();
    if (!EditConst::languages().contains(settings.string(kOptLanguage)))
        fatalError(toolErrorText(-2).c_str(), -2);

    OdStubPtr stub = new OdStub(settings.string(kOptQdHost), settings.integer(kOptQdPort), true,
                                false, true, OdStub::CLIENT_VERSION, 0);
    if (stub->state() != 0)
        fatalError(odErrorDescription(stub->state()).c_str(), stateStatus(stub->state()));

    static TFileIO files;
    if (!settings.string(kOptTarFile).isEmpty()) {
        TarPtr archive(new Tar(settings.string(kOptTarFile).c_str(), O_RDONLY, 0666));
        if (archive->invalid())
            fatalError(("cannot open the tar archive " + settings.string(kOptTarFile)).c_str(),
                       -15);
        // "./a" is a, as on disk; a name that climbs out with ".." is left
        // out, and said so.
        archive->normaliseNames(true);
        archive->isDir(".");
        for (int i = 0; i < archive->problems().count(); ++i)
            printMessage(("warning: " + archive->problems()[i]).c_str());
        files.setArchive(archive);
    }
    LoadWWW load(stub.get(), argv[0], &files);
    load.checkout = settings.flag(kOptCheckout);
    load.checkin = settings.flag(kOptCheckin);
    load.forcedCheckin = settings.flag(kOptForcedCheckin);
    load.noAutoCommit = settings.flag(kOptNoAutoCommit);
    load.setMagicTest(false);

    StubIdentity identity(*stub);
    toolIdentify(identity);
    if (!settings.string(kOptParent).isEmpty() && !load.setParent(settings.string(kOptParent)))
        printMessage((load.errorMessage() + " - default parent is used").c_str());
    static LogFileUser logFileUser;
    if (!settings.string(kOptLogFile).isEmpty()) {
        openLogFile(settings.string(kOptLogFile));
        load.user = &logFileUser;
    }

    const SortedArray<RString>& added = settings.set(kOptAddType);
    for (int i = 0; i < added.count(); ++i) {
        const Array<RString> fields = optionFields(added[i]);
        const RString extension = optionField(fields, 0), type = optionField(fields, 1);
        if (!extension.isEmpty() && !type.isEmpty())
            load.addtype(type, extension, optionField(fields, 2));
    }
    applyWalkOptions(settings, load);
    load.sideFiles = settings.flag(kOptQdm);
    load.fullTitle = settings.flag(kOptFullTitle);
    RString prefix = settings.string(kOptPrefix);
    if (!prefix.isEmpty()) {
        if (prefix.startsWith("/")) prefix = prefix.substring(1);
        if (!prefix.isEmpty() && prefix[prefix.length() - 1] != '/') prefix += "/";
        load.prefix = prefix;
    }
    if (!load.load()) fatalError(load.errorMessage().c_str(), -15);
    if (settings.flag(kOptStatistics))
        std::cout << "\nStatistics:\n" << load.statistics().toRecord() << "\n" << std::flush;
    return 0;
}
