/*
 * Serves a content's bytes straight from a transparent IO channel and tracks the end in three
 * states: CT_NORMAL while bytes may still come, CT_EOFTIMER once a known length has been read in
 * full, CT_EOF once the end has been met or reported. read() moves the state forward, putback()
 * moves it back to CT_NORMAL, and registerCallback() ties either the channel or the end timer to
 * the state. With a user, the event loop enters through inputReady() or timerExpired(), which call
 * contentReady(), and the user then reads. The user must be unregistered before cleanup or
 * destruction.
 */
#include "api/cplusplus/private/content_tio.h"

#include <cstdio>

#include "api/cplusplus/private/input_wait.h"
#include "common/Dispatch/tiobr.h"
#include "common/utils/qdassert.h"
#include "common/utils/stoprequest.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"

namespace {

RString pointer(const void* p) {
    return contentPointerText(p);
}

}  // namespace

// A body announced as empty starts at its end, so read() returns 0 without touching the channel. A
// length of -1 starts in CT_NORMAL, and its end shows only when the channel reports it.
ContentImpl_TIO::ContentImpl_TIO(const TransparentIOPtr& io, int length)
    : length_(length), io_(io), state_(length == 0 ? CT_EOF : CT_NORMAL) {}

ContentImpl_TIO::~ContentImpl_TIO() {
    QD_VERBOSE_TEXT("ContentImpl_TIO::~ContentImpl_TIO()");
    // Indexed by state_, so the order must follow the values of State (0, 1, 2).
    static const char* const names[] = {"(CT_NORMAL)", "(CT_EOFTIMER)", "(CT_EOF)"};
    QD_VERBOSE_TEXT(RString("ContentImpl_TIO::~ContentImpl_TIO() ") + names[state_]);
    QD_ASSERT(user_ == nullptr,
              contentStillHasUserText("ContentImpl_TIO::~ContentImpl_TIO", user_).c_str());
    // The timer has this object as its handler, so it must not be left running when the object
    // goes.
    stopTimer_();
}

void ContentImpl_TIO::stopTimer_() {
    if (timer_.ok() && timer_->isRunning()) timer_->stop();
}

// The end timer is made when a user first needs it: a content read without
// one of its own (a reply read in place) never does.
QDTimer& ContentImpl_TIO::endTimer_() {
    // The zero interval announces the end from the event loop, not from inside the read() that
    // took the last byte.
    if (!timer_.ok()) timer_ = SmartPtr<QDTimer>(new QDTimer(TimeVal(0, 0), this));
    return *timer_;
}

// CT_EOFTIMER already counts as the end, although the read that returns 0 is still to come. With
// an unknown length this turns true only after a read has met the channel's end.
bool ContentImpl_TIO::eof() {
    switch (state_) {
        case CT_NORMAL:
            return false;
        case CT_EOFTIMER:
        case CT_EOF:
            return true;
    }
    QD_FAIL("ContentImpl_TIO::eof(): forgot one state");
}

// Unhooks the channel only when there is a user, for only then has this content registered itself;
// a reader of someone else stays in place. user_ remains set until registerCallback(nullptr).
void ContentImpl_TIO::toEnd_() {
    state_ = CT_EOF;
    if (user_) io_->registerInput(nullptr);
}

