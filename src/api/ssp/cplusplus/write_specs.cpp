/*
 * Composes the definition text of parameter specs from nested writers. Most items pass through
 * SSP_SpecWriter, which puts a tag and a value into parentheses; SSP_ParamSpecWriter strings the
 * items of one parameter together, and SSP_ParamSpecsWriter wraps the whole list. Composite
 * writers mostly build in a local scratch string and append it to out only on success, so a
 * failure deep inside leaves no half-written item. Errors gather on the way out, the innermost
 * first.
 */
#include "api/ssp/cplusplus/write_specs.h"

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/write_scalars.h"
#include "api/ssp/cplusplus/write_typename.h"
#include "api/ssp/cplusplus/write_value.h"
#include "common/utils/qdassert.h"

// A tag T and a value text 5 give (T: 5). Reason 1 means the tag could not be written and reason 2
// the value, both quoting the tag, added behind the inner writer's own errors.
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
    return SSP_SpecWriter::frame(dc_kwType, SSP_TypeNameWriter(value_), out);
}

ErrorPrivate SSP_NameSpecWriter::write(RString& out) {
    return SSP_SpecWriter::frame(dc_kwName, QDTagWriter(value_), out);
}

ErrorPrivate SSP_NecessitySpecWriter::write(RString& out) {
    // A necessity that was not given leaves no item at all and counts as success, unlike the
    // in/out item below, which is written each time.
    if (!value_.given) return ssp_no_error();
    return SSP_SpecWriter::frame(dc_kwNecessity, QDTagWriter(value_.string()), out);
}

ErrorPrivate SSP_InOutSpecWriter::write(RString& out) {
    return SSP_SpecWriter::frame(dc_kwInOut, QDTagWriter(value_.string()), out);
}

ErrorPrivate SSP_DefaultSpecWriter::write(RString& out) {
    // Must come before the dereference below, because a default without literal has no value to
    // write.
    if (!value_.hasLiteral()) return ssp_no_error();
    return SSP_SpecWriter::frame(dc_kwDefault, SSP_ValueWriter(*value_.literal(), 1), out);
}

ErrorPrivate SSP_EnumSpecWriter::write(RString& out) {
    // An empty enumeration is left out here, since SSP_EnumWriter asserts that it has at least one
    // value.
    if (value_.count() == 0) return ssp_no_error();
    return SSP_SpecWriter::frame(dc_kwValues, SSP_EnumWriter(value_), out);
}

ErrorPrivate SSP_EnumWriter::write(RString& out) {
    QD_ASSERT(value_.count() > 0, "SSP_EnumWriter::write(): no values");
    RString scratch;
    ErrorPrivate result;
    SSP_ValuePtr value;
    SSP_CaptionSpec captions;
    // get() fills value and captions for index i and ends the loop when it returns false.
    for (int i = 0; value_.get(i, value, captions); ++i) {
        result.add(SSP_NamedValueWriter(SSP_NamedValue(value, captions)).write(scratch));
        if (result.error()) return result;
    }
    out += scratch;
    return result;
}

ErrorPrivate SSP_NamedValueWriter::write(RString& out) {
    // The pointer is dereferenced just below, so a nil value has to be caught first.
    QD_ASSERT(value_.value().ok(), "SSP_NamedValueWriter::write(): nil value");
    RString scratch("(");
    ErrorPrivate result = SSP_ValueWriter(*value_.value(), 1).write(scratch);
    if (result.error()) return result;
    out += scratch;
    out += ")";
    return result;
}

ErrorPrivate SSP_RangeSpecWriter::write(RString& out) {
    if (!value_.hasBound()) return ssp_no_error();
    return SSP_SpecWriter::frame(dc_kwRange, SSP_RangeWriter(value_.lower(), value_.upper()), out);
}

namespace {
// An open bound as its keyword, else its value; 50063/reason after the
// value writer's reasons when the value cannot be written.
ErrorPrivate writeBound(const SSP_ValuePtr& bound, const RString& keyword, int reason,
                        RString& out) {
    if (!bound.ok()) {
        out += keyword;
        return ErrorPrivate();
    }
    ErrorPrivate result = SSP_ValueWriter(*bound, 1).write(out);
    if (result.error()) result.add(ssp_error(SSP_RangeWriter::kModule, reason));
    return result;
}
}  // namespace

