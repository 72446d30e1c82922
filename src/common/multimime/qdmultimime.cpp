#include "common/multimime/qdmultimime.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "api/cplusplus/private/content_tio.h"
#include "common/Dispatch/tiobr.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

UniversalErrorEntry reason(int code) {
    return UniversalErrorEntry(code).setSource(QD_MultiMime::SOURCE).setSourceName("QD_MultiMime");
}

}  // namespace

QD_MultiMime::QD_MultiMime(const RString& boundary, const ContentImplPtr& source, int blockSize)
    : blockSize_(blockSize),
      decoder_(boundary, "\r\n", "\r\n", "--"),
      header_(new HttpHeader),
      source_(source),
      timer_(new QDTimer(TimeVal(0, 0), this)),
      drain_(nullptr) {
    QD_ASSERT(blockSize >= 1 && blockSize <= kMaxBlockSize,
              "QD_MultiMime::QD_MultiMime(): block size out of range");
    QD_ASSERT(source.ok(), "QD_MultiMime::QD_MultiMime(): nil source");
}

QD_MultiMime::~QD_MultiMime() {
    // A user may let the reader go from inside a callback of runSteps_.
    if (alive_) *alive_ = false;
    if (callback_ != NO_CALLBACK) setcallback_(NO_CALLBACK);
    if (timer_->isRunning()) timer_->stop();
    delete[] drain_;
}

const char* QD_MultiMime::stateName(int state) {
    static const char* const names[] = {"MM_ERROR",   "MM_HEADER_NB", "MM_HEADER_B",
                                        "MM_BODY_NB", "MM_BODY_B",    "MM_BODY_EOF_B"};
    return state >= 0 && state <= MM_BODY_EOF_B ? names[state] : "MM_?";
}

void QD_MultiMime::fail_(Code code) {
    error_.add(reason(code));
    state_ = MM_ERROR;
}

ErrorPrivate QD_MultiMime::error() const {
    if (!error_.error()) return ErrorPrivate();
    if (error_.reasons().count() > 0 && error_.reasons()[0].code() == DECODER_FAILED) {
        return decoderError_;
    }
    return error_;
}

ErrorPrivate QD_MultiMime::start(bool blocking, QD_MultiMimeUser* user) {
    QD_ASSERT(user, "QD_MultiMime::start(): nil user");
    user_ = user;
    blocking_ = blocking;
    callback_ = NO_CALLBACK;
    if (!blocking) {
        QD_TRACE("DEB_MM_STATE", "QD_MultiMime::start(): non blocking");
        state_ = MM_HEADER_NB;
        setcallback_(HANDLER);
        return ErrorPrivate();
    }
    QD_TRACE("DEB_MM_STATE", "QD_MultiMime::start(): blocking");
    state_ = MM_HEADER_B;
    for (;;) {
        if ((decoder_.finished() && !decoder_.dataready()) || state_ != MM_HEADER_B) break;
        if (!readHTTPHeader_()) break;
        if (failed_()) break;
        startPart_();
        if (failed_()) break;
    }
    return error();
}

// False when the body ended before another part began.
bool QD_MultiMime::readHTTPHeader_() {
    QD_TRACE("DEB_MM_STATE", "QD_MultiMime::readHTTPHeader()");
    while (state_ == MM_HEADER_B) {
        if (decoder_.finished() && !decoder_.queued()) return false;
        if (!decoder_.dataready() && !decoder_.finished()) readtobd_();
        if (!failed_()) parse_();
    }
    return true;
}

void QD_MultiMime::readtobd_() {
    QD_ASSERT(!decoder_.finished(), "Feeding boundary decoder while allready finished");
    if (decoderError_.error()) {
        // Nothing more is read after a fault of the body.
        raiseDecoderFault_();
        return;
    }
    QD_TRACE("DEB_MM_STATE", "QD_MultiMime::readtobd(): start reading");
    // Every read fills a block of its own: the decoder hands out pieces of
    // it in place, so that a part's bytes are copied only once, into the
    // reader's buffer.
    std::unique_ptr<char[]> bytes(new char[blockSize_]);
    const int n = source_->read(bytes.get(), blockSize_);
    QD_TRACE("DEB_MM_STATE", "QD_MultiMime::readtobd(): read " << n << " bytes");
    if (n < 0) {
        // A broken source must not pass for a short body.
        error_.add(reason(SOURCE_FAILED));
        error_.add(source_->error);
        state_ = MM_ERROR;
        return;
    }
    ++moves_;
    DataPtr block;  // nil: the end of the body
    if (n > 0) block = new Data(bytes.release(), n);
    decoderError_ = decoder_.add(block);
    raiseDecoderFault_();
}