// Makes at most one channel read, so a caller that needs exactly n bytes must loop. With length 10
// and 8 consumed, a request for 4096 is cut to 2; that read completes the body, and the next one
// returns 0 from CT_EOFTIMER without touching the channel.
int ContentImpl_TIO::read(char* buffer, int n) {
    switch (state_) {
        case CT_EOFTIMER:
            // The caller has come for the end by itself, so the pending callback has nothing left
            // to announce.
            if (user_) stopTimer_();
            state_ = CT_EOF;
            return 0;
        case CT_EOF:
            // A timeout keeps failing instead of turning into an ordinary end, so a caller that
            // overlooks the first -1 does not take the body for complete.
            return timedOut_ ? -1 : 0;
        case CT_NORMAL:
            break;
        default:
            QD_FAIL("ContentImpl_TIO::read(): forgot one state");
    }
    // Also stops a stream that a refused putback() has broken, since that leaves the state at
    // CT_NORMAL.
    if (error.error()) return -1;
    if (n == 0) return 0;  // a channel read of 0 would look like the end
    if (length_ >= 0) {
        const int left = length_ - consumed_;
        QD_ASSERT(left >= 0,
                  (RString("ContentImpl_TIO::read(): having a negative number of bytes (") +
                   decimal_text(left) + ")")
                      .c_str());
        if (left == 0) {
            QD_VERBOSE_TEXT("ContentImpl_TIO::read(): do not have anything to read anymore");
            toEnd_();
            return 0;
        }
        QD_VERBOSE_TEXT(RString("ContentImpl_TIO::read(): user wants ") + decimal_text(n) +
                        ", have " + decimal_text(left));
        // Bytes beyond the announced length belong to whatever the channel carries next and must
        // stay there.
        if (n > left) n = left;
    }
    QD_ASSERT(io_.get() != nullptr, "ContentImpl_TIO::read(): nil io");
    // Has to come before the channel read, which may block and has no limit of its own here.
    if (!waitForInput_()) {
        QD_VERBOSE_TEXT(RString("ContentImpl_TIO::read(): peer silent after ") +
                        decimal_text(consumed_) + " bytes");
        toEnd_();
        timedOut_ = true;
        // A stop now ends the wait as the silent peer's limit does.
        error.add(makeContentReason(CONTENT_TIMED_OUT,
                                    RString(stopNow() ? "stopped after " : "timed out after ") +
                                        decimal_text(consumed_) + " bytes"));
        return -1;
    }
    const int r = io_->read(buffer, n);
    if (r < 0) {
        QD_VERBOSE_TEXT(RString("ContentImpl_TIO::read(): read returned ") + decimal_text(r));
        toEnd_();
        return r;
    }
    if (r == 0) {
        toEnd_();
        // A known length with nothing left was handled above, so bytes are missing here: length
        // 100 with 60 consumed gives -1 and "channel ended after 60 of 100 bytes".
        if (length_ >= 0) {
            // The peer promised more than it sent: the body is incomplete.
            error.add(makeContentReason(CONTENT_ENDED_EARLY, RString("channel ended after ") +
                                                                 decimal_text(consumed_) + " of " +
                                                                 decimal_text(length_) + " bytes"));
            return -1;
        }
        return 0;
    }
    QD_VERBOSE_TEXT(RString("ContentImpl_TIO::read(): read ") + decimal_text(r) + " bytes");
    consumed_ += r;
    if (length_ >= 0 && consumed_ == length_) {
        QD_VERBOSE_TEXT("ContentImpl_TIO::read(): eof");
        // This read still returns its bytes; the end follows separately. The channel is unhooked
        // below, so the timer has to bring a user its last contentReady().
        state_ = CT_EOFTIMER;
        if (user_) {
            endTimer_().start();
            io_->registerInput(nullptr);
        }
    }
    return r;
}

// Only a read that would block is bounded: a user of its own reads when the
// event loop says there is input, and a channel another reader drives is
// left to it.
bool ContentImpl_TIO::waitForInput_() {
    // True lets read() go on, also when no wait was made; false makes it end the content as timed
    // out.
    if (!idleLimited_ || user_ || io_->reader() != nullptr) return true;
    return InputWait(*io_).wait();
}

