#ifndef QD_COMMON_ORDALE_OBJRECORD_H
#define QD_COMMON_ORDALE_OBJRECORD_H

#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// The object record: an object's attributes as lines of a name, "=" and a
// value, separated by line feeds. The first "=" of a line separates name and
// value; an attribute with several values has several lines. A key is the
// attribute name followed by "=", compared byte for byte.

extern const RString OBJECTID_KEY;
extern const RString GOID_KEY;
extern const RString PROTOCOL_KEY;
extern const RString HOST_KEY;
extern const RString PORT_KEY;
extern const RString GOPHERTYPE_KEY;
extern const RString POSITION_KEY;
extern const RString PATH_KEY;
extern const RString NAME_KEY;
extern const RString AUTHOR_KEY;
extern const RString TIMECREATED_KEY;
extern const RString TIMEMODIFIED_KEY;
extern const RString TIMEOPEN_KEY;
extern const RString TIMEEXPIRE_KEY;
extern const RString DOCUMENTTYPE_KEY;
extern const RString COLLECTIONTYPE_KEY;
extern const RString TYPE_KEY;
extern const RString TITLE_KEY;
extern const RString HINT_KEY;
extern const RString KEYWORD_KEY;
extern const RString TITLE_DOT;
extern const RString GER_KEY;
extern const RString ENG_KEY;
extern const RString LINK_VALUE;
extern const RString ANCHOR_VALUE;
extern const RString DOCUMENT_VALUE;
extern const RString COLLECTION_VALUE;
extern const RString CLUSTER_VALUE;

// The value of the first line that starts with key; false (value untouched)
// when there is none.
bool findValue(const RString& record, const RString& key, RString& value);
// The same value as a result; empty when there is none.
RString recordValue(const RString& record, const char* key);

// Adds the value of every line that starts with key to values (not cleared
// first); returns the set's count.
int findAllValues(const RString& record, const RString& key, SortedArray<RString>& values);

// The next line from position, split at its first "=". Empty lines are
// skipped; false at the end and at a line without "=" (position has then
// moved past that line).
bool nextKeyValue(const RString& record, int& position, RString& name, RString& value);

// Rewrite the values of the time attributes from local to universal time, or
// back. Empty lines and lines without "=" are dropped.
void recordTimesToUTC(RString& record);
void recordTimesToLocal(RString& record);

#endif
