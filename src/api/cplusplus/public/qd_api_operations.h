#ifndef QD_API_CPLUSPLUS_PUBLIC_QD_API_OPERATIONS_H
#define QD_API_CPLUSPLUS_PUBLIC_QD_API_OPERATIONS_H

#include <cstddef>

#include "api/cplusplus/public/qd_api_records.h"

// The one list of the client API's operations, in the order of QD_API's
// virtual functions.  QD_API_OPERATIONS(X) expands X(name, kind) once per
// operation; name is the member function, whose input and output records
// are QD_API_<name>_In and QD_API_<name>_Out, and kind is one of
//   REQUIRED  every connection implements it (pure virtual in QD_API);
//   DERIVED   QD_API builds it on insert; connections leave it alone;
//   OPTIONAL  clone: QD_API's default stops the process, so a connection
//             that can make a second connection overrides it.
// QD_API itself, the protocol adapters, the script class of the server and
// the test doubles all expand this list, so adding an operation means adding
// one line here, its two records, and the per-operation code of each user.
//
// How a protocol adapter uses it.  The class declares every operation it
// implements with one line:
//
//   class QDTPApi : public QD_API {
//     public:
//       QD_API_OPERATIONS(QD_API_OVERRIDE_IMPLEMENTED)
//     ...
//   };
//
// and its source file defines them all from the list as well, each member
// forwarding to one template that does the protocol's round trip, so the
// adapter writes only an encoder for each input record and a decoder for
// each output record (plain overloads, found by the record's type); the
// macro below is one line in the source, continued with backslashes:
//
//   #define QDTP_DEFINE(name, kind) QD_API_IF_IMPLEMENTED(kind,
//       QD_API_DEFINITION(QDTPApi, name) {
//           return roundTrip<QD_API_Operation::name>(in);
//       })
//   QD_API_OPERATIONS(QDTP_DEFINE)
//
// roundTrip<op> finds the records and the operation's name through
// QD_API_OperationTraits<op>.  A script class walks the list the same way to
// install one method per operation.
#define QD_API_OPERATIONS(X)          \
    X(identify, REQUIRED)             \
    X(user, REQUIRED)                 \
    X(children, REQUIRED)             \
    X(parents, REQUIRED)              \
    X(object, REQUIRED)               \
    X(move, REQUIRED)                 \
    X(link, REQUIRED)                 \
    X(copy, REQUIRED)                 \
    X(remove, REQUIRED)               \
    X(srcAnchors, REQUIRED)           \
    X(dstAnchors, REQUIRED)           \
    X(replace, REQUIRED)              \
    X(insert, REQUIRED)               \
    X(insertDocument, DERIVED)        \
    X(insertCollection, DERIVED)      \
    X(insertAnchor, DERIVED)          \
    X(content, REQUIRED)              \
    X(lock, REQUIRED)                 \
    X(unlock, REQUIRED)               \
    X(checkIn, REQUIRED)              \
    X(checkOut, REQUIRED)             \
    X(revert, REQUIRED)               \
    X(history, REQUIRED)              \
    X(linkVersion, REQUIRED)          \
    X(insertVersion, REQUIRED)        \
    X(replaceVersion, REQUIRED)       \
    X(removeVersion, REQUIRED)        \
    X(freeVersion, REQUIRED)          \
    X(setCommittedVersion, REQUIRED)  \
    X(configurationHistory, REQUIRED) \
    X(saveConfiguration, REQUIRED)    \
    X(restoreConfiguration, REQUIRED) \
    X(mergeConfiguration, REQUIRED)   \
    X(removeConfiguration, REQUIRED)  \
    X(find, REQUIRED)                 \
    X(info, REQUIRED)                 \
    X(qdStat, REQUIRED)               \
    X(dcStat, REQUIRED)               \
    X(dbStat, REQUIRED)               \
    X(ftStat, REQUIRED)               \
    X(userlist, REQUIRED)             \
    X(dstOfSrcAnchor, REQUIRED)       \
    X(srcsOfDst, REQUIRED)            \
    X(objectByAnchor, REQUIRED)       \
    X(startProgress, REQUIRED)        \
    X(endProgress, REQUIRED)          \
    X(setProgress, REQUIRED)          \
    X(getProgress, REQUIRED)          \
    X(qddap, REQUIRED)                \
    X(serverList, REQUIRED)           \
    X(clone, OPTIONAL)

// The code, for a REQUIRED or OPTIONAL operation; nothing for a DERIVED one.
#define QD_API_IF_IMPLEMENTED(kind, ...) QD_API_IF_IMPLEMENTED_##kind(__VA_ARGS__)
#define QD_API_IF_IMPLEMENTED_REQUIRED(...) __VA_ARGS__
#define QD_API_IF_IMPLEMENTED_OPTIONAL(...) __VA_ARGS__
#define QD_API_IF_IMPLEMENTED_DERIVED(...)

// One operation's member function as QD_API declares it, and its definition
// in a class; the argument is always called in.
#define QD_API_SIGNATURE(name) QD_API_##name##_Out name(const QD_API_##name##_In& in)
#define QD_API_DEFINITION(cls, name) QD_API_##name##_Out cls::name(const QD_API_##name##_In& in)
// For QD_API_OPERATIONS in a connection's class: declares an override of
// each REQUIRED and OPTIONAL operation and leaves the DERIVED ones to QD_API.
#define QD_API_OVERRIDE_IMPLEMENTED(name, kind) \
    QD_API_IF_IMPLEMENTED(kind, QD_API_SIGNATURE(name) override;)

enum class QD_API_OperationKind { REQUIRED, DERIVED, OPTIONAL };

// Names every operation, in list order.
enum class QD_API_Operation {
#define QD_API_ENUMERATOR_(name, kind) name,
    QD_API_OPERATIONS(QD_API_ENUMERATOR_)
#undef QD_API_ENUMERATOR_
};

#define QD_API_COUNT_ONE_(name, kind) +1
constexpr size_t QD_API_OPERATION_COUNT = 0 QD_API_OPERATIONS(QD_API_COUNT_ONE_);
#undef QD_API_COUNT_ONE_

// The operation's member function name ("identify", ...); nil for a value
// outside the list.
const char* QD_API_operationName(QD_API_Operation operation);
// The operation of that member function name (exact case), for callers that
// name operations in text, as a script does; false for any other name.
bool QD_API_operationByName(const char* name, QD_API_Operation& operation);

// The records, name and kind of one operation, for templates that handle
// every operation alike.
template <QD_API_Operation operation>
struct QD_API_OperationTraits;

#define QD_API_TRAITS_(opname, opkind)                                             \
    template <>                                                                    \
    struct QD_API_OperationTraits<QD_API_Operation::opname> {                      \
        using In = QD_API_##opname##_In;                                           \
        using Out = QD_API_##opname##_Out;                                         \
        static constexpr const char* name = #opname;                               \
        static constexpr QD_API_OperationKind kind = QD_API_OperationKind::opkind; \
    };
QD_API_OPERATIONS(QD_API_TRAITS_)
#undef QD_API_TRAITS_

#endif
