#include "common/utils/charset.h"

#include <cstring>

CharSet::CharSet() {
    std::memset(members_, 0, sizeof members_);
}

void CharSet::set(const char* characters, int count) {
    if (count < 0) count = 0;
    if (characters_.length() == count &&
        (count == 0 || std::memcmp(characters_.c_str(), characters, count) == 0)) {
        return;
    }
    characters_ = RString(characters, count);
    std::memset(members_, 0, sizeof members_);
    for (int i = 0; i < count; ++i) members_[static_cast<unsigned char>(characters[i])] = 1;
}
