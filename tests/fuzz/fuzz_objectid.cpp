// Object ids and global object ids in text, and their search in attribute
// records. What is read writes a text that reads back the same.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/ordale/objectid.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 100000) return 0;
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    const RString text(input.data(), static_cast<int>(input.size()));

    const ObjectID id(input.c_str());
    FUZZ_CHECK(ObjectID(id.string()).id() == id.id());

    GlobalObjectId global;
    if (global.read(text)) {
        GlobalObjectId again;
        FUZZ_CHECK(again.read(global.string()));
        FUZZ_CHECK(again.low == global.low && again.high == global.high);
    }

    const ObjectGOid goid(input.c_str());
    const ObjectGOid goidAgain(goid.string().c_str());
    FUZZ_CHECK(goidAgain == goid);

    ObjectID found;
    findObjectID(text, found);
    ObjectID first, second;
    findGOid(text, first, second);
    ObjectGOid::fromRecord(text);
    return 0;
}
