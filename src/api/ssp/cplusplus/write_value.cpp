#include "api/ssp/cplusplus/write_value.h"

#include "api/ssp/cplusplus/value_scalars.h"
#include "api/ssp/cplusplus/write_scalars.h"
#include "common/utils/qdassert.h"

ErrorPrivate SSP_ValueWriter::write(RString& out) {
    const bool quoted = stringMode_ == 1;
    switch (value_.type()) {
        case SSP_Type::T_STRING: {
            SSP_Value_String v;
            QD_ASSERT(!v.set(value_).error(), "SSP_ValueWriter::write() (T_STRING): type error");
            return QDCStringWriter(v.value(), quoted).write(out);
        }
        case SSP_Type::T_INTEGER: {
            SSP_Value_Integer v;
            QD_ASSERT(!v.set(value_).error(), "SSP_ValueWriter::write() (T_INTEGER): type error");
            return QDIntegerWriter(v.value()).write(out);
        }
        case SSP_Type::T_FLOAT: {
            SSP_Value_Float v;
            QD_ASSERT(!v.set(value_).error(), "SSP_ValueWriter::write() (T_FLOAT): type error");
            return QDFloatWriter(v.value()).write(out);
        }
        case SSP_Type::T_BOOLEAN: {
            SSP_Value_Boolean v;
            QD_ASSERT(!v.set(value_).error(), "SSP_ValueWriter::write() (T_BOOLEAN): type error");
            return QDBooleanWriter(v.value()).write(out);
        }
        case SSP_Type::T_QD_API_LANGUAGESTRING: {
            SSP_Value_QD_API_LanguageString v;
            QD_ASSERT(!v.set(value_).error(),
                      "SSP_ValueWriter::write() (T_QD_API_LANGUAGESTRING): type error");
            return QDLanguageStringWriter(v.value(), quoted).write(out);
        }
        default: {
            RString text("SSP_ValueWriter::write(): cannot write a value of type ");
            text += SSP_Type::string(value_.type());
            QD_FAIL(text.c_str());
        }
    }
}
