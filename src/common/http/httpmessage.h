#ifndef QD_COMMON_HTTP_HTTPMESSAGE_H
#define QD_COMMON_HTTP_HTTPMESSAGE_H

#include "common/http/hdrfields.h"
#include "common/utils/str.h"

// What the request and the response line share: feeding bytes to their
// parsers and writing the first line followed by the header block.

// Feeds bytes to a byte parser until it completes or fails; returns how
// many bytes it accepted.
template <class Parser>
int feedBytes(Parser& parser, const char* data, int count) {
    int accepted = 0;
    for (int i = 0; i < count && !parser.complete() && parser.ok(); ++i) {
        if (parser.add(data[i])) ++accepted;
    }
    return accepted;
}

// The six pieces of the first line, then every field as name fieldSep value
// fieldEnd, then headerEnd. The length is computed first and checked after
// writing; assertionText names the writer when the two differ.
RString writeHttpMessage(const RString* const (&firstLine)[6], const HeaderFields& fields,
                         const RString& fieldSep, const RString& fieldEnd, const RString& headerEnd,
                         const char* assertionText);

#endif
