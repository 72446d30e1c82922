#ifndef QD_COMMON_COMMUNICATION_OBJIDSTREAM_H
#define QD_COMMON_COMMUNICATION_OBJIDSTREAM_H

#include "common/Dispatch/iostreamb.h"
#include "common/ordale/objectid.h"
#include "common/utils/array.h"
#include "common/utils/str.h"

// Object ids on the RPC stream. A list is its count (a signed integer)
// followed by that many ids (unsigned integers), in the stream's text or
// binary integer form.
//
// Reading a list always leaves a valid array. A count below 0, a count that
// the rest of the current frame cannot hold, or an id that cannot be read
// leaves the array empty and the stream failed: a peer's count never
// decides an allocation by itself.

// Sorted ascending as unsigned numbers, each id once.
istreamb& operator>>(istreamb& in, ObjIdArray& ids);
// In arrival order, duplicates kept.
istreamb& operator>>(istreamb& in, Array<ObjectID>& ids);
istreamb& operator>>(istreamb& in, ObjectID& id);

ostreamb& operator<<(ostreamb& out, const ObjIdArray& ids);
ostreamb& operator<<(ostreamb& out, const Array<ObjectID>& ids);
// The bytes and a terminating NUL.
ostreamb& operator<<(ostreamb& out, const RString& text);

#endif
