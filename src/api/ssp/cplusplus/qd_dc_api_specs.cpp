/*
 * Hands out captions, allowed values, defaults and bounds from the private copies the views hold.
 * Element lookups write out only when something was found, and values go through
 * dc_copyOrUndefined(), so callers get an object of their own and never a nil one.
 */
#include "api/ssp/cplusplus/qd_dc_api_specs.h"

#include "api/ssp/cplusplus/value_undefined.h"

QD_DC_API_Value dc_copyOrUndefined(const SSP_ValuePtr& value) {
    // Both branches produce a new object, so share_() can take it as it is; the copy constructor
    // of QD_DC_API_Value would duplicate it once more.
    return QD_DC_API_Value::share_(value.ok() ? value->copy() : new SSP_Value_Undefined);
}

QD_API_String QD_DC_API_CaptionElement::language() const {
    return QD_API_String(model_.language.code());
}

QD_API_String QD_DC_API_CaptionElement::text() const {
    return QD_API_String(model_.text);
}

bool QD_DC_API_CaptionSpec::element(int index, QD_DC_API_CaptionElement& out) const {
    SSP_Caption caption;
    if (!model_.element(index, caption)) return false;
    out = QD_DC_API_CaptionElement(caption);
    return true;
}

bool QD_DC_API_CaptionSpec::contains(const QD_API_String& language) const {
    const QDLanguage wanted(language.impl_());
    // A code that names no language gives an empty QDLanguage, which is refused before the
    // captions are searched.
    return !wanted.isEmpty() && model_.contains(wanted);
}

bool QD_DC_API_CaptionSpec::element(const QD_API_String& language,
                                    QD_DC_API_CaptionElement& out) const {
    const QDLanguage wanted(language.impl_());
    SSP_Caption caption;
    // The empty test comes first, so get() runs only for a real language; either failure leaves
    // out untouched.
    if (wanted.isEmpty() || !model_.get(wanted, caption)) return false;
    out = QD_DC_API_CaptionElement(caption);
    return true;
}

QD_DC_API_Value QD_DC_API_NamedValue::value() const {
    return dc_copyOrUndefined(value_);
}

bool QD_DC_API_EnumSpec::element(int index, QD_DC_API_NamedValue& out) const {
    SSP_ValuePtr value;
    SSP_CaptionSpec captions;
    if (!model_.get(index, value, captions)) return false;
    out = QD_DC_API_NamedValue(value, captions);
    return true;
}

QD_API_Error QD_DC_API_EnumSpec::element(const QD_DC_API_Value& value, bool& isElement) const {
    // The comparisons of the value classes stop the process on an undefined
    // operand; no value is an element.
    if (value.type() == QD_DC_API_T_UNDEF) {
        // This counts as a successful comparison, so the flag is written. type() also reports
        // undefined for a nil held value, so neither case reaches the model.
        isElement = false;
        return QD_API_Error();
    }
    // The local flag keeps a failed comparison from changing the caller's isElement.
    bool found = false;
    const ErrorPrivate result = model_.element(value.impl_(), found);
    if (!result.error()) isElement = found;
    return QD_API_Error::fromPrivate_(result);
}

QD_DC_API_Value QD_DC_API_DefaultSpec::value() const {
    return dc_copyOrUndefined(model_.literal());
}

QD_DC_API_Value QD_DC_API_RangeSpec::lower() const {
    return dc_copyOrUndefined(model_.lower());
}

QD_DC_API_Value QD_DC_API_RangeSpec::upper() const {
    return dc_copyOrUndefined(model_.upper());
}
