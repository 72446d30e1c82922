// The script class SendMail. Mail goes to port 25, so the tests that deliver
// run the program in a network namespace of its own (made as root, with
// only the loopback interface, brought up here): a real SMTP server
// (aiosmtpd) records what it accepted, a scripted one refuses or falls
// silent on cue.

#include <gtest/gtest.h>
#include <js/PropertyAndElement.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/javascript/javascriptobject.h"
#include "api/javascript/qdjsmail.h"
#include "support/engine_fixture.h"
#include "support/mailrecord.h"
#include "support/peerprocess.h"

namespace {

const std::string kSmtpScripts = QD_SOURCE_DIR "/tests/common/smtp/";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Brings the loopback interface of the current namespace up; false with a
// reason otherwise.
bool loopbackUp(std::string& why) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return why = std::strerror(errno), false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (!up) why = std::string("cannot bring up lo: ") + std::strerror(errno);
    close(fd);
    return up;
}

// Moves the program into a network namespace of its own, once; empty when
// that worked, else why not.
const std::string& privateNetwork() {
    static const std::string why = [] {
        if (geteuid() != 0)
            return std::string("not root: SendMail delivery needs a private network namespace");
        if (unshare(CLONE_NEWNET) != 0)
            return std::string("unshare(CLONE_NEWNET) is not available: ") + std::strerror(errno);
        std::string reason;
        return loopbackUp(reason) ? std::string() : reason;
    }();
    return why;
}

using Accepted = qdtest::AcceptedMail;

class SendMailTest : public qdtest::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        unsetenv("QD_IDLE_TIMEOUT");
        ASSERT_TRUE(QDJS_Mail::install(cx, *global));
    }
    void TearDown() override {
        unsetenv("QD_IDLE_TIMEOUT");
        server_.stop();
        if (!record_.empty()) unlink(record_.c_str());
        EngineFixture::TearDown();
    }

    void newRecord() {
        char path[] = "/tmp/qd_sendmail_XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        record_ = path;
    }

    // A server on 127.0.0.1:25: the recording one, or the scripted one with
    // this scenario.
    void startServer(const char* scenario = nullptr) {
        newRecord();
        std::vector<std::string> args;
        if (scenario)
            args = {kSmtpScripts + "scripted_smtp.py", record_, scenario, "25"};
        else
            args = {kSmtpScripts + "aiosmtpd_recorder.py", record_, "25"};
        ASSERT_TRUE(server_.start(PeerProcess::python(args)));
        ASSERT_EQ(server_.readPort(), 25);
    }

    // Stops the recording server and reads what it accepted.
    std::vector<Accepted> accepted() {
        server_.stop();
        return qdtest::readAcceptedMail(record_);
    }

    PeerProcess server_;
    std::string record_;
};

// The tests that deliver.
class SendMailDeliveryTest : public SendMailTest {
  protected:
    void SetUp() override {
        if (!privateNetwork().empty()) GTEST_SKIP() << privateNetwork();
        SendMailTest::SetUp();
    }
};

class GlobalRegistrationTest : public qdtest::EngineFixture {};

TEST_F(GlobalRegistrationTest, EveryGlobalHasSendMailAndOnlyTheProgramsHasSocket) {
    JavaScriptObject document(cx, nullptr, nullptr);
    QDJS_GlobalObject program(cx, nullptr, nullptr);
    for (JavaScriptObject* each :
         {static_cast<JavaScriptObject*>(&document), static_cast<JavaScriptObject*>(&program)}) {
        ASSERT_NE(each->obj(), nullptr);
        EXPECT_EQ(each->failedRegistration(), nullptr);
        JS::RootedObject obj(cx, each->obj());
        JSAutoRealm realm(cx, obj);
        bool hasMail = false, hasSocket = false;
        ASSERT_TRUE(JS_HasProperty(cx, obj, "SendMail", &hasMail));
        ASSERT_TRUE(JS_HasProperty(cx, obj, "Socket", &hasSocket));
        EXPECT_TRUE(hasMail);
        EXPECT_EQ(hasSocket, each == &program);
    }
}