// A fault of the body counts only once the pieces the decoder finished
// before it have been handed out: however the bytes arrived, the same parts
// come first and the same fault ends them, and a fault in a part's header
// that lies before the body's fault is the one reported.
void QD_MultiMime::raiseDecoderFault_() {
    if (decoderError_.error() && !decoder_.queued() && !failed_()) fail_(DECODER_FAILED);
}

void QD_MultiMime::parse_() {
    switch (state_) {
        case MM_ERROR:
            return;
        case MM_BODY_NB:
        case MM_BODY_B:
            takeBodyBlocks_();
            return;
        case MM_HEADER_NB:
        case MM_HEADER_B:
            parseHeader_();
            // A header the body's fault cut short is waiting for nothing.
            if (state_ == MM_HEADER_NB || state_ == MM_HEADER_B) raiseDecoderFault_();
            return;
        default:
            QD_FAIL(
                (std::string("QD_MultiMime::parse(): wrong state=") + stateName(state_)).c_str());
    }
}

void QD_MultiMime::takeBodyBlocks_() {
    BDBlock block;
    while (decoder_.get(block)) {
        bodyparts_.push_back(block);
        if (block.last) return;
    }
}

void QD_MultiMime::parseHeader_() {
    BDBlock block;
    while (decoder_.get(block)) {
        ++moves_;
        if (block.data.ok()) {
            const char* bytes = block.data->bytes();
            const int length = block.data->length();
            const int used = header_->add(bytes, length);
            if (!header_->ok()) {
                fail_(BAD_HEADER);
                return;
            }
            if (header_->complete()) {
                QD_TRACE("DEB_MM_STATE", "QD_MultiMime::parse(): HTTPHeader satisfied");
                BDBlock rest;
                rest.last = block.last;
                if (used < length) {
                    QD_TRACE("DEB_MM_STATE", "QD_MultiMime::parse(): adding "
                                                 << length - used << " bytes to bodyparts");
                    rest.data = Data::sliceOf(block.data, used, length - used);
                    bodyparts_.push_back(rest);
                } else if (block.last) {
                    QD_TRACE("DEB_MM_STATE", "QD_MultiMime::parse(): adding 0 bytes to bodyparts");
                    bodyparts_.push_back(rest);
                }
                state_ = MM_BODY_B;
                return;
            }
        }
        if (block.last) {
            QD_TRACE("DEB_MM_STATE", "QD_MultiMime::parse(): incomplete header -> error");
            fail_(HEADER_INCOMPLETE);
            return;
        }
    }
}

void QD_MultiMime::startPart_() {
    ++moves_;
    partContent_ = new ContentImpl_TIO_NoCleanup(
        TransparentIOPtr(new TransparentBReadIO(TransparentIOPtr(new MultiMimePartIO(this)))));
    user_->newPart(header_, partContent_);
    header_ = new HttpHeader;
    while (state_ == MM_BODY_B || state_ == MM_BODY_EOF_B) {
        if (blocking_) QD_TRACE("DEB_MM_STATE", "QD_MultiMime::start(): cleaning up body");
        if (!drain_) drain_ = new char[blockSize_];
        read(drain_, blockSize_);
    }
    // A part dropped in non-blocking mode has no reader to see the error.
    if (!blocking_ && failed_() && !reader_) user_->finished(error());
}

void QD_MultiMime::endPart_() {
    ++moves_;
    if (blocking_) {
        state_ = MM_HEADER_B;
    } else {
        state_ = MM_HEADER_NB;
        setcallback_(AS_NEEDED);
    }
}

void QD_MultiMime::endOfBody_() {
    setcallback_(NO_CALLBACK);
    user_->newPart(HttpHeaderPtr(), ContentImplPtr());
}

bool QD_MultiMime::decoderExhausted_() {
    return decoder_.finished() && !decoder_.queued();
}

int QD_MultiMime::failedRead_() {
    QD_TRACE("DEB_MM_READ", "QD_MultiMime::read(): Error happened returning -1");
    if (partContent_.ok()) partContent_->error = error();
    return -1;
}

