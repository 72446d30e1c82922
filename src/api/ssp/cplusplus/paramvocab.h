#ifndef QD_API_SSP_CPLUSPLUS_PARAMVOCAB_H
#define QD_API_SSP_CPLUSPLUS_PARAMVOCAB_H

#include <cstdint>

#include "api/cplusplus/private/error_private.h"
#include "common/utils/str.h"

// The small facts of a parameter description besides its type, default, values,
// range and captions: its name, necessity, direction and prompt flag.

struct SSP_NameSpec {
    RString name;

    // Empty when the names are equal byte for byte; else 50060/1.
    static ErrorPrivate match(const SSP_NameSpec& own, const SSP_NameSpec& other);
};

struct SSP_NecessitySpec {
    enum Code : int32_t { REQUIRED = 0, OPTIONAL = 1 };

    bool given = false;  // the definition text stated a necessity
    int32_t necessity = REQUIRED;

    // "required" or "optional"; another code is a fatal assertion.
    const RString& string() const;
};

struct SSP_InOutSpec {
    enum Code : int32_t { S_IN = 0, S_OUT = 1, S_INOUT = 2 };

    int32_t direction = S_IN;

    // "in", "out" or "inout"; another code is a fatal assertion.
    const RString& string() const;
};

struct SSP_PromptSpec {
    bool prompt = true;
};

#endif
