#ifndef QD_API_SSP_CPLUSPLUS_TYPE_H
#define QD_API_SSP_CPLUSPLUS_TYPE_H

#include <cstdint>

#include "common/utils/str.h"

// The closed set of value types of the document-class layer.
class SSP_Type {
  public:
    enum Code : int32_t {
        T_UNDEF = 0,
        T_STRING = 1,
        T_INTEGER = 2,
        T_FLOAT = 3,
        T_BOOLEAN = 4,
        T_QD_API_OBJECT = 5,
        T_QD_API_OBJECTARRAY = 6,
        T_QD_API_CONTENT = 7,
        T_QD_API_STRINGARRAY = 8,
        T_QD_API_ERROR = 9,
        T_QD_API_ATTRIBUTE = 10,
        T_QD_API_LANGUAGESTRING = 11,
        T_QD_DC_API_POINTER = 12,
        T_QD_DC_API_CLASSDEFINITION = 13,
        T_QD_DC_API_MEMBERSPECARRAY = 14,
        T_QD_DC_API_METHOD = 15,
        T_QD_DC_API_METHODARRAY = 16,
        T_QD_DC_API_PARAMSPECARRAY = 17,
    };
    static constexpr int32_t kLastCode = 17;

    // How a member of the type is stored in a class instance.
    enum Kind { K_SCALAR = 0, K_OBJECT = 1, K_POINTER = 2 };

    SSP_Type() = default;
    SSP_Type(int32_t code) : code_(code) {}

    int32_t code() const { return code_; }
    operator int32_t() const { return code_; }

    // The type's name, a constant that lives as long as the process; a code
    // outside 0..17 is a fatal assertion.
    static const RString& string(int32_t code);
    static int kind(int32_t code);

  private:
    int32_t code_ = T_UNDEF;
};

#endif
