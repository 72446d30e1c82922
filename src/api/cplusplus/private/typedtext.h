#ifndef QD_API_CPLUSPLUS_PRIVATE_TYPEDTEXT_H
#define QD_API_CPLUSPLUS_PRIVATE_TYPEDTEXT_H

// What the typed-text wire objects of the QDTP and the directory protocol
// share: a type line, data lines and an empty line, each ended by a line
// feed (a reader also takes CR LF), with string values escaped alike. The
// protocols differ in their type key and in what a reader does with a
// malformed or oversized object; that stays with their object classes.

#include <string>

#include "common/utils/str.h"

namespace typedtext {

// A line feed becomes backslash n, a backslash two backslashes; true when
// the text changed.
bool escape(RString& text);

// Undoes escape(); any other backslash stays, with the byte after it.
// True when the text changed; sawBackslash (when given) tells whether it
// held a backslash at all.
bool unescape(RString& text, bool* sawBackslash = nullptr);

// Finds where one object ends in the pieces of a received stream. A CR that
// ends one piece is judged by the first byte of the next.
class EndScanner {
  public:
    // Appends the object's bytes from `bytes` to `kept`, every line end as
    // a line feed, and returns how many bytes belong to the object; `ended`
    // tells whether its empty line was among them. atLineStart: the bytes
    // kept before end a line (or there are none).
    int scan(const char* bytes, int count, bool atLineStart, std::string& kept, bool& ended);
    void reset() { pendingCR_ = false; }

  private:
    bool pendingCR_ = false;
};

}  // namespace typedtext

#endif
