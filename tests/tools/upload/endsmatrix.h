#ifndef QD_TESTS_TOOLS_UPLOAD_ENDSMATRIX_H
#define QD_TESTS_TOOLS_UPLOAD_ENDSMATRIX_H

// The ends of an upload, through the real programs, in every mode (qdupload
// over the native protocol and over QDTP, qdwebload from the disk and from a
// tar archive): a run that a user, the system or the network ends in the
// middle of the tree, then the rerun the README gives (the same command with
// -exist). Each end's status and last line are as the README gives them,
// the rerun ends 0 and says it completes the object the end left
// incomplete, and the store, read back through the client API, equals what
// an uninterrupted upload of the same tree stores: every object, every page
// with all its anchors, every document with all its bytes.
//
// The ends: a first Ctrl-C, SIGTERM or SIGHUP and a second stop (Ctrl-C
// twice, 0.3 s apart) while a page is on its way; GNU timeout's own end (as it comes, and with its
// two SIGTERMs taken apart); the terminal of an interactive shell closed while the upload is its
// foreground job; SIGKILL to the group in a page's anchors, between a document's insertion and its
// content, and at a collection; the server lost at a byte of either direction, by a proxy that
// closes, resets or stalls the connection.
//
// A file of tests takes one mode and some of the rows, so that ctest runs
// the matrix side by side.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/cutproxy.h"
#include "support/peerprocess.h"
#include "tools/upload/endstore.h"
#include "tools/upload/uploadmode.h"

