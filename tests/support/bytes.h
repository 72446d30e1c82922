#ifndef QD_TESTS_SUPPORT_BYTES_H
#define QD_TESTS_SUPPORT_BYTES_H

// Byte strings in tests: RString to and from std::string with every byte
// (NULs included), and GoogleTest printing of RString values as escaped,
// quoted bytes so that a failing comparison shows what differs.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "common/utils/str.h"

// All bytes of s, NULs included.
inline std::string str(const RString& s) {
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}
inline std::string str(std::string_view s) {
    return std::string(s);
}

// An RString of all bytes of s, NULs included.
inline RString rs(const std::string& s) {
    return RString(s.data(), static_cast<int>(s.size()));
}

// Found by GoogleTest through argument-dependent lookup (RString is in the
// global namespace).
inline void PrintTo(const RString& value, std::ostream* out) {
    *out << ::testing::PrintToString(str(value));
}

#endif
