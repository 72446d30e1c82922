#include "tools/upload/uploadstop.h"

#include "common/errorhandler/programerror.h"
#include "common/utils/stoprequest.h"
#include "common/utils/timeval.h"
#include "tools/upload/samestop.h"
#include "tools/upload/uploadrecord.h"

namespace {

// The stop signals of the run: those of one act (timeout's two, a closed
// terminal's two SIGHUPs) are one stop.
SameStopWindow stopSignals;

// The first signal, and those that come with it, stop between objects; a
// later one stops at once. Nothing else happens here: the walk and the
// waits look at the request.
void takeStopSignal(int) {
    requestStop(stopSignals.isSecondStop(monotonicMs()));
}

}  // namespace

void stopUploadOnSignals() {
    // The handler stays for the second signal; calls the first interrupts
    // go on, so that it leaves the object in progress whole.
    handleStopSignals(takeStopSignal);
}

void UploadProgress::writing(const RString& name, const RString& localPath, bool inParts) {
    writing_ = name;
    writingRefused_ = RString();
    if (record_) record_->writing(name.c_str(), localPath.c_str(), inParts);
}

void UploadProgress::writingRefused(const RString& name, const RString& why) {
    // An empty file: nothing of it goes to the server, whatever an earlier
    // run left there.
    if (record_) record_->ended(name.c_str());
    writing_ = name;
    writingRefused_ = why;
}

void UploadProgress::stored() {
    if (record_ && writingRefused_.isEmpty()) record_->cleared(writing_.c_str(), true);
    lastStored_ = writing_;
    writing_ = RString();
}

void UploadProgress::headStep() {
    if (record_ && !writing_.isEmpty() && writingRefused_.isEmpty()) record_->headDue();
}

RString UploadProgress::dropped() {
    const RString name = writing_;
    leftToItsHolder();
    return name.isEmpty() ? RString() : leftOut(name, GivenUp::kRefused);
}

void UploadProgress::leftToItsHolder() {
    if (writing_.isEmpty()) return;
    if (record_ && writingRefused_.isEmpty()) record_->cleared(writing_.c_str(), false);
    writing_ = RString();
}

RString UploadProgress::leftOut(const RString& name, GivenUp why) {
    if (!record_) return RString();
    // Nothing of it on the server, or the object whole: no rerun has
    // anything to complete.
    if (!keptInPart_(name)) {
        record_->ended(name.c_str());
        return RString();
    }
    // Part of it is there: only a run that stores it whole mends that, and
    // a rerun can, once the file is back or the options take it in.
    if (!toldLeftInPart_.insert(name.c_str()).second) return RString();
    return leftInPartText_(name, why);
}

bool UploadProgress::leftInPart(const RString& name) const {
    return record_ && record_->leftInPart(name.c_str());
}

bool UploadProgress::keptInPart_(const RString& name) {
    if (!leftInPart(name)) return false;
    // The record tells only that the run ended somewhere between the
    // object's first request and its last: the server tells what is there.
    auto judged = onServer_.find(name.c_str());
    if (judged == onServer_.end())
        judged =
            onServer_
                .emplace(name.c_str(), look_ ? look_(name, record_->leftBeforeItsHead(name.c_str()))
                                             : OnServer::kUnknown)
                .first;
    if (judged->second == OnServer::kInPart || judged->second == OnServer::kUnknown) return true;
    record_->ended(name.c_str());
    return false;
}

std::vector<std::pair<RString, RString>> UploadProgress::listed(
    const RString& folder, const std::vector<std::string>& entries) {
    std::vector<std::pair<RString, RString>> lines;
    if (!record_) return lines;
    for (const std::string& name : record_->goneObjects(folder.c_str(), entries)) {
        const RString line = leftOut(name.c_str(), GivenUp::kFileGone);
        if (!line.isEmpty()) lines.emplace_back(name.c_str(), line);
    }
    return lines;
}

RString UploadProgress::leftInPartText_(const RString& name, GivenUp why) const {
    struct Said {
        const char* cause;
        const char* remedy;
    };
    static const Said said[] = {
        {"its file is gone", "with the file back, "},
        {"its file cannot be read", "once the file can be read, "},
        {"the options of this run leave it out", "with options that take it in, "},
        {"the server refused it", "once the server takes it, "},
    };
    const Said& it = said[static_cast<int>(why)];
    // -replace stores it whole too; a -replace run's own rerun is itself.
    const RString rerunWhole =
        replacing_ ? rerun() : RString("the same command again with -exist (or -replace)");
    return name + " is incomplete on the server, as an earlier run left it, and " + it.cause +
           ": its record is kept, and " + it.remedy + rerunWhole +
           " completes it; to give it up, remove " + name +
           " from the server, and the next run ends its record";
}

void UploadProgress::lost(bool unanswered) {
    if (writing_.isEmpty()) return;
    leftIncomplete_(unanswered);
}

void UploadProgress::leftIncomplete_(bool unanswered) {
    incomplete_ = writing_;
    incompleteUnanswered_ = unanswered && !writing_.isEmpty();
    incompleteRecorded_ = record_ && record_->keeps();
    incompleteRefused_ = writing_.isEmpty() ? RString() : writingRefused_;
    writing_ = RString();
}

bool UploadProgress::leftIncompleteBefore(const RString& name) const {
    return record_ && record_->leftIncomplete(name.c_str());
}

bool UploadProgress::completes(const RString& name) {
    if (!leftIncompleteBefore(name)) return false;
    printMessage(("completing " + name + ", left incomplete by an earlier run").c_str());
    return true;
}

bool UploadProgress::stopHere() {
    if (stopRequested()) stopped_ = true;
    return stopped_;
}

bool UploadProgress::cutByStop(bool serverLost) {
    if (!stopNow() && !(serverLost && stopRequested())) return false;
    stopped_ = true;
    leftIncomplete_(false);
    return true;
}

// One wording for both lines: the rerun where the record was kept; where it
// was not, nothing would tell that run, so the line names what does store
// the object whole.
RString UploadProgress::incompleteText_() const {
    // Nothing of it can be on the server, nor will be: no run completes it.
    if (!incompleteRefused_.isEmpty()) return incomplete_ + " is not stored: " + incompleteRefused_;
    const RString left =
        incomplete_ + (incompleteUnanswered_ ? " may be left incomplete" : " is left incomplete");
    if (incompleteRecorded_) return left;
    return left +
           " and no record of it could be kept: the same command again with -replace stores it "
           "whole";
}

RString UploadProgress::lostReport(const RString& error) const {
    if (incomplete_.isEmpty()) return error;
    const RString text = error + "; " + incompleteText_();
    return incompleteRecorded_ && incompleteRefused_.isEmpty()
               ? text + "; " + rerun() + " completes it"
               : text;
}

// -exist added to a -replace run would keep every other object as it is:
// the replacement would stay half done.
RString UploadProgress::rerun() const {
    return replacing_ ? "the same command again" : "the same command again with -exist";
}

RString UploadProgress::report() const {
    const RString last = lastStored_.isEmpty() ? RString("no object was stored")
                                               : "the last object stored is " + lastStored_;
    if (incomplete_.isEmpty()) return "interrupted; " + last;
    return "interrupted; " + incompleteText_() + "; " + last;
}
