// QDTP wire objects as a reply carries them: a header block, then wire
// objects one after another. The first byte picks the byte limit of an
// object (small limits reach the too-large path) and whether a header block
// comes first. Properties: the stream read whole and byte by byte gives the
// same objects up to the first too-large one (after that the stream is out
// of step and the reply unusable either way); no object holds more than the
// input; every typed object's value, written out again, reads back as the
// same value (a Reason's quote and file but for the carriage returns at
// their end, which the wire cannot carry); the header's version, action and length written into a
// request header read back alike.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/cplusplus/public/qd_api_stringarray.h"
#include "api/qdtp/qdtpheader.h"
#include "api/qdtp/qdtpobject.h"
#include "fuzz/fuzz_check.h"

namespace {

struct Read {
    std::string type;
    std::string data;
    bool complete;
    bool tooLarge;
    bool operator==(const Read& o) const {
        return type == o.type && data == o.data && complete == o.complete && tooLarge == o.tooLarge;
    }
};

Read summary(const QDTPObject& object) {
    return Read{std::string(object.type().c_str(), size_t(object.type().length())),
                std::string(object.data().c_str(), size_t(object.data().length())),
                object.complete(), object.tooLarge()};
}

// Reads objects until the input is used up; each piece given to add() is at
// most `step` bytes. The last object may be incomplete.
std::vector<Read> readObjects(const std::string& bytes, int maxBytes, size_t step) {
    std::vector<Read> objects;
    size_t at = 0;
    while (at < bytes.size()) {
        QDTPObject object;
        object.setMaxBytes(maxBytes);
        while (at < bytes.size() && !object.complete()) {
            const int piece = int(std::min(step, bytes.size() - at));
            const int taken = object.add(bytes.data() + at, piece);
            FUZZ_CHECK(taken >= 0 && taken <= piece);
            // An incomplete object takes every byte it is given.
            FUZZ_CHECK(object.complete() || taken == piece);
            at += size_t(taken);
        }
        objects.push_back(summary(object));
    }
    return objects;
}

std::string text(const RString& s) {
    return std::string(s.c_str(), size_t(s.length()));
}

// Reads one object back from what an object wrote; it must take every byte.
QDTPObject readBack(const RString& wire) {
    QDTPObject object;
    FUZZ_CHECK(object.add(wire) == wire.length());
    FUZZ_CHECK(object.complete() && !object.tooLarge());
    return object;
}

bool endsWithCR(const RString& s) {
    return s.length() > 0 && s[s.length() - 1] == '\r';
}

void checkStringReadBack(const QDTPObject& object) {
    const QD_API_String value = object.makeString();
    // A carriage return before the line end is part of the line end: the
    // format cannot carry a String that ends in one.
    if (endsWithCR(value.impl_())) return;
    const QDTPObject again = readBack(QDTPObject(value).serialize());
    FUZZ_CHECK(again.isString());
    FUZZ_CHECK(text(again.makeString().impl_()) == text(value.impl_()));
}

void checkStringArrayReadBack(const QDTPObject& object) {
    const QD_API_StringArray value = object.makeStringArray();
    const QDTPObject again = readBack(QDTPObject(value).serialize());
    FUZZ_CHECK(again.isStringArray());
    const QD_API_StringArray back = again.makeStringArray();
    FUZZ_CHECK(back.count() == value.count());
    for (int i = 0; i < value.count(); ++i) {
        QD_API_String a, b;
        FUZZ_CHECK(value.string(i, a) && back.string(i, b));
        FUZZ_CHECK(text(a.impl_()) == text(b.impl_()));
    }
}

void checkObjectReadBack(const QDTPObject& object) {
    const QD_API_Object value = object.makeObject();
    const QDTPObject written(value);
    // A value with a line feed cannot be written; the request is refused.
    if (!written.unsafeField().isEmpty()) return;
    const QDTPObject again = readBack(written.serialize());
    FUZZ_CHECK(again.isObject());
    FUZZ_CHECK(text(again.makeObject().impl_().attributes().toRecord()) ==
               text(value.impl_().attributes().toRecord()));
}

// A Reason's quote and file are lines of their own: a carriage return at
// their end is taken as part of the line end, the wire has no escape for it,
// so a field read back may lack the carriage returns at its end and nothing
// else.
bool readsBackAlike(const RString& back, const RString& value) {
    std::string expected = text(value);
    const std::string got = text(back);
    if (got == expected) return true;
    while (!expected.empty() && expected.back() == '\r') {
        expected.pop_back();
        if (got == expected) return true;
    }
    return false;
}

void checkReasonReadBack(const QDTPObject& object) {
    const UniversalErrorEntry value = object.makeReason();
    const QDTPObject written{QD_API_Reason(value)};
    if (!written.unsafeField().isEmpty()) return;
    // The source name is written verbatim: a carriage return at its end is
    // taken as part of the line end.
    if (endsWithCR(value.sourceName())) return;
    const QDTPObject again = readBack(written.serialize());
    FUZZ_CHECK(again.isReason());
    const UniversalErrorEntry back = again.makeReason();
    FUZZ_CHECK(back.source() == value.source() && back.code() == value.code() &&
               back.xPos() == value.xPos() && back.yPos() == value.yPos() &&
               back.zPos() == value.zPos() && back.line() == value.line() &&
               back.unrolled() == value.unrolled() && back.type() == value.type());
    FUZZ_CHECK(text(back.sourceName()) == text(value.sourceName()));
    FUZZ_CHECK(readsBackAlike(back.quote(), value.quote()));
    FUZZ_CHECK(readsBackAlike(back.file(), value.file()));
}

void checkIntegerReadBack(const QDTPObject& object) {
    const long value = object.makeInteger();
    const QDTPObject again = readBack(QDTPObject(value).serialize());
    FUZZ_CHECK(again.isInteger() && again.makeInteger() == value);
}

void checkReadBack(const std::string& wire) {
    QDTPObject object;
    const int taken = object.add(wire.data(), int(wire.size()));
    if (!object.complete() || object.tooLarge()) return;
    FUZZ_CHECK(taken <= int(wire.size()));
    FUZZ_CHECK(object.data().length() <= taken);
    if (object.isString()) checkStringReadBack(object);
    if (object.isStringArray()) checkStringArrayReadBack(object);
    if (object.isObject()) checkObjectReadBack(object);
    if (object.isReason()) checkReasonReadBack(object);
    if (object.isInteger()) checkIntegerReadBack(object);
    if (object.isObjectArray() || object.isError()) {
        (void)object.count();
        (void)object.sortOrder();
        (void)object.sortOrderStrong();
    }
}

// Returns the bytes the header took.
size_t checkHeader(const std::string& bytes) {
    QDTPHeader header;
    header.setMaxBytes(QDTPHeader::kMaxBytes);
    const int taken = header.add(bytes.data(), int(bytes.size()));
    if (!header.complete() || header.tooLarge()) return size_t(taken);
    const int action = header.action();
    FUZZ_CHECK(action >= 0 && action < QD_API_QDTP_Action::kCount);
    QDTPHeader again;
    const RString wire = makeQDTPRequestHeader(header.version(), action, header.contentLength());
    FUZZ_CHECK(again.add(wire) == wire.length() && again.complete());
    FUZZ_CHECK(again.version() == header.version());
    FUZZ_CHECK(again.contentLength() == header.contentLength());
    // An unknown action name is written as the name of code 0.
    FUZZ_CHECK(again.action() == action);
    (void)header.reasonCount();
    return size_t(taken);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const int maxBytes = (data[0] & 0x80) ? 1 + (data[0] & 0x3f) : QDTPObject::kMaxBytes;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 0x40) bytes = bytes.substr(checkHeader(bytes));

    const std::vector<Read> whole = readObjects(bytes, maxBytes, bytes.size());
    const std::vector<Read> single = readObjects(bytes, maxBytes, 1);
    size_t held = 0;
    for (size_t i = 0; i < whole.size() && i < single.size(); ++i) {
        FUZZ_CHECK(whole[i] == single[i]);
        held += whole[i].type.size() + whole[i].data.size();
        if (whole[i].tooLarge) break;
        if (whole[i].complete) FUZZ_CHECK(whole[i].data.size() <= size_t(maxBytes));
    }
    FUZZ_CHECK(held <= bytes.size());

    // Every complete object's value, written again, reads back the same.
    size_t at = 0;
    while (at < bytes.size()) {
        QDTPObject object;
        const int taken = object.add(bytes.data() + at, int(bytes.size() - at));
        checkReadBack(bytes.substr(at, size_t(taken)));
        at += size_t(taken);
    }
    return 0;
}
