#include "common/doccache/common/dcconn.h"

#include <string>

#include "common/Dispatch/dispatcher.h"
#include "common/utils/idletimeout.h"
#include "common/utils/qdassert.h"
#include "common/utils/stoprequest.h"
#include "common/utils/verbose.h"

namespace {

std::string withState(const char* text, int state) {
    return std::string(text) + std::to_string(state) + ")";
}

// A call in the wrong state is a caller error: text names the call.
void requireState(int state, int wanted, const char* text) {
    if (state == wanted) return;
    const std::string message = withState(text, state);
    QD_FAIL(message.c_str());
}

}  // namespace

DcConnection::DcConnection(const TransparentIOPtr& io, const DcConnectionAttributes& attributes)
    : attributes_(attributes), timer_(TimeVal(idleTimeoutSeconds()), this) {
    QD_ASSERT(io.ok(), "DcConnection::DcConnection(): nil io");
    io_ = new TransparentBReadIO(io);
}

DcConnection::DcConnection(Error error)
    : state_(MYOWNERROR), error_(error), timer_(TimeVal(idleTimeoutSeconds()), this) {
    QD_ASSERT(error != ERR_OK,
              "DcConnection::DcConnection(Error): why do so though pass no error?");
}

DcConnection::~DcConnection() {
    QD_VERBOSE_LINE("DcConnection::~DcConnection()");
    QD_ASSERT(!busy(), "DcConnection::~DcConnection(): being busy, you have to cancel() first");
    QD_ASSERT(!reader_ && !writer_,
              "DcConnection::~DcConnection(): got a reader or a writer who is waiting on me");
    if (registeredIn_ && io_.ok()) io_->registerInput(nullptr);
    if (registeredOut_ && io_.ok()) io_->registerOutput(nullptr);
}

const char* DcConnection::errorText(int code) {
    static const char* const texts[] = {"No error, why ask?",
                                        "Could not connect",
                                        "Negotiate failed",
                                        "Connection closed",
                                        "Could not get names of endpoints",
                                        "Negotiation timed out",
                                        "Stopped"};
    if (code < 0 || code >= int(sizeof texts / sizeof texts[0])) return "Unknown error";
    return texts[code];
}

const char* DcConnection::stateName(int state) {
    static const char* const names[] = {"INIT",       "HDROUT", "HDRIN",
                                        "NEGOTIATED", "CLOSED", "MYOWNERROR"};
    if (state < 0 || state >= int(sizeof names / sizeof names[0])) return "?";
    return names[state];
}

void DcConnection::negotiate(DcConnectionUser* user) {
    requireState(state_, INIT, "DcConnection::negotiate(): state not equal INIT (was ");
    OBuffer out(64);
    QDDcHeader(0).write(out);
    QD_ASSERT(out.length() > 0, "DcConnection::negotiate(): null size header-out buffer");
    headerData_ = Data::copyOf(out.data(), int(out.length()));
    headerOffset_ = 0;
    user_ = user;
    blocking_ = user == nullptr;
    if (blocking_) {
        writeHeaderBlocking_();
        if (state_ == INIT) readHeaderBlocking_();
        return;
    }
    state_ = HDROUT;
    registeredOut_ = true;
    io_->registerOutput(this);
    timer_.start();
}

void DcConnection::writeHeaderBlocking_() {
    const int length = headerData_->length();
    const int written = io_->write(headerData_->bytes(), length);
    headerData_ = nullptr;
    if (written != length) {
        QD_VERBOSE_LINE("DcConnection::negotiate() (blocking): could not write entire header");
        state_ = MYOWNERROR;
        error_ = ERR_CLOSED;
    }
}

// The read side runs the event loop rather than a blocking read, so that the
// shared inactivity limit ends a silent peer's exchange, and a stop now.
void DcConnection::readHeaderBlocking_() {
    state_ = HDRIN;
    registeredIn_ = true;
    io_->registerInput(this);
    timer_.start();
    while (state_ == HDRIN && !stopNow()) Dispatcher::instance()->dispatch();
    if (state_ == HDRIN) {
        QD_VERBOSE_LINE("DcConnection::negotiate() (blocking): stopped");
        finish_(MYOWNERROR, ERR_STOPPED, true);
    }
}

