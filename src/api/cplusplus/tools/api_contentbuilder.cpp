#include "api/cplusplus/tools/api_contentbuilder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "api/cplusplus/private/content_multi.h"
#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/error_private.h"
#include "common/server/htmlbody.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

bool APIContentBuilderUser::headerCallback(const APIContentBuilderHeaderArg&, QD_API_String&) {
    return true;
}
bool APIContentBuilderUser::srcAnchorCallback(const APIContentBuilderSrcArg&, QD_API_String&) {
    return true;
}
bool APIContentBuilderUser::dstAnchorCallback(const APIContentBuilderDstArg&, QD_API_String&) {
    return true;
}
bool APIContentBuilderUser::headerCallback(const APIContentBuilderHeaderArg&) {
    return true;
}
bool APIContentBuilderUser::srcAnchorCallback(const APIContentBuilderSrcArg&) {
    return true;
}
bool APIContentBuilderUser::dstAnchorCallback(const APIContentBuilderDstArg&) {
    return true;
}
bool APIContentBuilderUser::contentCallback(const APIContentBuilderContentArg&) {
    return true;
}

namespace {

bool hasValue(const QD_API_Object& object, const char* key, QD_API_String& value) {
    return object.value(QD_API_String(key), value);
}

bool valueIs(const QD_API_Object& object, const char* key, const char* expected) {
    QD_API_String value;
    return hasValue(object, key, value) && value.compare(expected) == 0;
}

// An integer with the base taken from the text (0x hexadecimal, 0 octal);
// end points behind it.
long readInteger(const char* text, const char** end) {
    char* stop = nullptr;
    const long value = std::strtol(text, &stop, 0);
    if (end) *end = stop;
    return value;
}

// Collects the reasons of an operation; true when they now hold an error.
bool collect(ErrorPrivate& reasons, const QD_API_Error& error) {
    reasons.add(error.impl_());
    return reasons.error();
}

class Build {
  public:
    Build(QD_API* api, const APIContentBuilderIn& in) : api_(api), in_(in), user_(*in.user) {}

    APIContentBuilderOut run();

  private:
    bool assembling() const { return (user_.flags & APIContentBuilderUser::ASSEMBLE) != 0; }
    bool fetch();
    // Calls an operation whose only input is the document's identifier;
    // false when its reasons hold an error.
    template <typename In, typename Out>
    bool askAboutDocument(Out (QD_API::*operation)(const In&), Out& out);
    // Calls an operation on the object of an anchor's GOid (traced after
    // label); the caller judges the reply's error.
    template <typename In, typename Out>
    Out askAboutAnchor(Out (QD_API::*operation)(const In&), const QD_API_Object& anchor,
                       const char* label);
    bool makeArguments();
    bool makeSrcArg(const QD_API_Object& anchor, APIContentBuilderSrcArg& arg);
    bool extractBody();
    bool takesPart(const APIContentBuilderAnchorArgs& args) const;
    bool walkText();
    bool walkWhole();
    bool callAnchor(int index, bool isStart);
    bool readExactly(uint32_t n, std::string& out);
    void readFailed();
    void append(const QD_API_String& text);
    void appendContent(const QD_API_Content& content);
    QD_API_Content output();

