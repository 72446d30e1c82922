#include "common/ordale/objrecord.h"

#include "common/utils/environ.h"

const RStringConstant OBJECTID_KEY("ObjectID=");
const RStringConstant GOID_KEY("GOid=");
const RStringConstant PROTOCOL_KEY("Protocol=");
const RStringConstant HOST_KEY("Host=");
const RStringConstant PORT_KEY("Port=");
const RStringConstant GOPHERTYPE_KEY("GopherType=");
const RStringConstant POSITION_KEY("Position=");
const RStringConstant PATH_KEY("Path=");
const RStringConstant NAME_KEY("Name=");
const RStringConstant AUTHOR_KEY("Author=");
const RStringConstant TIMECREATED_KEY("TimeCreated=");
const RStringConstant TIMEMODIFIED_KEY("TimeModified=");
const RStringConstant TIMEOPEN_KEY("TimeOpen=");
const RStringConstant TIMEEXPIRE_KEY("TimeExpire=");
const RStringConstant DOCUMENTTYPE_KEY("DocumentType=");
const RStringConstant COLLECTIONTYPE_KEY("CollectionType=");
const RStringConstant TYPE_KEY("Type=");
const RStringConstant TITLE_KEY("Title=");
const RStringConstant HINT_KEY("Hint=");
const RStringConstant KEYWORD_KEY("Keyword=");
const RStringConstant TITLE_DOT("Title.");
const RStringConstant GER_KEY("ger=");
const RStringConstant ENG_KEY("eng=");
const RStringConstant LINK_VALUE("Link");
const RStringConstant ANCHOR_VALUE("Anchor");
const RStringConstant DOCUMENT_VALUE("Document");
const RStringConstant COLLECTION_VALUE("collection");
const RStringConstant CLUSTER_VALUE("Cluster");

namespace {

// The text from position up to the next line feed or the end.
RString restOfLine(const RString& record, int position) {
    int end = record.index(position, '\n');
    if (end < 0) end = record.length();
    return RString(record.c_str() + position, end - position);
}

// Calls found(value) for every line that starts with key, in record order,
// until it returns false. An occurrence of the key inside a line is skipped
// together with the rest of that line.
template <class Found>
void forEachLineValue(const RString& record, const RString& key, Found found) {
    const int n = key.length();
    int p = record.findEnd(key);
    while (p != -1) {
        int start = p - n;
        if (start == 0 || record[start - 1] == '\n') {
            if (!found(restOfLine(record, p))) return;
        }
        int q = record.index(p, '\n');
        if (q < 0) return;
        p = record.findEnd(q + 1, key);
    }
}

void convertTimes(RString& record, RString (*convert)(const char*)) {
    static const char TIME_NAMES[] = "TimeCreatedTimeModifiedTimeExpireTimeOpen";
    RString result;
    int position = 0;
    while (position < record.length()) {
        while (position < record.length() && record[position] == '\n') ++position;
        if (position >= record.length()) break;
        RString line = restOfLine(record, position);
        position += line.length();
        int eq = line.index('=');
        if (eq < 0) continue;
        if (result.length() > 0) result += '\n';
        RString name = line.substring(0, eq - 1);
        if (RString(TIME_NAMES).findEnd(name) != -1 || name.length() == 0) {
            result += name;
            result += '=';
            result += convert(line.c_str() + eq + 1);
        } else {
            result += line;
        }
    }
    record = result;
}

}  // namespace

bool findValue(const RString& record, const RString& key, RString& value) {
    bool found = false;
    forEachLineValue(record, key, [&](const RString& v) {
        value = v;
        found = true;
        return false;
    });
    return found;
}

RString recordValue(const RString& record, const char* key) {
    RString value;
    findValue(record, RString(key), value);
    return value;
}

int findAllValues(const RString& record, const RString& key, SortedArray<RString>& values) {
    forEachLineValue(record, key, [&](const RString& v) {
        values.insert(v);
        return true;
    });
    return values.count();
}

bool nextKeyValue(const RString& record, int& position, RString& name, RString& value) {
    if (position < 0) return false;
    while (position < record.length() && record[position] == '\n') ++position;
    if (position >= record.length()) return false;
    RString line = restOfLine(record, position);
    position += line.length();
    int eq = line.index('=');
    if (eq < 0) return false;
    name = RString(line.c_str(), eq);
    value = line.substring(eq + 1);
    return true;
}

void recordTimesToUTC(RString& record) {
    convertTimes(record, Environ::localToUTC);
}

void recordTimesToLocal(RString& record) {
    convertTimes(record, Environ::utcToLocal);
}
