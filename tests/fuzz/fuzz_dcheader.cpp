// The document-cache header: whole input and byte-by-byte feeding agree; a
// complete header writes a text that parses to the same fields.

#include <cstddef>
#include <cstdint>

#include "common/ordale/dcheader.h"
#include "common/utils/buffer.h"
#include "fuzz/fuzz_check.h"

namespace {

// What the writer leaves out reads back as unset: a size below 1, a
// reference number below 0, and both offsets when neither is 0 or more.
long writtenSize(const QDDcHeader& h) {
    return h.size() > 0 ? h.size() : -1;
}
long writtenRefno(const QDDcHeader& h) {
    return h.refno() >= 0 ? h.refno() : -1;
}
bool offsetsWritten(const QDDcHeader& h) {
    return h.begOffset() >= 0 || h.endOffset() >= 0;
}

bool sameWrittenFields(const QDDcHeader& read, const QDDcHeader& original) {
    const bool offsets = offsetsWritten(original);
    return read.type() == original.type() && read.Z() == original.Z() &&
           read.ver() == original.ver() && read.size() == writtenSize(original) &&
           read.refno() == writtenRefno(original) && read.yourTCP() == original.yourTCP() &&
           read.myTCP() == original.myTCP() &&
           read.begOffset() == (offsets ? original.begOffset() : -1) &&
           read.endOffset() == (offsets ? original.endOffset() : -1);
}

bool sameFields(const QDDcHeader& a, const QDDcHeader& b) {
    return a.type() == b.type() && a.Z() == b.Z() && a.ver() == b.ver() && a.size() == b.size() &&
           a.refno() == b.refno() && a.yourTCP() == b.yourTCP() && a.myTCP() == b.myTCP() &&
           a.begOffset() == b.begOffset() && a.endOffset() == b.endOffset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 4096) return 0;
    const char* data = reinterpret_cast<const char*>(bytes);
    const int length = static_cast<int>(size);
    QDDcHeader whole;
    const int taken = whole.add(data, length);
    FUZZ_CHECK(taken >= 0 && taken <= length);
    QDDcHeader bytewise;
    int taken2 = 0;
    for (int i = 0;
         i < length && !bytewise.complete() && bytewise.state() != QDDcHeader::MYOWNERROR; ++i)
        taken2 += bytewise.add(data + i, 1);
    FUZZ_CHECK(taken2 == taken);
    FUZZ_CHECK(bytewise.state() == whole.state());
    FUZZ_CHECK(sameFields(bytewise, whole));
    if (!whole.complete()) return 0;
    OBuffer written;
    whole.write(written);
    QDDcHeader again;
    FUZZ_CHECK(again.add(written.data(), written.length()) == written.length());
    FUZZ_CHECK(again.complete());
    FUZZ_CHECK(sameWrittenFields(again, whole));
    return 0;
}
