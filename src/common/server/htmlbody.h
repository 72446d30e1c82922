#ifndef QD_COMMON_SERVER_HTMLBODY_H
#define QD_COMMON_SERVER_HTMLBODY_H

#include "common/server/parser.h"
#include "common/utils/str.h"

// Cuts an HTML page into the pieces needed to embed it in another page: the
// text up to the end of the body, the HEAD and BODY contents, the document
// type and the BODY tag's attributes.
class HTMLBody {
  public:
    HTMLBody();
    virtual ~HTMLBody() = default;
    HTMLBody(const HTMLBody&) = delete;
    HTMLBody& operator=(const HTMLBody&) = delete;

    // out receives the text up to the end of the body; false, with out
    // unchanged, when the text ends inside a quoted attribute value.
    bool getBody(const RString& text, RString& out);

    const RString& head() const { return head_; }
    const RString& body() const { return body_; }
    const RString& doctype() const { return doctype_; }
    const RString& bodyAttributes() const { return bodyAttributes_; }

  private:
    bool handle(const ParserEvent& event);
    void copyDefault(const TagEvent& event);
    // The end tag of HTML or BODY: the body ends here, unless the tag stands
    // inside NOFRAMES, where it is copied like any other.
    void endBody(const TagEvent& event);

    Parser parser_;
    RString all_;
    RString head_;
    RString body_;
    RString doctype_;
    RString bodyAttributes_;
    bool done_ = false;
    bool inNoframes_ = false;
    bool inBody_ = false;
    bool inHead_ = false;
};

#endif
