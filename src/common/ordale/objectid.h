#ifndef QD_COMMON_ORDALE_OBJECTID_H
#define QD_COMMON_ORDALE_OBJECTID_H

#include <cstdint>
#include <cstdio>
#include <iosfwd>

#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// A server object id: an unsigned 32-bit number, 0 meaning "no object".
// Text form: "0x" and exactly eight lower-case hexadecimal digits.
class ObjectID {
  public:
    ObjectID(uint32_t id = 0) : id_(id) {}
    ObjectID(const char* text) : id_(parse(text)) {}
    ObjectID(const RString& text) : id_(parse(text.c_str())) {}
    ObjectID& operator=(uint32_t id) {
        id_ = id;
        return *this;
    }
    ObjectID& operator=(const char* text) {
        id_ = parse(text);
        return *this;
    }
    ObjectID& operator=(const RString& text) {
        id_ = parse(text.c_str());
        return *this;
    }

    operator uint32_t() const { return id_; }
    uint32_t id() const { return id_; }

    RString string() const;

    // "0x" (lower-case x) and up to eight hexadecimal digits; any other text
    // gives 0.
    static uint32_t parse(const char* text);

  private:
    uint32_t id_;
};

std::ostream& operator<<(std::ostream& out, const ObjectID& id);
// Reads one unsigned number whose prefix chooses the base.
std::istream& operator>>(std::istream& in, ObjectID& id);
void print(FILE* out, const ObjectID& id);

// A sorted set of object ids.
class ObjIdArray : public SortedArray<ObjectID> {
  public:
    ObjIdArray() = default;
    // Each id in its text form followed by a blank, then a line end.
    void print(std::ostream& out) const;
    void print(FILE* out) const;
};

// The object's own id from the first "ObjectID=" anywhere in the record;
// false and 0 when the record has none.
bool findObjectID(const RString& record, ObjectID& id);
// The global id of the record's "GOid=" line.
bool findGOid(const RString& record, ObjectID& first, ObjectID& second);

// A global object id: two object ids, written as their texts joined by one
// blank and read from texts joined by a blank or an underscore.
class ObjectGOid {
  public:
    ObjectGOid() = default;
    ObjectGOid(ObjectID first, ObjectID second) : first(first), second(second) {}
    // From the text form ("0x...." "0x...." joined by a blank or "_").
    explicit ObjectGOid(const char* text);
    // From an object record's "GOid=" line.
    static ObjectGOid fromRecord(const RString& record);

    bool operator<(const ObjectGOid& o) const { return key_() < o.key_(); }
    bool operator<=(const ObjectGOid& o) const { return key_() <= o.key_(); }
    bool operator>(const ObjectGOid& o) const { return key_() > o.key_(); }
    bool operator>=(const ObjectGOid& o) const { return key_() >= o.key_(); }
    bool operator==(const ObjectGOid& o) const { return key_() == o.key_(); }

    RString string() const;

    ObjectID first;
    ObjectID second;

  private:
    uint64_t key_() const { return (uint64_t(first.id()) << 32) | second.id(); }
};

std::ostream& operator<<(std::ostream& out, const ObjectGOid& goid);
void print(FILE* out, const ObjectGOid& goid);

// A global id with a strict reader; its text writes high first, then low.
class GlobalObjectId {
  public:
    uint32_t low = 0;
    uint32_t high = 0;

    // Exactly 21 characters, "0x" + 8 hex digits, a blank or "_", "0x" + 8
    // hex digits. high may already be changed when the second half fails.
    bool read(const RString& text);
    RString string() const;
};

std::ostream& operator<<(std::ostream& out, const GlobalObjectId& goid);
// Consumes exactly 21 characters; only a blank separates the halves here.
std::istream& operator>>(std::istream& in, GlobalObjectId& goid);

#endif
