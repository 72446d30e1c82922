#include "api/javascript/qdjsresource.h"

#include <string>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsconversions.h"
#include "common/resrep/res_errors.h"
#include "common/resrep/res_handler.h"
#include "common/resrep/res_variables.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

int QDJS_Res::warnlevel_ = 0;
namespace {
// The settings' first values, constants over the literals (never
// destroyed): the strings start over them with nothing allocated, and a
// setting's change replaces them.
RStringConstantRep kEnglish("en");
RStringConstantRep kResourceFolder("$HOME/lumigate");
}  // namespace
RString QDJS_Res::actLanguage_(kEnglish.rep);
RString QDJS_Res::defaultLanguage_(kEnglish.rep);
RString QDJS_Res::resDir_(kResourceFolder.rep);
QDJS_Res* QDJS_Res::instance_ = nullptr;
QDMutexLock QDJS_Res::lock_;

namespace {

// Sets one of the settings under the lock; the new value is traced after
// `traced`.
template <typename Value>
void setUnderLock(QDMutexLock& lock, Value& setting, const Value& value, const char* traced) {
    QDMutexGuard guard(&lock);
    setting = value;
    QD_TRACE("DEB_QD_RES", traced << setting);
}

}  // namespace

QDJS_Res::QDJS_Res() {
    QD_TRACE("DEB_QD_RESCALL", "QDJS_Res::QDJS_Res() called.");
}

QDJS_Res::QDJS_Res(const int& warnlevel, const RString& actlang, const RString& deflang,
                   const RString& resdir) {
    QD_TRACE("DEB_QD_RESCALL",
             "QDJS_Res::QDJS_Res(const int&, const RString&, const RString&, const RString&) "
             "called.");
    warnlevel_ = warnlevel;
    actLanguage_ = actlang;
    defaultLanguage_ = deflang;
    resDir_ = resdir;
}

QDJS_Res::~QDJS_Res() {
    QD_TRACE("DEB_QD_RESCALL", "QDJS_Res::~QDJS_Res() called.");
}

void QDJS_Res::instance(QDJS_Res* res) {
    QD_TRACE("DEB_QD_RESCALL", "void QDJS_Res::instance(QDJS_Res*) called.");
    QD_ASSERT(!instance_, "QDJS_Res::instance: already allocated!");
    instance_ = res;
}

QDJS_Res* QDJS_Res::instance() {
    QD_TRACE("DEB_QD_RESCALL", "QDJS_Res* QDJS_Res::instance() called.");
    QD_ASSERT(instance_, "QDJS_Res::instance: none allocated!");
    return instance_;
}

void QDJS_Res::setWarnlevel(const int& warn) {
    QD_TRACE("DEB_QD_RESCALL", "void QDJS_Res::setWarnlevel(const int&) called.");
    setUnderLock(lock_, warnlevel_, warn, "QDJS_Res::setWarnlevel: ");
}

void QDJS_Res::setActLanguage(const RString& language) {
    QDMutexGuard guard(&lock_);
    if (!language.isEmpty()) actLanguage_ = language;
}

void QDJS_Res::setDefaultLanguage(const RString& language) {
    QD_TRACE("DEB_QD_RESCALL", "void QDJS_Res::setDefaultLanguage(const RString&) called.");
    setUnderLock(lock_, defaultLanguage_, language, "QDJS_Res::setDefaultLanguage: ");
}

void QDJS_Res::setResDir(const RString& resdir) {
    QD_TRACE("DEB_QD_RESCALL", "void QDJS_Res::setResDir(const RString&) called.");
    setUnderLock(lock_, resDir_, resdir, "QDJS_Res::setResDir: ");
}

