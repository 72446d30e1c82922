/*
 * Reads and writes object ids on the RPC stream, with one shared reader behind both list types.
 * That reader checks the count against the bytes left before it reserves memory, then collects the
 * ids in a scratch block. The list operators clear their target first and fill it only after every
 * id was read, so a failed read leaves no partial list behind.
 */
#include "common/communication/objidstream.h"

#include <iostream>
#include <utility>
#include <vector>

#include "common/utils/verbose.h"

namespace {

// The fewest bytes one id takes: four in binary mode, a digit and its
// separator in text mode.
long fewestBytesPerId(const istreamb& in) {
    return in.binary() ? 4 : 2;
}

void fail(istreamb& in, const char* why, long count) {
    in.setstate(std::ios::failbit);
    if (verboseFlag)
        std::cerr << "operator>>(istreamb&, ids): " << why << " (count " << count << ")"
                  << std::endl;
}

// Reads the count and the ids into block; false (stream failed) on any
// problem.
bool readIds(istreamb& in, std::vector<ObjectID>& block) {
    long count = 0;
    in >> count;
    if (!in) return false;
    if (count < 0) {
        fail(in, "negative id count", count);
        return false;
    }
    if (count == 0) return true;
    const std::streamsize available = in.rdbuf() ? in.rdbuf()->in_avail() : 0;
    // Dividing the bytes left cannot overflow, as multiplying a huge count could. With 10 bytes
    // left in binary mode, 10 / 4 = 2, so a count of 3 is refused before anything is reserved.
    if (available < 0 || count > available / fewestBytesPerId(in)) {
        fail(in, "id count larger than the rest of the frame", count);
        return false;
    }
    block.reserve(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
        unsigned long id = 0;  // written unsigned: text ids may pass 2^31
        in >> id;
        if (!in) {
            fail(in, "id list cut short", count);
            return false;
        }
        block.push_back(ObjectID(static_cast<uint32_t>(id)));
    }
    return true;
}

}  // namespace

istreamb& operator>>(istreamb& in, ObjIdArray& ids) {
    ids.clear();
    std::vector<ObjectID> block;
    if (!readIds(in, block) || block.empty()) return in;
    // Taken in its own statement because the order of argument evaluation is unspecified: inside
    // the call, the block might already be moved from.
    const int n = static_cast<int>(block.size());
    ids.adopt_(n, std::move(block));
    return in;
}

istreamb& operator>>(istreamb& in, Array<ObjectID>& ids) {
    ids.clear();
    std::vector<ObjectID> block;
    if (!readIds(in, block)) return in;
    for (const ObjectID& id : block) ids.append(id);
    return in;
}

istreamb& operator>>(istreamb& in, ObjectID& id) {
    unsigned long value = id.id();
    in >> value;
    // A failed read leaves the id as it was, unlike the lists, which end up empty.
    if (in) id = static_cast<uint32_t>(value);
    return in;
}

ostreamb& operator<<(ostreamb& out, const ObjIdArray& ids) {
    out << static_cast<long>(ids.count());
    for (const ObjectID& id : ids) out << static_cast<unsigned long>(id.id());
    return out;
}

ostreamb& operator<<(ostreamb& out, const Array<ObjectID>& ids) {
    out << static_cast<long>(ids.count());
    for (const ObjectID& id : ids) out << static_cast<unsigned long>(id.id());
    return out;
}

ostreamb& operator<<(ostreamb& out, const RString& text) {
    return out << text.c_str();
}
