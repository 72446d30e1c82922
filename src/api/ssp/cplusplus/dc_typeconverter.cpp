#include "api/ssp/cplusplus/dc_typeconverter.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/typespec.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/verbose.h"

namespace {
const char kTrace[] = "DEB_DC_API";
// A content argument is read in pieces of this size.
constexpr int kContentPiece = 1204;
// The reason for a content argument whose stream failed (quote: the name).
enum { kContentFailed = 6 };

// Only the C locale's white space may follow a number.
bool onlySpaceFrom(const char* rest) {
    while (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\v' || *rest == '\f' ||
           *rest == '\r')
        ++rest;
    return *rest == '\0';
}

// The whole content as one text; false when the stream fails (its reasons
// are added to errors).
bool readWhole(QD_API_Content content, RString& text, ErrorPrivate& errors) {
    char piece[kContentPiece];
    while (!content.eof()) {
        const int n = content.read(piece, kContentPiece);
        if (n < 0) {
            errors.add(content.error().impl_());
            return false;
        }
        if (n == 0) break;
        text.append(piece, n);
    }
    return true;
}
}  // namespace

bool DC_TypeConverter::string2integer(const char* text, int& value) {
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 0);
    if (!onlySpaceFrom(end)) return false;
    // A number outside int would come back cut to other digits.
    if (errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
    value = static_cast<int>(number);
    return true;
}

bool DC_TypeConverter::string2float(const char* text, double& value) {
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    if (!onlySpaceFrom(end)) return false;
    value = number;
    return true;
}

bool DC_TypeConverter::string2boolean(const char* text, bool& value) {
    for (const char* word : {"true", "TRUE", "1"})
        if (std::strcmp(text, word) == 0) {
            value = true;
            return true;
        }
    for (const char* word : {"false", "FALSE", "0"})
        if (std::strcmp(text, word) == 0) {
            value = false;
            return true;
        }
    return false;
}

ErrorPrivate DC_TypeConverter::string2value(DC_API_Private& engine, SSP_Type type,
                                            const RString& text, SSP_ValuePtr& value) {
    switch (type.code()) {
        case SSP_Type::T_UNDEF:
            return ssp_no_error();
        case SSP_Type::T_STRING:
            value = new SSP_Value_String(text);
            return ssp_no_error();
        case SSP_Type::T_INTEGER: {
            int number = 0;
            if (!string2integer(text.c_str(), number)) return ssp_error(kModule, 1, text);
            value = new SSP_Value_Integer(number);
            return ssp_no_error();
        }
        case SSP_Type::T_FLOAT: {
            double number = 0;
            if (!string2float(text.c_str(), number)) return ssp_error(kModule, 2, text);
            value = new SSP_Value_Float(number);
            return ssp_no_error();
        }
        case SSP_Type::T_BOOLEAN: {
            bool truth = false;
            if (!string2boolean(text.c_str(), truth)) return ssp_error(kModule, 3, text);
            value = new SSP_Value_Boolean(truth);
            return ssp_no_error();
        }
        case SSP_Type::T_QD_API_CONTENT:
            value = new SSP_Value_QD_API_Content(QD_API_Content(QD_API_String(text.c_str())));
            return ssp_no_error();
        case SSP_Type::T_QD_API_LANGUAGESTRING:
            if (text.length() < 3 || text[2] != ':') return ssp_error(kModule, 5, text);
            value = new SSP_Value_QD_API_LanguageString(QD_API_LanguageString(
                QD_API_String(text.substring(0, 1)), QD_API_String(text.substring(3))));
            return ssp_no_error();
        case SSP_Type::T_QD_DC_API_POINTER: {
            SSP_Value_Ptr* pointer = new SSP_Value_Ptr;
            value = pointer;
            const ErrorPrivate result = engine.read(text, RString(), *pointer);
            if (result.error()) value = nullptr;
            return result;
        }
        default:
            if (text.length() == 0) value = SSP_TypeSpec(type).value();
            return ssp_no_error();
    }
}

ErrorPrivate DC_TypeConverter::convert(DC_API_Private& engine, const SSP_ParamSpecs& specs,
                                       const SSP_ParametersPtr& in, SSP_ParametersPtr& out) {
    out = new SSP_Parameters;
    if (!in.ok()) return ssp_no_error();
    RString name;
    SSP_ValuePtr argument;
    for (int i = 0; in->get(i, name, argument); ++i) {
        QD_TRACE(kTrace, "DC_TypeConverter::convert(): converting param " << name.c_str());
        SSP_ParamSpec spec;
        if (!specs.get(name, spec)) continue;
        const SSP_Type wanted = spec.type().type();
        const SSP_Type given = argument.ok() ? argument->type() : SSP_Type();
        ErrorPrivate errors;
        SSP_ValuePtr converted;
        if (given == wanted) {
            converted = argument;
        } else if (given == SSP_Type::T_STRING) {
            const RString& text = static_cast<const SSP_Value_String&>(*argument).value();
            errors.add(string2value(engine, wanted, text, converted));
        } else if (given == SSP_Type::T_QD_API_CONTENT) {
            RString text;
            if (readWhole(static_cast<const SSP_Value_QD_API_Content&>(*argument).value(), text,
                          errors))
                errors.add(string2value(engine, wanted, text, converted));
            else
                errors.add(ssp_error(kModule, kContentFailed, name));
        }
        if (errors.error()) return errors;
        if (!converted.ok())
            return ssp_error(kModule, 4, SSP_Type::string(given), SSP_Type::string(wanted));
        out->insert(SSP_Variable(name, converted));
    }
    return ssp_no_error();
}
