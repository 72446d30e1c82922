#ifndef QD_COMMON_UTILS_CONSTANTROWS_H
#define QD_COMMON_UTILS_CONSTANTROWS_H

#include <utility>

// The rows of a table the compiler makes, for namespace scope: row `index`
// is a base class of its own, Row<index>, made from arguments[index], and
// reached by a cast to it. GCC evaluates a pack of base initialisers at
// compile time, not an array member made from a pack (it would fill that
// with stores in a static constructor).
template <template <int> class Row, class Indexes>
struct ConstantRows;

template <template <int> class Row, int... index>
struct ConstantRows<Row, std::integer_sequence<int, index...>> : Row<index>... {
    template <class Argument>
    constexpr explicit ConstantRows(const Argument (&arguments)[sizeof...(index)])
        : Row<index>(arguments[index])... {}
};

template <template <int> class Row, int count>
using ConstantRowsOf = ConstantRows<Row, std::make_integer_sequence<int, count>>;

#endif
