#include "api/ssp/cplusplus/signature_text.h"

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/read_paramspec.h"
#include "api/ssp/cplusplus/read_spec.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/write_specs.h"

namespace {

// One item of any tag whose value is a tag; reasons failed / wrongTag of
// the signature reader when it cannot be read or has another tag.
bool readNamedSpec(QDParseStream& stream, const RString& expected, RString& value, int failed,
                   int wrongTag, ErrorPrivate& result) {
    QDWhiteReader().read(stream);
    const int32_t position = stream.position();
    RString tag;
    QDTagReader valueReader(value);
    result.add(SSP_SpecReader(tag, valueReader).read(stream));
    if (result.error()) {
        result.add(ssp_error(DC_MethodSignatureReader::kModule, failed));
        return false;
    }
    if (tag != expected) {
        result.add(ssp_parse_error_at(DC_MethodSignatureReader::kModule, wrongTag, position));
        return false;
    }
    return true;
}

}  // namespace

ErrorPrivate DC_MethodSignatureReader::read(QDParseStream& stream) {
    ErrorPrivate result;
    RString className;
    RString methodName;
    RString language;
    RString context;
    if (!readNamedSpec(stream, dc_Class, className, 1, 2, result) ||
        !readNamedSpec(stream, dc_Method, methodName, 3, 4, result) ||
        !readNamedSpec(stream, dc_Language, language, 5, 6, result) ||
        !readNamedSpec(stream, dc_Context, context, 7, 8, result))
        return result;

    SSP_ParamSpecs paramSpecs;
    QDWhiteReader().read(stream);
    if (stream.peek() == '(') {
        const int32_t position = stream.position();
        RString tag;
        SSP_ParamSpecsReader listReader(paramSpecs);
        result.add(SSP_SpecReader(tag, listReader).read(stream));
        if (result.error()) {
            result.add(ssp_error(kModule, 9));
            return result;
        }
        if (tag != dc_Parameters) {
            result.add(ssp_parse_error_at(kModule, 10, position));
            return result;
        }
    }
    SSP_LanguageProps props(language);
    props.setContext(context);
    if (!result.error()) target_ = DC_MethodSignature(className, methodName, props, paramSpecs);
    return result;
}

// The names go through the tag writer: a name that is not a tag would make
// a text that reads back as another signature, or not at all.
ErrorPrivate DC_MethodSignatureWriter::write(RString& out) {
    RString scratch;
    ErrorPrivate result;
    const RString* const tags[] = {&dc_Class, &dc_Method, &dc_Language, &dc_Context};
    const RString* const names[] = {&value_.className(), &value_.methodName(), &value_.language(),
                                    &value_.context()};
    for (int i = 0; i < 4; ++i) {
        result.add(SSP_SpecWriter::frame(*tags[i], QDTagWriter(*names[i]), scratch));
        if (result.error()) return result;
    }
    if (value_.paramSpecs().count() > 0) {
        result.add(SSP_SpecWriter::frame(dc_Parameters,
                                         SSP_ParamSpecsWriter(value_.paramSpecs(), 0), scratch));
        if (result.error()) return result;
    }
    out += scratch;
    return result;
}
