/*
 * Builds the text in a local buffer, the type name and then any class name in parentheses, and
 * appends it to out only after each tag write has succeeded.
 */
#include "api/ssp/cplusplus/write_typename.h"

#include "common/utils/qdassert.h"

ErrorPrivate SSP_TypeNameWriter::write(RString& out) {
    QD_ASSERT(value_.type() != SSP_Type::T_UNDEF,
              "SSP_TypeNameWriter::write(): refusing to write type T_UNDEF");
    RString buffer;
    ErrorPrivate result = QDTagWriter(SSP_Type::string(value_.type())).write(buffer);
    if (result.error()) return result;
    if (value_.className().length() != 0) {
        buffer += "(";
        result = QDTagWriter(value_.className()).write(buffer);
        if (result.error()) return result;
        buffer += ")";
    }
    out += buffer;
    return result;
}
