#ifndef QD_TOOLS_QDUPLOAD_LINKCHAIN_H
#define QD_TOOLS_QDUPLOAD_LINKCHAIN_H

#include "common/server/attributes.h"
#include "common/utils/str.h"

// The name a link's name goes to in the uploaders' pass of added names
// (names: each link's name to its target's): a link to a link names the
// object at the end of the chain, which gets its own names in that pass
// too, perhaps only after this one. A chain that comes back to itself ends
// where it would repeat.
RString linkChainEnd(const Attributes& names, const RString& target);

#endif