void ContentImpl_TIO::putback(const char* data, int n) {
    QD_VERBOSE_TEXT(RString("ContentImpl_TIO::putback(") + decimal_text(n) + " bytes)");
    QD_ASSERT(n <= consumed_,
              contentPutbackTooMuchText("ContentImpl_TIO::putback", n, consumed_).c_str());
    QD_ASSERT(io_.get() != nullptr, "ContentImpl_TIO::putback(): nil io");
    // Only a buffered channel takes bytes back, and io_ is held by its general type, so this is
    // asked at run time.
    TransparentBReadIO* buffered = dynamic_cast<TransparentBReadIO*>(io_.get());
    if (!buffered) {
        // The bytes cannot be delivered again: the stream is broken from
        // here on and says so.
        error.add(
            makeContentReason(CONTENT_CANNOT_PUTBACK, RString("channel cannot take bytes back")));
        return;
    }
    // Channel and count must move together: with all of 10 bytes consumed, giving back 3 leaves
    // consumed_ at 7, and the next read finds 3 left.
    buffered->putBack(data, n);
    consumed_ -= n;
    switch (state_) {
        case CT_NORMAL:
            break;
        case CT_EOFTIMER:
            // Bytes are waiting again, so the announcement of the end is withdrawn and the channel
            // takes over the callbacks.
            if (user_) {
                stopTimer_();
                io_->registerInput(this);
            }
            state_ = CT_NORMAL;
            break;
        case CT_EOF:
            // Another reader on the channel would compete for the bytes just given back.
            QD_ASSERT(io_->reader() == nullptr || io_->reader() == this,
                      (RString("ContentImpl_TIO::putback() (CT_EOF): still have a reader (was: ") +
                       pointer(io_->reader()) + ")")
                          .c_str());
            // A late end timer is harmless now (it is ignored), so it is
            // stopped rather than refused.
            stopTimer_();
            // The bytes are to be read again: the stream is open once more.
            state_ = CT_NORMAL;
            if (user_) io_->registerInput(this);
            break;
    }
}

// Sets or clears the user first, then matches the source of callbacks to the state: the channel in
// CT_NORMAL, the timer in CT_EOFTIMER, none in CT_EOF. Changing from one user to another takes a
// call with nullptr in between.
void ContentImpl_TIO::registerCallback(ContentImplUser* user) {
    QD_VERBOSE_TEXT(RString("ContentImpl_TIO::registerCallback(") + pointer(user) + ")");
    if (user) {
        QD_ASSERT(user_ == nullptr, (RString("ContentImpl_TIO::registerCallback(") + pointer(user) +
                                     "): already have a user (namely, " + pointer(user_) + ")")
                                        .c_str());
        user_ = user;
    } else if (user_) {
        QD_VERBOSE_TEXT(RString("ContentImpl_TIO::registerCallback(): unlinking (user was ") +
                        pointer(user_) + ")");
        user_ = nullptr;
    }
    switch (state_) {
        case CT_NORMAL:
            io_->registerInput(user_ ? this : nullptr);
            break;
        case CT_EOFTIMER:
            if (user_) {
                // A user that arrives after the last byte was read still gets its end callback.
                // endTimer_() creates the timer if needed, so timer_ is set by the time start() is
                // called.
                if (!endTimer_().isRunning()) timer_->start();
            } else {
                stopTimer_();
            }
            break;
        case CT_EOF:
            // Nothing is left that could call a user back, so only unregistering is allowed here.
            QD_ASSERT(user_ == nullptr, "ContentImpl_TIO::registerCallback() (CT_EOF)");
            break;
    }
}

void ContentImpl_TIO::catchupLength() {
    // A length of 10 with 4 consumed becomes 6, while -1 stays -1. The state and the channel are
    // not touched.
    contentCatchupLength("ContentImpl_TIO::catchupLength", length_, consumed_);
}

void ContentImpl_TIO::inputReady(TransparentIO* io) {
    QD_VERBOSE_TEXT("ContentImpl_TIO::inputReady()");
    QD_ASSERT(io == io_.get(),
              (RString("ContentImpl_TIO::inputReady(") + pointer(io) + "): not my io").c_str());
    // Registration with the channel goes with a user and CT_NORMAL; a call under other conditions
    // means that registration and state have drifted apart.
    QD_ASSERT(user_ != nullptr,
              (RString("ContentImpl_TIO::inputReady(") + pointer(io) + "): no user to call back")
                  .c_str());
    QD_ASSERT(state_ != CT_EOFTIMER, "ContentImpl_TIO::inputReady() (CT_EOFTIMER)");
    QD_ASSERT(state_ != CT_EOF, "ContentImpl_TIO::inputReady() (CT_EOF)");
    // The user may read or unregister during this call, so nothing of this object is used after
    // it.
    user_->contentReady(this);
}

