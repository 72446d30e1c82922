#ifndef QD_API_SSP_CPLUSPLUS_WRITE_SCALARS_H
#define QD_API_SSP_CPLUSPLUS_WRITE_SCALARS_H

#include "api/cplusplus/public/qd_api_languagestring.h"
#include "api/ssp/cplusplus/readwrite.h"

// The token writers of the definition text. Each appends its value's text to the
// output and never fails.

QD_VALUE_WRITER(QDIntegerWriter, long);

QD_VALUE_WRITER(QDBooleanWriter, bool);

// "%f": six decimals, never an exponent.
QD_VALUE_WRITER(QDFloatWriter, double);

// A C string: letters, digits and a fixed set of punctuation as they are,
// the usual control escapes, everything else as \x and two hex digits, so
// that the text survives being embedded in any item.
QD_VALUE_WRITER_WITH(QDCStringWriter, RString, bool, quoted);

// The language code, ":" and the text as one C string.
QD_VALUE_WRITER_WITH(QDLanguageStringWriter, QD_API_LanguageString, bool, quoted);

#endif
