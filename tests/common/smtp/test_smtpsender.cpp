// The SMTP client against real servers on 127.0.0.1: a real SMTP server
// (aiosmtpd) that records what it accepted, and a scripted server that
// refuses, fails and hangs up on cue and records the client's bytes.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/smtp/mailhdr.h"
#include "common/smtp/smtpreply.h"
#include "common/smtp/smtpsender.h"
#include "support/bytes.h"
#include "support/mailrecord.h"
#include "support/peerprocess.h"
#include "support/stopwhen.h"

namespace {

const std::string kScriptDir = QD_SOURCE_DIR "/tests/common/smtp/";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string tempPath(const char* stem) {
    char path[64];
    std::snprintf(path, sizeof path, "/tmp/qd_%s_XXXXXX", stem);
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    return path;
}

class SMTPPeer : public ::testing::Test {
  protected:
    // No SIGPIPE is ignored: the sender never raises it.
    void TearDown() override {
        withdrawStop();
        server_.stop();
        if (!record_.empty()) unlink(record_.c_str());
    }

    // Starts a helper script that prints its port on its first line.
    int startServer(const std::vector<std::string>& argv) {
        if (!server_.start(argv)) return 0;
        return std::atoi(server_.readLine().c_str());
    }

    PeerProcess server_;
    std::string record_;
};

using Accepted = qdtest::AcceptedMail;

TEST_F(SMTPPeer, RealServerReceivesTheMessageWithDefaultHeaders) {
    record_ = tempPath("smtp_record");
    const int port =
        startServer({"/usr/bin/python3", kScriptDir + "aiosmtpd_recorder.py", record_});
    ASSERT_GT(port, 0);

    const std::string body =
        "line one\r\n.starts with a dot\r\n.\r\n..two dots\nbare line feed\r\nno final line end";
    std::string longBody;
    for (int i = 0; i < 3000; ++i)
        longBody += (i % 7 == 0 ? "." : "") + std::string("line ") + std::to_string(i) + "\r\n";
    {
        SMTPSender sender("127.0.0.1", port);
        sender.setFrom("sender@example.org");
        sender.addRecipients("b@example.org, a@example.org,, a@example.org");
        sender.header().fields().set(MAIL_SUBJECT, "Hello");
        sender.setBody(rs(body));
        EXPECT_EQ(sender.send(), 250) << str(sender.errorText());
        EXPECT_EQ(sender.errorCode(), 0);
        EXPECT_EQ(str(sender.header().fields().get(MAIL_TO)), "a@example.org, b@example.org");
        EXPECT_EQ(str(sender.header().fields().get(MAIL_X_MAILER)), "DO-Dovu 1.0");

        // A second message on the same connection, with a header of its own
        // and a body that ends in a line end.
        sender.clearRecipients();
        sender.addRecipients("c@example.org");
        HttpHeader header;
        header.fields().set(MAIL_TO, "Someone <c@example.org>");
        header.fields().set(MAIL_X_MAILER, "mailer 2");
        sender.setHeader(header);
        sender.setBody(rs(longBody));
        EXPECT_EQ(sender.send(), 250) << str(sender.errorText());
        EXPECT_EQ(sender.quit(), 221);
    }

    server_.stop();
    const std::vector<Accepted> messages = qdtest::readAcceptedMail(record_);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].from, "sender@example.org");
    EXPECT_EQ(messages[0].to, (std::vector<std::string>{"a@example.org", "b@example.org"}));
    // The bare line feed goes out as CRLF.
    EXPECT_EQ(messages[0].content,
              "Subject: Hello\r\nTo: a@example.org, b@example.org\r\nX-Mailer: DO-Dovu 1.0\r\n\r\n"
              "line one\r\n.starts with a dot\r\n.\r\n..two dots\r\nbare line feed\r\n"
              "no final line end\r\n");
    EXPECT_EQ(messages[1].to, std::vector<std::string>{"c@example.org"});
    // The body's own final line end is followed by the end-of-data line end:
    // the server sees an empty last line.
    EXPECT_EQ(messages[1].content,
              "To: Someone <c@example.org>\r\nX-Mailer: mailer 2\r\n\r\n" + longBody + "\r\n");
}

