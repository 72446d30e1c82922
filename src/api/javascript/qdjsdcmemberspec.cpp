#include "api/javascript/qdjsdcmemberspec.h"

#include "api/javascript/qdjsdccaptionspec.h"
#include "api/javascript/qdjsdcenumspec.h"
#include "api/javascript/qdjsdcframe.h"
#include "api/javascript/qdjsdcvalues.h"
#include "api/javascript/qdjsvalues.h"
#include "common/utils/verbose.h"

namespace {

constexpr const char* ARRAY_TRACE = "DEB_JS_QDJSMEMBERSPECARRAY";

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

bool count(JSContext*, const JS::CallArgs& args, QD_DC_API_MemberSpecArray& members) {
    QD_TRACE(ARRAY_TRACE, "QDJS_QD_DC_API_MemberSpecArray::getProperty(): length");
    args.rval().setInt32(members.count());
    return true;
}

struct MemberElements {
    using List = QD_DC_API_MemberSpecArray;
    using Element = QD_DC_API_MemberSpec;
    using ElementClass = QDJS_QD_DC_API_MemberSpec;
    static constexpr bool enumerateByName = true;
    static bool at(const List& list, int index, Element& out) {
        return list.memberspec(index, out);
    }
    static bool named(const List& list, const QD_API_String& name, Element& out) {
        return list.memberspec(name, out);
    }
    static QD_API_String nameOf(const Element& member) { return member.name(); }
};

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

const JSPropertySpec QDJS_QD_DC_API_MemberSpecArray::properties[] = {
    JS_PSG("length", getter<&count>, 0),
    JS_PSG("count", getter<&count>, 0),
    JS_PS_END,
};

std::unique_ptr<QD_DC_API_MemberSpecArray> QDJS_QD_DC_API_MemberSpecArray::construct(
    JSContext* cx, const JS::CallArgs& args) {
    QD_TRACE(ARRAY_TRACE, "QDJS_QD_DC_API_MemberSpecArray::constructor()");
    return qdjs::dcConstructEmpty<QD_DC_API_MemberSpecArray>(
        cx, args, "QD_DC_API_MemberSpecArray.constructor: too many arguments");
}

bool QDJS_QD_DC_API_MemberSpecArray::convert(JSContext* cx, JS::HandleObject, JSType type,
                                             JS::MutableHandleValue) {
    return jse::refuseConversion(cx, "QDJS_QD_DC_API_MemberSpecArray", type, "cannot");
}

bool QDJS_QD_DC_API_MemberSpecArray::resolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id,
                                             bool* resolved) {
    QD_TRACE(ARRAY_TRACE, "QDJS_QD_DC_API_MemberSpecArray::resolve()");
    return qdjs::DCListElements<MemberElements>::resolve(cx, obj, id, resolved);
}

bool QDJS_QD_DC_API_MemberSpecArray::enumerate(JSContext* cx, JS::HandleObject obj) {
    QD_TRACE(ARRAY_TRACE, "QDJS_QD_DC_API_MemberSpecArray::enumerate()");
    return qdjs::DCListElements<MemberElements>::enumerate(cx, obj);
}
