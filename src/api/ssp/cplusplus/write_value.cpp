/*
 * Writes one scalar value as text by choosing, from the value's type, a scalar class to take the
 * value into and a writer to print it. SSP_ValueWriter::write makes that choice, and the writeAs
 * template does the common work for each case. The string mode reaches only the two string types.
 */
#include "api/ssp/cplusplus/write_value.h"

#include "api/ssp/cplusplus/value_scalars.h"
#include "api/ssp/cplusplus/write_scalars.h"
#include "common/utils/qdassert.h"

namespace {
// The value taken into a Scalar (a type error here is a fatal assertion)
// and written by a Writer made over the scalar's value and the form given.
template <class Scalar, class Writer, class... Form>
ErrorPrivate writeAs(const SSP_Value& value, const char* typeError, RString& out, Form... form) {
    Scalar scalar;
    // The condition also fills the scalar, so it has to run before scalar.value() is read below.
    QD_ASSERT(!scalar.set(value).error(), typeError);
    return Writer(scalar.value(), form...).write(out);
}
}  // namespace

ErrorPrivate SSP_ValueWriter::write(RString& out) {
    // Any mode other than 1 writes strings without quotes.
    const bool quoted = stringMode_ == 1;
    switch (value_.type()) {
        case SSP_Type::T_STRING:
            return writeAs<SSP_Value_String, QDCStringWriter>(
                value_, "SSP_ValueWriter::write() (T_STRING): type error", out, quoted);
        case SSP_Type::T_INTEGER:
            return writeAs<SSP_Value_Integer, QDIntegerWriter>(
                value_, "SSP_ValueWriter::write() (T_INTEGER): type error", out);
        case SSP_Type::T_FLOAT:
            return writeAs<SSP_Value_Float, QDFloatWriter>(
                value_, "SSP_ValueWriter::write() (T_FLOAT): type error", out);
        case SSP_Type::T_BOOLEAN:
            return writeAs<SSP_Value_Boolean, QDBooleanWriter>(
                value_, "SSP_ValueWriter::write() (T_BOOLEAN): type error", out);
        case SSP_Type::T_QD_API_LANGUAGESTRING:
            return writeAs<SSP_Value_QD_API_LanguageString, QDLanguageStringWriter>(
                value_, "SSP_ValueWriter::write() (T_QD_API_LANGUAGESTRING): type error", out,
                quoted);
        // Types without a case end here, with the type's name in the failure text.
        default: {
            RString text("SSP_ValueWriter::write(): cannot write a value of type ");
            text += SSP_Type::string(value_.type());
            QD_FAIL(text.c_str());
        }
    }
}
