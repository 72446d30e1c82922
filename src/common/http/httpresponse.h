#ifndef QD_COMMON_HTTP_HTTPRESPONSE_H
#define QD_COMMON_HTTP_HTTPRESPONSE_H

// An HTTP response without its body: the status line and an embedded header.
// Either built member by member and written out with get(), or filled by its
// byte-at-a-time parser, which hands over to the header once the status line
// is complete. A status line longer than HttpHeader::kMaxLineBytes makes the
// parser fail.

#include "common/http/httpmessage.h"
#include "common/utils/str.h"

class HTTPResponse : public HttpMessageHead {
  public:
    // Parse states 0 to 3 expect the letters of "HTTP", 4 the '/', then:
    enum State {
        VERSION_START = 5,  // first character of the version number
        VERSION = 6,        // reading the version
        WS1 = 7,            // blanks after the version
        DIGIT1 = 8,         // one digit of the status code read
        DIGIT2 = 9,         // two digits read
        DIGIT3 = 10,        // three digits read
        WS2 = 11,           // after the blank that follows the status code
        REASON = 12,        // reading the reason phrase
        CR = 13,            // CR after the status line; LF must follow
        HDR = 14,           // bytes go to the embedded header
        DONE = 15,          // the response is complete
        ERROR = 16          // a syntax error was found
    };

    HTTPResponse();
    HTTPResponse(const RString& version, const RString& status, const RString& reason);
    HTTPResponse(const HTTPResponse& other);
    HTTPResponse& operator=(const HTTPResponse& other);

    void setVersion(const RString& version) { version_ = version; }
    void setStatus(const RString& status) { status_ = status; }
    void setReason(const RString& reason) { reason_ = reason; }
    const RString& version() const { return version_; }
    const RString& status() const { return status_; }
    const RString& reason() const { return reason_; }

    // Ready to parse the next response on the same connection: an empty
    // status line and header, the parse at its start.
    void restart();

    bool add(char c);
    int add(const char* data, int count);
    // The bytes of the version or the reason phrase at the start of data.
    int firstLineRun(const char* data, int count) const;

    // version sep1 status sep2 reason lineEnd, then every field value as
    // name fieldSep value fieldEnd, then headerEnd.
    RString get(const RString& sep1, const RString& sep2, const RString& lineEnd,
                const RString& fieldSep, const RString& fieldEnd, const RString& headerEnd) const;

  private:
    void step_(char c);
    // A byte of the status line that must fit the part being read: when it
    // fits it is appended and the parse moves to next, else the parse fails.
    void take_(bool fits, char c, int next);
    int wholeStatusLine_(const char* data, int count);
    void headerMoved_() override;

    RString version_;
    RString status_;
    RString reason_;
};

#endif