void DcConnection::cancel(DcConnectionUser* user) {
    QD_VERBOSE_LINE("DcConnection::cancel()");
    switch (state_) {
        case INIT:
            QD_FAIL("DcConnection::cancel() (INIT): nothing to cancel");
        case NEGOTIATED:
            QD_FAIL("DcConnection::cancel() (NEGOTIATED): cannot cancel anymore");
        case CLOSED:
            QD_FAIL("DcConnection::cancel() (CLOSED)");
        case MYOWNERROR:
            QD_FAIL("DcConnection::cancel() (MYOWNERROR)");
        default:
            break;
    }
    QD_ASSERT(user == user_ && !blocking_, "DcConnection::cancel(): not my user");
    finish_(CLOSED, ERR_OK, true);
    headerData_ = nullptr;
    user_ = nullptr;
}

void DcConnection::finish_(State state, Error error, bool releaseIo) {
    if (timer_.isRunning()) timer_.stop();
    if (registeredOut_) io_->registerOutput(nullptr);
    if (registeredIn_) io_->registerInput(nullptr);
    registeredOut_ = registeredIn_ = false;
    state_ = state;
    if (error != ERR_OK) error_ = error;
    if (releaseIo) io_ = nullptr;
}

int DcConnection::report_() {
    if (blocking_ || !user_) return 0;
    DcConnectionUser* user = user_;
    if (state_ == NEGOTIATED) return user->negotiatedDcConnection(this);
    return user->errorDcConnection(this);
}

void DcConnection::restartTimer_() {
    if (timer_.isRunning()) timer_.stop();
    timer_.start();
}

void DcConnection::outputReady(TransparentIO* io) {
    if (state_ == NEGOTIATED) {
        QD_ASSERT(writer_, "DcConnection::outputReady(): got no writer registered");
        writer_->outputReady(this);
        return;
    }
    requireState(state_, HDROUT, "DcConnection::outputReady(): invalid state (was");
    QD_ASSERT(io == io_.get(), "DcConnection::outputReady(): not my IO");
    QD_ASSERT(headerData_.ok(), "DcConnection::outputReady(): nil header data");
    QD_ASSERT(user_, "DcConnection::outputReady(): nil user though nonblocking");
    const int left = headerData_->length() - headerOffset_;
    const int written = io_->write(headerData_->bytes() + headerOffset_, left);
    if (written < 0) {
        QD_VERBOSE_LINE("DcConnection::outputReady(): write error");
        finish_(MYOWNERROR, ERR_CLOSED, false);
        report_();
        return;
    }
    QD_ASSERT(written != 0, "DcConnection::outputReady(): 0 written (?)");
    restartTimer_();
    headerOffset_ += written;
    if (written < left) return;
    headerData_ = nullptr;
    registeredOut_ = false;
    io_->registerOutput(nullptr);
    state_ = HDRIN;
    registeredIn_ = true;
    io_->registerInput(this);
}

void DcConnection::inputReady(TransparentIO* io) {
    if (state_ == NEGOTIATED) {
        QD_VERBOSE_LINE("DcConnection::inputReady() (NEGOTIATED)");
        QD_ASSERT(reader_, "DcConnection::inputReady(): got no reader registered");
        reader_->inputReady(this);
        return;
    }
    requireState(state_, HDRIN, "DcConnection::inputReady(): invalid state (was");
    QD_ASSERT(io == io_.get(), "DcConnection::inputReady(): not my IO");
    QD_ASSERT(user_ || blocking_, "DcConnection::inputReady(): nil user though nonblocking");
    char buffer[READ_CHUNK];
    const int count = io_->read(buffer, int(sizeof buffer));
    if (count <= 0) {
        QD_VERBOSE_LINE(count < 0 ? "DcConnection::inputReady(): read error"
                                  : "DcConnection::inputReady(): closed");
        finish_(MYOWNERROR, ERR_CLOSED, true);
        report_();
        return;
    }
    restartTimer_();
    takeHeaderBytes_(buffer, count);
    if (state_ != HDRIN) report_();
}

