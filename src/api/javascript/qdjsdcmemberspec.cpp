#include "api/javascript/qdjsdcframe.h"
#include "api/javascript/qdjsdcvalueclasses.h"
#include "api/javascript/qdjsdcvalues.h"
#include "api/javascript/qdjsvalues.h"

namespace {

using qdjs::dcReturnObject;
using qdjs::returnString;

bool type(JSContext* cx, const JS::CallArgs& args, QD_DC_API_MemberSpec& member) {
    return returnString(cx, args, type2string(member.type()));
}

bool memberName(JSContext* cx, const JS::CallArgs& args, QD_DC_API_MemberSpec& member) {
    return returnString(cx, args, member.name());
}

bool values(JSContext* cx, const JS::CallArgs& args, QD_DC_API_MemberSpec& member) {
    return dcReturnObject<QDJS_QD_DC_API_EnumSpec>(cx, args, member.enumspec());
}

bool def(JSContext* cx, const JS::CallArgs& args, QD_DC_API_MemberSpec& member) {
    return qdjs::dcvalue2jsval(cx, member.defaultspec().value(), args.rval());
}

bool accessKeyword(JSContext* cx, const JS::CallArgs& args, QD_DC_API_MemberSpec& member) {
    return returnString(cx, args, access2string(member.access()));
}

bool caption(JSContext* cx, const JS::CallArgs& args, QD_DC_API_MemberSpec& member) {
    return dcReturnObject<QDJS_QD_DC_API_CaptionSpec>(cx, args, member.captionspec());
}

}  // namespace

const JSPropertySpec QDJS_QD_DC_API_MemberSpec::properties[] = {
    JS_PSG("type", getter<&type>, 0),
    JS_PSG("name", getter<&memberName>, 0),
    JS_PSG("values", getter<&values>, 0),
    JS_PSG("def", getter<&def>, 0),
    JS_PSG("access", getter<&accessKeyword>, 0),
    JS_PSG("caption", getter<&caption>, 0),
    JS_PS_END,
};
