#ifndef QD_API_JAVASCRIPT_QDJSHTMLJSPARSER_H
#define QD_API_JAVASCRIPT_QDJSHTMLJSPARSER_H

// The script class HTMLJavaScriptParser: the HTML script splitter
// (common/server/htmljsparser.h) for scripts. A script stores functions in
// the parser's properties htmlCB, javascriptCB, javascriptToAttributeCB,
// javascriptToValueCB, includeCB and errorCB and calls parse(text): each
// piece goes to the function of the global object that bears the name of the
// function stored for its kind, with the global object as `this` and the
// piece (or the error code) as the one argument. parse() remembers the names
// until reset(); a kind without a name is dropped. A failing callback does
// not stop the split: parse() then fails with the first failure (later ones
// follow it as reports).

#include <jsapi.h>

#include <memory>
#include <string>

#include "api/javascript/engine/jsclass.h"
#include "common/server/htmljsparser.h"

// Turns the splitter's pieces into calls of script functions by name.
class QDJS_HTMLJavaScriptParserUser : public HTMLJavaScriptParserUser {
  public:
    enum Kind { HTML, JAVASCRIPT, TO_ATTRIBUTE, TO_VALUE, INCLUDE, ERROR, KINDS };
    static const char* const propertyNames[KINDS];

    void setContext(JSContext* cx);
    void setName(Kind kind, const std::string& name) { names_[kind] = name; }
    const std::string& name(Kind kind) const { return names_[kind]; }
    void clearNames();

    // Before a parse: no failure kept.
    void startParse();
    // After it: false when a callback failed; the first failure (with the
    // later ones) is then the pending exception, or none when the script
    // was stopped.
    bool finishParse();

    void pureHTML(const RString& text, int line) override;
    void javascript(const RString& text, int line) override;
    void javaScriptToAttrib(const RString& text, int line) override;
    void javaScriptToValue(const RString& text, int line) override;
    void include(const RString& text, int line) override;
    void parseError(int code, int line) override;

  private:
    void callText(Kind kind, const RString& text);
    void call(Kind kind, JS::HandleValue argument);

    JSContext* cx_ = nullptr;
    std::string names_[KINDS];
    std::unique_ptr<JS::PersistentRootedValue> failure_;  // the kept exception
    bool failed_ = false;
    bool stopped_ = false;  // a callback ended the script: no more calls
};

struct QDJS_HTMLParserPrivate {
    HTMLJavaScriptParser splitter;
    QDJS_HTMLJavaScriptParserUser user;
    bool busy = false;  // inside parse(): its callbacks may not parse again
};

class QDJS_HTMLParser : public jse::ScriptClass<QDJS_HTMLParser, QDJS_HTMLParserPrivate> {
  public:
    static constexpr const char* name = "HTMLJavaScriptParser";
    static constexpr const char* missingInstanceText = "not an HTMLJavaScriptParser object";
    static const JSFunctionSpec methods[];

    static std::unique_ptr<QDJS_HTMLParserPrivate> construct(JSContext* cx,
                                                             const JS::CallArgs& args);
    static bool parse(JSContext* cx, const JS::CallArgs& args, QDJS_HTMLParserPrivate& parser);
    static bool reset(JSContext* cx, const JS::CallArgs& args, QDJS_HTMLParserPrivate& parser);
};

#endif
