#ifndef QD_TOOLS_UPLOAD_UPLOADSTOP_H
#define QD_TOOLS_UPLOAD_UPLOADSTOP_H

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/str.h"

class UploadRecord;

// The stop signals in the uploaders (Ctrl-C, SIGTERM, SIGHUP: see
// common/utils/stoprequest.h). The first one is a stop between objects: the
// object in progress (a page with all its anchors, a document, a
// collection) is finished, and the walk ends before the next one. The
// signals of one act that come with it (timeout's two, a closed terminal's
// two SIGHUPs: see samestop.h) are part of it. A second stop, of any of the
// three, is a stop now: every wait gives up, and the walk ends with the
// object in progress left incomplete. The run then ends with
// stoppedStatus(), as a shell reports a program the first signal ended.

// Takes the stop signals as the stop request, for the whole run.
void stopUploadOnSignals();

// Where a walk is, for the line that says where a Ctrl-C ended it: the
// object it stored last and the one whose writes are under way, each by its
// name on the server. With a record (see uploadrecord.h), the object under
// way is also kept in the state file until it is stored whole, and the
// objects an earlier run left incomplete are stored whole again.
class UploadProgress {
  public:
    // Why a run gives up an object that it reaches, or that its folder no
    // longer holds.
    enum class GivenUp { kFileGone, kUnreadable, kLeftOut, kRefused };
    // What the server holds of an object that an earlier run left in part,
    // as the run finds it out: nothing by its name, the object whole, a part
    // of it, or what cannot be told (the server lost on the way).
    enum class OnServer { kNothing, kWhole, kInPart, kUnknown };
    // headDue: the run that left it ended at the step that makes a page
    // its folder's head, the page itself stored whole.
    using ServerLook = std::function<OnServer(const RString& name, bool headDue)>;

    // replacing: the run was told to replace what exists (-replace); the
    // same command again then completes what it left, where a run without
    // it needs -exist added.
    explicit UploadProgress(UploadRecord* record = nullptr, bool replacing = false)
        : record_(record), replacing_(replacing) {}

    // The writes of an object begin: before its first request. inParts: it
    // goes in more than one request, so that a run ended in its middle
    // leaves a part of it on the server (see UploadRecord::writing).
    void writing(const RString& name, const RString& localPath = RString(), bool inParts = false);
    // The object under way is stored whole: after its last request.
    void stored();
    // The page under way is stored, and the step that makes it its folder's
    // head comes next (see UploadRecord::headDue).
    void headStep();
    // The writes of an object begin that the server refuses whatever
    // happens, before anything of it is stored (over the native protocol,
    // an empty file's insertion; why says so): nothing of it can be left on
    // the server, so it is kept in no record, the records of earlier runs
    // that named it end, and a stop now or a lost server at it says that it
    // is not stored rather than left incomplete.
    void writingRefused(const RString& name, const RString& why);
    // The object under way ended without being stored, for a reason of its
    // own (refused, say): nothing of it is under way any more, and the
    // records of earlier runs that named it end, as for leftOut(): the line
    // it returns, if any, says why one is kept.
    RString dropped();
    // The object under way was refused for someone else's lock on it:
    // nothing of it is under way any more, and the records of earlier runs
    // that named it stay, so that a run after the lock is given back
    // completes it.
    void leftToItsHolder();
    // How the run asks the server what it holds of an object an earlier
    // run left in part (the program's look-up); without one, every such
    // object is taken as held in part.
    void setServerLook(ServerLook look) { look_ = std::move(look); }
    // The run reached the object of that name and writes nothing of it (its
    // file cannot be read, the options leave it out). Where an earlier run
    // left it in part, the server is asked what it holds of it: where that
    // is a part, or cannot be told, its record is kept, since a rerun that
    // reaches the file again completes it, and the line returned says so
    // (once a run; empty after that): an error of the run. Otherwise (the
    // server holds nothing of it, or the object whole) the records that
    // named it end, and nothing is said.
    RString leftOut(const RString& name, GivenUp why = GivenUp::kLeftOut);
    // Whether an earlier run left a part of the object of that name on the
    // server (an object that goes in parts, ended in its middle).
    bool leftInPart(const RString& name) const;
    // The run listed the local folder and found these entries in it: the
    // objects of earlier runs' records that were in it and are gone are
    // given up, as by leftOut(); the lines it returns, each with its
    // object's name.
    std::vector<std::pair<RString, RString>> listed(const RString& folder,
                                                    const std::vector<std::string>& entries);
    // The server was lost with the object under way: it is left incomplete,
    // and its record stays for the next run. unanswered says that the reply
    // that would tell whether the server took the object never came (over
    // QDTP an object goes in one request): it may be left incomplete.
    void lost(bool unanswered = false);

    // Asked when the object of that name exists on the server: true when an
    // earlier run left it incomplete, and it is then replaced whole without
    // a question (a line says so).
    bool completes(const RString& name);
    // Whether an earlier run left the object of that name incomplete, asked
    // when no object of that name exists (a rename it left half done).
    bool leftIncompleteBefore(const RString& name) const;

    // Asked between objects: true when a stop was requested; the walk then
    // ends here.
    bool stopHere();
    // Asked when the object under way failed: true when the stop caused it
    // (a stop now, or a server found lost once a stop was requested: it
    // cannot be finished), and the walk then ends with the object left
    // incomplete. serverLost says whether the failure found the server lost.
    bool cutByStop(bool serverLost);

    // Whether a stop ended the walk.
    bool stopped() const { return stopped_; }
    // The object whose writes are under way; empty between objects.
    const RString& underWay() const { return writing_; }
    // The line that says so, without the program's name.
    RString report() const;
    // The object a stop or a lost server left incomplete; empty when none.
    const RString& incomplete() const { return incomplete_; }
    // A lost server's fatal error, with the object it left incomplete. Both
    // lines say what stores that object whole: the rerun below where the
    // record of it was kept, else -replace.
    RString lostReport(const RString& error) const;
    // The run that completes what this one left: "the same command again",
    // with -exist unless this run replaces.
    RString rerun() const;

  private:
    // Whether the object of that name stays recorded as held in part on the
    // server: an earlier run left it so, and the server, asked once a run,
    // does not say that it holds nothing of it or the object whole (the
    // records that named it then end).
    bool keptInPart_(const RString& name);
    // The object left incomplete, from the moment its end is known.
    void leftIncomplete_(bool unanswered);
    // What the lines say of it: "NAME is left incomplete", and without a
    // record of it, why and what completes it.
    RString incompleteText_() const;
    // The line that says that the object is incomplete on the server, why
    // this run leaves it so, and what completes it.
    RString leftInPartText_(const RString& name, GivenUp why) const;

    UploadRecord* record_;
    bool replacing_;
    RString lastStored_;
    RString writing_;
    RString incomplete_;
    bool incompleteUnanswered_ = false;
    // Why the object under way, and then the one the end left, is refused
    // whatever happens (writingRefused); empty for the others.
    RString writingRefused_;
    RString incompleteRefused_;
    // Whether the record of the incomplete object was kept.
    bool incompleteRecorded_ = false;
    bool stopped_ = false;
    // The objects left in part on the server that the run has said so of.
    std::set<std::string> toldLeftInPart_;
    ServerLook look_;
    // What the server was found to hold of the objects kept in part.
    std::map<std::string, OnServer> onServer_;
};

#endif