void ContentImpl_TIO::outputReady(TransparentIO* io) {
    // This content registers for input only, so a call for output is an error.
    QD_FAIL((RString("ContentImpl_TIO::outputReady(") + pointer(io) + ")").c_str());
}

void ContentImpl_TIO::timerExpired(QDTimer*, const TimeVal&) {
    QD_VERBOSE_TEXT("ContentImpl_TIO::timerExpired()");
    // A timer that fires after the state moved on has nothing to announce.
    if (state_ != CT_EOFTIMER || !user_) return;
    user_->contentReady(this);
}

ContentImpl_TIO_Cleanup::ContentImpl_TIO_Cleanup(const TransparentIOPtr& io)
    : ContentImpl_TIO(io, -1) {
    QD_VERBOSE_TEXT("ContentImpl_TIO_Cleanup::ContentImpl_TIO_Cleanup(io)");
}
ContentImpl_TIO_Cleanup::ContentImpl_TIO_Cleanup(const TransparentIOPtr& io, int length)
    : ContentImpl_TIO(io, length) {
    QD_VERBOSE_TEXT("ContentImpl_TIO_Cleanup::ContentImpl_TIO_Cleanup(io,length)");
}

// Drains what the holders left unread. Length 10000 with 1000 consumed leaves 9000, asked for as
// 4096, 4096 and 808 when each read is filled. An unknown length makes remaining negative, so the
// loop is skipped: there is no boundary to stop at.
void ContentImpl_TIO_Cleanup::cleanup() {
    QD_ASSERT(user_ == nullptr,
              contentStillHasUserText("ContentImpl_TIO_Cleanup::cleanup", user_).c_str());
    int remaining = length() - consumed_;
    QD_VERBOSE_TEXT(RString("ContentImpl_TIO_Cleanup::cleanup(): have to clean ") +
                    decimal_text(remaining) + " bytes");
    QD_ASSERT(io_.get() != nullptr, "ContentImpl_TIO_Cleanup::cleanup(): nil io");
    char buffer[4096];
    while (remaining > 0) {
        const int r = io_->read(buffer, remaining < 4096 ? remaining : 4096);
        // At the channel's end remaining would no longer shrink, so the loop must stop on 0 as
        // well as on a failure.
        if (r <= 0) {
            QD_VERBOSE_TEXT(RString("ContentImpl_TIO_Cleanup::cleanup(): read() returned ") +
                            decimal_text(r) + ", giving up");
            break;
        }
        remaining -= r;
    }
}

ContentImpl_TIO_NoCleanup::ContentImpl_TIO_NoCleanup(const TransparentIOPtr& io)
    : ContentImpl_TIO(io, -1) {
    QD_VERBOSE_TEXT("ContentImpl_TIO_NoCleanup::ContentImpl_TIO_NoCleanup(io)");
}
ContentImpl_TIO_NoCleanup::ContentImpl_TIO_NoCleanup(const TransparentIOPtr& io, int length)
    : ContentImpl_TIO(io, length) {
    QD_VERBOSE_TEXT("ContentImpl_TIO_NoCleanup::ContentImpl_TIO_NoCleanup(io,length)");
}

// Unread bytes stay in the channel, so its next reader starts where this content stopped.
void ContentImpl_TIO_NoCleanup::cleanup() {
    QD_ASSERT(user_ == nullptr,
              contentStillHasUserText("ContentImpl_TIO_NoCleanup::cleanup", user_).c_str());
    QD_VERBOSE_TEXT("ContentImpl_TIO_NoCleanup::cleanup(): ignoring");
}
