// Progress reports: start, status written and read back, end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cplusplus/private/error_private.h"
#include "odcsp_fixture.h"
#include "odcsp_userfixture.h"

namespace {

constexpr int kUpdateProgress = 88;

class ProgressTest : public OdcspTest {
  protected:
    std::string start() {
        const QD_API_startProgress_Out out = api_->startProgress(QD_API_startProgress_In());
        EXPECT_EQ(reasonList(out.error), "");
        return str(out.progressIdentifier);
    }

    QD_API_Error set(const std::string& id, const QD_API_Object& progress,
                     const ErrorPrivate& messages, const ErrorPrivate& errors) {
        QD_API_setProgress_In in;
        in.progressIdentifier = id.c_str();
        in.progress = progress;
        in.progressMessage = QD_API_Error::fromPrivate_(messages);
        in.progressError = QD_API_Error::fromPrivate_(errors);
        return api_->setProgress(in).error;
    }

    QD_API_getProgress_Out get(const std::string& id) {
        QD_API_getProgress_In in;
        in.progressIdentifier = id.c_str();
        return api_->getProgress(in);
    }

    // The status text of the last status update sent.
    std::string lastStatusSent() {
        std::string arguments;
        for (const OdcspRequest& request : requests(1))
            if (request.type == kUpdateProgress) arguments = request.arguments;
        return arguments.substr(16);  // after the id and the length word
    }

    static UniversalErrorEntry reason(int source, int code, const char* quote, int type) {
        UniversalErrorEntry entry(code, quote);
        entry.setSource(source).setType(type);
        return entry;
    }
};

TEST_F(ProgressTest, IdentifiersAreTenCharactersInLowerCase) {
    connect();
    std::string id;
    for (int i = 0; i < 10; ++i) id = start();
    EXPECT_EQ(id, "0x0000000a");
}

TEST_F(ProgressTest, MessageListIsWrittenAsIndexedEntries) {
    connect();
    const std::string id = start();
    ErrorPrivate message;
    message.add(reason(50001, 29, "", UniversalErrorEntry::ERROR));
    EXPECT_EQ(reasonList(set(id, QD_API_Object(), message, ErrorPrivate())), "");
    EXPECT_EQ(lastStatusSent(), TestServer::hex("QD_Message0=50001;29;\n") + "00");

    const QD_API_getProgress_Out out = get(id);
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(reasonList(out.progressMessage), "50001:29");
    EXPECT_TRUE(out.progressMessage.error());
    EXPECT_EQ(dump(out.progress), "") << "no QD_Message attribute left";
}

TEST_F(ProgressTest, ErrorEntriesComeBackAsTheError) {
    connect();
    const std::string id = start();
    QD_API_Object progress;
    progress.insert(QD_API_Attribute("Percent", "40"));
    ErrorPrivate errors;
    errors.add(reason(1, 7, "a;b", UniversalErrorEntry::ERROR));
    ErrorPrivate message;
    message.add(reason(50001, 3, "m", UniversalErrorEntry::ERROR));
    EXPECT_EQ(reasonList(set(id, progress, message, errors)), "");

    const QD_API_getProgress_Out out = get(id);
    EXPECT_EQ(reasonList(out.error), "1:7:a;b");
    EXPECT_TRUE(out.error.error());
    EXPECT_EQ(out.progress.count(), 0);
    EXPECT_EQ(out.progressMessage.count(), 0);
}

TEST_F(ProgressTest, EntriesAreReadWithAutomaticBaseUpToTheFirstGap) {
    connect();
    const std::string id = start();
    // Entries written by someone else: a hexadecimal source, an octal code,
    // and a gap after index 0.
    QD_API_Object progress;
    progress.insert(QD_API_Attribute("QD_Message0", "0x10;010;x"));
    progress.insert(QD_API_Attribute("QD_Message2", "5;6;later"));
    progress.insert(QD_API_Attribute("Percent", "90"));
    EXPECT_EQ(reasonList(set(id, progress, ErrorPrivate(), ErrorPrivate())), "");

    const QD_API_getProgress_Out out = get(id);
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(reasonList(out.progressMessage), "16:8:x");
    EXPECT_EQ(dump(out.progress), "Percent=90;QD_Message2=5;6;later;");
}

TEST_F(ProgressTest, ListsEndingInAWarningAreNotWritten) {
    connect();
    const std::string id = start();
    ErrorPrivate message;
    message.add(reason(1, 1, "", UniversalErrorEntry::ERROR));
    message.add(reason(2, 2, "", UniversalErrorEntry::WARNING));
    EXPECT_EQ(reasonList(set(id, QD_API_Object(), message, message)), "");
    EXPECT_EQ(lastStatusSent(), "00");  // the empty status
    const QD_API_getProgress_Out out = get(id);
    EXPECT_EQ(out.progressMessage.count(), 0);
    EXPECT_EQ(reasonList(out.error), "");
}

TEST_F(ProgressTest, EndedOrUnknownReportsFailAtTheServer) {
    connect();
    const std::string id = start();
    QD_API_endProgress_In end;
    end.progressIdentifier = id.c_str();
    EXPECT_EQ(reasonList(api_->endProgress(end).error), "");
    EXPECT_EQ(reasonList(api_->endProgress(end).error), "1:33");
    const QD_API_getProgress_Out out = get(id);
    EXPECT_EQ(reasonList(out.error), "1:33");
    EXPECT_EQ(out.progress.count(), 0);
    // A text that is no id is sent as id 0.
    EXPECT_EQ(reasonList(get("progress").error), "1:33");
    EXPECT_EQ(reasonList(set("", QD_API_Object(), ErrorPrivate(), ErrorPrivate())), "1:33");
}

TEST_F(ProgressTest, ServersUpTo730AreNotAsked) {
    connect({"--version", "730"});
    const size_t before = mark();
    const QD_API_startProgress_Out started = api_->startProgress(QD_API_startProgress_In());
    EXPECT_EQ(reasonList(started.error), "1:37");
    EXPECT_EQ(str(started.progressIdentifier), "");
    QD_API_endProgress_In end;
    end.progressIdentifier = "0x00000001";
    EXPECT_EQ(reasonList(api_->endProgress(end).error), "1:37");
    EXPECT_EQ(reasonList(set("0x00000001", QD_API_Object(), ErrorPrivate(), ErrorPrivate())),
              "1:37");
    EXPECT_EQ(reasonList(get("0x00000001").error), "1:37");
    EXPECT_TRUE(typesSince(before).empty());
}

}  // namespace