namespace {

RString rstring(const std::string& bytes) {
    return RString(bytes.data(), static_cast<int>(bytes.size()));
}

const UniversalErrorEntry& lastReason(const ErrorPrivate& error) {
    const UniversalError& reasons = error.reasons();
    return reasons[reasons.count() - 1];
}

bool reportResdefFailure(JSContext* cx, const UniversalErrorEntry& reason, const RString& path,
                         const RString& scope) {
    const bool loud = QDJS_Res::warnlevel() == 0;
    const RString where = QDJS_Res::resDir() + path;
    switch (reason.source()) {
        case RES_ERR_RECORD:
            if (reason.code() == 1)
                return jse::reportError(cx, "Scope '%s' is already defined!", scope.c_str());
            break;
        case RES_ERR_FILEMAKER:
            if (reason.code() == 1 && loud)
                return jse::reportError(
                    cx, "Path '%s' doesn't contain any resourcefiles of this name!", where.c_str());
            break;
        case RES_ERR_READDIR:
            if (reason.code() == 2 && loud)
                return jse::reportError(
                    cx, "Path '%s' doesn't contain any resourcefiles of this name!", where.c_str());
            if (reason.code() == 1)
                return jse::reportError(
                    cx, "Path '%s' couldn't be opened for scanning file entries!", where.c_str());
            break;
        default:
            break;
    }
    return true;
}

// resdef(path, scope): binds the scope to the resource files of the path.
bool resdef(JSContext* cx, unsigned argc, JS::Value* vp) {
    QD_TRACE("DEB_QD_RESCALL", "QDJSRes::res_res called.");
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (args.length() != 2)
        return jse::reportError(cx, "Illegal # of arguments; usage: resdef(path/res. file, scope)");
    std::string path, scope;
    if (!jse::valueToBytes(cx, args[0], path) || !jse::valueToBytes(cx, args[1], scope))
        return false;
    ErrorPrivate result = resourceDefine(rstring(path), rstring(scope));
    if (!result.error()) return true;
    return reportResdefFailure(cx, lastReason(result), rstring(path), rstring(scope));
}

// The arguments of lrc: identifier, scope, [variables,] default text.
struct LrcArguments {
    RString identifier;
    RString scope;
    RString text;
    RString2RStringMap variables;
};

bool stringArgument(JSContext* cx, JS::HandleValue value, RString& text, const char* message) {
    std::string bytes;
    if (!value.isString()) return jse::reportError(cx, "%s", message);
    if (!jse::stringBytes(cx, value.toString(), bytes)) return false;
    text = rstring(bytes);
    return true;
}

bool parseLrcArguments(JSContext* cx, const JS::CallArgs& args, LrcArguments& out) {
    QD_TRACE("DEB_QD_RESCALL", "const bool QDJS_Lrc::parseArgs called");
    const unsigned count = args.length();
    if (count != 3 && count != 4)
        return jse::reportError(
            cx, "Illegal # of arguments; usage: lrc(identifier, scope, [obj,] text)");
    if (!stringArgument(cx, args[0], out.identifier,
                        "Parameter 1 (identifier) has to be a string!") ||
        !stringArgument(cx, args[1], out.scope, "Parameter 2 (scope) has to be a string!"))
        return false;
    if (count == 3)
        return stringArgument(cx, args[2], out.text,
                              "Parameter 3 (default text) has to be a string!");
    if (!args[2].isObject())
        return jse::reportError(cx, "Parameter 3 (variables) has to be a JS object!");
    if (!stringArgument(cx, args[3], out.text, "Parameter 4 (default text) has to be a string!"))
        return false;
    JS::RootedObject variables(cx, &args[2].toObject());
    return jsobject2stringmap(cx, variables, out.variables);
}

// A failed lookup as a script error; false whether or not a message was
// reported, so the script ends either way.
bool reportLrcFailure(JSContext* cx, const UniversalErrorEntry& reason, const RString& scope,
                      const RString& resname) {
    QD_TRACE("DEB_QD_RESCALL", "const void QDJS_Lrc::reportLRCError called");
    const bool loud = QDJS_Res::warnlevel() == 0;
    const int32_t code = reason.code();
    switch (reason.source()) {
        case RES_ERR_MAP:
            if (!loud) return false;
            if (code == 4)
                return jse::reportError(cx, "%s could not be inserted into map (don't know why)!",
                                        reason.sourceName().c_str());
            if (code == 5)
                return jse::reportError(cx, "Resname '%s' was not found!", resname.c_str());
            if (code == 6)
                return jse::reportError(cx, "%s already found and can't be defined twice!",
                                        reason.quote().c_str());
            return false;
        case RES_ERR_RECORD:
            if (loud && code == 3)
                return jse::reportError(cx, "Scope '%s' was not found!", scope.c_str());
            return false;
        default:
            return jse::reportError(cx, "Unknown error code; source: %u, code: %u",
                                    static_cast<unsigned>(reason.source()),
                                    static_cast<unsigned>(code));
    }
}

// The context the repository names in the reasons of a resource file that
// has no path of its own: the calling script's file.
RString callerContext(JSContext* cx) {
    std::string file;
    unsigned line = 0;
    if (!jse::scriptedCaller(cx, file, line) || file.empty()) return "lrc";
    return rstring(file);
}

// lrc(identifier, scope, [variables,] text): the resource's text in the
// current language with its %name% variables filled in, else the text.
bool lrc(JSContext* cx, unsigned argc, JS::Value* vp) {
    QD_TRACE("DEB_QD_RESCALL", "QDJSRes::res_lrc called.");
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    LrcArguments in;
    if (!parseLrcArguments(cx, args, in)) return false;
    VariableObjectJSPtr variables = new VariableObjectJS();
    variables->setVarmap(in.variables);

    RString value;
    ErrorPrivate result = resourceLookup(in.scope, in.identifier, value, QDJS_Res::actLanguage(),
                                         in.text, callerContext(cx));
    QD_TRACE("DEB_QD_RES", "QDJS_Lrc::res_lrc: identifier: " << in.identifier << " default: "
                                                             << in.text << " value: " << value);
    if (result.error()) return reportLrcFailure(cx, lastReason(result), in.scope, in.identifier);

    RString substituted;
    (void)variables->substituteVariables(value.isEmpty() ? in.text : value, substituted);
    JSString* str = jse::newString(cx, substituted.c_str(), size_t(substituted.length()));
    if (!str) return false;
    args.rval().setString(str);
    return true;
}

}  // namespace

const JSFunctionSpec QDJS_Res::functions[] = {
    JS_FN("resdef", resdef, 1, JSPROP_ENUMERATE),
    JS_FN("lrc", lrc, 1, JSPROP_ENUMERATE),
    JS_FS_END,
};
