#ifndef QD_COMMON_COMMUNICATION_ODREQUEST_H
#define QD_COMMON_COMMUNICATION_ODREQUEST_H

#include <cstdint>
#include <vector>

#include "common/fulltext/common/ftdoclist.h"
#include "common/ordale/dcheader.h"
#include "common/ordale/objectid.h"
#include "common/utils/intrusivelist.h"
#include "common/utils/str.h"

// One native request and, once the reader has filed it, its reply. It sits in
// the stub's queue of pending requests, then in its queue of replies; whoever
// takes it from a queue owns it, with everything it holds.
class Request : public IntrusiveListItem {
  public:
    Request(int32_t requestId, int32_t type) : requestId(requestId), type(type) {}

    int32_t count = 0;             // entries of an objects or entries reply
    ObjectID id;                   // the id of an id reply; the first of a pair
    ObjectID id2;                  // the second id of a pair
    bool ok = false;               // the reply reports success
    RString text;                  // string, data or object-text block
    RString objectText;            // object record of the object-record replies
    ObjIdArray ids;                // id list of the reply
    FtDocList ftList{1.0f};        // full-text result list
    std::vector<int32_t> lengths;  // one per object of a counted reply
    bool hasLengths = false;       // the reply carried a length table
    QDDcHeader header;             // document-cache header of a text reply
    int32_t error = 0;             // the reply's error code
    int32_t requestId;             // the request number it answers (0 up to 704)
    int32_t type;                  // message type
};

#endif