// Bounds with the texts 1 and 10 give 1-10. With a nil upper bound the text is 1- followed by
// dc_maxpos, so both sides of the dash are filled in either case. Reason 1 stands for the lower
// bound, 2 for the upper.
ErrorPrivate SSP_RangeWriter::write(RString& out) {
    RString scratch;
    ErrorPrivate result = writeBound(lower_, dc_maxneg, 1, scratch);
    if (result.error()) return result;
    scratch += "-";
    result.add(writeBound(upper_, dc_maxpos, 2, scratch));
    if (result.error()) return result;
    out += scratch;
    return result;
}

ErrorPrivate SSP_CaptionSpecWriter::write(RString& out) {
    if (value_.count() == 0) return ssp_no_error();
    return SSP_SpecWriter::frame(dc_kwCaption, SSP_CaptionListWriter(value_), out);
}

// Appends directly to out, so captions written before a failure remain there. A caller that needs
// all or nothing must pass a scratch string, as SSP_ParamSpecWriter does by way of its own.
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
    // The language code serves as the tag of the item, so a caption without one has no valid form.
    // This is treated as a caller's mistake and goes to QD_FAIL, not into an error record.
    if (value_.language.isEmpty()) {
        RString text("SSP_CaptionWriter::write(): language not ok (was: \"");
        text += value_.language.code();
        text += "\")";
        QD_FAIL(text.c_str());
    }
    return SSP_SpecWriter::frame(value_.language.code(), QDCStringWriter(value_.text, true), out);
}

ErrorPrivate SSP_PromptSpecWriter::write(RString& out) {
    return SSP_SpecWriter::frame(dc_kwPrompt, QDBooleanWriter(value_.prompt), out);
}

ErrorPrivate SSP_ParamSpecWriter::write(RString& out) {
    if (value_.type().type() == SSP_Type::T_UNDEF) return ssp_error(kModule, 1);
    RString scratch;
    ErrorPrivate result;
    SSP_TypeSpecWriter type(value_.type());
    SSP_NameSpecWriter name(value_.name());
    SSP_NecessitySpecWriter necessity(value_.necessity());
    SSP_InOutSpecWriter inout(value_.inout());
    SSP_DefaultSpecWriter def(value_.def());
    SSP_EnumSpecWriter values(value_.values());
    SSP_RangeSpecWriter range(value_.range());
    // The order of this array is the order of the items in the text. The writers are named locals
    // because the array keeps plain pointers to them, which must stay valid throughout the loop;
    // absent optional items simply add nothing.
    QDWriterBase* const writers[] = {&type, &name, &necessity, &inout, &def, &values, &range};
    for (QDWriterBase* writer : writers) {
        result.add(writer->write(scratch));
        if (result.error()) return result;
    }
    if (options_ & SSP_WRITE_CAPTIONS) {
        result.add(SSP_CaptionSpecWriter(value_.captions()).write(scratch));
        if (result.error()) return result;
    }
    // Captions and prompt appear only when their option bit is set. Once selected, the prompt is
    // written for false as well as for true.
    if (options_ & SSP_WRITE_PROMPT) {
        SSP_PromptSpec prompt;
        prompt.prompt = value_.prompt();
        result.add(SSP_PromptSpecWriter(prompt).write(scratch));
        if (result.error()) return result;
    }
    out += scratch;
    return result;
}

// Each spec gets its own parentheses inside the outer pair: no specs give (), two give
// ((...)(...)). The first spec that fails drops the whole list, including the specs already
// written to scratch.
ErrorPrivate SSP_ParamSpecsWriter::write(RString& out) {
    RString scratch("(");
    ErrorPrivate result;
    SSP_ParamSpec spec;
    for (int i = 0; value_.get(i, spec); ++i) {
        scratch += "(";
        result.add(SSP_ParamSpecWriter(spec, options_).write(scratch));
        if (result.error()) return result;
        scratch += ")";
    }
    scratch += ")";
    out += scratch;
    return result;
}