    QD_API* api_;
    const APIContentBuilderIn& in_;
    APIContentBuilderUser& user_;
    ErrorPrivate reasons_;
    QD_API_Object document_;
    std::vector<QD_API_Object> anchors_;
    std::vector<APIContentBuilderAnchorArgs> args_;
    QD_API_Content content_;
    ContentImpl_Multi* multi_ = nullptr;
    ContentImplPtr multiPtr_;
    bool readFailed_ = false;
};

template <typename In, typename Out>
bool Build::askAboutDocument(Out (QD_API::*operation)(const In&), Out& out) {
    In in;
    in.objectIdentifier = in_.objectIdentifier;
    out = (api_->*operation)(in);
    return !collect(reasons_, out.error);
}

template <typename In, typename Out>
Out Build::askAboutAnchor(Out (QD_API::*operation)(const In&), const QD_API_Object& anchor,
                          const char* label) {
    In in;
    anchor.value(QD_API_String("GOid"), in.objectIdentifier);
    QD_TRACE("DEB_CONTENTBUILDER", label << in.objectIdentifier.string());
    return (api_->*operation)(in);
}

bool Build::fetch() {
    QD_API_object_Out object;
    if (!askAboutDocument(&QD_API::object, object)) return false;
    document_ = object.object;

    QD_API_srcAnchors_Out srcs;
    if (!askAboutDocument(&QD_API::srcAnchors, srcs)) return false;
    QD_API_dstAnchors_Out dsts;
    if (!askAboutDocument(&QD_API::dstAnchors, dsts)) return false;

    for (const QD_API_ObjectArray* list : {&srcs.objects, &dsts.objects}) {
        for (int i = 0; i < list->count(); ++i) {
            QD_API_Object anchor;
            list->object(i, anchor);
            anchors_.push_back(anchor);
        }
    }
    if (!makeArguments()) return false;

    QD_API_content_Out content;
    if (!askAboutDocument(&QD_API::content, content)) return false;
    content_ = content.content;
    return true;
}

bool Build::makeArguments() {
    QD_TRACE("DEB_CONTENTBUILDER", "makeArguments");
    args_.resize(anchors_.size());
    for (size_t i = 0; i < anchors_.size(); ++i) {
        APIContentBuilderAnchorArgs& args = args_[i];
        if (valueIs(anchors_[i], "TAnchor", "Src")) {
            args.kind = APIContentBuilderAnchorArgs::SOURCE;
            if (!makeSrcArg(anchors_[i], args.src)) return false;
        } else if (valueIs(anchors_[i], "TAnchor", "Dest")) {
            args.kind = APIContentBuilderAnchorArgs::DESTINATION;
            args.dst.document = document_;
            args.dst.anchor = anchors_[i];
        }
    }
    return true;
}

// Finds where a source anchor leads. A destination that cannot be found
// makes the anchor unreachable; that is no failure of the build.
bool Build::makeSrcArg(const QD_API_Object& anchor, APIContentBuilderSrcArg& arg) {
    QD_TRACE("DEB_CONTENTBUILDER", "makeSrcArg()");
    arg.document = document_;
    arg.anchor = anchor;
    QD_API_String hint;
    if (hasValue(anchor, "Hint", hint)) {
        arg.reachable = hint.length() >= 4 && std::string(hint.string(), 4) == "URL:";
        return true;
    }
    QD_API_dstOfSrcAnchor_Out dst =
        askAboutAnchor(&QD_API::dstOfSrcAnchor, anchor, "GOid of source: ");
    if (dst.error.error()) {
        arg.reachable = false;
        return true;
    }
    if (collect(reasons_, dst.error)) return false;
    if (!valueIs(dst.object, "TAnchor", "Dest")) {
        arg.dstDocument = dst.object;
        return true;
    }
    arg.dstAnchor = dst.object;
    QD_API_objectByAnchor_Out by =
        askAboutAnchor(&QD_API::objectByAnchor, dst.object, "GOid of dest: ");
    if (by.error.error()) {
        arg.reachable = false;
        return true;
    }
    if (collect(reasons_, by.error)) return false;
    arg.dstDocument = by.object;
    return true;
}

// Replaces the content by the body of its HTML text.
bool Build::extractBody() {
    std::string text;
    char buffer[1024];
    for (;;) {
        const int n = content_.read(buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            readFailed();
            return false;
        }
        text.append(buffer, n);
    }
    HTMLBody extractor;
    RString body;
    extractor.getBody(RString(text.data(), static_cast<int>(text.size())), body);
    content_ = QD_API_Content(QD_API_String(body));
    return true;
}

void Build::readFailed() {
    QD_API_String quote;
    QD_API_String goid;
    const bool hasGoid = hasValue(document_, "GOid", goid);
    QD_API_String serv;
    if ((!hasValue(document_, "Name", quote) || hasValue(document_, "Serv", serv)) && hasGoid)
        quote = goid;
    UniversalErrorEntry reason(API_CONTENTBUILDER_READ_FAILED, quote.impl_());
    reason.setSource(API_CONTENTBUILDER_SOURCE);
    reasons_.add(reason);
    readFailed_ = true;
}

bool Build::readExactly(uint32_t n, std::string& out) {
    out.assign(n, '\0');
    uint32_t got = 0;
    while (got < n) {
        const int r = content_.read(&out[got], static_cast<int>(n - got));
        if (r <= 0) {
            readFailed();
            return false;
        }
        got += static_cast<uint32_t>(r);
    }
    return true;
}

void Build::append(const QD_API_String& text) {
    if (text.length() > 0) appendContent(QD_API_Content(text));
}

void Build::appendContent(const QD_API_Content& content) {
    multi_->add(content.impl_());
}

// A sequence needs at least one part; an output without any becomes a
// content that reports an error when read instead of stopping the process.
QD_API_Content Build::output() {
    if (multi_->parts() == 0) {
        return QD_API_Content(ContentPrivate(ContentImplPtr(new ContentImpl_Error()), nullptr));
    }
    multi_->commit();
    return QD_API_Content(ContentPrivate(multiPtr_, nullptr));
}

bool Build::takesPart(const APIContentBuilderAnchorArgs& args) const {
    return in_.mode != 0 || args.kind != APIContentBuilderAnchorArgs::SOURCE || args.src.reachable;
}

// Calls the user for one end of an anchor; false when the user ends the walk.
bool Build::callAnchor(int index, bool isStart) {
    APIContentBuilderAnchorArgs& args = args_[index];
    QD_API_String text;
    bool goOn = true;
    if (valueIs(anchors_[index], "TAnchor", "Src")) {
        QD_TRACE("DEB_CONTENTBUILDER",
                 "source anchor: " << isStart << ", reachable = " << args.src.reachable);
        args.src.start = isStart;
        goOn = assembling() ? user_.srcAnchorCallback(args.src, text)
                            : user_.srcAnchorCallback(args.src);
    } else if (valueIs(anchors_[index], "TAnchor", "Dest")) {
        QD_TRACE("DEB_CONTENTBUILDER", "destination anchor: " << isStart);
        args.dst.start = isStart;
        goOn = assembling() ? user_.dstAnchorCallback(args.dst, text)
                            : user_.dstAnchorCallback(args.dst);
    }
    if (goOn && assembling()) append(text);
    return goOn;
}

bool Build::walkText() {
    QD_TRACE("DEB_CONTENTBUILDER", "api_build_content_text()");
    // Head: the text before the body.
    uint32_t bodyOffset = 0;
    std::string head;
    QD_API_String offsetText;
    if (hasValue(document_, "BodyOffset", offsetText)) {
        bodyOffset = static_cast<uint32_t>(readInteger(offsetText.string(), nullptr));
        QD_TRACE("DEB_CONTENTBUILDER", "BodyOffset = " << bodyOffset);
        if (!readExactly(bodyOffset, head)) return false;
        QD_TRACE("DEB_CONTENTBUILDER", "@@" << head << "@@");
    }

    // Both ends of every anchor that takes part, in text order.
    std::vector<AnchorPosition> items;
    for (size_t i = 0; i < anchors_.size(); ++i) {
        if (!takesPart(args_[i])) continue;
        QD_API_String position;
        if (!hasValue(anchors_[i], "Position", position)) continue;
        const char* rest = nullptr;
        AnchorPosition start;
        start.index = static_cast<int>(i);
        start.position = static_cast<uint32_t>(readInteger(position.string(), &rest));
        AnchorPosition end = start;
        end.position = static_cast<uint32_t>(readInteger(rest, nullptr));
        end.isStart = false;
        QD_API_String linkType;
        hasValue(anchors_[i], "LinkType", linkType);
        if (valueIs(anchors_[i], "TAnchor", "Dest")) {
            start.kind = AnchorPosition::DESTINATION;
        } else if (linkType.compare("background") == 0 || linkType.compare("htmllink") == 0 ||
                   (linkType.compare("intag") == 0 && start.position < bodyOffset)) {
            start.kind = AnchorPosition::HEADER;
        } else {
            start.kind = AnchorPosition::OTHER;
        }
        end.kind = start.kind;
        items.push_back(start);
        items.push_back(end);
    }
    QD_TRACE("DEB_CONTENTBUILDER", "sorting anchors");
    std::stable_sort(
        items.begin(), items.end(),
        [](const AnchorPosition& a, const AnchorPosition& b) { return a.lessThan(b); });

    // Header: the anchors of the leading run of header items.
    QD_TRACE("DEB_CONTENTBUILDER", "searching for anchors in head");
    std::vector<APIContentBuilderSrcArg> headerAnchors;
    size_t next = 0;
    for (; next < items.size() && items[next].kind == AnchorPosition::HEADER; ++next) {
        headerAnchors.push_back(args_[items[next].index].src);
        headerAnchors.back().start = items[next].isStart;
    }
    APIContentBuilderHeaderArg header;
    header.document = document_;
    header.head = QD_API_String(head.data(), static_cast<int>(head.size()));
    header.count = static_cast<int>(headerAnchors.size());
    header.anchors = headerAnchors.data();
    QD_TRACE("DEB_CONTENTBUILDER",
             "calling header callback (num anchors = " << header.count << ")");
    QD_API_String headerText;
    const bool goOn =
        assembling() ? user_.headerCallback(header, headerText) : user_.headerCallback(header);
    if (!goOn) return false;
    if (assembling()) append(headerText);

    // Body: the text between anchor positions and the anchors' ends.
    const int64_t length = content_.length();
    uint32_t current = bodyOffset;
    std::string text;
    bool ended = false;
    for (; next < items.size() && !ended; ++next) {
        const AnchorPosition& item = items[next];
        if (static_cast<int64_t>(item.position) > length) break;
        // The text is read once, front to back: a position inside what was
        // already read counts as the current position.
        QD_TRACE("DEB_CONTENTBUILDER",
                 "current pos: " << current << ", last pos: " << item.position);
        if (item.position > current) {
            QD_TRACE("DEB_CONTENTBUILDER", "getting content: " << item.position - current);
            if (!readExactly(item.position - current, text)) return true;
            current = item.position;
            const QD_API_String piece(text.data(), static_cast<int>(text.size()));
            if (assembling()) {
                append(piece);
            } else if (!user_.contentCallback({document_, QD_API_Content(piece)})) {
                ended = true;
                break;
            }
        }
        QD_TRACE("DEB_CONTENTBUILDER", "handling anchor");
        ended = !callAnchor(item.index, item.isStart);
    }

    // Tail: the rest of the text up to the content's length.
    if (!ended && length > current) {
        QD_TRACE("DEB_CONTENTBUILDER", "getting final part of content: " << length - current);
        if (!readExactly(static_cast<uint32_t>(length - current), text)) return true;
        const QD_API_String piece(text.data(), static_cast<int>(text.size()));
        if (assembling()) {
            append(piece);
        } else {
            user_.contentCallback({document_, QD_API_Content(piece)});
        }
    }
    return true;
}

bool Build::walkWhole() {
    if (assembling()) {
        appendContent(content_);
    } else if (!user_.contentCallback({document_, content_})) {
        return false;
    }
    for (size_t i = 0; i < anchors_.size(); ++i) {
        if (!takesPart(args_[i])) continue;
        if (!callAnchor(static_cast<int>(i), true)) break;
    }
    return true;
}

APIContentBuilderOut Build::run() {
    APIContentBuilderOut out;
    if (fetch()) {
        QD_API_String mimeType;
        hasValue(document_, "MimeType", mimeType);
        std::string type(mimeType.string(), mimeType.length());
        std::transform(type.begin(), type.end(), type.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (assembling()) {
            multi_ = new ContentImpl_Multi();
            multiPtr_ = ContentImplPtr(multi_);
        }
        bool deliver = true;
        if (type == "text/html" && (in_.mode & 2) && !extractBody()) {
            deliver = false;
        } else if (type == "text/html" || type == "text/plain") {
            deliver = walkText();
        } else {
            deliver = walkWhole();
        }
        if (assembling() && deliver && !readFailed_ && !reasons_.error()) out.content = output();
    }
    out.error = QD_API_Error::fromPrivate_(reasons_);
    return out;
}

}  // namespace

APIContentBuilderOut APIContentBuilder::build(const APIContentBuilderIn& in) {
    QD_ASSERT(in.user != nullptr, "APIContentBuilder::build(): no callbacks");
    return Build(api_, in).run();
}
