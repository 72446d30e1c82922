// Object-id and full-text document lists as the RPC stream carries them, in
// text and binary mode (the first byte picks the list and the mode). A list
// never holds more than the input can spell; a list that reads writes a
// frame that reads back the same.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "common/communication/objidstream.h"
#include "common/fulltext/common/ftdoclist.h"
#include "fuzz/fuzz_check.h"

namespace {

class StreamOutput : public FtRpcOutput {
  public:
    explicit StreamOutput(ostreamb& out) : out_(out) {}
    void writeInt(int32_t value) override { out_ << static_cast<int>(value); }
    void writeFloat(float value) override { out_ << value; }

  private:
    ostreamb& out_;
};

// Ids and positions, in list order: weights are text of limited precision.
std::string dump(const FtDocList& list) {
    std::ostringstream out;
    for (FtDocNode* node = list.first(); node; node = node->next()) {
        out << node->document->id << ":";
        if (const SortedArray<int>* positions = node->document->features.positions())
            for (int i = 0; i < positions->count(); ++i) out << (*positions)[i] << ",";
        out << ";";
    }
    return out.str();
}

template <class List>
std::string dump(const List& ids) {
    std::ostringstream out;
    for (int i = 0; i < ids.count(); ++i) out << ids[i].id() << ",";
    return out.str();
}

// The least bytes one list entry takes: an integer is 4 bytes in binary and
// a digit and a blank in text.
size_t minEntryBytes(bool binary) {
    return binary ? 4 : 2;
}

template <class List>
void idList(const std::string& frame, bool binary) {
    std::stringbuf buffer(frame);
    istreamb in(&buffer);
    in.binary(binary);
    List ids;
    in >> ids;
    FUZZ_CHECK(static_cast<size_t>(ids.count()) * minEntryBytes(binary) <= frame.size());
    if (in.fail()) {
        FUZZ_CHECK(ids.count() == 0);
        return;
    }
    std::stringbuf written;
    ostreamb out(&written);
    out.binary(binary);
    out << ids;
    std::stringbuf again(written.str());
    istreamb in2(&again);
    in2.binary(binary);
    List back;
    in2 >> back;
    FUZZ_CHECK(!in2.fail());
    FUZZ_CHECK(dump(back) == dump(ids));
}

void docList(const std::string& frame, bool binary) {
    std::stringbuf buffer(frame);
    istreamb in(&buffer);
    in.binary(binary);
    FtDocList list;
    in >> list;
    // A document is an id, a weight and a count.
    FUZZ_CHECK(static_cast<size_t>(list.count()) * 3 * minEntryBytes(binary) <= frame.size());
    if (in.fail()) {
        FUZZ_CHECK(list.count() == 0 && list.failed());
        return;
    }
    std::stringbuf written;
    ostreamb out(&written);
    out.binary(binary);
    StreamOutput output(out);
    list.write_doclist(output);
    std::stringbuf again(written.str());
    istreamb in2(&again);
    in2.binary(binary);
    FtDocList back;
    in2 >> back;
    FUZZ_CHECK(!in2.fail());
    FUZZ_CHECK(dump(back) == dump(list));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > 100000) return 0;
    const std::string frame(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    const bool binary = bytes[0] & 1;
    switch ((bytes[0] >> 1) % 3) {
        case 0:
            idList<ObjIdArray>(frame, binary);
            break;
        case 1:
            idList<Array<ObjectID>>(frame, binary);
            break;
        default:
            docList(frame, binary);
            break;
    }
    return 0;
}
