#ifndef QD_COMMON_DISPATCH_TIORPCBUF_H
#define QD_COMMON_DISPATCH_TIORPCBUF_H

#include <vector>

#include "common/Dispatch/iostreamb.h"
#include "common/Dispatch/tio.h"
#include "common/utils/lazystreambuf.h"

// The stream buffer of the RPC stream: output collects in a put area and
// input in a get area, both exchanged with a transparent IO channel.  A
// request is opened by a placeholder length and closed by writing the real
// length over it; an open request is never sent, not even in part.  On input
// it tells whether a complete request waits at the next unread byte.
class TIOrpcbuf : public LazilyBoundStreambuf {
  public:
    static constexpr int INITIAL_SIZE = 2032;
    // Longest request accepted from a peer; longer ones end the connection.
    static constexpr int MAX_REQUEST = 64 * 1024 * 1024;

    explicit TIOrpcbuf(iostreamb* stream);
    ~TIOrpcbuf() override;

    TIOrpcbuf* attach(const TransparentIOPtr& io);
    // Sends what is buffered and lets the channel go; nil when none attached.
    TIOrpcbuf* detach();
    TransparentIOPtr& io() { return io_; }

    // Opens a request (finishing the open one): 0, or -1 on failure.
    int begin_request();
    // Closes the open request by writing its length.
    void finish_request();
    // 0 when a complete request starts at the next unread byte, else -1.
    // Consumes nothing.
    int read_request();
    // The peer sent a length no request can have; the connection is beyond
    // repair.
    bool malformed() const { return malformed_; }
    // Length of the request found by the last successful read_request.
    int requestLength() const { return requestLength_; }

    // Reads once from the channel (after sending what is buffered): 0, or
    // -1 at end of input or on an error.
    int fill() { return traits_type::eq_int_type(underflow(), traits_type::eof()) ? -1 : 0; }
    // fill() with a read that waits for input at most limit (nil: without
    // limit; TransparentIO::readWaiting): 0, -1 at end of input or on an
    // error, or TransparentIO::READ_TIMED_OUT or READ_INTERRUPTED with
    // nothing read.
    int fillWaiting(const timeval* limit);

    // While a request is being read, reads stop at its end: a malformed
    // request cannot pull in the next one or wait for input.
    void limitToRequest(int length);
    void endRequestLimit();
    // Bytes of the get area not yet read.
    int available() const { return int(egptr() - gptr()); }
    int lengthWidth() const { return lengthWidth_; }
    int putAreaSize() const { return int(out_.size()); }
    int getAreaSize() const { return int(in_.size()); }

  protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    int sync() override;
    pos_type seekoff(off_type offset, std::ios::seekdir direction,
                     std::ios::openmode mode) override;
    std::streambuf* setbuf(char*, std::streamsize) override { return nullptr; }
    virtual int doallocate();

  private:
    bool ready_();
    int widthForMode_() const;
    // Writes a length field of the stream's mode at out.
    void encodeLength_(char* out, int length) const;
    // Parses the length field at the next unread byte: its value, or -1
    // while incomplete, or -2 when it is no number at all.
    long decodeLength_() const;
    bool send_(const char* data, int length);
    // Sends what is buffered and makes room behind the unread input: the
    // room, or -1.
    int roomForInput_();
    bool growPutArea_();

    iostreamb* stream_;
    std::vector<char> in_;
    std::vector<char> out_;
    long requestStart_ = -1;  // offset of the open request in the put area
    int lengthWidth_ = 0;
    TransparentIOPtr io_;
    bool malformed_ = false;
    int requestLength_ = 0;
    char* realEnd_ = nullptr;  // end of the get area while reads are limited
    long consumedBefore_ = 0;  // bytes dropped from the get area's front
};

// The RPC stream over its own buffer.
class TIOrpcstream : public iostreamb {
  public:
    TIOrpcstream();
    ~TIOrpcstream() override;

    void attach(const TransparentIOPtr& io);
    void detach();
    TIOrpcbuf* rdbuf() { return &buffer_; }

    bool needInput() const { return needInput_; }
    void needInput(bool on) { needInput_ = on; }

  private:
    TIOrpcbuf buffer_;
    bool needInput_ = true;
};

#endif
