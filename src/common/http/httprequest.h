#ifndef QD_COMMON_HTTP_HTTPREQUEST_H
#define QD_COMMON_HTTP_HTTPREQUEST_H

// An HTTP request without its body: the request line and an embedded header.
// Either built member by member and written out with get(), or filled by its
// byte-at-a-time parser, which hands over to the header once the request
// line is complete. A request line longer than HttpHeader::kMaxLineBytes
// makes the parser fail.

#include "common/http/httpmessage.h"
#include "common/utils/str.h"

class HTTPRequest : public HttpMessageHead {
  public:
    // Parse states; the numbers are part of the interface.
    enum State {
        INIT = 0,      // nothing read yet
        METH = 1,      // reading the method
        WS1 = 2,       // blanks after the method
        URI = 3,       // reading the URI
        WS2 = 4,       // blanks after the URI
        VER = 5,       // reading the version
        CRSIMPLE = 6,  // CR after the URI of a simple request
        WS3 = 7,       // blanks after the version
        CRFULL = 8,    // CR after the version
        HDR = 9,       // bytes go to the embedded header
        DONE = 10,     // the request is complete
        ERROR = 11     // a syntax error was found
    };

    HTTPRequest();
    HTTPRequest(const RString& method, const RString& uri, const RString& version);

    void setMethod(const RString& method) { method_ = method; }
    void setUri(const RString& uri) { uri_ = uri; }
    void setVersion(const RString& version) { version_ = version; }
    const RString& method() const { return method_; }
    const RString& uri() const { return uri_; }
    const RString& version() const { return version_; }

    bool add(char c);
    int add(const char* data, int count);

    // method sep1 uri sep2 version lineEnd, then every field value as
    // name fieldSep value fieldEnd, then headerEnd.
    RString get(const RString& sep1, const RString& sep2, const RString& lineEnd,
                const RString& fieldSep, const RString& fieldEnd, const RString& headerEnd) const;

    // Splits the first Authorization value into its scheme and the decoded
    // user and password of Basic credentials; false when there is none.
    bool authorization(RString& scheme, RString& user, RString& password) const;

  private:
    void fail_(const char* text);
    void append_(char c);
    // A byte of the URI or the version: a blank or a line end ends the part,
    // which moves to afterBlank, or after CR or LF to the states that close
    // the request line; any other byte is appended.
    void word_(char c, RString& part, State afterBlank, State afterCR, State afterLF);
    void headerMoved_() override;

    RString method_;
    RString uri_;
    RString version_;
};

#endif