TEST_F(SMTPPeer, DialogueBytesOnTheWire) {
    record_ = tempPath("smtp_wire");
    const int port =
        startServer({"/usr/bin/python3", kScriptDir + "scripted_smtp.py", record_, "{}"});
    ASSERT_GT(port, 0);
    {
        SMTPSender sender("127.0.0.1", port);
        sender.setFrom("Ann <ann@x>");
        sender.addRecipients("b@y,a@y");
        sender.setBody(".\r\n.x\n\r\n.");
        EXPECT_EQ(sender.send(), 250) << str(sender.errorText());
    }
    EXPECT_EQ(server_.wait(), 0);
    const std::string wire = readFile(record_);
    ASSERT_EQ(wire.rfind("HELO ", 0), 0u) << wire;
    const size_t heloEnd = wire.find("\r\n");
    ASSERT_NE(heloEnd, std::string::npos);
    EXPECT_GT(heloEnd, 5u) << "HELO without a host name";
    EXPECT_EQ(wire.substr(heloEnd + 2),
              "MAIL FROM:<ann@x>\r\n"
              "RCPT TO:<a@y>\r\n"
              "RCPT TO:<b@y>\r\n"
              "DATA\r\n"
              "To: a@y, b@y\r\nX-Mailer: DO-Dovu 1.0\r\n\r\n"
              "..\r\n..x\r\n\r\n.."
              "\r\n.\r\n"
              "QUIT\r\n");
}

// The data's very first byte starts a line too: a field whose name begins
// with a dot, set before the ones the sender adds, has its dot doubled.
TEST_F(SMTPPeer, DotAtTheVeryStartOfTheDataIsDoubled) {
    record_ = tempPath("smtp_firstdot");
    const int port =
        startServer({"/usr/bin/python3", kScriptDir + "scripted_smtp.py", record_, "{}"});
    ASSERT_GT(port, 0);
    {
        SMTPSender sender("127.0.0.1", port);
        sender.setFrom("ann@x");
        sender.addRecipients("a@y");
        sender.header().fields().set(".Early", "v");
        sender.setBody("b");
        EXPECT_EQ(sender.send(), 250) << str(sender.errorText());
    }
    EXPECT_EQ(server_.wait(), 0);
    const std::string wire = readFile(record_);
    const size_t data = wire.find("DATA\r\n");
    ASSERT_NE(data, std::string::npos) << wire;
    EXPECT_EQ(wire.substr(data + 6, 11), "..Early: v\r") << wire;
}

// Bodies with bare line feeds, CRLF and both, with dots at the start of
// lines: the server stores each with every line end as CRLF and every dot
// as sent (it removes the added dot only after a CRLF).
TEST_F(SMTPPeer, RealServerStoresBodiesAsSentWhateverTheirLineEnds) {
    record_ = tempPath("smtp_lineends");
    const int port =
        startServer({"/usr/bin/python3", kScriptDir + "aiosmtpd_recorder.py", record_});
    ASSERT_GT(port, 0);

    struct Case {
        const char* name;
        std::string body;
        std::string stored;
    } cases[] = {
        {"line feeds", "Hello\n.dot line\nbye\n", "Hello\r\n.dot line\r\nbye\r\n"},
        {"CRLF", "Hello\r\n.dot line\r\n..two\r\nbye\r\n",
         "Hello\r\n.dot line\r\n..two\r\nbye\r\n"},
        {"mixed", ".first\n.\r\n..\n\n.\nlast", ".first\r\n.\r\n..\r\n\r\n.\r\nlast"},
        {"lone CR", "a\r.b\r\n.c", "a\r.b\r\n.c"},
        {"only a dot", ".", "."},
        {"line feeds only", "\n\n", "\r\n\r\n"},
    };
    {
        SMTPSender sender("127.0.0.1", port);
        sender.setFrom("sender@example.org");
        sender.addRecipients("a@example.org");
        sender.header().fields().set(MAIL_X_MAILER, "m");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            sender.setBody(rs(c.body));
            EXPECT_EQ(sender.send(), 250) << str(sender.errorText());
        }
        EXPECT_EQ(sender.quit(), 221);
    }
    server_.stop();
    const std::vector<Accepted> messages = qdtest::readAcceptedMail(record_);
    ASSERT_EQ(messages.size(), sizeof cases / sizeof cases[0]);
    const std::string header = "To: a@example.org\r\nX-Mailer: m\r\n\r\n";
    for (size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The server keeps the line end that precedes the end-of-data dot.
        EXPECT_EQ(messages[i].content, header + cases[i].stored + "\r\n");
    }
}

struct ScriptCase {
    const char* name;
    const char* scenario;
    int sendResult;
    int errorCode;
    const char* errorText;
    bool dataSent;  // the message's text reached the server
};