int QD_MultiMime::read(void* buffer, int length) {
    QD_TRACE("DEB_MM_STATE", "QD_MultiMime::read(" << length << ") state=" << stateName(state_));
    switch (state_) {
        case MM_ERROR:
            return failedRead_();
        case MM_HEADER_B:
            return -2;
        case MM_BODY_EOF_B:
            endPart_();
            return 0;
        case MM_BODY_NB:
        case MM_BODY_B:
            break;
        default:
            QD_FAIL(
                (std::string("QD_MultiMime::read(): wrong state=") + stateName(state_)).c_str());
    }
    if (length == 0) return 0;
    while (bodyparts_.empty() && !failed_()) {
        QD_TRACE("DEB_MM_STATE", "QD_MultiMime::read(): no bodyparts");
        if (decoderExhausted_()) {
            // Cannot happen for a body the decoder accepted: its last part
            // always ends with a marked piece. Ending the part beats
            // waiting for ever.
            endPart_();
            return 0;
        }
        if (!decoder_.queued() && !decoder_.finished()) {
            QD_TRACE("DEB_MM_STATE",
                     "QD_MultiMime::read(): no data in boundarydecoder -> readtobd()");
            readtobd_();
        }
        if (!failed_()) parse_();
    }
    if (failed_()) return failedRead_();

    BDBlock& front = bodyparts_.front();
    if (!front.data.ok()) {
        QD_ASSERT(front.last, "empty bodypart encountered which is not last of body");
        bodyparts_.pop_front();
        QD_TRACE("DEB_MM_STATE",
                 "QD_MultiMime::read(): last part /wo data -> MM_HEADER_B, return 0");
        endPart_();
        return 0;
    }
    const int available = front.data->length() - frontOffset_;
    const int n = std::min(available, length);
    memcpy(buffer, front.data->bytes() + frontOffset_, static_cast<size_t>(n));
    moves_ += n;
    int next = AS_NEEDED;
    if (n < available) {
        frontOffset_ += n;
    } else {
        const bool last = front.last;
        bodyparts_.pop_front();
        frontOffset_ = 0;
        if (last) {
            QD_TRACE("DEB_MM_STATE", "QD_MultiMime::read(): last part /w data -> MM_BODY_EOF_B");
            state_ = MM_BODY_EOF_B;
            next = TIMER;
        }
    }
    if (reader_) setcallback_(next);
    QD_TRACE("DEB_MM_READ", "QD_MultiMime::read(): size=" << n);
    return n;
}

void QD_MultiMime::registerInput(TransparentIOUser* reader) {
    QD_TRACE("DEB_MM_STATE", "QD_MultiMime::registerInput(" << tracePointer(reader)
                                                            << "): state=" << stateName(state_));
    const std::string who = "QD_MultiMime::registerInput(" + tracePointer(reader) + ")";
    QD_ASSERT(!blocking_, (who + ": must not register because of blocking_header_").c_str());
    if (reader) {
        QD_ASSERT(!reader_, (who + ": already registered (" + tracePointer(reader_) + ")").c_str());
        if (state_ == MM_BODY_B) {
            setcallback_(AS_NEEDED);
            state_ = MM_BODY_NB;
        } else if (state_ == MM_BODY_EOF_B) {
            setcallback_(TIMER);
        } else {
            QD_FAIL((who + ": wrong state=" + stateName(state_)).c_str());
        }
    } else {
        switch (state_) {
            case MM_ERROR:
            case MM_BODY_EOF_B:
                setcallback_(NO_CALLBACK);
                break;
            case MM_BODY_NB:
                setcallback_(NO_CALLBACK);
                state_ = MM_BODY_B;
                break;
            case MM_HEADER_NB:
                break;
            default:
                QD_FAIL((std::string("QD_MultiMime::registerInput(0): wrong state=") +
                         stateName(state_))
                            .c_str());
        }
    }
    reader_ = reader;
}

bool QD_MultiMime::doTheHack(Hack action) {
    QD_FAIL((std::string("QD_MultiMime::doTheHack(action=") +
             std::to_string(static_cast<int>(action)) + "): not supposed to be called here")
                .c_str());
}

void QD_MultiMime::contentReady(ContentImpl* content) {
    QD_ASSERT(content == source_.get(), "QD_MultiMime::contentReady(): wrong ContentImpl");
    QD_TRACE("DEB_MM_STATE", "QD_MultiMime::contentReady(): state=" << stateName(state_));
    if (callback_ != HANDLER) return;
    runSteps_(&QD_MultiMime::sourceStep_);
}

void QD_MultiMime::timerExpired(QDTimer*, const TimeVal&) {
    runSteps_(&QD_MultiMime::timerStep_);
}

// A step that moved the body on and left the reader due again at once (its
// zero-delay timer armed) is followed by the timer's step right here, and
// so on: what is already at hand is worked off in one pass of the event
// loop, which is left only to wait for the source, or when a step moved
// nothing (a part's reader that did not read), or when the user was told
// the end (the reader may be gone then).
void QD_MultiMime::runSteps_(void (QD_MultiMime::*step)()) {
    bool alive = true;
    bool* const outer = alive_;
    alive_ = &alive;
    for (;;) {
        const long before = moves_;
        (this->*step)();
        if (!alive) {
            if (outer) *outer = false;
            return;
        }
        if (callback_ != TIMER || !timer_->isRunning() || moves_ == before) break;
        timer_->stop();
        step = &QD_MultiMime::timerStep_;
    }
    alive_ = outer;
}