namespace endsmatrix {

// ---------------------------------------------------------------------------
// The modes

using uploadmode::kQduploadNative;
using uploadmode::kQduploadQdtp;
using uploadmode::kQdwebloadDisk;
using uploadmode::kQdwebloadTar;
using uploadmode::Mode;

// ---------------------------------------------------------------------------
// The rows

enum class End { firstStop, secondStop, timeout, timeoutApart, terminalClosed, kill, cut };

// Where the server holds the run for the ends that come at a chosen moment:
// head is the request that makes index.html its folder's head.
enum class Moment { page, document, collection, head };

struct Row {
    End end;
    Moment moment = Moment::page;
    CutProxy::Kind kind = CutProxy::Kind::close;
    CutProxy::Direction direction = CutProxy::Direction::up;
    // The cut's byte: in percent of the direction's bytes of a whole run, or
    // (at the moment) the bytes of the direction that had gone through when
    // the server held the run at the row's moment, so that the held request
    // goes through whole and nothing of its answer does.
    int percent = 0;
    bool atTheMoment = false;
    // The signal of a first stop: Ctrl-C, SIGTERM or SIGHUP.
    int signal = 0;
};

inline std::string rowName(const Row& row) {
    static const char* const moments[] = {"InAPagesAnchors", "BetweenADocumentAndItsContent",
                                          "AtACollection", "AtAFoldersHead"};
    switch (row.end) {
        case End::firstStop:
            return row.signal == SIGINT    ? "FirstStopByCtrlC"
                   : row.signal == SIGTERM ? "FirstStopBySIGTERM"
                                           : "FirstStopBySIGHUP";
        case End::secondStop:
            return "SecondStop";
        case End::timeout:
            return "Timeout";
        case End::timeoutApart:
            return "TimeoutWithItsSignalsApart";
        case End::terminalClosed:
            return "TerminalClosed";
        case End::kill:
            return std::string("Kill") + moments[int(row.moment)];
        case End::cut:
            break;
    }
    std::string kind = CutProxy::kindName(row.kind);
    kind[0] = char(kind[0] - 'a' + 'A');
    kind += row.direction == CutProxy::Direction::up ? "Requests" : "Answers";
    if (row.atTheMoment) return kind + moments[int(row.moment)];
    return kind + "At" + std::to_string(row.percent) + "Percent";
}

inline void PrintTo(const Row& row, std::ostream* out) {
    *out << rowName(row);
}

struct RowName {
    std::string operator()(const testing::TestParamInfo<Row>& info) const {
        return rowName(info.param);
    }
};

// The ends a user or the system makes.
inline std::vector<Row> stopRows() {
    auto firstStop = [](int signal) {
        Row row{End::firstStop};
        row.signal = signal;
        return row;
    };
    return {firstStop(SIGINT), firstStop(SIGTERM),  firstStop(SIGHUP),    {End::secondStop},
            {End::timeout},    {End::timeoutApart}, {End::terminalClosed}};
}
inline std::vector<Row> killRows() {
    return {
        {End::kill, Moment::page}, {End::kill, Moment::document}, {End::kill, Moment::collection}};
}
// The server lost: each kind at two bytes, in the requests and in the
// answers; and each kind right after the insertion of the large document
// (the request whole, its answer not begun).
inline std::vector<Row> cutRows() {
    using K = CutProxy::Kind;
    using D = CutProxy::Direction;
    const Moment page = Moment::page, document = Moment::document;
    return {{End::cut, page, K::close, D::up, 50},
            {End::cut, page, K::close, D::down, 30},
            {End::cut, page, K::reset, D::up, 75},
            {End::cut, page, K::reset, D::down, 60},
            {End::cut, page, K::stall, D::up, 40},
            {End::cut, page, K::stall, D::down, 85},
            {End::cut, document, K::close, D::up, 0, true},
            {End::cut, document, K::reset, D::down, 0, true},
            {End::cut, document, K::stall, D::up, 0, true}};
}
// The server lost right after the request that makes index.html its
// folder's head (the request whole, its answer not begun): qdupload sends
// it on its own.
inline std::vector<Row> headCutRows() {
    return {{End::cut, Moment::head, CutProxy::Kind::close, CutProxy::Direction::down, 0, true}};
}

// ---------------------------------------------------------------------------
// The matrix

// A shell word of a path or argument.
inline std::string shellWord(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What an uninterrupted upload of the tree gives for a mode: the store, and
// the bytes each way through the proxy.
struct Reference {
    Store store;
    CutProxy::Totals totals;
};

// The fixture of every file of the matrix. Its functions are defined in
// endsmatrix.cpp, compiled once for the folder's program rather than in each
// of the matrix's files.
class EndsMatrix : public testing::TestWithParam<Row> {
  protected:
    virtual const Mode& mode() const = 0;

    void SetUp() override;
    void TearDown() override;

    // The whole row: the end, then the rerun, then the store against the
    // reference.
    void runRow(const Row& row);

  private:
    // What the row's end left: the object its run left incomplete, as its
    // end names it (empty for none), and for a lost server the proxy.
    std::string incomplete_;
    std::unique_ptr<CutProxy> proxy_;

    // The environment the programs read: HOME of this test, the time zone,
    // the locale, and none of the settings that would change a run. The
    // state folder is HOME's, or, in the modes that run without a writable
    // one (qdupload over QDTP, qdwebload from the archive), cannot be made
    // (~/.local/state is a file), so that the record goes to the test's
    // TMPDIR: every end is taken with both in each program.
    void fixEnvironment_(const std::string& root) const;
    bool homeWritable_() const { return !mode().qdtp && !mode().tar; }

    std::string freshFolder_(const std::string& name) const;

    std::vector<std::string> serverArguments_(const std::string& hold = "") const;

    // Where the server holds the run for a moment: the request that stores
    // the object, or over the native protocol for a page its third anchor.
    static std::string heldObject_(Moment moment);
    std::string holdAt_(Moment moment) const;

    std::unique_ptr<TestServer> serverFor_(const Row& row) const;

    std::vector<std::string> argv_(int port) const;

    // The lines of a run's standard error, the last one last.
    static std::vector<std::string> lines_(const std::string& text);
    static std::string lastLine_(const std::string& text);

    // The name of what the walk stores last before big.html, the page that
    // the stop rows hold: qdupload takes a folder's documents before its
    // pages, qdwebload the root's pages first.
    std::string storedBeforeThePage_() const;

    // Ctrl-C, and again 0.3 s later, while the page is on its way: two acts
    // of the user, so the second ends the run at once and the last line
    // names the page as left incomplete.
    void secondStop_(TestServer& server, const std::string& folder);
    // One stop signal while the server holds the page: the page is finished,
    // and the run ends with the signal's status.
    void firstStop_(TestServer& server, const std::string& folder, int signal);

    // GNU timeout's end while the page is on its way: timeout sends SIGTERM
    // to the program and then to its whole group, which is one stop: the
    // page is finished and the run ends with 143 (--preserve-status gives
    // the program's own status). The test makes timeout's timer expire now,
    // with the signal the timer itself sends. Whether the program takes the
    // two SIGTERMs as one pending signal or one after the other depends on
    // the machine: apart, timeout runs as TimeoutRun runs it, which holds
    // each of its kill calls so that the program takes each on its own.
    void timeoutEnds_(TestServer& server, const std::string& folder, bool apart);
    // Whether a process sleeps in sigsuspend, as timeout does while its
    // command runs.
    static bool waitsForSignals_(pid_t pid);
    // Whether a process ignores a signal: its bit in /proc's SigIgn mask.
    static bool ignores_(pid_t pid, int signal);
    template <typename Upload>
    void timeoutEnded_(TestServer& server, Upload& run);

    // The terminal of an interactive shell closed while the upload is the
    // shell's foreground job: one stop, the page is finished and the run
    // ends with 129. Nobody sees its last line.
    void terminalCloses_(TestServer& server, const std::string& folder);

    // SIGKILL to the group at the moment the server holds: nothing of the
    // program runs after it.
    void killed_(TestServer& server, const std::string& folder, Moment moment);

    // The server lost at the row's byte: the run ends at once with the fatal
    // error and 241. A stalled server is given up after the idle limit.
    void serverLost_(TestServer& server, const std::string& folder, const Row& row, long byte);
    void expectNativeLossNamed_(const std::string& fatal, const Row& row,
                                const std::string& err) const;

    // The object a fatal error names as left incomplete ("<error>; NAME is
    // left incomplete; the same command again with -exist completes it", or
    // over QDTP, where the reply that would tell never came, "NAME may be
    // left incomplete; ..."), or "" for none.
    static std::string leftIncompleteBy_(const std::string& fatal);

    long cutByte_(const Row& row, const Reference& reference);

    // The bytes each way when the server holds an uninterrupted run at the
    // moment, made once for the file.
    CutProxy::Totals totalsAtTheMoment_(Moment moment);

    // The README's rerun: the same command with -exist ends 0 with no
    // error, and says that it completes the object the row's end left
    // incomplete (and no other). It is typed another way than the first
    // run (the server by another of its names, the default parent given,
    // the tree's path written otherwise), as the same upload.
    void rerunCompletes_(int port, const std::string& folder);
    std::vector<std::string> respelt_(int port) const;

    // The uninterrupted upload of the mode, made once for the file through
    // a proxy that forwards everything: the store it leaves, checked against
    // the tree itself, and its bytes each way.
    const Reference& referenceOf_();

    // Every object of the tree is there, every page with one anchor a link,
    // every document with the bytes of its file.
    void checkAgainstTheTree_(const Store& store, const std::string& www) const;

    std::string root_;
};

}  // namespace endsmatrix

#endif
