// Protocol version 4 against a scripted medium: the mode that replace,
// insert and content add, content's answer to a failed exchange, and
// linkVersion on the wire.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cplusplus/public/qd_api_content.h"
#include "api/qdtp/qdtpprot4.h"
#include "qdtpresults.h"
#include "qdtpscripted.h"

namespace {

// The test and the protocol work on one medium object, so a test can set medium_->reply before a
// call and look at medium_->sent after it. The default reply, a version 4 header and one Object,
// serves insert and replace; the other calls below set a reply of their own.
class Protocol4Test : public ::testing::Test {
  protected:
    Protocol4Test() : medium_(new ScriptedMedium()), protocol_(new QDTPProtocol4()) {
        protocol_->setMedium(QDTPMediumPtr(medium_.get()));
        medium_->reply = replyHeader(4) + wire("Object", "Name=new\n");
    }
    SmartPtr<ScriptedMedium> medium_;
    SmartPtr<QDTPProtocol4> protocol_;
};

}  // namespace

TEST_F(Protocol4Test, ModeTravelsAfterTheSelectorAndBeforeTheDocument) {
    QD_API_insert_In insert;
    insert.mode = 1;
    EXPECT_EQ(trail(protocol_->insert(insert).error), Trail{});
    QD_API_replace_In replace;
    replace.objectIdentifier = "0x00000002";
    replace.content = QD_API_Content(QD_API_String("doc"));
    EXPECT_EQ(trail(protocol_->replace(replace).error), Trail{});
    QD_API_content_In content;
    content.mode = 7;
    // Whatever follows the header is the document itself, so raw bytes stand here in place of a
    // wire object.
    medium_->reply = replyHeader(4) + "bytes";
    EXPECT_EQ(trail(protocol_->content(content).error), Trail{});
    QD_API_linkVersion_In link;  // three empty strings
    medium_->reply = replyHeader(4);
    EXPECT_EQ(trail(protocol_->linkVersion(link).error), Trail{});
    QD_API_user_In user;  // inherited unchanged, announcing version 4
    medium_->reply = replyHeader(4) + wire("Object");
    protocol_->user(user);

    // Inputs left unset still travel as empty objects, which keeps the mode at a fixed place:
    // fourth for insert, fifth for replace, whose unset mode goes as 0.
    const std::string noObjects = wire("Object") + wire("Object") + wire("StringArray");
    const std::vector<std::string> expected = {
        requestBody(4, "QD_API_QDTP_INSERT", noObjects + wireInteger(1)),
        requestBody(4, "QD_API_QDTP_REPLACE",
                    wireString("0x00000002") + noObjects + wireInteger(0)) +
            "doc",
        requestBody(4, "QD_API_QDTP_CONTENT", wire("String") + wire("Object") + wireInteger(7)),
        requestBody(4, "QD_API_QDTP_LINKVERSION", wire("String") + wire("String") + wire("String")),
        requestBody(4, "QD_API_QDTP_USER", wire("StringArray")),
    };
    // Asserted first because the loop indexes sent by the positions of expected.
    ASSERT_EQ(medium_->sent.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(medium_->sent[i], expected[i]) << i;
}

TEST_F(Protocol4Test, ContentReadsTheBytesOrHasNoStreamAfterAFailure) {
    medium_->reply = replyHeader(4) + "document";
    QD_API_content_Out out = protocol_->content(QD_API_content_In());
    char bytes[32] = {};
    // Eight bytes land in a zeroed buffer of 32, so the byte after them ends the string compared
    // below.
    EXPECT_EQ(out.content.read(bytes, int(sizeof bytes)), 8);
    EXPECT_EQ(std::string(bytes), "document");

    medium_->reply = replyHeader(3) + "document";  // the wrong version
    // out still holds the stream of the first reply; the assignment has to replace it by an answer
    // without one.
    out = protocol_->content(QD_API_content_In());
    EXPECT_EQ(trail(out.error), Trail{"10003:4"});
    EXPECT_FALSE(out.content.hasStream_());
}