TEST_F(SendMailTest, ArgumentErrorsAreScriptErrors) {
    ASSERT_TRUE(run("var m = new SendMail();"));
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"new SendMail(1)", "SendMail.constructor: too many arguments"},
        {"SendMail(undefined)", "SendMail.constructor: too many arguments"},
        {"m.send(1)", "SendMail.send: too many arguments"},
        {"m.errorCode(1)", "SendMail.errorCode: too many arguments"},
        {"m.errorMessage(1)", "SendMail.errorMessage: too many arguments"},
        {"m.Smtpserver = Symbol(); m.send()",
         "SendMail.send: invalid value of property Smtpserver"},
        {"SendMail.prototype.send()", "SendMail.send: not a SendMail object"},
    };
    for (const Case& c : cases) expectOneReport(c.text, c.message);
}

TEST_F(SendMailTest, NewObjectsNameTheDefaultServerAndAMessageWithoutRecipientsIsRefused) {
    EXPECT_EQ(evalBytes("var m = new SendMail(), n = SendMail();\n"
                        "[m.Smtpserver, n.Smtpserver, Object.keys(m), n instanceof SendMail,\n"
                        " m.errorCode(), m.errorMessage() === ''].join()"),
              "localhost,localhost,Smtpserver,true,0,true");
    // Nothing is sent without a recipient; index properties name none.
    EXPECT_EQ(evalBytes("m.Body = 'text'; m.Subject = 's'; m[0] = 'a@x';\n"
                        "[m.send(), m.errorCode(), m.errorMessage()].join()"),
              "false,554,No recipients specified");

    QDJS_Mail::setDefaultServer("mail.example");
    EXPECT_EQ(evalBytes("new SendMail().Smtpserver"), "mail.example");
    QDJS_Mail::setDefaultServer("localhost");
}

TEST_F(SendMailDeliveryTest, PropertiesBecomeEnvelopeHeaderAndBody) {
    startServer();
    EXPECT_EQ(evalBytes("var m = new SendMail();\n"
                        "m.To = 'bob@x,,al@x'; m.Cc = ' al@x'; m.From = 'Ann <ann@x>';\n"
                        "m.Subject = 'Hello'; m.Replyto = 'r@x'; m.Errorsto = 'e@x';\n"
                        "m.Organization = ['One', 'Two']; m.Count = 3; m[0] = 'zero';\n"
                        "m.Body = 'line one\\n.dot line\\n..two\\r\\nlast';\n"
                        "[m.send(), m.errorCode(), m.errorMessage() === ''].join()"),
              "true,0,true");
    // Only a lower-case "to": a field of that name, no recipient of it, no
    // made-up "To"; the server taken from the property.
    EXPECT_EQ(evalBytes("var l = new SendMail(); l.Smtpserver = '127.0.0.1';\n"
                        "l.to = 'not-a-recipient@x'; l.Cc = 'c@x'; l.Body = 'b';\n"
                        "l.send()"),
              "true");
    const std::vector<Accepted> messages = accepted();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].from, "ann@x");
    EXPECT_EQ(messages[0].to, (std::vector<std::string>{"al@x", "bob@x"}));
    EXPECT_EQ(messages[0].content,
              "Cc:  al@x\r\n"  // as written, leading blank and all
              "Count: 3\r\n"
              "Errors-To: e@x\r\n"
              "From: Ann <ann@x>\r\n"
              "Organization: One,Two\r\n"
              "Reply-To: r@x\r\n"
              "Subject: Hello\r\n"
              "To: bob@x,,al@x\r\n"
              "X-Mailer: DO-Dovu 1.0\r\n"
              "\r\n"
              "line one\r\n.dot line\r\n..two\r\nlast\r\n");
    EXPECT_EQ(messages[1].to, std::vector<std::string>{"c@x"});
    EXPECT_EQ(messages[1].content,
              "Cc: c@x\r\nto: not-a-recipient@x\r\nX-Mailer: DO-Dovu 1.0\r\n\r\nb\r\n");
    // Without "From" the envelope names the user at this host, and no
    // "From" field is written.
    EXPECT_NE(messages[1].from.find('@'), std::string::npos);
    EXPECT_EQ(messages[1].content.find("From:"), std::string::npos);
}

