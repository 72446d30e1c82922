#include "tools/upload/uploadstop.h"

#include "common/utils/stoprequest.h"
#include "common/utils/timeval.h"
#include "tools/upload/samestop.h"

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

void UploadProgress::stored() {
    lastStored_ = writing_;
    writing_ = RString();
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

RString UploadProgress::report() const {
    const RString last = lastStored_.isEmpty() ? RString("no object was stored")
                                               : "the last object stored is " + lastStored_;
    if (incomplete_.isEmpty()) return "interrupted; " + last;
    return "interrupted; " + incomplete_ + " is left incomplete; " + last;
}
