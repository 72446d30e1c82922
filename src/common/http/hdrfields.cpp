#include "common/http/hdrfields.h"

#include <string>
#include <utility>

#include "common/utils/qdassert.h"

namespace {

unsigned char foldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

}  // namespace

int compareFieldNames(const RString& a, const RString& b) {
    // Reads up to the first NUL of either name, as strcasecmp does.
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a.c_str());
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b.c_str());
    for (;; ++pa, ++pb) {
        int diff = foldCase(*pa) - foldCase(*pb);
        if (diff != 0 || *pa == 0) return diff;
    }
}

void HeaderField::addValues(const Array<RString>& values) {
    for (int i = 0; i < values.count(); ++i) values_.append(values[i]);
}

bool HeaderField::operator==(const HeaderField& other) const {
    return compareFieldNames(name_, other.name_) == 0;
}

bool HeaderField::operator<(const HeaderField& other) const {
    return compareFieldNames(name_, other.name_) < 0;
}

const HeaderField& HeaderField::empty() {
    static const HeaderField* const emptyField = new HeaderField();
    return *emptyField;
}

const RString& HeaderFields::emptyString() {
    static const RString* const text = new RString();
    return *text;
}

const Array<RString>& HeaderFields::emptyValues() {
    static const Array<RString>* const values = new Array<RString>();
    return *values;
}

const HeaderField* HeaderFields::lookup_(const RString& name) const {
    int index = 0;
    if (!find(HeaderField(name), index)) return nullptr;
    return &(*this)[index];
}

void HeaderFields::add(const HeaderField& field) {
    add(HeaderField(field));
}

// The entry of the same name keeps its place; a new field moves into the
// slot made for it instead of being copied.
void HeaderFields::add(HeaderField&& field) {
    int index = 0;
    if (find(field, index)) {
        (*this)[index].addValues(field.values());
        return;
    }
    Array<HeaderField>::insert(index, std::move(field));
}

void HeaderFields::add(const RString& name, const RString& value) {
    add(HeaderField(name, value));
}

void HeaderFields::set(const RString& name, const RString& value) {
    remove(name);
    insert(HeaderField(name, value));
}

bool HeaderFields::remove(const RString& name) {
    return SortedArray<HeaderField>::remove(HeaderField(name));
}

void HeaderFields::removeAll() {
    while (count() > 0) removeAt(count() - 1);
}

bool HeaderFields::contains(const RString& name) const {
    return lookup_(name) != nullptr;
}

const RString& HeaderFields::get(const RString& name) const {
    const HeaderField* field = lookup_(name);
    if (field == nullptr || field->values().count() == 0) return emptyString();
    return field->values()[0];
}

const Array<RString>& HeaderFields::values(const RString& name) const {
    const HeaderField* field = lookup_(name);
    return field ? field->values() : emptyValues();
}

const HeaderField& HeaderFields::getField(const RString& name) const {
    const HeaderField* field = lookup_(name);
    return field ? *field : HeaderField::empty();
}

const RString& HeaderFields::shortest(const RString& name) const {
    const Array<RString>& all = values(name);
    if (all.count() == 0) return emptyString();
    int best = 0;
    for (int i = 1; i < all.count(); ++i) {
        if (all[i].length() < all[best].length()) best = i;
    }
    return all[best];
}

int HeaderFields::All(const RString& fieldSep, const RString& fieldEnd, const RString& end) const {
    int total = end.length();
    for (int i = 0; i < count(); ++i) {
        const HeaderField& field = (*this)[i];
        const int perValue = field.name().length() + fieldSep.length() + fieldEnd.length();
        for (int v = 0; v < field.values().count(); ++v)
            total += perValue + field.values()[v].length();
    }
    return total;
}

RString HeaderFields::all(const RString& fieldSep, const RString& fieldEnd,
                          const RString& end) const {
    const int total = All(fieldSep, fieldEnd, end);
    std::string text;
    text.reserve(static_cast<size_t>(total));
    auto put = [&text](const RString& piece) {
        text.append(piece.c_str(), static_cast<size_t>(piece.length()));
    };
    for (int i = 0; i < count(); ++i) {
        const HeaderField& field = (*this)[i];
        for (int v = 0; v < field.values().count(); ++v) {
            put(field.name());
            put(fieldSep);
            put(field.values()[v]);
            put(fieldEnd);
        }
    }
    put(end);
    QD_ASSERT(static_cast<int>(text.size()) == total,
              "HeaderFields::all() something strange happened");
    return RString(text.data(), total);
}
