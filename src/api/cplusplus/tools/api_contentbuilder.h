#ifndef QD_API_CPLUSPLUS_TOOLS_API_CONTENTBUILDER_H
#define QD_API_CPLUSPLUS_TOOLS_API_CONTENTBUILDER_H

#include <cstdint>
#include <vector>

#include "api/cplusplus/public/qd_api.h"

// Module number of the builder's own reasons; code 1: the content ended
// before the text the document's object announces.
enum { API_CONTENTBUILDER_SOURCE = 70023, API_CONTENTBUILDER_READ_FAILED = 1 };

class APIContentBuilderUser;

struct APIContentBuilderIn {
    QD_API_String objectIdentifier;
    APIContentBuilderUser* user = nullptr;
    // 0: source anchors that lead nowhere are left out; any other value:
    // every anchor takes part. Bit 2 asks for the body of an HTML text.
    int mode = 0;
};

struct APIContentBuilderOut {
    QD_API_Error error;
    // The assembled output in the assembling form, else empty.
    QD_API_Content content;
};

struct APIContentBuilderSrcArg {
    QD_API_Object document;
    QD_API_Object anchor;
    // Empty when the link leads to a whole document or nowhere.
    QD_API_Object dstAnchor;
    // Empty when the destination was not found.
    QD_API_Object dstDocument;
    bool start = true;
    bool reachable = true;
};

struct APIContentBuilderDstArg {
    QD_API_Object document;
    QD_API_Object anchor;
    bool start = true;
};

struct APIContentBuilderHeaderArg {
    QD_API_Object document;
    // The text before the body.
    QD_API_String head;
    int count = 0;
    // count records, valid during the call.
    const APIContentBuilderSrcArg* anchors = nullptr;
};

struct APIContentBuilderContentArg {
    QD_API_Object document;
    QD_API_Content content;
};

// The client of a build. Every callback answers true to go on, false to end
// the walk. Bit 0 of flags selects the assembling form, whose callbacks put
// replacement text into text (handed over empty).
class APIContentBuilderUser {
  public:
    APIContentBuilderUser() = default;
    virtual ~APIContentBuilderUser() = default;

    virtual bool headerCallback(const APIContentBuilderHeaderArg& arg, QD_API_String& text);
    virtual bool srcAnchorCallback(const APIContentBuilderSrcArg& arg, QD_API_String& text);
    virtual bool dstAnchorCallback(const APIContentBuilderDstArg& arg, QD_API_String& text);
    virtual bool headerCallback(const APIContentBuilderHeaderArg& arg);
    virtual bool srcAnchorCallback(const APIContentBuilderSrcArg& arg);
    virtual bool dstAnchorCallback(const APIContentBuilderDstArg& arg);
    virtual bool contentCallback(const APIContentBuilderContentArg& arg);

    enum { ASSEMBLE = 1 };
    int flags = 0;
};

// Per anchor, prepared once before the walk.
struct APIContentBuilderAnchorArgs {
    enum Kind { NEITHER = 0, SOURCE, DESTINATION };
    Kind kind = NEITHER;
    APIContentBuilderSrcArg src;
    APIContentBuilderDstArg dst;
};

// One end of an anchor in the text.
struct AnchorPosition {
    enum { HEADER = 0, DESTINATION = 1, OTHER = 2 };
    int index = 0;
    uint32_t position = 0;
    int kind = OTHER;
    bool isStart = true;

    bool lessThan(const AnchorPosition& other) const {
        if (position != other.position) return position < other.position;
        return kind < other.kind;
    }
};

// Walks a document's text together with its anchors in position order over
// any client API connection and hands the pieces to a user.
class APIContentBuilder {
  public:
    // api is not owned.
    explicit APIContentBuilder(QD_API* api) : api_(api) {}
    ~APIContentBuilder() = default;
    APIContentBuilder(const APIContentBuilder&) = delete;
    APIContentBuilder& operator=(const APIContentBuilder&) = delete;

    APIContentBuilderOut build(const APIContentBuilderIn& in);

  private:
    QD_API* api_;
};

#endif