TEST_F(SendMailDeliveryTest, BlindRecipientsGetTheMessageAndNoHeaderNamesThem) {
    startServer();
    EXPECT_EQ(evalBytes("var m = new SendMail();\n"
                        "m.To = 'to@x'; m.Bcc = 'hidden@x, other@x'; m.Body = 'b';\n"
                        "var first = m.send(); delete m.To;\n"
                        "[first, m.send()].join()"),
              "true,true");
    const std::vector<Accepted> messages = accepted();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].to, (std::vector<std::string>{"hidden@x", "other@x", "to@x"}));
    EXPECT_EQ(messages[0].content, "To: to@x\r\nX-Mailer: DO-Dovu 1.0\r\n\r\nb\r\n");
    // With "To" gone, the made-up one names no blind recipient either.
    EXPECT_EQ(messages[1].to, (std::vector<std::string>{"hidden@x", "other@x"}));
    EXPECT_EQ(messages[1].content,
              "To: undisclosed-recipients:;\r\nX-Mailer: DO-Dovu 1.0\r\n\r\nb\r\n");
}

TEST_F(SendMailDeliveryTest, LineBreaksAndNulsInFieldsAndAddressesAreRefused) {
    startServer();
    ASSERT_TRUE(run("var m;"));
    struct Case {
        const char* setup;
        const char* message;
    } cases[] = {
        {"m.Subject = 'Hi\\r\\nBcc: evil@x'", "Line break in header field"},
        {"m.Subject = 'Hi\\nX: y'", "Line break in header field"},
        {"m.Subject = 'Hi\\0'", "NUL in header field"},
        {"m['X-Evil\\r\\nBcc'] = 'evil@x'", "Line break in header field"},
        {"m['X\\0Y'] = 'v'", "NUL in header field"},
        {"m['Bcc: evil@x\\nX'] = 'v'", "Line break in header field"},
        {"m['X-Colon:'] = 'v'", "Colon in header field"},
        {"m.From = 'a@x>\\r\\nRCPT TO:<evil@x'", "Line break in address"},
        {"m.From = 'a@x\\0'", "NUL in address"},
        {"m.To = 'b@x\\r\\nDATA'", "Line break in address"},
        {"m.Cc = 'c@x\\n'", "Line break in address"},
        {"m.Bcc = 'evil@x\\rQUIT'", "Line break in address"},
        {"m.Bcc = 'evil@x\\0'", "NUL in address"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(evalBytes(std::string("m = new SendMail(); m.To = 'to@x'; m.Body = 'b';\n") +
                            c.setup + "; [m.send(), m.errorCode(), m.errorMessage()].join()"),
                  std::string("false,554,") + c.message)
            << c.setup;
    }
    // A good message after them: the only one the server saw.
    EXPECT_EQ(evalBytes("m = new SendMail(); m.To = 'to@x'; m.Body = 'good'; m.send()"), "true");
    const std::vector<Accepted> messages = accepted();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].to, std::vector<std::string>{"to@x"});
}

TEST_F(SendMailDeliveryTest, TheServerPropertyAndTheErrorOfEachSend) {
    startServer();
    EXPECT_EQ(evalBytes("var m = new SendMail(); m.To = 'to@x'; m.Body = 'b';\n"
                        "var results = [];\n"
                        "m.Smtpserver = '127.0.0.2';  // nothing listens there\n"
                        "results.push(m.send(), m.errorCode(), m.errorMessage());\n"
                        "m.Smtpserver = '';\n"
                        "results.push(m.send(), m.errorCode(), m.errorMessage() === '');\n"
                        "m.Smtpserver = 'bad\\0host';\n"
                        "results.push(m.send(), m.errorCode(), m.errorMessage());\n"
                        "delete m.Smtpserver;\n"
                        "results.push(m.send(), m.errorCode(), m.errorMessage() === '');\n"
                        "results.join()"),
              "false,554,Could not connect to SMTP server,true,0,true,"
              "false,554,Could not connect to SMTP server,true,0,true");
    EXPECT_EQ(accepted().size(), 2u);
}

