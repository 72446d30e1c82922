// The directory client carried by QDTP: its messages travel whole inside
// the qddap operation to the test server's directory and its answers come
// back as the reply's own stream, from version 6 on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cplusplus/qddap/qddapapi.h"
#include "api/qdtp/apiqdtp.h"
#include "qdtptestutil.h"
#include "support/peerprocess.h"

namespace {

class QDTPDirectoryTest : public QDTPMediumTest {};

}  // namespace

TEST_F(QDTPDirectoryTest, DirectoryClientOverQDTP) {
    for (int version : {5, 6, 8}) {
        SCOPED_TRACE(version);
        TestServer server({"qdtp", "--store", "--server-version", std::to_string(version)});
        ASSERT_TRUE(server.ok());
        QD_API_QDTP api(QD_API_String("127.0.0.1"), server.port());
        QD_DAP_API directory(QD_APIHolderPtr(new QD_APIHolder(&api, false)));

        QD_DAP_getUser_In in;
        in.uid = "alice";
        in.user_data.insert(QD_API_Attribute("ticket", "7"));
        const QD_DAP_getUser_Out user = directory.getUser(in);
        if (version < 6) {
            // The operation is not in this version: nothing reaches the server.
            EXPECT_TRUE(user.error.error());
            EXPECT_EQ(value(user.user, "Name"), "<none>");
            continue;
        }
        EXPECT_FALSE(user.error.error());
        EXPECT_EQ(value(user.user, "Name"), "Alice Liddell");
        EXPECT_EQ(value(user.user_data, "ticket"), "7");

        in.uid = "nobody";
        const QD_DAP_getUser_Out unknown = directory.getUser(in);
        EXPECT_TRUE(unknown.error.error());
        QD_API_Reason last;
        ASSERT_TRUE(unknown.error.lastReason(last));
        EXPECT_EQ(last.source(), 10005);  // the directory's own reason, passed through

        // Both requests went out as QDTP messages without wire objects.
        const std::vector<std::string> requests = server.events("request", 3);
        ASSERT_EQ(requests.size(), 3u);
        for (size_t i = 1; i < requests.size(); ++i) {
            EXPECT_EQ(TestServer::field(requests[i], "action"), "QD_API_QDTP_QDDAP");
            EXPECT_EQ(TestServer::field(requests[i], "objects"), "");
            EXPECT_NE(TestServer::field(requests[i], "extra"), "0");
        }
    }
}
