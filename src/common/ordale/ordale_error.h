#ifndef QD_COMMON_ORDALE_ORDALE_ERROR_H
#define QD_COMMON_ORDALE_ORDALE_ERROR_H

#include <cstdint>

class istreamb;
class ostreamb;

// An error value as it travels below the client API: one signed 32-bit
// integer with the error class in bits 8 to 15 and the code within the class
// in bits 0 to 7. Classes 0 to 4 are valid (4 is the document cache); any
// other class byte reads as class 5, "not a valid error class". The value -1
// means that no error value is set; it is not a success.

// What a registered error class answers about the values of its class.
class ErrorClass {
  public:
    virtual int classId() const = 0;
    virtual const char* className() const = 0;
    // The text of a value in a language number 0 to 8 (see langnames.h).
    virtual const char* getDescription(int32_t value, int language) const = 0;
    virtual bool ok(int32_t value) const = 0;
    virtual int okCode() const = 0;

  protected:
    ~ErrorClass() = default;
};

class Error {
  public:
    enum { MAX_CLASS = 4, INVALID_CLASS = 5 };

    Error() : value_(-1) {}
    Error(int32_t value) : value_(value) {}

    int32_t value() const { return value_; }
    operator int32_t() const { return value_; }

    // The class byte of value when it is 0 to 4, else 5.
    static int classId(int32_t value);
    static int code(int32_t value) { return value & 0xff; }

    int classId() const { return value_ == -1 ? INVALID_CLASS : classId(value_); }
    int code() const { return code(value_); }
    const char* className() const;
    const char* description(int language) const;
    // True when the class is valid and the code is 0.
    bool ok() const;

    // Registers an error class in the slot of its class number.
    static void use(const ErrorClass* errorClass);

  protected:
    int32_t value_;
};

// On the RPC stream an error value is one int.
istreamb& operator>>(istreamb& in, Error& error);
ostreamb& operator<<(ostreamb& out, const Error& error);

#endif
