#ifndef QD_API_JAVASCRIPT_QDJSCONTENT_H
#define QD_API_JAVASCRIPT_QDJSCONTENT_H

// The script class QD_API_Content: a document's content as a byte stream
// that a script reads in pieces or whole, or splits as a multipart body.
// Copies share the stream: what one holder reads is consumed for all.
//
//   JSObject* c = QDJS_Content::wrap(cx, content);   // shares the stream
//   QD_API_Content* mine = QDJS_Content::unwrap(value);   // null: none
//
// A content handle without a stream is taken as the empty content.

#include <jsapi.h>

#include <memory>

#include "api/cplusplus/public/qd_api_content.h"
#include "api/javascript/engine/jsclass.h"

class QDJS_Content : public jse::ScriptClass<QDJS_Content, QD_API_Content> {
  public:
    static constexpr const char* name = "QD_API_Content";
    static const JSFunctionSpec methods[];
    static const JSPropertySpec properties[];
    static std::unique_ptr<QD_API_Content> construct(JSContext* cx, const JS::CallArgs& args);
    static constexpr jse::ConvertHook convert = refuseInstanceConversion;

    // A content of no bytes, at its end from the start.
    static QD_API_Content emptyContent();
};

#endif
