#include "api/ssp/cplusplus/read_value.h"

#include "api/ssp/cplusplus/read_scalars.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/qdassert.h"

ErrorPrivate SSP_ValueReader::read(QDParseStream& stream) {
    QD_ASSERT(type_.type() != SSP_Type::T_UNDEF,
              "SSP_ValueReader::read(): UNDEF is not a valid type here");
    QD_ASSERT(stringForm_ >= 0 && stringForm_ <= 2,
              "SSP_ValueReader::read(): string form must be 0, 1 or 2");
    ErrorPrivate result;
    switch (type_.type()) {
        case SSP_Type::T_STRING: {
            RString text;
            if (stringForm_ == 0)
                result.add(QDStringReader(text).read(stream));
            else
                result.add(QDCStringReader(text, stringForm_ == 1).read(stream));
            if (!result.error()) out_ = new SSP_Value_String(text);
            break;
        }
        case SSP_Type::T_INTEGER: {
            int32_t number = 0;
            result.add(QDIntegerReader(number).read(stream));
            if (!result.error()) out_ = new SSP_Value_Integer(number);
            break;
        }
        case SSP_Type::T_FLOAT: {
            double number = 0;
            result.add(QDFloatReader(number).read(stream));
            if (!result.error()) out_ = new SSP_Value_Float(number);
            break;
        }
        case SSP_Type::T_BOOLEAN: {
            bool flag = false;
            result.add(QDBooleanReader(flag).read(stream));
            if (!result.error()) out_ = new SSP_Value_Boolean(flag);
            break;
        }
        case SSP_Type::T_QD_API_LANGUAGESTRING: {
            QD_API_LanguageString text;
            result.add(QDLanguageStringReader(text, stringForm_ != 2).read(stream));
            if (!result.error()) out_ = new SSP_Value_QD_API_LanguageString(text);
            break;
        }
        default:
            result.add(ssp_error(kModule, 1, SSP_Type::string(type_.type())));
            break;
    }
    return result;
}
