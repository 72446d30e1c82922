#ifndef QD_COMMON_DISPATCH_TIORPCREADER_H
#define QD_COMMON_DISPATCH_TIORPCREADER_H

#include <cstdint>
#include <vector>

#include "common/Dispatch/tio.h"
#include "common/Dispatch/tiorpcbuf.h"

// Header of a received request.  After it is read, length() is the number
// of argument bytes that follow it in the request.
class TIORpcIHeader {
  public:
    TIORpcIHeader() = default;
    TIORpcIHeader(uint32_t number, int type) : number_(number), type_(type) {}
    uint32_t number() const { return number_; }
    int type() const { return type_; }
    int length() const { return length_; }

  private:
    friend TIOrpcstream& operator>>(TIOrpcstream& stream, TIORpcIHeader& header);
    uint32_t number_ = 0;
    int type_ = 0;
    int length_ = 0;
};

// Header of a request to send.
struct TIORpcOHeader {
    TIORpcOHeader(uint32_t n, int t) : number(n), type(t) {}
    uint32_t number;
    int type;
};

// Reads the next header when a complete request is buffered; otherwise reads
// once from the channel and leaves needInput set while the request is still
// incomplete.  From a header on, reads stop at the end of its request until
// the request is done (TIORpcReader does that).
TIOrpcstream& operator>>(TIOrpcstream& stream, TIORpcIHeader& header);
// Opens a request and writes its number and type; the arguments follow.
TIOrpcstream& operator<<(TIOrpcstream& stream, const TIORpcOHeader& header);

class TIORpcReader;
// Reads one request's arguments; the stream stands at the first of them.
typedef void (*TIORpcHandler)(TIORpcReader* reader, TIORpcIHeader* header, TIOrpcstream* stream);

// Called when input arrives on the stream's channel: reads the next complete
// request and hands it to the handler registered for its message type.
class TIORpcReader : public TransparentIOUser {
  public:
    // On a writer's stream (not owned).
    TIORpcReader(TIOrpcstream* stream, int count);
    // On a channel of its own: negotiates with the peer first.
    TIORpcReader(const TransparentIOPtr& io, int count, bool binary);
    virtual ~TIORpcReader();
    TIORpcReader(const TIORpcReader&) = delete;
    TIORpcReader& operator=(const TIORpcReader&) = delete;

    void inputReady(TransparentIO* io) override;
    void outputReady(TransparentIO* io) override {}
    // The wait for a reply is the read that takes it, when the loop has
    // nothing else to serve.
    AwaitResult serveAwaitedInput(TransparentIO* io, const timeval* limit) override;
    // The reader whose table serves that request.
    virtual TIORpcReader* readerFor(uint32_t number) { return this; }
    // The peer closed the connection, or its input cannot be read any more.
    virtual void connectionClosed(TransparentIO* io) = 0;

    void setHandler(int type, TIORpcHandler handler);
    TIORpcHandler handlerFor(int type) const;
    int count() const { return int(table_.size()); }
    TIOrpcstream* stream() const { return stream_; }

  private:
    // Registers for input; a request already buffered is served in the
    // next pass.
    void registerWithChannel_();
    void serveBufferedRequestNextPass_();
    // Runs the handler of one request and skips what it left unread.
    void dispatchRequest_(TIORpcIHeader& header);
    // Serves the next request, reading once when none is buffered and the
    // stream needs input; reports a closed connection.
    void serveInput_();

    std::vector<TIORpcHandler> table_;
    TIOrpcstream* stream_;
    TransparentIOPtr io_;
    bool ownsStream_ = false;
};

#endif
