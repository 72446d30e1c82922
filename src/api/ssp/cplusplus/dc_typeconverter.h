#ifndef QD_API_SSP_CPLUSPLUS_DC_TYPECONVERTER_H
#define QD_API_SSP_CPLUSPLUS_DC_TYPECONVERTER_H

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/params.h"
#include "api/ssp/cplusplus/paramspecs.h"
#include "api/ssp/cplusplus/type.h"
#include "common/utils/str.h"

class DC_API_Private;

// Gives the arguments of a call by signature the types its parameters ask
// for: a string or a content argument is parsed into the wanted type, an
// argument of that type already passes unchanged (shared), anything else is
// refused. Reasons of module 70019: 1 not an integer, 2 not a float, 3 not a
// boolean word, 5 not a language string (quote: the text), 4 no conversion
// (quote: the argument's type, file: the wanted type).
struct DC_TypeConverter {
    enum { kModule = 70019 };

    // out always refers to a new list afterwards, holding the arguments
    // converted up to the first failure; arguments the specs do not declare
    // are left out.
    static ErrorPrivate convert(DC_API_Private& engine, const SSP_ParamSpecs& specs,
                                const SSP_ParametersPtr& in, SSP_ParametersPtr& out);
    // One text as a value of the type; value stays nil for a type that
    // takes no text (a structured type takes only the empty text, as its
    // empty value; undefined takes nothing). An instance pointer reads the
    // object the text identifies.
    static ErrorPrivate string2value(DC_API_Private& engine, SSP_Type type, const RString& text,
                                     SSP_ValuePtr& value);

    // strtol with base 0 (so "0x1A" and "017"), strtod, and exactly
    // "true"/"TRUE"/"1" or "false"/"FALSE"/"0"; only white space may follow
    // a number, and the empty text is 0. False, value unchanged, otherwise.
    static bool string2integer(const char* text, int& value);
    static bool string2float(const char* text, double& value);
    static bool string2boolean(const char* text, bool& value);
};

#endif
