#ifndef QD_COMMON_UTILS_CCLASS_H
#define QD_COMMON_UTILS_CCLASS_H

// The C locale's character classes, for tables the compiler makes: the same
// answers as std::isspace and std::isalnum give for a byte (0..255) before
// any setlocale, without a call and without the locale's table.
namespace cclass {

constexpr bool isSpace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool isAlnum(int c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace cclass

#endif
