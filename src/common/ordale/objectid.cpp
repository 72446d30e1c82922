#include "common/ordale/objectid.h"

#include <cstring>
#include <istream>
#include <ostream>

#include "common/ordale/objrecord.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Eight hexadecimal digits at text; false when one is missing.
bool readEightDigits(const char* text, uint32_t& value) {
    uint32_t v = 0;
    for (int i = 0; i < 8; ++i) {
        int d = hexDigit(text[i]);
        if (d < 0) return false;
        v = v * 16 + d;
    }
    value = v;
    return true;
}

RString idText(uint32_t id) {
    char buffer[11];
    std::snprintf(buffer, sizeof buffer, "0x%08x", id);
    return RString(buffer, 10);
}

RString pairText(uint32_t a, uint32_t b) {
    char buffer[22];
    std::snprintf(buffer, sizeof buffer, "0x%08x 0x%08x", a, b);
    return RString(buffer, 21);
}

}  // namespace

uint32_t ObjectID::parse(const char* text) {
    if (!text || text[0] != '0' || text[1] != 'x') return 0;
    uint32_t value = 0;
    for (int i = 2; i < 10; ++i) {
        int d = hexDigit(text[i]);
        if (d < 0) break;
        value = value * 16 + d;
    }
    return value;
}

RString ObjectID::string() const {
    return idText(id_);
}

std::ostream& operator<<(std::ostream& out, const ObjectID& id) {
    return out << id.string().c_str();
}

std::istream& operator>>(std::istream& in, ObjectID& id) {
    unsigned long value = 0;
    std::ios_base::fmtflags saved = in.flags();
    in.unsetf(std::ios_base::basefield);
    if (in >> value) id = static_cast<uint32_t>(value);
    in.flags(saved);
    return in;
}

void print(FILE* out, const ObjectID& id) {
    std::fputs(id.string().c_str(), out);
}

void ObjIdArray::print(std::ostream& out) const {
    for (int i = 0; i < count(); ++i) out << (*this)[i] << ' ';
    out << std::endl;
}

void ObjIdArray::print(FILE* out) const {
    for (int i = 0; i < count(); ++i) {
        ::print(out, (*this)[i]);
        std::fputc(' ', out);
    }
    std::fputc('\n', out);
    std::fflush(out);
}

bool findObjectID(const RString& record, ObjectID& id) {
    int p = record.findEnd(OBJECTID_KEY);
    if (p < 0) {
        id = 0u;
        return false;
    }
    int end = record.index(p, '\n');
    if (end < 0) end = record.length();
    id = ObjectID(RString(record.c_str() + p, end - p));
    return true;
}

bool findGOid(const RString& record, ObjectID& first, ObjectID& second) {
    RString value;
    if (!findValue(record, GOID_KEY, value)) {
        first = 0u;
        second = 0u;
        return false;
    }
    int start = 0;
    while (start < value.length() && value[start] == ' ') ++start;
    int blank = value.index(start, ' ');
    if (blank < 0 || blank == start || blank + 1 >= value.length()) return false;
    first = ObjectID(RString(value.c_str() + start, blank - start));
    second = ObjectID(value.c_str() + blank + 1);
    return true;
}

ObjectGOid::ObjectGOid(const char* text) {
    if (!text) return;
    char separator;
    if (std::strchr(text, '_'))
        separator = '_';
    else if (std::strchr(text, ' '))
        separator = ' ';
    else
        return;
    while (*text == separator) ++text;
    const char* end = std::strchr(text, separator);
    first = ObjectID(end ? RString(text, static_cast<int>(end - text)) : RString(text));
    second = ObjectID(end ? end + 1 : "");
}

ObjectGOid ObjectGOid::fromRecord(const RString& record) {
    ObjectGOid goid;
    findGOid(record, goid.first, goid.second);
    return goid;
}

RString ObjectGOid::string() const {
    return pairText(first, second);
}

std::ostream& operator<<(std::ostream& out, const ObjectGOid& goid) {
    return out << goid.string().c_str();
}

void print(FILE* out, const ObjectGOid& goid) {
    std::fputs(goid.string().c_str(), out);
}

bool GlobalObjectId::read(const RString& text) {
    const char* t = text.c_str();
    uint32_t value;
    if (text.length() != 21 || t[0] != '0' || t[1] != 'x' || !readEightDigits(t + 2, value))
        return false;
    high = value;
    if ((t[10] != ' ' && t[10] != '_') || t[11] != '0' || t[12] != 'x' ||
        !readEightDigits(t + 13, value))
        return false;
    low = value;
    return true;
}

RString GlobalObjectId::string() const {
    return pairText(high, low);
}

std::ostream& operator<<(std::ostream& out, const GlobalObjectId& goid) {
    return out << goid.string().c_str();
}

std::istream& operator>>(std::istream& in, GlobalObjectId& goid) {
    char t[22] = {};
    in.read(t, 21);
    uint32_t high, low;
    if (t[0] == '0' && t[1] == 'x' && t[10] == ' ' && t[11] == '0' && t[12] == 'x' &&
        readEightDigits(t + 2, high) && readEightDigits(t + 13, low)) {
        goid.high = high;
        goid.low = low;
    } else {
        goid.high = goid.low = 0;
    }
    return in;
}
