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

void UploadProgress::writing(const RString& name, const RString& localPath) {
    writing_ = name;
    writingRefused_ = RString();
    if (record_) record_->writing(name.c_str(), localPath.c_str());
}

void UploadProgress::writingRefused(const RString& name, const RString& why) {
    leftOut(name);
    writing_ = name;
    writingRefused_ = why;
}

void UploadProgress::stored() {
    if (record_ && writingRefused_.isEmpty()) record_->cleared(writing_.c_str(), true);
    lastStored_ = writing_;
    writing_ = RString();
}

void UploadProgress::dropped() {
    const RString name = writing_;
    leftToItsHolder();
    if (!name.isEmpty()) leftOut(name);
}

void UploadProgress::leftToItsHolder() {
    if (writing_.isEmpty()) return;
    if (record_ && writingRefused_.isEmpty()) record_->cleared(writing_.c_str(), false);
    writing_ = RString();
}

void UploadProgress::leftOut(const RString& name) {
    if (record_) record_->ended(name.c_str());
}

void UploadProgress::listed(const RString& folder, const std::vector<std::string>& entries) {
    if (record_) record_->goneFrom(folder.c_str(), entries);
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
