#include "api/ssp/cplusplus/write_specs.h"

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/write_scalars.h"
#include "api/ssp/cplusplus/write_typename.h"
#include "api/ssp/cplusplus/write_value.h"
#include "common/utils/qdassert.h"

ErrorPrivate SSP_SpecWriter::write(RString& out) {
    RString scratch("(");
    ErrorPrivate result = QDTagWriter(tag_).write(scratch);
    if (result.error()) {
        result.add(ssp_error(kModule, 1, tag_));
        return result;
    }
    scratch += ": ";
    result.add(valueWriter_.write(scratch));
    if (result.error()) {
        result.add(ssp_error(kModule, 2, tag_));
        return result;
    }
    out += scratch;
    out += ")";
    return result;
}

ErrorPrivate SSP_TypeSpecWriter::write(RString& out) {
    SSP_TypeNameWriter valueWriter(type_);
    return SSP_SpecWriter(dc_kwType, valueWriter).write(out);
}

ErrorPrivate SSP_NameSpecWriter::write(RString& out) {
    QDTagWriter valueWriter(name_);
    return SSP_SpecWriter(dc_kwName, valueWriter).write(out);
}

ErrorPrivate SSP_NecessitySpecWriter::write(RString& out) {
    if (!necessity_.given) return ssp_no_error();
    QDTagWriter valueWriter(necessity_.string());
    return SSP_SpecWriter(dc_kwNecessity, valueWriter).write(out);
}

ErrorPrivate SSP_InOutSpecWriter::write(RString& out) {
    QDTagWriter valueWriter(inout_.string());
    return SSP_SpecWriter(dc_kwInOut, valueWriter).write(out);
}

ErrorPrivate SSP_DefaultSpecWriter::write(RString& out) {
    if (!def_.hasLiteral()) return ssp_no_error();
    SSP_ValueWriter valueWriter(*def_.literal(), 1);
    return SSP_SpecWriter(dc_kwDefault, valueWriter).write(out);
}

ErrorPrivate SSP_EnumSpecWriter::write(RString& out) {
    if (values_.count() == 0) return ssp_no_error();
    SSP_EnumWriter valueWriter(values_);
    return SSP_SpecWriter(dc_kwValues, valueWriter).write(out);
}

ErrorPrivate SSP_EnumWriter::write(RString& out) {
    QD_ASSERT(values_.count() > 0, "SSP_EnumWriter::write(): no values");
    RString scratch;
    ErrorPrivate result;
    SSP_ValuePtr value;
    SSP_CaptionSpec captions;
    for (int i = 0; values_.get(i, value, captions); ++i) {
        result.add(SSP_NamedValueWriter(SSP_NamedValue(value, captions)).write(scratch));
        if (result.error()) return result;
    }
    out += scratch;
    return result;
}

ErrorPrivate SSP_NamedValueWriter::write(RString& out) {
    QD_ASSERT(entry_.value().ok(), "SSP_NamedValueWriter::write(): nil value");
    RString scratch("(");
    ErrorPrivate result = SSP_ValueWriter(*entry_.value(), 1).write(scratch);
    if (result.error()) return result;
    out += scratch;
    out += ")";
    return result;
}

ErrorPrivate SSP_RangeSpecWriter::write(RString& out) {
    if (!range_.hasBound()) return ssp_no_error();
    SSP_RangeWriter valueWriter(range_.lower(), range_.upper());
    return SSP_SpecWriter(dc_kwRange, valueWriter).write(out);
}

ErrorPrivate SSP_RangeWriter::write(RString& out) {
    RString scratch;
    ErrorPrivate result;
    if (!lower_.ok()) {
        scratch += dc_maxneg;
    } else {
        result.add(SSP_ValueWriter(*lower_, 1).write(scratch));
        if (result.error()) {
            result.add(ssp_error(kModule, 1));
            return result;
        }
    }
    scratch += "-";
    if (!upper_.ok()) {
        scratch += dc_maxpos;
    } else {
        result.add(SSP_ValueWriter(*upper_, 1).write(scratch));
        if (result.error()) {
            result.add(ssp_error(kModule, 2));
            return result;
        }
    }
    out += scratch;
    return result;
}

ErrorPrivate SSP_CaptionSpecWriter::write(RString& out) {
    if (captions_.count() == 0) return ssp_no_error();
    SSP_CaptionListWriter valueWriter(captions_);
    return SSP_SpecWriter(dc_kwCaption, valueWriter).write(out);
}

ErrorPrivate SSP_CaptionListWriter::write(RString& out) {
    ErrorPrivate result;
    SSP_Caption caption;
    for (int i = 0; captions_.element(i, caption); ++i) {
        result.add(SSP_CaptionWriter(caption).write(out));
        if (result.error()) break;
    }
    return result;
}

ErrorPrivate SSP_CaptionWriter::write(RString& out) {
    if (caption_.language.isEmpty()) {
        RString text("SSP_CaptionWriter::write(): language not ok (was: \"");
        text += caption_.language.code();
        text += "\")";
        QD_FAIL(text.c_str());
    }
    QDCStringWriter valueWriter(caption_.text, true);
    return SSP_SpecWriter(caption_.language.code(), valueWriter).write(out);
}

ErrorPrivate SSP_PromptSpecWriter::write(RString& out) {
    QDBooleanWriter valueWriter(prompt_.prompt);
    return SSP_SpecWriter(dc_kwPrompt, valueWriter).write(out);
}

ErrorPrivate SSP_ParamSpecWriter::write(RString& out) {
    if (spec_.type().type() == SSP_Type::T_UNDEF) return ssp_error(kModule, 1);
    RString scratch;
    ErrorPrivate result;
    SSP_TypeSpecWriter type(spec_.type());
    SSP_NameSpecWriter name(spec_.name());
    SSP_NecessitySpecWriter necessity(spec_.necessity());
    SSP_InOutSpecWriter inout(spec_.inout());
    SSP_DefaultSpecWriter def(spec_.def());
    SSP_EnumSpecWriter values(spec_.values());
    SSP_RangeSpecWriter range(spec_.range());
    QDWriterBase* const writers[] = {&type, &name, &necessity, &inout, &def, &values, &range};
    for (QDWriterBase* writer : writers) {
        result.add(writer->write(scratch));
        if (result.error()) return result;
    }
    if (options_ & SSP_WRITE_CAPTIONS) {
        result.add(SSP_CaptionSpecWriter(spec_.captions()).write(scratch));
        if (result.error()) return result;
    }
    if (options_ & SSP_WRITE_PROMPT) {
        SSP_PromptSpec prompt;
        prompt.prompt = spec_.prompt();
        result.add(SSP_PromptSpecWriter(prompt).write(scratch));
        if (result.error()) return result;
    }
    out += scratch;
    return result;
}

ErrorPrivate SSP_ParamSpecsWriter::write(RString& out) {
    RString scratch("(");
    ErrorPrivate result;
    SSP_ParamSpec spec;
    for (int i = 0; specs_.get(i, spec); ++i) {
        scratch += "(";
        result.add(SSP_ParamSpecWriter(spec, options_).write(scratch));
        if (result.error()) return result;
        scratch += ")";
    }
    scratch += ")";
    out += scratch;
    return result;
}