class ScriptedServer : public SMTPPeer, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptedServer, ReportsTheOutcome) {
    const ScriptCase& c = GetParam();
    record_ = tempPath("smtp_script");
    const int port =
        startServer({"/usr/bin/python3", kScriptDir + "scripted_smtp.py", record_, c.scenario});
    ASSERT_GT(port, 0);
    {
        SMTPSender sender("127.0.0.1", port);
        sender.setFrom("from@x");
        sender.addRecipients("one@x, two@x");
        sender.setBody("the message text\r\n");
        EXPECT_EQ(sender.send(), c.sendResult);
        EXPECT_EQ(sender.errorCode(), c.errorCode);
        EXPECT_EQ(str(sender.errorText()), c.errorText);
    }
    EXPECT_EQ(server_.wait(), 0);
    EXPECT_EQ(readFile(record_).find("the message text") != std::string::npos, c.dataSent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedServer,
    ::testing::Values(
        ScriptCase{"OneRecipientRefused",
                   R"({"replies": {"RCPT": ["250 ok", "550 no such user"]}})", 250, 550,
                   "no such user", true},
        ScriptCase{"AllRecipientsRefused",
                   R"({"replies": {"RCPT": ["551 not local", "550 no such user"]}})", 551, 551,
                   "not local", false},
        ScriptCase{"GreetingRefused", R"({"greeting": "554 go away"})", 554, 554, "go away", false},
        ScriptCase{"ClosedAtOnce", R"({"greeting": null})", 554, 554, "Connection closed", false},
        ScriptCase{"HeloRefused", R"({"replies": {"HELO": ["501 bad name"]}})", 501, 501,
                   "bad name", false},
        ScriptCase{"SenderRefused", R"({"replies": {"MAIL": ["553 bad sender"]}})", 553, 553,
                   "bad sender", false},
        ScriptCase{"ClosedAfterMail", R"({"replies": {"MAIL": [null]}})", 554, 554,
                   "Connection closed", false},
        ScriptCase{"ClosedAfterRecipient", R"({"replies": {"RCPT": ["250 ok", null]}})", 554, 554,
                   "Connection closed", false},
        ScriptCase{"DataRefused", R"({"replies": {"DATA": ["554 no data today"]}})", 554, 554,
                   "no data today", false},
        ScriptCase{"MessageRefused", R"({"end": "554 rejected as spam"})", 554, 554,
                   "rejected as spam", true},
        ScriptCase{"ClosedInsteadOfAccepting", R"({"end": null})", 554, 554, "Connection closed",
                   true},
        ScriptCase{
            "MultiLineReplies",
            R"({"greeting": "220-first\r\n220 second", "replies": {"HELO": ["250-a\r\n250-b\r\n250 c"]}})",
            250, 0, "", true},
        ScriptCase{"GarbledReply", R"({"replies": {"MAIL": ["25 x"]}})", -1, -1, "", false}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

TEST_F(SMTPPeer, QuitThatIsNotAcknowledgedIsRecorded) {
    record_ = tempPath("smtp_quit");
    const int port = startServer({"/usr/bin/python3", kScriptDir + "scripted_smtp.py", record_,
                                  R"({"replies": {"QUIT": ["500 what"]}})"});
    ASSERT_GT(port, 0);
    SMTPSender sender("127.0.0.1", port);
    sender.addRecipients("a@x");
    EXPECT_EQ(sender.send(), 250);
    EXPECT_EQ(sender.quit(), 500);
    EXPECT_EQ(str(sender.errorText()), "what");
    EXPECT_EQ(sender.quit(), 250);  // no longer greeted
    EXPECT_EQ(server_.wait(), 0);
}

TEST_F(SMTPPeer, FailuresBeforeAnyConnection) {
    // A port where nothing listens.
    int port = 0;
    const int listenFd = listenLoopback(port);
    ASSERT_GE(listenFd, 0);
    close(listenFd);

    SMTPSender noRecipients("127.0.0.1", port);
    EXPECT_EQ(noRecipients.send(), 554);
    EXPECT_EQ(str(noRecipients.errorText()), "No recipients specified");

    SMTPSender noServer("127.0.0.1", port);
    noServer.addRecipients("a@x");
    EXPECT_EQ(noServer.send(), 554);
    EXPECT_EQ(str(noServer.errorText()), "Could not connect to SMTP server");
    EXPECT_EQ(noServer.quit(), 250);
}

TEST_F(SMTPPeer, LineBreaksAndNulsInAddressesAndFieldsAreRefusedBeforeConnecting) {
    int port = 0;
    const int listenFd = listenLoopback(port);
    ASSERT_GE(listenFd, 0);

    using namespace std::string_literals;
    struct Case {
        std::string from;
        std::string recipients;
        std::string blindRecipients;
        std::string fieldName;
        std::string fieldValue;
        const char* errorText;
    } cases[] = {
        {"a@x\r\nRCPT TO:<evil@x>", "b@x", "", "Subject", "s", "Line break in address"},
        {"a@x", "b@x\nDATA", "", "Subject", "s", "Line break in address"},
        {"a@x", "b@x", "c@x\rDATA", "Subject", "s", "Line break in address"},
        {"a@x\0evil"s, "b@x", "", "Subject", "s", "NUL in address"},
        {"a@x", "b@x\0"s, "", "Subject", "s", "NUL in address"},
        {"a@x", "b@x", "\0c@x"s, "Subject", "s", "NUL in address"},
        {"a@x", "b@x", "", "Subject", "s\r\nBcc: evil@x", "Line break in header field"},
        {"a@x", "b@x", "", "Subject", "s\rx", "Line break in header field"},
        {"a@x", "b@x", "", "Bcc: evil@x\r\nSubject", "s", "Line break in header field"},
        {"a@x", "b@x", "", "Subject", "s\0x"s, "NUL in header field"},
        {"a@x", "b@x", "", "Sub\0ject"s, "s", "NUL in header field"},
        {"a@x", "b@x", "", "Bcc: evil@x", "s", "Colon in header field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errorText);
        SMTPSender sender("127.0.0.1", port);
        sender.setFrom(rs(c.from));
        sender.addRecipients(rs(c.recipients));
        sender.addBlindRecipients(rs(c.blindRecipients));
        sender.header().fields().set(rs(c.fieldName), rs(c.fieldValue));
        EXPECT_EQ(sender.send(), 554);
        EXPECT_EQ(str(sender.errorText()), c.errorText);
    }
    // send() returned: a connect it made has completed and waits in the
    // queue, so looking without waiting is enough.
    EXPECT_LT(acceptWithin(listenFd, 0), 0) << "the sender connected";
    close(listenFd);
}

// Blind recipients get the message, and no header the sender makes up names
// them: the "To" it writes lists the others, or no one when all are blind.
TEST_F(SMTPPeer, BlindRecipientsReceiveTheMessageButNoHeaderNamesThem) {
    record_ = tempPath("smtp_blind");
    const int port =
        startServer({"/usr/bin/python3", kScriptDir + "aiosmtpd_recorder.py", record_});
    ASSERT_GT(port, 0);
    {
        SMTPSender sender("127.0.0.1", port);
        sender.setFrom("sender@example.org");
        sender.addRecipients("b@example.org");
        sender.addBlindRecipients("hidden@example.org, a@example.org");
        sender.header().fields().set(MAIL_X_MAILER, "m");
        sender.setBody("text");
        EXPECT_EQ(sender.send(), 250) << str(sender.errorText());

        // Only blind recipients.
        sender.clearRecipients();
        sender.header().fields().remove(MAIL_TO);
        sender.addBlindRecipients("hidden@example.org");
        EXPECT_EQ(sender.send(), 250) << str(sender.errorText());

        // An address that is blind and visible as well is named.
        sender.clearRecipients();
        sender.header().fields().remove(MAIL_TO);
        sender.addBlindRecipients("c@example.org,hidden@example.org");
        sender.addRecipients("c@example.org");
        EXPECT_EQ(sender.send(), 250) << str(sender.errorText());
        EXPECT_EQ(sender.quit(), 221);
    }
    server_.stop();
    const std::vector<Accepted> messages = qdtest::readAcceptedMail(record_);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].to,
              (std::vector<std::string>{"a@example.org", "b@example.org", "hidden@example.org"}));
    EXPECT_EQ(messages[0].content, "To: b@example.org\r\nX-Mailer: m\r\n\r\ntext\r\n");
    EXPECT_EQ(messages[1].to, std::vector<std::string>{"hidden@example.org"});
    EXPECT_EQ(messages[1].content, "To: undisclosed-recipients:;\r\nX-Mailer: m\r\n\r\ntext\r\n");
    EXPECT_EQ(messages[2].to, (std::vector<std::string>{"c@example.org", "hidden@example.org"}));
    EXPECT_EQ(messages[2].content, "To: c@example.org\r\nX-Mailer: m\r\n\r\ntext\r\n");
}

// A server that greets and then says nothing more: the dialogue ends after
// the inactivity limit, with the connection given up, and the error says so.
TEST_F(SMTPPeer, ServerSilentAfterTheGreetingIsGivenUpAfterTheInactivityLimit) {
    record_ = tempPath("smtp_silent");
    const int port = startServer({"/usr/bin/python3", kScriptDir + "scripted_smtp.py", record_,
                                  R"({"replies": {"HELO": [false]}})"});
    ASSERT_GT(port, 0);
    ASSERT_EQ(setenv("QD_IDLE_TIMEOUT", "1", 1), 0);
    {
        SMTPSender sender("127.0.0.1", port);
        sender.addRecipients("a@x");
        EXPECT_EQ(sender.send(), 554);
        EXPECT_EQ(str(sender.errorText()), "SMTP server not responding");
        // Nothing is left to end: no QUIT is sent.
        EXPECT_EQ(sender.quit(), 250);
    }
    unsetenv("QD_IDLE_TIMEOUT");
    // The server saw the client close the connection after HELO.
    EXPECT_EQ(server_.wait(), 0);
    EXPECT_EQ(readFile(record_).rfind("HELO ", 0), 0u);
    EXPECT_EQ(readFile(record_).find("QUIT"), std::string::npos);
}

// Replies past the parser's bound end the exchange at once with 554, the
// connection given up: a greeting of megabytes without a line end, a
// multi-line greeting that goes on, a reply to MAIL one byte too long. The
// floods stop short of the inactivity limit's reach: had the client waited
// for more bytes, it would say that the server did not respond. A reply at
// the bound is taken.
TEST_F(SMTPPeer, RepliesPastTheBoundEndTheExchange) {
    const std::string atBound(size_t(SMTPReply::kMaxLength) - 4, 'x');
    const std::string tooLong = "SMTP server's reply is too long (over 65536 bytes)";
    struct Case {
        const char* name;
        std::string scenario;
        int sendResult;
        std::string errorText;
    } cases[] = {
        {"greeting without a line end", R"({"greeting": "220 ", "flood": ["x", 4194304]})", 554,
         tooLong},
        {"endless multi-line greeting",
         R"({"greeting": "220-first\r\n", "flood": ["220-more\r\n", 4194304]})", 554, tooLong},
        {"reply to MAIL at the bound", R"({"replies": {"MAIL": ["250 )" + atBound + R"("]}})", 250,
         ""},
        {"reply to MAIL past the bound", R"({"replies": {"MAIL": ["250 x)" + atBound + R"("]}})",
         554, tooLong},
    };
    ASSERT_EQ(setenv("QD_IDLE_TIMEOUT", "2", 1), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record_ = tempPath("smtp_long");
        const int port =
            startServer({"/usr/bin/python3", kScriptDir + "scripted_smtp.py", record_, c.scenario});
        ASSERT_GT(port, 0);
        {
            SMTPSender sender("127.0.0.1", port);
            sender.addRecipients("a@x");
            EXPECT_EQ(sender.send(), c.sendResult);
            EXPECT_EQ(str(sender.errorText()), c.errorText);
        }
        // The server sees the connection end (after QUIT only when the
        // dialogue could go on).
        EXPECT_EQ(server_.wait(), 0);
        EXPECT_EQ(readFile(record_).find("QUIT") != std::string::npos, c.sendResult == 250);
        unlink(record_.c_str());
    }
    unsetenv("QD_IDLE_TIMEOUT");
}

// The same silent server and a stop now, requested once the server has the
// HELO: the wait for its reply ends at once, the connection given up.
TEST_F(SMTPPeer, AStopNowEndsTheWaitForAReply) {
    withdrawStop();
    record_ = tempPath("smtp_stopped");
    const int port = startServer({"/usr/bin/python3", kScriptDir + "scripted_smtp.py", record_,
                                  R"({"replies": {"HELO": [false]}})"});
    ASSERT_GT(port, 0);
    const std::string record = record_;
    std::thread stopper([record] {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
        while (readFile(record).find("HELO ") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        requestStop(true);
    });
    {
        SMTPSender sender("127.0.0.1", port);
        sender.addRecipients("a@x");
        EXPECT_EQ(sender.send(), 554);
        EXPECT_EQ(str(sender.errorText()), "Connection closed");
        EXPECT_EQ(sender.quit(), 250);
    }
    stopper.join();
    withdrawStop();
    EXPECT_EQ(server_.wait(), 0);
    EXPECT_EQ(readFile(record_).find("QUIT"), std::string::npos);
}

TEST_F(SMTPPeer, AStopNowBeforeSendingConnectsNowhere) {
    withdrawStop();
    record_ = tempPath("smtp_early");
    const int port = startServer(
        {"/usr/bin/python3", kScriptDir + "scripted_smtp.py", record_, R"({"replies": {}})"});
    ASSERT_GT(port, 0);
    requestStop(true);
    SMTPSender sender("127.0.0.1", port);
    sender.addRecipients("a@x");
    EXPECT_EQ(sender.send(), 554);
    EXPECT_EQ(str(sender.errorText()), "Could not connect to SMTP server");
    withdrawStop();
}

}  // namespace