void DcConnection::takeHeaderBytes_(const char* bytes, int count) {
    const int used = peerHeader_.add(bytes, count);
    if (peerHeader_.state() == QDDcHeader::MYOWNERROR) {
        QD_VERBOSE_LINE("DcConnection::inputReady(): error in header");
        finish_(MYOWNERROR, ERR_NEGOTIATE, true);
        return;
    }
    if (!peerHeader_.complete()) {
        QD_VERBOSE_LINE("DcConnection::inputReady(): have to wait for more");
        return;
    }
    finish_(NEGOTIATED, ERR_OK, false);
    if (used < count) io_->putBack(bytes + used, count - used);
    adjustAttributes_();
}

void DcConnection::timerExpired(QDTimer*, const TimeVal&) {
    if (!busy()) return;
    QD_VERBOSE_LINE("DcConnection::timerExpired(): peer silent during negotiation");
    finish_(MYOWNERROR, ERR_TIMEOUT, true);
    report_();
}

void DcConnection::adjustAttributes_() {
    if (peerHeader_.yourTCP().isSet()) {
        QD_VERBOSE_LINE("DcConnection::adjust_attr_(): overriding this-address (%s,%d with %s,%d)",
                        attributes_.thisAddress.host(), attributes_.thisAddress.port(),
                        peerHeader_.yourTCP().host(), peerHeader_.yourTCP().port());
        attributes_.thisAddress = peerHeader_.yourTCP();
    }
    if (peerHeader_.myTCP().isSet()) {
        QD_VERBOSE_LINE("DcConnection::adjust_attr_(): overriding that-address (%s,%d with %s,%d)",
                        attributes_.thatAddress.host(), attributes_.thatAddress.port(),
                        peerHeader_.myTCP().host(), peerHeader_.myTCP().port());
        attributes_.thatAddress = peerHeader_.myTCP();
    }
}

void DcConnection::registerInput(TransparentIOUser* reader) {
    if (!reader) {
        if (!reader_) return;
        reader_ = nullptr;
        io_->registerInput(nullptr);
        return;
    }
    QD_ASSERT(state_ == NEGOTIATED, "DcConnection::registerInput(): not yet NEGOTIATED");
    QD_ASSERT(!reader_, "DcConnection::registerInput(non-nil): already registered");
    reader_ = reader;
    io_->registerInput(this);
}

void DcConnection::registerOutput(TransparentIOUser* writer) {
    if (!writer) {
        if (!writer_) return;
        writer_ = nullptr;
        if (io_.ok()) io_->registerOutput(nullptr);
        return;
    }
    QD_ASSERT(!writer_, "DcConnection::registerOutput(non-nil): already registered");
    QD_ASSERT(io_.ok() && !busy(), "DcConnection::registerOutput(): no channel to write to");
    writer_ = writer;
    io_->registerOutput(this);
}

int DcConnection::read(void* buffer, int size) {
    requireState(state_, NEGOTIATED, "DcConnection::read(): not yet NEGOTIATED (rather, ");
    return io_->read(buffer, size);
}

int DcConnection::readv(const iovec* buffers, int count) {
    requireState(state_, NEGOTIATED, "DcConnection::readv(): not yet NEGOTIATED (rather, ");
    return io_->readv(buffers, count);
}

int DcConnection::write(const void* data, int length) {
    requireState(state_, NEGOTIATED, "DcConnection::write(): not yet NEGOTIATED (rather, ");
    return io_->write(data, length);
}

int DcConnection::tryWritev(const iovec* buffers, int count) {
    requireState(state_, NEGOTIATED, "DcConnection::tryWritev(): not yet NEGOTIATED (rather, ");
    return io_->tryWritev(buffers, count);
}

bool DcConnection::doTheHack(Hack action) {
    if (!io_.ok()) {
        const std::string message =
            "DcConnection::doTheHack(action=" + std::to_string(int(action)) + "): nil io";
        QD_FAIL(message.c_str());
    }
    return io_->doTheHack(action);
}
