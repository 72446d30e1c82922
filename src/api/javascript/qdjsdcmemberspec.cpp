// The script class QD_DC_API_MemberSpec (qdjsdcvalueclasses.h); its list,
// QD_DC_API_MemberSpecArray, is all its base's.

#include "api/javascript/qdjsdcframe.h"
#include "api/javascript/qdjsdcvalueclasses.h"

namespace {

using qdjs::DCPart;
using Member = QD_DC_API_MemberSpec;

}  // namespace

const JSPropertySpec QDJS_QD_DC_API_MemberSpec::properties[] = {
    JS_PSG("type", getter<&qdjs::dcTypeName<Member>>, 0),
    JS_PSG("name", getter<&DCPart<&Member::name>::text>, 0),
    JS_PSG("values", getter<&DCPart<&Member::enumspec>::object<QDJS_QD_DC_API_EnumSpec>>, 0),
    JS_PSG("def", getter<&qdjs::dcLiteralDefault<Member>>, 0),
    JS_PSG("access", getter<&qdjs::dcAccessKeyword<Member>>, 0),
    JS_PSG("caption", getter<&DCPart<&Member::captionspec>::object<QDJS_QD_DC_API_CaptionSpec>>, 0),
    JS_PS_END,
};
