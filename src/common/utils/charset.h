#ifndef QD_COMMON_UTILS_CHARSET_H
#define QD_COMMON_UTILS_CHARSET_H

#include "common/utils/str.h"

// A set of bytes: the delimiters of the string tokenizers. The set remembers
// the characters it was last loaded from, so that loading the same
// characters again costs one comparison.
class CharSet {
  public:
    CharSet();

    void set(const char* characters, int count);
    void set(const RString& characters) { set(characters.c_str(), characters.length()); }

    bool contains(char byte) const { return members_[static_cast<unsigned char>(byte)] != 0; }
    // 256 bytes indexed by the unsigned byte value: 1 member, 0 not.
    const unsigned char* table() const { return members_; }
    const RString& characters() const { return characters_; }

  private:
    unsigned char members_[256];
    RString characters_;
};

#endif
