/*
 * Checks the parts of the SMTP client that need no server: the command lines a request produces,
 * the reply parser, the recipient list and the mail header names. Most tests walk a table of cases
 * and build a fresh object per case, so no state passes from one row to the next. The parser is
 * fed bytes through add(), whose return value tells how many it took; complete(), failed() and
 * tooLong() then tell how the reply stands. A reply's code reads -1 until the reply is complete,
 * and reset() makes the object ready for another one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/smtp/mailhdr.h"
#include "common/smtp/smtpreply.h"
#include "common/smtp/smtprequest.h"
#include "common/smtp/smtpsender.h"
#include "support/bytes.h"

namespace {

// For MAIL and RCPT the address is what stands between '<' and a later '>', so "Ann <a@b>" yields
// a@b and text after the '>' is dropped. Without a closing bracket the whole argument is wrapped,
// as "only <open" shows. An empty argument, or a '>' that comes before the '<', leaves nothing
// after the colon, not even brackets.
TEST(SMTPRequest, CommandLines) {
    struct Case {
        int command;
        const char* argument;
        const char* line;
    } cases[] = {
        {SMTPRequest::MAIL, "a@b", "MAIL FROM:<a@b>\r\n"},
        {SMTPRequest::MAIL, "Ann <a@b>", "MAIL FROM:<a@b>\r\n"},
        {SMTPRequest::MAIL, "", "MAIL FROM:\r\n"},
        {SMTPRequest::RCPT, "<a@b> trailing", "RCPT TO:<a@b>\r\n"},
        {SMTPRequest::RCPT, "only <open", "RCPT TO:<only <open>\r\n"},
        {SMTPRequest::RCPT, "x> then <y", "RCPT TO:\r\n"},
        {SMTPRequest::HELO, "host", "HELO host\r\n"},
        {SMTPRequest::DATA, "", "DATA\r\n"},
        {SMTPRequest::RSET, "", "RSET\r\n"},
        {SMTPRequest::NOOP, "", "NOOP\r\n"},
        {SMTPRequest::QUIT, "", "QUIT\r\n"},
    };
    for (const Case& c : cases) {
        SMTPRequest request;
        request.set(c.command, c.argument);
        EXPECT_EQ(str(request.get()), c.line);
    }
}

// A request that was never set() has no command to format, and get() ends the process.
// EXPECT_DEATH matches stderr against a regular expression, hence the escaped parentheses.
TEST(SMTPRequestDeathTest, UnsetCommandEndsTheProcess) {
    EXPECT_DEATH(SMTPRequest().get(), "SMTPRequest::get\\(\\): uninitialized");
}

// Parsing stops at the line end of the first line whose code is followed by a space: "354
// go\r\nextra" takes 8 bytes and leaves "extra". When the lines disagree, the last one gives the
// code, so 220 then 221 reads 221.
TEST(SMTPReply, Parsing) {
    struct Case {
        std::string input;
        bool complete;
        // Bytes taken before the first refused one: "25 x" stops at 2, because the space stands
        // where the third digit belongs.
        int accepted;
        int code;
        std::string text;
    } cases[] = {
        {"250-first\r\n250-second\r\n250 last\r\n", true, 33, 250, "first\nsecond\nlast"},
        {"220 ready\n", true, 10, 220, "ready"},
        {"354 go\r\nextra", true, 8, 354, "go"},
        {"220-a\n221 b\r\n", true, 13, 221, "a\nb"},
        {"250 \r\n", true, 6, 250, ""},
        {"25 x\r\n", false, 2, -1, ""},
        {"2500 x\r\n", false, 3, -1, ""},
        {"250 x\rX", false, 6, -1, "x"},
        {"250-x\ry", false, 6, -1, "x"},
        {"x", false, 0, -1, ""},
        {"250 partial", false, 11, -1, "partial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        SMTPReply reply;
        EXPECT_EQ(reply.add(c.input.data(), static_cast<int>(c.input.size())), c.accepted);
        EXPECT_EQ(reply.complete(), c.complete);
        EXPECT_EQ(reply.code(), c.code);
        EXPECT_EQ(str(reply.text()), c.text);

        // Copying is checked for unfinished and refused replies as well as complete ones.
        SMTPReply copy(reply);
        EXPECT_EQ(copy.code(), reply.code());
        EXPECT_EQ(str(copy.text()), str(reply.text()));
        reply.reset();
        EXPECT_EQ(reply.code(), -1);
        EXPECT_EQ(reply.text().length(), 0);
        // A digit is accepted again even after a refused reply, so reset() also clears the
        // failure.
        EXPECT_TRUE(reply.add('2'));
    }
}

// Whitespace before an address is dropped but whitespace after it stays, which is why "c@x " keeps
// its space. Nothing between two commas adds no entry, while a lone blank between them adds an
// empty one that sorts first.
TEST(SMTPSender, RecipientListsAreSplitSortedAndDeduplicated) {
    struct Case {
        const char* list;
        std::string recipients;  // each followed by '|'
    } cases[] = {
        {"B, A,, A", "A|B|"}, {" \t\n c@x , b@x ", "b@x |c@x |"}, {",,,", ""}, {"", ""},
        {"a, ,b", "|a|b|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        SMTPSender sender("127.0.0.1", 25);
        sender.addRecipients(c.list);
        std::string got;
        for (int i = 0; i < sender.recipients().count(); ++i)
            got += str(sender.recipients()[i]) + "|";
        EXPECT_EQ(got, c.recipients);
    }
    SMTPSender sender("127.0.0.1", 25);
    sender.addRecipients("x");
    sender.clearRecipients();
    EXPECT_EQ(sender.recipients().count(), 0);
}

// Each of the three code positions takes '0' to '9' and nothing next to them.
TEST(SMTPReply, CodeDigitsAtBothEndsOfTheRange) {
    for (int position = 0; position < 3; ++position) {
        // '/' and ':' are the ASCII neighbours of '0' and '9', so a range check that is off by one
        // at either end fails here.
        for (char digit : {'/', '0', '9', ':'}) {
            std::string input = "255 t\r\n";
            input[size_t(position)] = digit;
            SCOPED_TRACE(input);
            SMTPReply reply;
            reply.add(input.data(), static_cast<int>(input.size()));
            const bool isDigit = digit == '0' || digit == '9';
            EXPECT_EQ(reply.complete(), isDigit);
            EXPECT_EQ(reply.failed(), !isDigit);
            // atoi reads decimal even with a leading zero: "055" must give 55.
            EXPECT_EQ(reply.code(), isDigit ? std::atoi(input.substr(0, 3).c_str()) : -1);
        }
    }
}

// A reply may hold kMaxLength bytes, its lines together and line ends not
// counted; the byte past that is refused and the reply is too long, so that a
// server that never ends a line (or a reply) cannot fill the memory.
TEST(SMTPReply, LengthBoundAtTheLimitAndOnePast) {
    const int limit = SMTPReply::kMaxLength;
    ASSERT_EQ(limit, 65536);
    const std::string lastLine = "250 ";
    struct Case {
        const char* name;
        std::string lines;  // the bytes before the last line's own text
        // Code and separator count towards the bound. One line fits with limit - 4 bytes of text;
        // with the 104 bytes of "250-" and 100 'y' before it, limit - 108 remain.
        int lastText;       // that many 'x' after "250 "
        const char* end;
        bool complete;
    } cases[] = {
        {"one line at the limit", "", limit - 4, "\r\n", true},
        {"one line past the limit", "", limit - 3, "\r\n", false},
        {"bare line feed, at the limit", "", limit - 4, "\n", true},
        {"two lines at the limit", "250-" + std::string(100, 'y') + "\r\n", limit - 108, "\r\n",
         true},
        {"two lines past the limit", "250-" + std::string(100, 'y') + "\r\n", limit - 107, "\r\n",
         false},
        {"many short lines past the limit",
         [] {
             std::string lines;
             // Each line counts 8 bytes without its line end, and 8192 * 8 = 65536 fills the bound
             // exactly, so the first byte of the last line is already too much.
             for (int i = 0; i < 8192; ++i) lines += "250-abcd\r\n";
             return lines;
         }(),
         1, "\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = c.lines + lastLine + std::string(size_t(c.lastText), 'x') + c.end;
        SMTPReply reply;
        const int accepted = reply.add(input.data(), static_cast<int>(input.size()));
        EXPECT_EQ(reply.complete(), c.complete);
        EXPECT_EQ(reply.tooLong(), !c.complete);
        EXPECT_EQ(reply.failed(), !c.complete);
        if (c.complete) {
            EXPECT_EQ(accepted, static_cast<int>(input.size()));
            EXPECT_EQ(reply.code(), 250);
            // Holds for the completing rows in the table, whose earlier line, if there is one, is
            // the 100 'y'. A completing row with other lines needs its own expected text.
            const std::string firstText = c.lines.empty() ? "" : std::string(100, 'y') + "\n";
            EXPECT_EQ(str(reply.text()), firstText + std::string(size_t(c.lastText), 'x'));
        } else {
            EXPECT_EQ(reply.code(), -1);
            EXPECT_LE(reply.text().length(), limit);
            EXPECT_LT(accepted, static_cast<int>(input.size()));
        }
        reply.reset();
        EXPECT_FALSE(reply.tooLong());
        // The byte count must restart too, or a full reply would leave no room for these 8 bytes.
        EXPECT_EQ(reply.add("220 ok\r\n", 8), 8);
    }
}

// A greeting of some megabytes without a line end: the parser gives up at the
// bound and keeps no more than the bound of it.
TEST(SMTPReply, AnEndlessLineIsRefusedAtTheBound) {
    const std::string piece = "220 " + std::string(4 * 1024 * 1024, 'x');
    SMTPReply reply;
    EXPECT_EQ(reply.add(piece.data(), static_cast<int>(piece.size())), SMTPReply::kMaxLength);
    EXPECT_TRUE(reply.tooLong());
    // Strictly less, since "220 " uses up four of the accepted bytes without being part of the
    // text.
    EXPECT_LT(reply.text().length(), SMTPReply::kMaxLength);
    // Nothing more is taken.
    EXPECT_FALSE(reply.add('x'));
    // A line end cannot complete a reply that was already refused.
    EXPECT_EQ(reply.add("\r\n", 2), 0);
    EXPECT_TRUE(reply.tooLong());
}

TEST(SMTPSender, MailHeaderNames) {
    // Paired by index with the texts below: both arrays need the same order and length, as the
    // loop takes its count from the texts alone.
    const RString* constants[] = {&MAIL_BCC,
                                  &MAIL_CC,
                                  &MAIL_CONTENT_DESCRIPTION,
                                  &MAIL_CONTENT_TRANSFER_ENCODING,
                                  &MAIL_CONTENT_TYPE,
                                  &MAIL_FROM,
                                  &MAIL_MIME_VERSION,
                                  &MAIL_ORGANIZATION,
                                  &MAIL_REPLY_TO,
                                  &MAIL_SUBJECT,
                                  &MAIL_TO,
                                  &MAIL_X_MAILER};
    const char* texts[] = {"Bcc",
                           "Cc",
                           "Content-Description",
                           "Content-Transfer-Encoding",
                           "Content-Type",
                           "From",
                           "MIME-Version",
                           "Organization",
                           "Reply-To",
                           "Subject",
                           "To",
                           "X-Mailer"};
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i)
        EXPECT_EQ(str(*constants[i]), texts[i]);
}

}  // namespace
