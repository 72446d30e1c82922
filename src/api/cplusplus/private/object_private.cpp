#include "api/cplusplus/private/object_private.h"

#include <cstring>
#include <ostream>

namespace {

// Attributes the server computes for an object and never stores. Made on
// first use, once, whichever thread asks first, and kept for the process: a
// program that never reads an object does not make them at start.
const SortedArray<RString>& syntheticAttributes() {
    static const SortedArray<RString>* const names = [] {
        auto* made = new SortedArray<RString>();
        for (const char* name :
             {"Parent", "ObjectID", "FullTextQuery", "KeyQuery", "QD_EffectiveAccess",
              "QD_ExtendedAccess", "QD_UserLock", "QD_SessionLock"}) {
            made->insert(RString(name));
        }
        return made;
    }();
    return *names;
}

bool hasLanguagePrefix(const RString& value) {
    return value.length() > 2 && value[2] == ':';
}

bool isLanguageByte(unsigned char byte) {
    return byte >= 0x41 && byte <= 0x7F;
}

}  // namespace

void QD_Private_Object::initSyntheticAttributes() {
    syntheticAttributes();
}

QD_Private_Object::QD_Private_Object(const RString& text) {
    parse_(text, false, nullptr);
}
QD_Private_Object::QD_Private_Object(const RString& text, bool keepSynthetic) {
    parse_(text, keepSynthetic, nullptr);
}
QD_Private_Object::QD_Private_Object(const RString& text, const SortedArray<RString>& selector) {
    parse_(text, false, &selector);
}

// Room for an attribute a line, up to a bound (a huge record of one name
// needs one entry, not one a line): the usual object's entries are then
// made in one piece of storage.
void QD_Private_Object::reserveLines_(const RString& text) {
    const int kMostReserved = 64;
    const char* at = text.c_str();
    const char* const end = at + text.length();
    int lines = 0;
    while (at < end && lines < kMostReserved) {
        const void* newline = std::memchr(at, '\n', size_t(end - at));
        ++lines;
        if (newline == nullptr) break;
        at = static_cast<const char*>(newline) + 1;
    }
    attributes_.reserve(attributes_.count() + lines);
}

void QD_Private_Object::parse_(const RString& text, bool keepSynthetic,
                               const SortedArray<RString>* selector) {
    const int length = text.length();
    reserveLines_(text);
    // Where every line is kept and no NUL byte ends the text early for the
    // attribute list's own reader, that reader takes the record: it fills
    // each entry in place while the names come in order, as a server sends
    // them, and reads the same attributes.
    if (keepSynthetic && selector == nullptr &&
        std::memchr(text.c_str(), '\0', size_t(length)) == nullptr) {
        attributes_.addRecord(text);
        return;
    }
    int position = 0;
    while (position < length) {
        while (position < length && text[position] == '\n') ++position;
        if (position >= length) break;
        int end = text.index(position, '\n');
        if (end < 0) end = length;
        // Name and value are taken from the text itself, not from a copy
        // of the line.
        const char* line = text.c_str() + position;
        const void* sign = std::memchr(line, '=', size_t(end - position));
        position = end;
        if (sign == nullptr) continue;
        const int equals = int(static_cast<const char*>(sign) - line);
        const RString name(line, equals);
        const RString value(line + equals + 1, int(text.c_str() + end - line) - equals - 1);
        const bool keep = keepSynthetic || !syntheticAttributes().contains(name) ||
                          (selector && selector->contains(name));
        if (keep) attributes_.add(name, value);
    }
}

bool QD_Private_Object::value(const RString& key, RString& value) const {
    RString first;
    if (!attributes_.value(key, first) || first.isEmpty()) return false;
    value = first;
    return true;
}

bool QD_Private_Object::attribute(int index, AttributeEntry& attribute) const {
    if (index < 0 || index >= count()) return false;
    const AttributeEntry& entry = attributes_.entry(index);
    if (entry.name().isEmpty()) return false;
    attribute = entry;
    return true;
}

bool QD_Private_Object::attribute(const RString& key, AttributeEntry& attribute) const {
    return attributes_.lookup(key, attribute);
}

bool QD_Private_Object::attributeEditable(const RString& key, const RString& user,
                                          bool force) const {
    if (AttributeEntry(key).isSystem()) return false;
    if (key.startsWith("DC_")) return false;  // document-class members
    for (const char* fixed : {"TimeModified", "QD_BirthPlaceID", "QD_BirthPlaceHint",
                              "QD_BirthTimeCreated", "Hint", "Position"}) {
        if (key == fixed) return false;
    }
    if (key == "Path") {
        const RString type = attributes_.value("DocumentType");
        return type == "CGI" || type == "Remote";
    }
    if (key == "Author" || key == "Account") return force;
    if (key == "Rights") return force || attributes_.value("Author") == user;
    return true;
}

Array<RString> QD_Private_Object::splitLanguageWords(const RString& text) {
    Array<RString> words;
    const int length = text.length();
    int i = 0;
    while (i < length) {
        while (i < length && !isLanguageByte(static_cast<unsigned char>(text[i]))) ++i;
        const int start = i;
        while (i < length && isLanguageByte(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) words.append(text.substring(start, i - 1));
    }
    return words;
}

SortedArray<RString> QD_Private_Object::splitLanguageList(const RString& text) {
    SortedArray<RString> set;
    for (const RString& word : splitLanguageWords(text)) set.insert(word);
    return set;
}

RString QD_Private_Object::languageValue(const SortedArray<RString>& values,
                                         const Array<RString>& words) {
    if (values.count() == 0) return RString();
    const RString* chosen = &values[0];
    bool found = false;
    for (int w = 0; w < words.count() && !found; ++w) {
        for (int v = 0; v < values.count(); ++v) {
            const RString& value = values[v];
            if (hasLanguagePrefix(value) && value.substring(0, 1) == words[w]) {
                chosen = &value;
                found = true;
                break;
            }
        }
    }
    return hasLanguagePrefix(*chosen) ? chosen->substring(3) : *chosen;
}

RString QD_Private_Object::title(const Array<RString>& languages) const {
    const AttributeEntry* titles = attributes_.get("Title");
    if (!titles) return RString();
    return languageValue(titles->values(), languages);
}

std::ostream& operator<<(std::ostream& out, const QD_Private_Object& object) {
    // One object on one line: its key and its attributes as name=value pairs.
    out << "{key=" << object.key();
    for (const AttributeEntry& entry : object.attributes()) {
        for (int i = 0; i < entry.count(); ++i) out << ' ' << entry.name() << '=' << entry.value(i);
    }
    return out << '}';
}
