#ifndef QD_API_JAVASCRIPT_QDJSCONVERSIONS_H
#define QD_API_JAVASCRIPT_QDJSCONVERSIONS_H

// Conversions between script arrays and objects and the program's string
// lists, sets and maps, shared by the script classes. They report nothing to
// the script: the result says whether everything converted and the caller
// chooses its message.

#include <jsapi.h>

#include "common/utils/array.h"
#include "common/utils/sortedarray.h"
#include "common/utils/sortedmap.h"
#include "common/utils/str.h"

using RString2RStringMap = SortedMap<RString, RString>;

// A new script array of the strings in list order (bytes kept, NULs
// included); null when the engine cannot make it.
JSObject* rstringlist2jsval(JSContext* cx, const Array<RString>& list);

// Adds the string form of every element to the set (sorted, duplicates
// dropped); an element without a string form is skipped and makes the
// result false.
[[nodiscard]] bool jsval2stringset(JSContext* cx, JS::HandleObject array,
                                   SortedArray<RString>& set);

// A new vector of NUL-terminated copies of the elements, followed by a null
// pointer; every element must be a string. On failure the vector is null and
// the count 0. The caller frees each string and the vector with delete[].
[[nodiscard]] bool jsval2charvector(JSContext* cx, JS::HandleObject array, char**& vector,
                                    int& count);

// Adds name -> string form of the value for every enumerable property with a
// string name (index keys are left out); a key already in the map keeps its
// first value; values without a string form are left out. Always true.
bool jsobject2stringmap(JSContext* cx, JS::HandleObject obj, RString2RStringMap& map);

#endif
