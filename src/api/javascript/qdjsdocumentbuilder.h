#ifndef QD_API_JAVASCRIPT_QDJSDOCUMENTBUILDER_H
#define QD_API_JAVASCRIPT_QDJSDOCUMENTBUILDER_H

// The script class QD_API_DocumentBuilder: walks one stored document with
// its anchors (api/cplusplus/tools/api_contentbuilder.h) and calls global
// functions of the script for the pieces.
//
//   var b = new QD_API_DocumentBuilder({api: server, headerCB: header,
//                                       srcAnchorCB: link, dstAnchorCB: target,
//                                       contentCB: text});    // each optional
//   var r = b.build({objectidentifier: "0x00000700"});        // r.error
//
// Each callback gets one plain object: header {document, bodyoffset (the
// head text), anchors}, source anchor {document, anchor, dstanchor,
// dstdocument, start, reachable}, destination anchor {document, anchor,
// start}, content {document, content}. The functions are found by the names
// they had at construction, on the global object, at every call; an unnamed
// function is looked for as "anonymous". A callback that throws ends the
// walk and build() throws that exception; errors of the server come back
// in r.error.
//
// The builder keeps its own reference to the server object's connection,
// so the server object may be collected first.

#include <jsapi.h>

#include <memory>
#include <string>

#include "api/cplusplus/public/qd_api.h"
#include "api/cplusplus/tools/api_contentbuilder.h"
#include "api/javascript/engine/jsclass.h"

class QDJS_DocumentBuilderUser : public APIContentBuilderUser {
  public:
    enum Callback { HEADER, SOURCE_ANCHOR, DESTINATION_ANCHOR, CONTENT, CALLBACKS };
    static const char* const propertyNames[CALLBACKS];

    explicit QDJS_DocumentBuilderUser(const QD_APIHolderPtr& holder);

    void setName(Callback callback, const std::string& name) { names_[callback] = name; }
    const std::string& name(Callback callback) const { return names_[callback]; }

    // Runs one build on cx; false when a callback failed (its exception, or
    // the report that it was not found, is then pending).
    bool build(JSContext* cx, const QD_API_String& identifier, int mode, APIContentBuilderOut& out);
    bool busy() const { return busy_; }

    using APIContentBuilderUser::dstAnchorCallback;
    using APIContentBuilderUser::headerCallback;
    using APIContentBuilderUser::srcAnchorCallback;
    bool headerCallback(const APIContentBuilderHeaderArg& arg) override;
    bool srcAnchorCallback(const APIContentBuilderSrcArg& arg) override;
    bool dstAnchorCallback(const APIContentBuilderDstArg& arg) override;
    bool contentCallback(const APIContentBuilderContentArg& arg) override;

  private:
    // Calls the named function with the argument; true when it succeeded
    // or there is no name.
    bool callback(Callback callback, JS::HandleObject argument);
    // The argument's properties could not be made: the build stops.
    bool fail();

    QD_APIHolderPtr holder_;  // keeps the connection open
    APIContentBuilder builder_;
    std::string names_[CALLBACKS];
    JSContext* cx_ = nullptr;  // during a build
    bool failed_ = false;
    bool busy_ = false;
};

class QDJS_DocumentBuilder
    : public jse::ScriptClass<QDJS_DocumentBuilder, QDJS_DocumentBuilderUser> {
  public:
    static constexpr const char* name = "QD_API_DocumentBuilder";
    static const JSFunctionSpec methods[];

    static std::unique_ptr<QDJS_DocumentBuilderUser> construct(JSContext* cx,
                                                               const JS::CallArgs& args);
    static bool build(JSContext* cx, const JS::CallArgs& args, QDJS_DocumentBuilderUser& builder);
};

#endif
