// qdupload: mirrors a local directory tree into the document server over
// the native protocol or QDTP.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/private/server_private.h"
#include "api/qdtp/apiqdtp.h"
#include "common/communication/editconst.h"
#include "common/errorhandler/programerror.h"
#include "common/utils/standardfds.h"
#include "common/utils/stoprequest.h"
#include "common/utils/verbose.h"
#include "tools/qdupload/apiconvert.h"
#include "tools/qdupload/apiupload.h"
#include "tools/upload/runlock.h"
#include "tools/upload/toolident.h"
#include "tools/upload/tooloptions.h"
#include "tools/upload/uploadkey.h"
#include "tools/upload/uploadrecord.h"
#include "tools/upload/uploadstop.h"
#include "tools/upload/walkpaths.h"

namespace {

const char kWhatString[] = "@(#)[Quendle] [API] qdupload\t3.04 [bulk uploader] [Development Team]";

// The usage text after its first three lines: an option line is two
// blanks, the option padded to 30 characters, "(opt) " and the description;
// a continuation line is 38 blanks and the text.
enum UsageLine { kOption, kContinuation, kSeparator };
const struct {
    UsageLine kind;
    const char* option;
    const char* text;
} kUsage[] = {
    {kOption, "-help", "display usage and defaults"},
    {kOption, "-version", "show Quendle version string"},
    {kOption, "-qdhost name", "name of Quendle server host"},
    {kOption, "-qdport port", "port number to connect to"},
    {kOption, "-proxy  name", "name of the Proxy-Server"},
    {kOption, "-proxyport port", "port number of the Proxy-Server"},
    {kOption, "-identify ['user[passwd]']", "interactively (user + password)"},
    {kOption, "-qdtp", "use QDTP protocol"},
    {kSeparator, "", ""},
    {kOption, "-parent", "name or id of parent"},
    {kOption, "-basedir basedir", "path to the WWW-Servers '/'-directory"},
    {kContinuation, "", "default is '.'"},
    {kOption, "-startdir startdir", "default is basedir"},
    {kOption, "-prefix  prefix", "name prefix"},
    {kSeparator, "", ""},
    {kOption, "-language lang", "language of Title attributes (e.g. 'en')"},
    {kOption, "-magic", "make a magic number test"},
    {kSeparator, "", ""},
    {kOption, "-nonrecursive", "insert only content of startdir"},
    {kOption, "-nodot", "ignore directories and files"},
    {kContinuation, "", "beginning with '.'"},
    {kOption, "-nochanges", "don't insert; scan directories only."},
    {kOption, "-nocollections", "don't insert collections"},
    {kOption, "-nolinks", "don't follow symbolic links"},
    {kSeparator, "", ""},
    {kOption, "-exist", "don't try to insert if document exists"},
    {kOption, "-replace", "replace existing documents"},
    {kSeparator, "", ""},
    {kOption, "-image", "insert only image-documents"},
    {kOption, "-java", "Insert only java-classes"},
    {kOption, "-movie", "Insert only movie-documents"},
    {kOption, "-sound", "Insert only sound-documents"},
    {kOption, "-zbc", "Insert only zbc-documents"},
    {kOption, "-other", "print all unknown files."},
    {kOption, "-html", "insert only html-documents"},
    {kOption, "-txt", "insert only txt-documents"},
    {kOption, "-ps", "insert only ps-documents"},
    {kOption, "-addtype", "add new type to insert "},
    {kContinuation, "", "extension|type[|mimetype]"},
    {kSeparator, "", ""},
    {kOption, "-checkout", "checkout version-controlled documents"},
    {kContinuation, "", "automatically"},
    {kOption, "-commitversion", "checkin version-controlled documents after"},
    {kContinuation, "", "replacing"},
    {kOption, "-forcedcheckin", "checkin not version-controlled documents"},
    {kSeparator, "", ""},
    {kOption, "-logfile filename", "name of logfile"},
    {kOption, "-statistics", "output upload statistic"},
    {kOption, "-verbose", "verbose"},
};

std::string usageText(const char* program) {
    char head[4096];
    std::snprintf(head, sizeof head, "Usage : %s [options]\n\nOptions:\n", program);
    std::string text = head;
    for (const auto& line : kUsage) {
        std::string field = line.option;
        field.resize(30, ' ');
        if (line.kind == kOption) text += "  " + field + "(opt) " + line.text + "\n";
        if (line.kind == kContinuation) text += std::string(38, ' ') + line.text + "\n";
        if (line.kind == kSeparator) text += std::string(81, '-') + "\n";
    }
    return text + "\n";
}

// Sends standard output and standard error into the log file. The
// terminal, when there is one, stays open for the questions of the run.
void openLogFile(const RString& path, QdUploadUser& user) {
    static std::ifstream terminalIn;
    static std::ofstream terminalOut;
    terminalIn.open("/dev/tty");
    terminalOut.open("/dev/tty");
    if (terminalIn.is_open() && terminalOut.is_open())
        user.useTerminal(terminalIn, terminalOut);
    else
        user.answerNothing();
    redirectToolOutput(path);
}

// The options of the shared table that qdupload takes and cannot act on:
// each given on the command line is named with what does the job, and the
// run ends as for a wrong option, before anything is connected. The
// environment's QDUSER, a default for qdwebload, is no request.
bool refusesUnhonouredOptions(const ToolSettings& settings) {
    bool refused = false;
    if (settings.given(kOptTarFile)) {
        printMessage(
            "-tarfile is not taken: qdupload reads no tar archive; qdwebload -tarfile uploads "
            "from one, or unpack the archive and give its folder with -basedir");
        refused = true;
    }
    if (settings.given(kOptUser)) {
        printMessage(
            "-user is not taken: qdupload shifts no identification; qdwebload -user does, and "
            "qdupload -identify 'user password' identifies as that user");
        refused = true;
    }
    return refused;
}

// A start folder outside the base is refused before the connection.
void requireStartBelowBase(const ToolSettings& settings) {
    const RString text =
        startOutsideBaseText(settings.string(kOptBaseDir), settings.string(kOptStartDir), false);
    if (!text.isEmpty()) fatalError(text.c_str(), -15);
}

// The proxy options speak of QDTP: the native protocol always connects
// directly, so without -qdtp they would be dropped without a word. A proxy
// has no port of its own to default to. Each refusal is one line, and the
// run ends as for a wrong option, before anything is connected.
bool refusesProxyOptions(const ToolSettings& settings) {
    bool refused = false;
    if (!settings.flag(kOptQdtp)) {
        const struct {
            int id;
            const char* name;
        } options[] = {{kOptProxy, "-proxy"}, {kOptProxyPort, "-proxyport"}};
        for (const auto& option : options) {
            if (!settings.given(option.id)) continue;
            printMessage((RString(option.name) +
                          " is not taken without -qdtp: the native protocol connects directly; "
                          "-qdtp -proxy host -proxyport port goes to QDTP through an HTTP proxy")
                             .c_str());
            refused = true;
        }
    } else if (!settings.string(kOptProxy).isEmpty() && !settings.given(kOptProxyPort)) {
        printMessage(
            "-proxy needs -proxyport: the port the proxy listens on (3128, 8080, ...) has no "
            "default");
        refused = true;
    }
    return refused;
}

// A native connection whose opening failed before the server's first
// answer can do nothing: the run ends at once with what went wrong, with
// the status a failed identification or a failed run has.
void endOnFailedOpening(const QD_API_ODCSP& connection, const ToolSettings& settings) {
    bool otherProtocol = false;
    const std::string problem = connection.openingProblem(&otherProtocol);
    if (problem.empty()) return;
    fatalError((problem + (otherProtocol ? "; -qdtp speaks QDTP" : "")).c_str(),
               settings.flag(kOptIdentify) ? -1 : -15);
}

// The port QDTP goes to. A port left at the native protocol's 418 means
// QDTP's own 80, however it came: a script written for the native protocol
// runs with -qdtp added. Where the user typed that 418 (-qdport, QDPORT),
// portNote gets the words that say so, for the lines that name port 80, a
// port the user never typed.
int qdtpPort(const ToolSettings& settings, std::string& portNote) {
    const int port = settings.integer(kOptQdPort);
    if (port != 418) return port;
    const RString& typed = settings.typedAs(kOptQdPort);
    if (!typed.isEmpty())
        portNote = std::string("; ") + typed.c_str() + ", the native port, is taken as QDTP's 80";
    return 80;
}

// A line of the opening with portNote after it where it names port 80 (a
// line of the proxy's own connection names the proxy's port only).
std::string withPortNote(const std::string& line, const std::string& portNote) {
    static const char kPort80[] = " port 80";
    for (size_t at = line.find(kPort80); at != std::string::npos; at = line.find(kPort80, at + 1)) {
        const size_t after = at + sizeof kPort80 - 1;
        if (after == line.size() || line[after] < '0' || line[after] > '9') return line + portNote;
    }
    return line;
}

// A QDTP problem line, with portNote where it names port 80; a native
// server, as a peer of the other protocol on the native side, is told the
// option that speaks to it.
std::string qdtpProblemLine(const std::string& problem, bool nativePeer,
                            const std::string& portNote) {
    const std::string line = withPortNote(problem, portNote);
    return nativePeer ? line + "; without -qdtp qdupload speaks it" : line;
}

// The same over QDTP: the version agreement, the request the run's first
// operation sends anyway, goes out now, so that a server or proxy that is
// not there, or a peer that does not speak QDTP, ends the run before its
// walk.
void endOnFailedOpening(QD_API_QDTP& connection, int status, const std::string& portNote) {
    bool nativePeer = false;
    const std::string problem = connection.openingProblem(&nativePeer);
    if (!problem.empty())
        fatalError(qdtpProblemLine(problem, nativePeer, portNote).c_str(), status);
}

// An identification over QDTP is the run's first request: a peer that is
// not there or no QDTP server ends the run with the line the version
// agreement would have given.
void endOnFailedIdentification(const QD_API_QDTP& connection, const std::string& portNote) {
    bool nativePeer = false;
    const std::string problem = connection.peerProblem(&nativePeer);
    if (!problem.empty()) fatalError(qdtpProblemLine(problem, nativePeer, portNote).c_str(), -1);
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
        startToolCommandLine(argc, argv, kQdUploadOptions, usageText(argv[0]), kWhatString);
    if (status >= 0) return status;
    const ToolSettings& settings = toolSettings();
    const bool unhonoured = refusesUnhonouredOptions(settings);
    if (refusesProxyOptions(settings) || unhonoured) return 1;
    warnOfOverruledOptions(settings);
    const bool verbose = settings.flag(kOptVerbose);
    requireLanguage(settings.string(kOptLanguage), EditConst::languages());
    requireStartBelowBase(settings);
    refuseGuardedPaths(settings, false);

    QD_API_init_In init;
    init.programPath = argv[0];
    init.clientVersion = kWhatString;
    init.debugLevel = verbose ? 1 : 0;
    QD_API::init(init);

    // An identification that cannot be asked for fails before anything is
    // connected.
    if (toolIdentifyCannotAsk()) return -1;

    const QD_API_String host = apiString(settings.string(kOptQdHost));
    int port = settings.integer(kOptQdPort);
    std::string portNote;
    std::unique_ptr<QD_API> connection;
    // The native connection's stub, whose locks the run keeps in its record.
    OdStub* nativeStub = nullptr;
    QD_API_QDTP* qdtp = nullptr;
    if (settings.flag(kOptQdtp)) {
        port = qdtpPort(settings, portNote);
        std::cerr << "Using QDTP Protocol..." << std::endl;
        if (settings.string(kOptProxy).isEmpty())
            qdtp = new QD_API_QDTP(host, port);
        else
            qdtp = new QD_API_QDTP(host, port, apiString(settings.string(kOptProxy)),
                                   settings.integer(kOptProxyPort));
        connection.reset(qdtp);
        // An identification is the first request when asked for; the
        // agreement follows it.
        if (!settings.flag(kOptIdentify)) endOnFailedOpening(*qdtp, -15, portNote);
    } else {
        std::cerr << "Using ODCSP Protocol..." << std::endl;
        auto* native = new QD_API_ODCSP(host, port);
        connection.reset(native);
        endOnFailedOpening(*native, settings);
        // A connection that failed takes no lock, and says why itself.
        if (native->server() && !native->server()->error_.error())
            nativeStub = native->server()->stub_.get();
    }

    static QdUploadUser user;
    APIUpload upload(connection.get(), argv[0]);
    upload.nativeStub = nativeStub;
    upload.serverTakesLinks = settings.flag(kOptQdtp);
    upload.namesIgnoreCase = !settings.flag(kOptQdtp);
    upload.emptyInsertionsRefused = !settings.flag(kOptQdtp);
    upload.checkout = settings.flag(kOptCheckout);
    upload.checkin = settings.flag(kOptCheckin);
    upload.forcedCheckin = settings.flag(kOptForcedCheckin);

    if (settings.flag(kOptIdentify)) {
        RString name, password;
        toolIdentifyWords(settings.string(kOptIdentify), name, password);
        if (name.isEmpty()) {
            std::cerr << "Username:" << std::flush;
            name.getline(std::cin, '\n');
        }
        if (password.isEmpty()) {
            const char* typed = ::getpass("Password:");
            password = typed ? typed : "";
        }
        QD_API_identify_In in;
        in.userName = apiString(name);
        in.password = apiString(password);
        const QD_API_Error error = connection->identify(in).error;
        QD_API_Reason reason;
        if (error.lastReason(reason) && qdtp) endOnFailedIdentification(*qdtp, portNote);
        if (error.lastReason(reason)) {
            std::cerr << "QD_API_Error: " << reason.description("en").string() << std::endl;
            return -1;
        }
        if (qdtp) endOnFailedOpening(*qdtp, -1, portNote);
    }
    if (!settings.string(kOptParent).isEmpty() && !upload.setParent(settings.string(kOptParent)))
        printMessage((upload.errorMessage() + " - default parent is used").c_str());
    applyWalkOptions(settings, upload);

    // The object on its way is recorded for the next run over the same
    // tree, server and parent, however they were written; the record lives
    // until the process ends (a fatal error too). Its run lock is taken
    // before the log is opened: a run refused for another run at work says
    // so on the terminal and leaves that run's log as it is.
    const bool proxied = settings.flag(kOptQdtp) && !settings.string(kOptProxy).isEmpty();
    static UploadRecord record({uploadServerKey(settings.string(kOptQdHost).c_str(), port, proxied),
                                settings.flag(kOptQdtp) ? "qdtp" : "native",
                                upload.resolvedParent().c_str(),
                                UploadRecord::realPath(upload.basedir.c_str())});
    // Where the run ends early, the connection goes first, and the run's
    // lock watch on its stub with it.
    const auto closeConnection = [&] {
        if (upload.nativeStub) upload.nativeStub->watchLocks(nullptr);
        upload.nativeStub = nullptr;
        connection.reset();
    };
    const auto refusedForOtherRun = [&] {
        printMessage(otherRunLine(record.otherRun()).c_str());
        closeConnection();
        return kOtherRunStatus;
    };
    if (!upload.noChanges && !record.claim()) return refusedForOtherRun();
    if (!settings.string(kOptLogFile).isEmpty()) openLogFile(settings.string(kOptLogFile), user);
    upload.user = &user;

    const SortedArray<RString>& added = settings.set(kOptAddType);
    for (int i = 0; i < added.count(); ++i) {
        ToolTypeEntry entry;
        RString why;
        if (!toolParseTypeEntry(added[i], true, entry, why)) continue;
        std::cerr << "uploader: " << entry.type << ":" << entry.extension << ":" << entry.mimeType
                  << std::endl;
        upload.addtype(entry.type, entry.extension, entry.mimeType);
    }

    if (verbose && !upload.magicTest())
        std::cerr << "qdupload: no magic file beside the program; no content test" << std::endl;
    upload.sideFiles = true;
    upload.fullTitle = settings.flag(kOptFullTitle);

    RString prefix = settings.string(kOptPrefix);
    if (!prefix.isEmpty() && !(prefix == "rootcollection/")) {
        if (prefix.startsWith("/")) prefix = prefix.substring(1);
        if (!prefix.isEmpty() && prefix[prefix.length() - 1] != '/') prefix += "/";
        upload.prefix = prefix;
    }
    upload.inheritRightsOn = true;

    if (!upload.noChanges && record.open()) upload.record = &record;
    // Met here only where the state folder took no record and the temporary
    // folder was opened for it then.
    if (record.otherRunAtWork()) return refusedForOtherRun();

    // Until the walk begins nothing is stored, and a stop signal ends the
    // program at once.
    stopUploadOnSignals();
    const bool loaded = upload.load();
    const UploadProgress& progress = upload.progress();
    if (!loaded && !progress.stopped()) {
        const RString text = progress.lostReport(upload.errorMessage());
        closeConnection();
        fatalError(text.c_str(), -15);
    }
    if (progress.stopped()) printMessage(progress.report().c_str());
    if (settings.flag(kOptStatistics))
        std::cout << "\nStatistics:\n" << upload.statistics().toRecord() << "\n" << std::flush;
    return progress.stopped() ? stoppedStatus() : 0;
}
