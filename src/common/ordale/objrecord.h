#ifndef QD_COMMON_ORDALE_OBJRECORD_H
#define QD_COMMON_ORDALE_OBJRECORD_H

#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// The object record: an object's attributes as lines of a name, "=" and a
// value, separated by line feeds. The first "=" of a line separates name and
// value; an attribute with several values has several lines. A key is the
// attribute name followed by "=", compared byte for byte.

extern const RStringConstant OBJECTID_KEY;
extern const RStringConstant GOID_KEY;
extern const RStringConstant PROTOCOL_KEY;
extern const RStringConstant HOST_KEY;
extern const RStringConstant PORT_KEY;
extern const RStringConstant GOPHERTYPE_KEY;
extern const RStringConstant POSITION_KEY;
extern const RStringConstant PATH_KEY;
extern const RStringConstant NAME_KEY;
extern const RStringConstant AUTHOR_KEY;
extern const RStringConstant TIMECREATED_KEY;
extern const RStringConstant TIMEMODIFIED_KEY;
extern const RStringConstant TIMEOPEN_KEY;
extern const RStringConstant TIMEEXPIRE_KEY;
extern const RStringConstant DOCUMENTTYPE_KEY;
extern const RStringConstant COLLECTIONTYPE_KEY;
extern const RStringConstant TYPE_KEY;
extern const RStringConstant TITLE_KEY;
extern const RStringConstant HINT_KEY;
extern const RStringConstant KEYWORD_KEY;
extern const RStringConstant TITLE_DOT;
extern const RStringConstant GER_KEY;
extern const RStringConstant ENG_KEY;
extern const RStringConstant LINK_VALUE;
extern const RStringConstant ANCHOR_VALUE;
extern const RStringConstant DOCUMENT_VALUE;
extern const RStringConstant COLLECTION_VALUE;
extern const RStringConstant CLUSTER_VALUE;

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
