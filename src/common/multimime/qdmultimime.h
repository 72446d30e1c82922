#ifndef QD_COMMON_MULTIMIME_QDMULTIMIME_H
#define QD_COMMON_MULTIMIME_QDMULTIMIME_H

#include <deque>

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/error_private.h"
#include "common/Dispatch/qdtimer.h"
#include "common/Dispatch/tio.h"
#include "common/http/httphdr.h"
#include "common/multimime/boundarydecoder.h"

typedef SmartPtr<HttpHeader> HttpHeaderPtr;

// The user of a multipart reader: told of every part with its header and a
// content to read the part from; in non-blocking mode told once more with
// two nil pointers at the end of the body, or through finished when the
// reading stopped on an error.
class QD_MultiMimeUser {
  public:
    virtual ~QD_MultiMimeUser() = default;
    virtual void newPart(const HttpHeaderPtr& header, const ContentImplPtr& content) = 0;
    virtual void finished(const ErrorPrivate& error) {}
};

// Reads a multipart body from a content and presents it part by part: the
// part's header lines parsed into an HttpHeader, and a content of its own
// that reads the part's bytes through this reader.
//
// Blocking: start reads the whole body, calling the user once per part; the
// user reads the part from inside the call. Non-blocking: start returns at
// once and the event loop drives the reading, through the source's
// callbacks and a zero-delay timer; a part content's reader registers to be
// called when the part has bytes. Each callback goes on as long as input is
// at hand, so that parts already read from the source follow each other
// without waiting for the next pass of the loop. A part the user neither
// reads to its end nor registers for is read and dropped before the next
// one.
//
// The owner keeps the reader alive until the user has been told the end.
class QD_MultiMime : public TransparentIO, public ContentImplUser, public QDTimerHandler {
  public:
    enum State {
        MM_ERROR = 0,      // an error was recorded; reads return -1
        MM_HEADER_NB = 1,  // non-blocking: waiting for or parsing a part header
        MM_HEADER_B = 2,   // blocking: parsing a part header
        MM_BODY_NB = 3,    // a part is current and its reader is registered
        MM_BODY_B = 4,     // a part is current and is pulled by read
        MM_BODY_EOF_B = 5  // the part's last bytes were read; the next read gives 0
    };
    // How the reader waits for its next step.
    enum Callback { NO_CALLBACK = 0, HANDLER = 1, TIMER = 2, AS_NEEDED = 3 };

    // The source number of the reader's reasons and their codes.
    enum { SOURCE = 40002 };
    enum Code {
        HEADER_INCOMPLETE = 1,  // a part ended inside its header
        DECODER_FAILED = 2,     // the body is malformed (the decoder's reason says how)
        BAD_HEADER = 3,         // a part header is not a valid header
        SOURCE_FAILED = 4       // the body could not be read (the source's reasons follow)
    };

    static const int kMaxBlockSize = 4096;

    // boundary: the delimiter text with its leading "--"; blockSize: bytes
    // asked from the source per read (1 to 4096).
    QD_MultiMime(const RString& boundary, const ContentImplPtr& source, int blockSize);
    ~QD_MultiMime() override;

    ErrorPrivate start(bool blocking, QD_MultiMimeUser* user);

    // The channel the part contents read through.
    void registerOutput(TransparentIOUser* writer) override {}
    void registerInput(TransparentIOUser* reader) override;
    // Bytes of the current part: 0 at its end, -1 after an error, -2 in
    // blocking mode while no part is current.
    int read(void* buffer, int length) override;
    int write(const void* data, int length) override { return 0; }
    void egoist(bool on) override {}
    bool doTheHack(Hack action) override;

    void contentReady(ContentImpl* content) override;
    void timerExpired(QDTimer* timer, const TimeVal& now) override;

    // Empty while all is well; the decoder's reasons when the body is
    // malformed; else the reader's own.
    ErrorPrivate error() const;
    int state() const { return state_; }
    static const char* stateName(int state);

  private:
    bool failed_() const { return error_.error(); }
    void fail_(Code code);
    void readtobd_();
    void raiseDecoderFault_();
    void parse_();
    void parseHeader_();
    void takeBodyBlocks_();
    bool readHTTPHeader_();
    void startPart_();
    void endPart_();
    void endOfBody_();
    bool decoderExhausted_();
    int failedRead_();
    void setcallback_(int kind);
    void runSteps_(void (QD_MultiMime::*step)());
    // What a call of the source or of the timer does, one step each.
    void sourceStep_();
    void timerStep_();

    int blockSize_;
    BoundaryDecoder decoder_;
    HttpHeaderPtr header_;
    std::deque<BDBlock> bodyparts_;
    int frontOffset_ = 0;  // bytes of the oldest body block already read
    ContentImplPtr source_;
    SmartPtr<QDTimer> timer_;
    QD_MultiMimeUser* user_ = nullptr;
    ContentImplPtr partContent_;
    bool blocking_ = false;
    int state_ = MM_ERROR;
    int callback_ = NO_CALLBACK;
    ErrorPrivate decoderError_;
    ErrorPrivate error_;
    char* drain_;
    long moves_ = 0;         // grows whenever the body moves on: bytes, pieces, parts
    bool* alive_ = nullptr;  // cleared when the reader goes inside runSteps_
};

// The channel below a part content: hands reads and reader registrations to
// the multipart reader; writes nothing.
class MultiMimePartIO : public TransparentIO {
  public:
    explicit MultiMimePartIO(QD_MultiMime* multi) : multi_(multi) {}

    void registerOutput(TransparentIOUser* writer) override {}
    void registerInput(TransparentIOUser* reader) override;
    int read(void* buffer, int length) override { return multi_->read(buffer, length); }
    int write(const void* data, int length) override { return 0; }
    void egoist(bool on) override {}
    bool doTheHack(Hack) override { return false; }

  private:
    QD_MultiMime* multi_;
};

#endif
