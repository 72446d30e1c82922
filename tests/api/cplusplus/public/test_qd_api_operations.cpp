/*
 * Checks the macro list of API operations and what is generated from it: the enumeration, the
 * names, the lookup by name and the traits. An adapter is built from the same list, with its
 * overrides declared and defined by expansion and routed through one template that logs the
 * operation's name. Calling the whole list through the base class then shows which operations
 * arrive under their own name and which arrive as inserts.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "api/cplusplus/public/qd_api.h"

namespace {

// An adapter written the way the operations list documents: one line
// declares the overrides, one expansion defines them, and every operation
// goes through one template.
class LoggingAdapter : public QD_API {
  public:
    // Declares overrides for the required and optional operations. The derived ones keep the base
    // class versions, which call insert.
    QD_API_OPERATIONS(QD_API_OVERRIDE_IMPLEMENTED)

    std::vector<std::string> log;

  private:
    // With the operation as a template argument, the record types and the name are settled at
    // compile time, so one body serves all the definitions.
    template <QD_API_Operation operation>
    typename QD_API_OperationTraits<operation>::Out roundTrip(
        const typename QD_API_OperationTraits<operation>::In&) {
        log.push_back(QD_API_OperationTraits<operation>::name);
        // Returns an output record with its default values.
        return {};
    }
};

// Has to pick the same operations as the declarations in the class, since a definition without a
// declaration does not compile. The parameter called in comes from QD_API_DEFINITION.
#define LOGGING_DEFINE(name, kind) \
    QD_API_IF_IMPLEMENTED(         \
        kind,                      \
        QD_API_DEFINITION(LoggingAdapter, name) { return roundTrip<QD_API_Operation::name>(in); })
QD_API_OPERATIONS(LOGGING_DEFINE)
#undef LOGGING_DEFINE

const std::vector<std::string> kOrder = {"identify",
                                         "user",
                                         "children",
                                         "parents",
                                         "object",
                                         "move",
                                         "link",
                                         "copy",
                                         "remove",
                                         "srcAnchors",
                                         "dstAnchors",
                                         "replace",
                                         "insert",
                                         "insertDocument",
                                         "insertCollection",
                                         "insertAnchor",
                                         "content",
                                         "lock",
                                         "unlock",
                                         "checkIn",
                                         "checkOut",
                                         "revert",
                                         "history",
                                         "linkVersion",
                                         "insertVersion",
                                         "replaceVersion",
                                         "removeVersion",
                                         "freeVersion",
                                         "setCommittedVersion",
                                         "configurationHistory",
                                         "saveConfiguration",
                                         "restoreConfiguration",
                                         "mergeConfiguration",
                                         "removeConfiguration",
                                         "find",
                                         "info",
                                         "qdStat",
                                         "dcStat",
                                         "dbStat",
                                         "ftStat",
                                         "userlist",
                                         "dstOfSrcAnchor",
                                         "srcsOfDst",
                                         "objectByAnchor",
                                         "startProgress",
                                         "endProgress",
                                         "setProgress",
                                         "getProgress",
                                         "qddap",
                                         "serverList",
                                         "clone"};

// The position in the list is the operation's number, so an entry added in the middle moves all
// those after it. Such a change has to be made in kOrder too.
TEST(QdApiOperations, ListKeepsEveryOperationInVirtualTableOrder) {
    // Stops the test on a mismatch, because the loop would otherwise compare the wrong range.
    ASSERT_EQ(QD_API_OPERATION_COUNT, kOrder.size());
    for (size_t i = 0; i < kOrder.size(); ++i)
        EXPECT_EQ(QD_API_operationName(QD_API_Operation(i)), kOrder[i]) << i;
    // The number just past the last operation has no name and gives null.
    EXPECT_EQ(QD_API_operationName(QD_API_Operation(kOrder.size())), nullptr);
}

TEST(QdApiOperations, NamesLeadBackToTheirOperation) {
    for (size_t i = 0; i < kOrder.size(); ++i) {
        // Starts with a number that belongs to no operation, so a lookup that returns true without
        // writing its result fails, even for entry 0.
        QD_API_Operation found = QD_API_Operation(kOrder.size());
        ASSERT_TRUE(QD_API_operationByName(kOrder[i].c_str(), found)) << kOrder[i];
        EXPECT_EQ(size_t(found), i) << kOrder[i];
    }
    // Near misses: no text, a wrong case, a trailing blank, one letter too few, one too many, and
    // a function of the API that is not an operation.
    for (const char* other : {"", "Identify", "identify ", "identif", "clones", "init"}) {
        QD_API_Operation untouched = QD_API_Operation::user;
        EXPECT_FALSE(QD_API_operationByName(other, untouched)) << other;
        // A failed lookup must leave the caller's variable as it was.
        EXPECT_EQ(untouched, QD_API_Operation::user) << other;
    }
    QD_API_Operation untouched = QD_API_Operation::user;
    EXPECT_FALSE(QD_API_operationByName(nullptr, untouched));
}

TEST(QdApiOperations, TraitsNameTheRecordsAndKind) {
    using Insert = QD_API_OperationTraits<QD_API_Operation::insert>;
    // The records are types, so a mismatch already stops the build.
    static_assert(std::is_same<Insert::In, QD_API_insert_In>::value, "input record");
    static_assert(std::is_same<Insert::Out, QD_API_insert_Out>::value, "output record");
    EXPECT_STREQ(Insert::name, "insert");
    EXPECT_EQ(Insert::kind, QD_API_OperationKind::REQUIRED);
    EXPECT_EQ(QD_API_OperationTraits<QD_API_Operation::insertAnchor>::kind,
              QD_API_OperationKind::DERIVED);
    EXPECT_EQ(QD_API_OperationTraits<QD_API_Operation::clone>::kind,
              QD_API_OperationKind::OPTIONAL);
}

TEST(QdApiOperations, AdapterFromTheListServesEveryOperation) {
    LoggingAdapter adapter;
    // Calls go through the base class, as a client would make them, so virtual dispatch picks the
    // adapter's overrides.
    QD_API& api = adapter;
    std::vector<std::string> expected;
// The second parameter must not be called kind: the preprocessor would then replace the kind
// member of the traits inside the body as well. The expected entry is worked out from that member,
// so it follows a change of kind in the list: a derived operation expects "insert", the others
// expect their own name.
#define CALL_EACH(name, opkind)                                                    \
    {                                                                              \
        api.name(QD_API_##name##_In());                                            \
        expected.push_back(QD_API_OperationTraits<QD_API_Operation::name>::kind == \
                                   QD_API_OperationKind::DERIVED                   \
                               ? "insert"                                          \
                               : #name);                                           \
    }
    QD_API_OPERATIONS(CALL_EACH)
#undef CALL_EACH
    EXPECT_EQ(adapter.log, expected);
    // The three derived operations reached the adapter as inserts.
    size_t inserts = 0;
    for (const auto& entry : adapter.log) inserts += entry == "insert";
    // One direct call of insert plus insertDocument, insertCollection and insertAnchor make 4.
    EXPECT_EQ(inserts, 4u);
}

}  // namespace
