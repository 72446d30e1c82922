/*
 * Passes a channel's traffic through while letting the reader return bytes. Input has two
 * exclusive sources: while the put-back list is empty, the wrapped channel's readiness reaches the
 * reader through inputReady; while it holds bytes, that registration is off and a zero-delay timer
 * calls the reader instead. read, putBack and registerInput switch between the two as the list
 * fills or empties. Output is passed on unchanged.
 */
#include "common/Dispatch/tiobr.h"

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

TransparentBReadIO::TransparentBReadIO(const TransparentIOPtr& io) : io_(io) {}

TransparentBReadIO::~TransparentBReadIO() {
    QD_ASSERT(!reader_ && !writer_,
              "TransparentBReadIO::~TransparentBReadIO() reader or writer registered");
    stopTimer_();
}

void TransparentBReadIO::startTimer_() {
    // At most one timer is pending, so repeated calls from read and putBack do not queue duplicate
    // expiries.
    if (timerRunning_) return;
    // Due at once: the loop does not wait, and the reader is called from
    // the next expiry run.
    TimerManager::instance()->startTimer(0, 0, this);
    timerRunning_ = true;
}

void TransparentBReadIO::stopTimer_() {
    if (!timerRunning_) return;
    TimerManager::instance()->stopTimer(this);
    timerRunning_ = false;
}

void TransparentBReadIO::registerInput(TransparentIOUser* reader) {
    QD_VERBOSE_LINE("TransparentBReadIO::registerInput(%s)", tracePointer(reader).c_str());
    if (!reader) {
        // Held bytes stay in the list, so a reader registered later still gets them first, through
        // the timer.
        reader_ = nullptr;
        if (io_.ok()) io_->registerInput(nullptr);
        stopTimer_();
        return;
    }
    QD_ASSERT(!reader_, "TransparentBReadIO::registerInput(non-nil): already registered");
    reader_ = reader;
    if (!list_.empty()) {
        QD_VERBOSE_LINE("TransparentBReadIO::registerInput(): setting timer");
        startTimer_();
    } else {
        QD_ASSERT(io_.ok(), "TransparentBReadIO::registerInput() no tio set");
        io_->registerInput(this);
    }
}

void TransparentBReadIO::registerOutput(TransparentIOUser* writer) {
    QD_ASSERT(io_.ok(), "TransparentBReadIO::registerOutput() no tio set");
    // The wrapped channel sees this object as its writer; outputReady then hands the real writer
    // this channel, not the inner one.
    io_->registerOutput(writer ? this : nullptr);
    writer_ = writer;
}

int TransparentBReadIO::read(void* buffer, int size) {
    if (list_.empty()) {
        QD_ASSERT(io_.ok(), "TransparentBReadIO::read() no tio set");
        return io_->read(buffer, size);
    }
    // May give fewer than size bytes; the wrapped channel is not read in the same call to make up
    // the rest.
    const int count = list_.read(buffer, size);
    if (reader_) {
        if (list_.empty()) {
            // Given-back bytes are used up: new input comes from the wrapped
            // channel again.
            stopTimer_();
            io_->registerInput(this);
        } else {
            startTimer_();
        }
    }
    return count;
}

int TransparentBReadIO::readv(const iovec* buffers, int count) {
    if (!list_.empty()) return TransparentIO::readv(buffers, count);
    QD_ASSERT(io_.ok(), "TransparentBReadIO::readv() no tio set");
    return io_->readv(buffers, count);
}

int TransparentBReadIO::write(const void* data, int length) {
    QD_VERBOSE_LINE("TransparentBReadIO::write(%d bytes)", length);
    QD_ASSERT(io_.ok(), "TransparentBReadIO::write() no tio set");
    return io_->write(data, length);
}

int TransparentBReadIO::tryWritev(const iovec* buffers, int count) {
    QD_ASSERT(io_.ok(), "TransparentBReadIO::tryWritev() no tio set");
    return io_->tryWritev(buffers, count);
}

void TransparentBReadIO::egoist(bool on) {
    io_->egoist(on);
}

bool TransparentBReadIO::doTheHack(Hack action) {
    return io_->doTheHack(action);
}

void TransparentBReadIO::putBack(const void* data, int length) {
    QD_VERBOSE_LINE("TransparentBReadIO::putBack(): %d bytes", length);
    QD_ASSERT(data, "TransparentBReadIO::putBack()  nil ptr");
    QD_ASSERT(length >= 0, "TransparentBReadIO::putBack(): negative length");
    // Nothing to hold means no timer either: timerExpired asserts that the list has bytes.
    if (length == 0) return;
    // The wrapped channel's input now waits behind the given-back bytes.
    if (list_.empty() && reader_) io_->registerInput(nullptr);
    list_.putBack(data, length);
    if (reader_) startTimer_();
}

void TransparentBReadIO::inputReady(TransparentIO* io) {
    QD_VERBOSE_LINE("TransparentBReadIO::inputReady(%s)", tracePointer(io).c_str());
    QD_ASSERT(reader_, "TransparentBReadIO::inputReady() got no reader");
    reader_->inputReady(this);
}

void TransparentBReadIO::outputReady(TransparentIO*) {
    QD_ASSERT(writer_, "TransparentBReadIO::outputReady() got no writer");
    writer_->outputReady(this);
}

void TransparentBReadIO::timerExpired(long, long) {
    QD_ASSERT(reader_, "TransparentBReadIO::timerExpired() got no reader");
    QD_ASSERT(!list_.empty(), "TransparentBReadIO::timerExpired() no data available");
    // The expired timer is already gone from the manager, so the flag is cleared and a new one
    // started before the callback. If the reader leaves bytes unread it is called again; if it
    // uses them up or unregisters, read or registerInput stops the new timer.
    timerRunning_ = false;
    startTimer_();
    reader_->inputReady(this);
}
