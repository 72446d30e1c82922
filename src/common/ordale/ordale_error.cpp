/*
 * Splits an error value into class and code, and takes its texts from the class object that
 * Error::use() stored in a table indexed by class number. Registration must come before the
 * lookups: a valid class with an empty slot answers with the "not a used" text. The stream
 * operators carry the bare integer.
 */
#include "common/ordale/ordale_error.h"

#include <cstdio>

#include "common/Dispatch/iostreamb.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

const char NOT_VALID[] = "not a valid error class";
const char NOT_USED[] = "not a used error class";

const ErrorClass* registry[Error::MAX_CLASS + 1] = {};

}  // namespace

// The class byte alone decides: 0x0203 gives class 2, while 0x0700 gives 7, which is above
// MAX_CLASS and so becomes INVALID_CLASS.
int Error::classId(int32_t value) {
    int c = (value >> 8) & 0xff;
    return c <= MAX_CLASS ? c : INVALID_CLASS;
}

const char* Error::className() const {
    int c = classId();
    if (c == INVALID_CLASS) return NOT_VALID;
    return registry[c] ? registry[c]->className() : NOT_USED;
}

const char* Error::description(int language) const {
    int c = classId();
    if (c == INVALID_CLASS) return NOT_VALID;
    return registry[c] ? registry[c]->getDescription(value_, language) : NOT_USED;
}

bool Error::ok() const {
    if (verboseFlag) std::fprintf(stderr, "Error::ok(): class %s\n", className());
    return classId() != INVALID_CLASS && code() == 0;
}

void Error::use(const ErrorClass* errorClass) {
    QD_ASSERT(errorClass->okCode() == 0, "Error::use(): OK is not zero");
    QD_ASSERT(errorClass->classId() >= 0 && errorClass->classId() <= MAX_CLASS,
              "Error::use(): not a valid error class");
    // Just the pointer is stored, so the object must outlive every later lookup; registering the
    // same class number again replaces the earlier object.
    registry[errorClass->classId()] = errorClass;
}

istreamb& operator>>(istreamb& in, Error& error) {
    int value = 0;
    if (in >> value) error = Error(value);
    return in;
}

ostreamb& operator<<(ostreamb& out, const Error& error) {
    return out << int(error.value());
}