void QD_MultiMime::sourceStep_() {
    switch (state_) {
        case MM_HEADER_NB:
            if (!decoder_.finished()) {
                readtobd_();
            } else if (!decoder_.dataready()) {
                endOfBody_();
                return;
            }
            if (!failed_()) parse_();
            if (failed_()) {
                setcallback_(NO_CALLBACK);
                user_->finished(error());
            } else if (state_ == MM_BODY_B) {
                setcallback_(NO_CALLBACK);
                startPart_();
            } else if (decoderExhausted_()) {
                // The source may not call again once it has reported its
                // end through a read.
                endOfBody_();
            }
            return;
        case MM_BODY_NB:
            if (bodyparts_.empty() && !failed_()) {
                QD_TRACE("DEB_MM_STATE", "QD_MultiMime::contentReady(): no bodyparts");
                if (!decoder_.queued() && !decoder_.finished()) {
                    QD_TRACE(
                        "DEB_MM_STATE",
                        "QD_MultiMime::contentReady(): no data in boundarydecoder -> readtobd()");
                    readtobd_();
                }
                if (!failed_()) parse_();
            }
            if (failed_()) {
                setcallback_(NO_CALLBACK);
                if (reader_) reader_->inputReady(this);
            } else if (!bodyparts_.empty()) {
                if (reader_) reader_->inputReady(this);
            } else {
                QD_TRACE("DEB_MM_STATE",
                         "QD_MultiMime::contentReady() state=MM_BODY_NB: nothing in the pipeline");
            }
            return;
        case MM_BODY_EOF_B:
            setcallback_(TIMER);
            if (reader_) reader_->inputReady(this);
            return;
        default:
            QD_FAIL(
                (std::string("QD_MultiMime::contentReady(): illegal state: ") + stateName(state_))
                    .c_str());
    }
}

void QD_MultiMime::timerStep_() {
    QD_ASSERT(
        state_ <= MM_BODY_EOF_B,
        (std::string("QD_MultiMime::timerExpired(): wrong state=") + stateName(state_)).c_str());
    switch (state_) {
        case MM_HEADER_NB:
            callback_ = NO_CALLBACK;
            parse_();
            if (failed_()) {
                user_->finished(error());
            } else if (state_ == MM_BODY_B) {
                startPart_();
            } else if (decoderExhausted_()) {
                endOfBody_();
            } else {
                setcallback_(HANDLER);
            }
            return;
        case MM_BODY_NB:
        case MM_BODY_EOF_B:
            QD_TRACE("DEB_MM_STATE", "QD_MultiMime::timerExpired(): call user");
            setcallback_(TIMER);
            if (reader_) reader_->inputReady(this);
            return;
        default:
            return;
    }
}

void QD_MultiMime::setcallback_(int kind) {
    if (kind == AS_NEEDED) {
        // Nothing more is needed from a source whose end has been read, or
        // after a fault of the body; the timer drives what is left.
        kind = (!bodyparts_.empty() || decoder_.queued() || decoder_.finished() ||
                decoderError_.error())
                   ? TIMER
                   : HANDLER;
    }
    switch (kind) {
        case NO_CALLBACK:
            QD_TRACE("DEB_MM_STATE", "QD_MultiMime::setcallback() NONE");
            if (timer_->isRunning()) timer_->stop();
            if (callback_ == HANDLER) source_->registerCallback(nullptr);
            callback_ = NO_CALLBACK;
            return;
        case HANDLER:
            QD_TRACE("DEB_MM_STATE", "QD_MultiMime::setcallback() HANDLER");
            if (timer_->isRunning()) timer_->stop();
            if (callback_ != HANDLER) source_->registerCallback(this);
            callback_ = HANDLER;
            return;
        case TIMER:
            QD_TRACE("DEB_MM_STATE", "QD_MultiMime::setcallback() TIMER");
            if (callback_ == HANDLER) source_->registerCallback(nullptr);
            if (timer_->isRunning()) timer_->stop();
            timer_->adjust(TimeVal(0, 0));
            timer_->start();
            callback_ = TIMER;
            return;
        default:
            QD_FAIL("QD_MultiMime::setcallback(): unknown kind");
    }
}

void MultiMimePartIO::registerInput(TransparentIOUser* reader) {
    multi_->registerInput(reader);
    reader_ = reader;
}