TEST_F(SendMailDeliveryTest, RefusedRecipientsGiveTheServersReply) {
    startServer(R"({"replies": {"RCPT": ["550 no such user"]}})");
    EXPECT_EQ(evalBytes("var m = new SendMail(); m.To = 'a@x, b@x'; m.Body = 'b';\n"
                        "[m.send(), m.errorCode(), m.errorMessage()].join()"),
              "false,550,no such user");
    EXPECT_EQ(server_.wait(), 0);
    // Both were asked for; the message was not sent.
    const std::string wire = readFile(record_);
    EXPECT_NE(wire.find("RCPT TO:<a@x>\r\nRCPT TO:<b@x>\r\n"), std::string::npos) << wire;
    EXPECT_EQ(wire.find("DATA"), std::string::npos) << wire;
}

TEST_F(SendMailDeliveryTest, AServerSilentAfterTheGreetingIsGivenUp) {
    startServer(R"({"replies": {"HELO": [false]}})");
    ASSERT_EQ(setenv("QD_IDLE_TIMEOUT", "1", 1), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(evalBytes("var m = new SendMail(); m.To = 'a@x'; m.Body = 'b';\n"
                        "[m.send(), m.errorCode(), m.errorMessage()].join()"),
              "false,554,SMTP server not responding");
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, 10.0);
    // The connection was given up: the server sees it end.
    EXPECT_EQ(server_.wait(), 0);
}

// The qdjs program on a script that sends one message against the scripted
// server with this scenario, and prints the outcome and then how far the
// send raised the process's peak resident size (VmHWM, KiB). qdjs reads the
// peak itself: a child's ru_maxrss starts at its forking parent's size. The
// inactivity limit is short, so that a wait for a server that stopped ends
// soon.
class SendMailProgramTest : public SendMailDeliveryTest {
  protected:
    std::string mailByProgram(const char* scenario) {
        startServer(scenario);
        const std::string script = record_ + ".js";
        std::ofstream(script)
            << "function peakKiB() {\n"
               "  var f = new File('/proc/self/status'), line, peak = -1;\n"
               "  f.open('r');\n"
               "  while (!f.eof())\n"
               "    if (/^VmHWM:/.test(line = f.readln())) peak = parseInt(line.slice(6));\n"
               "  f.close();\n"
               "  return peak;\n"
               "}\n"
               "var before = peakKiB();\n"
               "var m = new SendMail(); m.To = 'a@x'; m.Body = 'b';\n"
               "print([m.send(), m.errorCode(), m.errorMessage()].join());\n"
               "print(before < 0 ? 'no VmHWM' : peakKiB() - before);\n";
        PeerProcess qdjs({"/usr/bin/env", "HOME=/nonexistent", "TZ=UTC", "LC_ALL=C",
                          "QD_IDLE_TIMEOUT=2", QD_BINARY_DIR "/src/api/javascript/qdjs", script});
        const std::string output = qdjs.readRest();
        EXPECT_EQ(qdjs.wait(), 0) << output;
        EXPECT_EQ(server_.wait(), 0);
        unlink(script.c_str());
        return output;
    }
};

// A greeting of megabytes without a line end gives the script 554 and the
// reason as soon as the bound is passed (had qdjs waited for more, it would
// tell that the server did not respond), and the send leaves qdjs's peak
// size nearly where it was.
TEST_F(SendMailProgramTest, AGreetingWithoutALineEndEndsAtTheBoundAndQdjsStaysSmall) {
    const std::string output = mailByProgram(R"({"greeting": "220 ", "flood": ["x", 33554432]})");
    const size_t lineEnd = output.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << output;
    EXPECT_EQ(output.substr(0, lineEnd),
              "false,554,SMTP server's reply is too long (over 65536 bytes)");
    const std::string growth = output.substr(lineEnd + 1);
    ASSERT_FALSE(growth.empty() || growth == "no VmHWM\n") << output;
    EXPECT_LT(std::atol(growth.c_str()), 4 * 1024) << "KiB more at the peak after the send";
}

}  // namespace
