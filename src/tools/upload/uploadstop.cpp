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
    if (record_) record_->writing(name.c_str(), localPath.c_str());
}

void UploadProgress::stored() {
    if (record_) record_->cleared(writing_.c_str(), true);
    lastStored_ = writing_;
    writing_ = RString();
}

void UploadProgress::dropped() {
    if (writing_.isEmpty()) return;
    if (record_) record_->cleared(writing_.c_str(), false);
    writing_ = RString();
}

void UploadProgress::lost() {
    if (writing_.isEmpty()) return;
    incomplete_ = writing_;
    writing_ = RString();
}

bool UploadProgress::completes(const RString& name) {
    if (!record_ || !record_->leftIncomplete(name.c_str())) return false;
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
    incomplete_ = writing_;
    writing_ = RString();
    return true;
}

RString UploadProgress::lostReport(const RString& error) const {
    if (incomplete_.isEmpty()) return error;
    return error + "; " + incomplete_ +
           " is left incomplete; the same command again with -exist completes it";
}

RString UploadProgress::report() const {
    const RString last = lastStored_.isEmpty() ? RString("no object was stored")
                                               : "the last object stored is " + lastStored_;
    if (incomplete_.isEmpty()) return "interrupted; " + last;
    return "interrupted; " + incomplete_ + " is left incomplete; " + last;
}
