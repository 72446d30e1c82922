#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_api.h"

namespace {

using Op = QD_API_Operation;

QD_API_object_In objectCall(const char* id) {
    QD_API_object_In in;
    in.objectIdentifier = id;
    return in;
}

std::string idOf(const QD_API_object_In& in) {
    return in.objectIdentifier.string();
}

TEST(RecordingAPI, LogsEveryInputInCallOrder) {
    RecordingAPI api;
    api.object(objectCall("0x1"));
    api.children(QD_API_children_In());
    api.object(objectCall("0x2"));

    EXPECT_EQ(api.names(), (std::vector<std::string>{"object", "children", "object"}));
    EXPECT_EQ(api.count(Op::object), 2u);
    EXPECT_EQ(idOf(api.input<Op::object>(0)), "0x1");
    EXPECT_EQ(idOf(api.input<Op::object>(1)), "0x2");
    ASSERT_NE(api.last<Op::object>(), nullptr);
    EXPECT_EQ(idOf(*api.last<Op::object>()), "0x2");
    EXPECT_EQ(api.last<Op::insert>(), nullptr);

    api.clearCalls();
    EXPECT_TRUE(api.calls().empty());
}

TEST(RecordingAPI, AskingForACallThatWasNotMadeFailsTheTest) {
    // The failure macros reach only statics.
    static RecordingAPI api;
    api.object(objectCall("0x1"));
    EXPECT_NONFATAL_FAILURE(api.input<Op::object>(1), "no call 1 of object");
    EXPECT_NONFATAL_FAILURE(api.input<Op::remove>(0), "no call 0 of remove");
}

// Injected failure beats a queued reply, which beats the handler, which
// beats the standing reply; with nothing arranged the answer is empty.
TEST(RecordingAPI, AnswersInOrderOfPrecedence) {
    RecordingAPI api;
    EXPECT_FALSE(api.object(objectCall("0x0")).error.error());

    QD_API_object_Out standing;
    standing.error = RecordingAPI::reason(50001, 1);
    api.respondAlways<Op::object>(standing);
    api.handle<Op::object>([](const QD_API_object_In& in) {
        QD_API_object_Out out;
        out.error = RecordingAPI::reason(50001, idOf(in) == "0xh" ? 2 : 3);
        return out;
    });
    QD_API_object_Out queued;
    queued.error = RecordingAPI::reason(50001, 4);
    api.respond<Op::object>(queued);
    api.failNext(Op::object, RecordingAPI::reason(50001, 5, "quoted"));
    api.failNext(Op::children, RecordingAPI::reason(50001, 6));

    auto codeOf = [](const QD_API_Error& error) {
        QD_API_Reason last;
        return error.lastReason(last) ? last.code() : -1;
    };
    EXPECT_EQ(codeOf(api.object(objectCall("0xa")).error), 5);
    EXPECT_EQ(codeOf(api.object(objectCall("0xa")).error), 4);
    EXPECT_EQ(codeOf(api.object(objectCall("0xh")).error), 2);
    EXPECT_EQ(codeOf(api.children(QD_API_children_In()).error), 6);
    EXPECT_FALSE(api.children(QD_API_children_In()).error.error());

    api.handle<Op::object>(nullptr);
    EXPECT_EQ(codeOf(api.object(objectCall("0xa")).error), 1);
    EXPECT_EQ(api.count(Op::object), 5u);
}

TEST(RecordingAPI, ReasonCarriesSourceCodeQuoteAndType) {
    QD_API_Error warning = RecordingAPI::reason(10003, 19, "mode", UniversalErrorEntry::WARNING);
    QD_API_Reason last;
    ASSERT_EQ(warning.count(), 1);
    ASSERT_TRUE(warning.reason(0, last));
    EXPECT_EQ(last.source(), 10003);
    EXPECT_EQ(last.code(), 19);
    EXPECT_EQ(last.type(), UniversalErrorEntry::WARNING);
    EXPECT_FALSE(warning.error());
    EXPECT_TRUE(RecordingAPI::reason(10003, 19).error());
}

TEST(RecordingAPI, DerivedOperationsArriveAsTheInsertTheyMake) {
    RecordingAPI api;
    QD_API_insertDocument_In in;
    in.parentIdentifier = "0x00000001";
    api.insertDocument(in);
    EXPECT_EQ(api.names(), (std::vector<std::string>{"insert"}));
}

TEST(RecordingAPI, ClonesAreRefusedUnlessAllowedAndShareTheLog) {
    RecordingAPI api;
    QD_API_clone_In user;
    user.user = "jane";
    QD_API_clone_Out refused = api.clone(user);
    EXPECT_TRUE(refused.error.error());
    EXPECT_EQ(refused.api, nullptr);

    api.allowClones();
    QD_API_clone_Out made = api.clone(user);
    ASSERT_NE(made.api, nullptr);
    EXPECT_FALSE(made.error.error());
    made.api->object(objectCall("0x9"));
    delete made.api;
    EXPECT_EQ(api.names(), (std::vector<std::string>{"clone", "clone", "object"}));
    EXPECT_EQ(std::string(api.input<Op::clone>(1).user.string()), "jane");
}

}  // namespace
