#ifndef QD_COMMON_ORDALE_DCERROR_H
#define QD_COMMON_ORDALE_DCERROR_H

#include "common/ordale/ordale_error.h"

// The error class of the document cache (class 4) with its catalogue of
// texts in English and German; the other language columns fall back to
// English.
class DcErrorBase : public ErrorClass {
  public:
    // Fixed to 32 bits: a code from outside may be any number, and a check
    // refuses one off the catalogue.
    enum DcCode : int32_t {
        DC_NO_ERROR = 0,
        DC_REQUEST_PENDING,
        DC_NO_CONNECTION,
        DC_WRONG_VERSION,
        DC_NOT_INITIALIZED,
        DC_BAD_REQUEST,
        DC_BAD_DOCUMENT_NUMBER,
        DC_CANNOT_WRITE_LOCAL_STORE,
        DC_CANNOT_READ_LOCAL_STORE,
        DC_STORE_READ_ERROR,
        DC_WRITE_ERROR,
        DC_CLOSE_ERROR,
        DC_BAD_PATH,
        DC_NO_PATH,
        DC_CANNOT_OPEN_FILE,
        DC_CANNOT_READ_FILE,
        DC_CANNOT_WRITE_FILE,
        DC_CANNOT_CONNECT_CLIENT,
        DC_CANNOT_ACCEPT,
        DC_SOCKET_READ_ERROR,
        DC_SOCKET_WRITE_ERROR,
        DC_NO_HEADER,
        DC_TOO_MUCH_DATA,
        DC_TOO_FEW_DATA,
        DC_NO_RESPONSE,
        DC_NOT_IMPLEMENTED,
        DC_USER_BREAK,
        DC_INTERNAL_ERROR,
        DC_INVALID_OBJECT,
        DC_JOB_TIMED_OUT,
        DC_CANNOT_OPEN_PORT,
        DC_NO_DATA,
        DC_NO_PORT,
        DC_NOT_CACHED,
        DC_BAD_CACHE_TYPE,
        DC_CANNOT_WRITE_CACHE,
        DC_CANNOT_READ_CACHE,
        DC_NOTHING_TO_READ,
        DC_CANNOT_INSERT_CACHE,
        DC_CANNOT_CONNECT_REMOTE,
        DC_LOCK_REFUSED,
        DC_CANNOT_CREATE_LOCAL_STORE,
        DC_CANNOT_CREATE_CACHE_STORE,
        DC_CANNOT_CONNECT,
        DC_INVALID_ADDRESS,
        DC_NO_CHILDREN,
        DC_NO_DATA_HELD,
        DC_LOCK_DELETED,
        DC_NO_LOCK,
        DC_FREEZE_LOCK,
        DC_INVALID_HOST_NAME,
        DC_REMOTE_SERVER_STRANGE,
        DC_NO_MORE_INSERTIONS,
        DC_SIZE_UNKNOWN,
        DC_NO_SUCH_GATEWAY,
        DC_NO_SPACE,
        DC_NULL_LENGTH_DOCUMENT,
        DC_BAD_BYTE_RANGE,
        DC_NO_DESCRIPTION
    };
    enum { DC_CLASS = 4 };

    // The code of a document-cache value; every code above 57 reads as 58.
    static int dcCode(int32_t value);

    int classId() const override { return DC_CLASS; }
    const char* className() const override { return "Document Cache Error"; }
    const char* getDescription(int32_t value, int language) const override;
    bool ok(int32_t value) const override { return dcCode(value) == DC_NO_ERROR; }
    int okCode() const override { return DC_NO_ERROR; }
};

// A document-cache error value: 1024 plus a catalogue code. It describes
// itself without the error-class registry.
class DcError : public Error, public DcErrorBase {
  public:
    DcError(DcCode code) { *this = code; }
    DcError(int32_t value) { *this = value; }
    DcError(const DcError& other) = default;

    DcError& operator=(DcCode code);
    DcError& operator=(int32_t value);
    DcError& operator=(const DcError& other) = default;

    // The catalogue's test of any value stays in reach beside this one.
    using DcErrorBase::ok;
    bool ok() const { return DcErrorBase::ok(value_); }
    bool isOk() const { return ok(); }
    bool failed() const { return !ok(); }

    int classId() const override { return DcErrorBase::classId(); }
    const char* className() const override { return DcErrorBase::className(); }
    const char* description(int language) const { return getDescription(value_, language); }
    int dcCode() const { return DcErrorBase::dcCode(value_); }

    bool operator==(DcCode code) const;
    bool operator!=(DcCode code) const;
};

#endif
