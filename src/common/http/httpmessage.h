#ifndef QD_COMMON_HTTP_HTTPMESSAGE_H
#define QD_COMMON_HTTP_HTTPMESSAGE_H

#include "common/http/hdrfields.h"
#include "common/http/httphdr.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// What the request and the response share: the header block that follows
// their first line, the parse state with its partial line, feeding bytes to
// their parsers and writing the first line followed by the header block.

// The header half of a request or a response. Each parser has its own state
// numbers; complete() and ok() compare against its "done" and "error" states.
class HttpMessageHead : public RefCountedMTSafe {
  public:
    HttpMessageHead(const HttpMessageHead&) = delete;
    HttpMessageHead& operator=(const HttpMessageHead&) = delete;

    HttpCookieHeader& header() { return header_; }
    const HttpCookieHeader& header() const { return header_; }
    void setHeader(const HttpHeader& header) { header_.HttpHeader::operator=(header); }

    bool complete() const { return state_ == doneState_; }
    bool ok() const { return state_ != errorState_; }
    int state() const { return state_; }

    // Whether the first line is done and bytes now go to the header.
    bool readingHeader() const { return state_ == headerState_; }
    // While readingHeader(): hands the bytes to the header in one piece
    // instead of byte by byte; returns how many it accepted.
    int addHeaderBytes(const char* data, int count);

    // The bytes at the start of data that the first line's parser would
    // only append to the part being read, within the line limit: none
    // unless a parser says otherwise.
    int firstLineRun(const char*, int) const { return 0; }
    // Appends such a run to the part being read.
    void addFirstLineRun(const char* data, int run);

  protected:
    HttpMessageHead(int headerState, int doneState, int errorState);
    ~HttpMessageHead() override;

    // After the header took bytes: the message follows it into its done or
    // error state.
    virtual void headerMoved_() = 0;

    // Back to the first state with an empty header, keeping the storage.
    void restartHead_();

    // The partial line, active from its first use.
    PendingLine& pending();
    // Drops the partial line once the parser has finished or failed.
    void dropPendingWhenFinished();

    HttpCookieHeader header_;
    int state_;
    PendingLine pending_;
    int lineBytes_;

  private:
    const int headerState_;
    const int doneState_;
    const int errorState_;
};

// Feeds bytes to a byte parser until it completes or fails; returns how
// many bytes it accepted. The first line goes byte by byte but for the runs
// the parser names, the header in one piece.
template <class Parser>
int feedBytes(Parser& parser, const char* data, int count) {
    int accepted = 0;
    while (accepted < count && !parser.complete() && parser.ok()) {
        const char* rest = data + accepted;
        if (parser.readingHeader()) return accepted + parser.addHeaderBytes(rest, count - accepted);
        const int run = parser.firstLineRun(rest, count - accepted);
        if (run > 0) {
            parser.addFirstLineRun(rest, run);
            accepted += run;
        } else if (parser.add(*rest)) {
            ++accepted;
        } else {
            break;  // the parser failed at this byte
        }
    }
    return accepted;
}

// The six pieces of the first line, then every field as name fieldSep value
// fieldEnd, then headerEnd. The length is computed first and checked after
// writing; assertionText names the writer when the two differ.
RString writeHttpMessage(const RString* const (&firstLine)[6], const HeaderFields& fields,
                         const RString& fieldSep, const RString& fieldEnd, const RString& headerEnd,
                         const char* assertionText);

#endif
