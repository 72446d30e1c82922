// The message header block and the action table, and the client's reasons.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "api/qdtp/qdtpheader.h"
#include "api/qdtp/qdtpproterror.h"
#include "support/bytes.h"

namespace {

// A reply header as the request exchange gets it: read like a wire object.
QDTPHeader received(const std::string& block) {
    // The block must carry its own closing blank line, as in "Version=8\n\n", since that is what
    // makes the object complete. EXPECT_TRUE only records a failure, so a header is still made
    // from a block that did not complete.
    QDTPObject object;
    object.add(rs(block));
    EXPECT_TRUE(object.complete());
    return QDTPHeader(object);
}

}  // namespace

TEST(QDTPAction, TableBothWays) {
    // The position in this list is the action's code: FIND has to stand at 20, SERVER_LIST at 47.
    // An entry put in the middle shifts the expected code of each name after it.
    const std::vector<std::string> names = {
        "QD_API_QDTP_UNKNOWN",
        "QD_API_QDTP_USER",
        "QD_API_QDTP_CHILDREN",
        "QD_API_QDTP_PARENTS",
        "QD_API_QDTP_OBJECT",
        "QD_API_QDTP_MOVE",
        "QD_API_QDTP_LINK",
        "QD_API_QDTP_COPY",
        "QD_API_QDTP_REMOVE",
        "QD_API_QDTP_SRCANCHORS",
        "QD_API_QDTP_DSTANCHORS",
        "QD_API_QDTP_REPLACE",
        "QD_API_QDTP_INSERT",
        "QD_API_QDTP_CONTENT",
        "QD_API_QDTP_LOCK",
        "QD_API_QDTP_UNLOCK",
        "QD_API_QDTP_CHECKIN",
        "QD_API_QDTP_CHECKOUT",
        "QD_API_QDTP_REVERT",
        "QD_API_QDTP_HISTORY",
        "QD_API_QDTP_FIND",
        "QD_API_QDTP_INFO",
        "QD_API_QDTP_QDSTAT",
        "QD_API_QDTP_DCSTAT",
        "QD_API_QDTP_DBSTAT",
        "QD_API_QDTP_FTSTAT",
        "QD_API_QDTP_USERLIST",
        "QD_API_QDTP_DSTOFSRCANCHOR",
        "QD_API_QDTP_SRCSOFDST",
        "QD_API_QDTP_OBJECTBYANCHOR",
        "QD_API_QDTP_VERSIONNEGOTIATION",
        "QD_API_QDTP_LINKVERSION",
        "QD_API_QDTP_INSERTVERSION",
        "QD_API_QDTP_REMOVEVERSION",
        "QD_API_QDTP_CONFIGURATIONHISTORY",
        "QD_API_QDTP_SAVECONFIGURATION",
        "QD_API_QDTP_RESTORECONFIGURATION",
        "QD_API_QDTP_MERGECONFIGURATION",
        "QD_API_QDTP_REPLACEVERSION",
        "QD_API_QDTP_FREEVERSION",
        "QD_API_QDTP_REMOVECONFIGURATION",
        "QD_API_QDTP_STARTPROGRESS",
        "QD_API_QDTP_ENDPROGRESS",
        "QD_API_QDTP_SETPROGRESS",
        "QD_API_QDTP_GETPROGRESS",
        "QD_API_QDTP_QDDAP",
        "QD_API_QDTP_SETCOMMITTEDVERSION",
        "QD_API_QDTP_SERVER_LIST",
    };
    // Has to stop the test on a mismatch, because the loop below indexes the list up to kCount and
    // would read past the end of a shorter one.
    ASSERT_EQ(int(names.size()), QD_API_QDTP_Action::kCount);
    for (int code = 0; code < QD_API_QDTP_Action::kCount; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(str(QD_API_QDTP_Action::name(code)), names[size_t(code)]);
        // Code 0 is left out here because its name gives the same 0 as a name that is not in the
        // table; the lookups below cover it.
        if (code > 0) {
            EXPECT_EQ(QD_API_QDTP_Action::action(rs(names[size_t(code)])), code);
        }
    }
    // The table's edges: -1 lies just below the first code and 48 just above the last, 47. Both
    // give the name of code 0 instead of reading outside the table.
    for (int outside : {-1, 48, 1000}) EXPECT_EQ(str(QD_API_QDTP_Action::name(outside)), names[0]);

    struct Lookup {
        std::string name;
        int code;
    };
    // Case does not matter, but the whole name has to match: a trailing blank, one letter too many
    // or a missing underscore gives 0.
    const std::vector<Lookup> lookups = {
        {"qd_api_qdtp_user", 1},       {"Qd_Api_Qdtp_Server_List", 47},
        {"QD_API_QDTP_UNKNOWN", 0},    {"", 0},
        {"QD_API_QDTP_USER ", 0},      {"QD_API_QDTP_USERS", 0},
        {"QD_API_QDTP_SERVERLIST", 0}, {"QD_API_QDTP_VERSIONNEGOTIATION", 30},
    };
    for (const Lookup& l : lookups)
        EXPECT_EQ(QD_API_QDTP_Action::action(rs(l.name)), l.code) << l.name;
}

TEST(QDTPHeader, RequestHeaderBytes) {
    EXPECT_EQ(str(makeQDTPRequestHeader(3, QD_API_QDTP_Action::FIND, 0)),
              "Version=3\nAction=QD_API_QDTP_FIND\nContentLength=0\n\n");
    EXPECT_EQ(str(makeQDTPRequestHeader(8, QD_API_QDTP_Action::OBJECT, 57)),
              "Version=8\nAction=QD_API_QDTP_OBJECT\nContentLength=57\n\n");

    // Numbers past 32 bits are written whole.
    EXPECT_EQ(str(makeQDTPRequestHeader(2147483648L, QD_API_QDTP_Action::FIND, -2147483649L)),
              "Version=2147483648\nAction=QD_API_QDTP_FIND\nContentLength=-2147483649\n\n");
    // The longest numbers there are, an empty action name, and a block
    // appended behind text already there.
    std::string text = "before|";
    appendQDTPRequestHeader(text, LONG_MIN, RString("QD_API_QDTP_X"), LONG_MAX);
    // The expected digits are the limits of a 64-bit long, 19 digits and for the minimum a sign as
    // well. The text already in the string stays in front.
    EXPECT_EQ(text,
              "before|Version=-9223372036854775808\nAction=QD_API_QDTP_X\n"
              "ContentLength=9223372036854775807\n\n");
    std::string empty;
    // Empty and zero values do not drop their lines: "Action=" is written with nothing behind it.
    appendQDTPRequestHeader(empty, 0, RString(), 0);
    EXPECT_EQ(empty, "Version=0\nAction=\nContentLength=0\n\n");
    // Written field by field, the same text.
    QDTPHeader header;
    header.setVersion(8);
    header.setAction(QD_API_QDTP_Action::OBJECT);
    header.setContentLength(57);
    EXPECT_EQ(str(header.serialize()),
              "Version=8\nAction=QD_API_QDTP_OBJECT\nContentLength=57\n\n");
    EXPECT_EQ(header.action(), QD_API_QDTP_Action::OBJECT);
    // Set only after the text was compared, so the three-line block above stays as expected.
    header.setReasonCount(2);
    EXPECT_EQ(header.reasonCount(), 2);
    // Takes away the fields set so far, the reason count included. What is left to serialize is
    // the blank line that ends a block, and the missing action reads as 0.
    header.clear();
    EXPECT_EQ(str(header.serialize()), "\n");
    EXPECT_EQ(header.action(), 0);
}

TEST(QDTPHeader, WritingAFieldTwiceIsACallerError) {
    QDTPHeader header;
    header.setVersion(8);
    // EXPECT_DEATH runs its statement in a child process, so the header here is not changed by it.
    // The pattern is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(header.setVersion(7), "QDTPHeader::setVersion\\(\\): already set");
    // A field that was received counts as set too, even in the ":" form.
    QDTPHeader reply = received("Action:QD_API_QDTP_USER\n\n");
    EXPECT_DEATH(reply.setAction("x"), "QDTPHeader::setAction\\(\\): already set");
    // A complete header takes no more lines.
    reply.setVersion(3);
    // Version was not in the received block, so setting it does not die as a second write would;
    // the value is dropped and the field still reads as missing, 0.
    EXPECT_EQ(reply.version(), 0);
}

TEST(QDTPHeader, FieldsOfAReply) {
    struct Case {
        std::string block;
        long version, reasonCount;
    };
    // A field name counts only at the start of a line, so "XVersion=8" gives 0 and the "Version=1"
    // inside the Action value is passed over for the 5 below it. Of two filled lines the first
    // wins, and a missing field reads 0. Numbers skip leading blanks, take a sign and stop at the
    // first other character, so "-12x" gives -12; one too large for a long becomes LONG_MAX.
    const std::vector<Case> cases = {
        {"Version=8\nReasonCount=2\n\n", 8, 2},
        {"Version: 8\n\n", 8, 0},
        {"Version=\nVersion: 8\n\n", 8, 0},  // an empty "=" value falls back to ":"
        {"Version=7\nVersion=8\n\n", 7, 0},
        {"ContentLength=3\n\n", 0, 0},
        {"XVersion=8\n\n", 0, 0},
        {"Action=Version=1\nVersion=5\n\n", 5, 0},
        {"Version=6\r\nReasonCount:1\r\n\r\n", 6, 1},
        {"QD_API_QDTP_TYPE=Header\nVersion=4\n\n", 4, 0},  // a type line is taken off
        {"\n", 0, 0},
        // A number ends with its line, however it is read.
        {"Version= \n5\n\n", 0, 0},
        {"Version=" + std::string(30, ' ') + "9\n\n", 9, 0},  // 31 bytes
        {"Version=" + std::string(31, ' ') + "9\n\n", 9, 0},  // 32 bytes
        {"Version=" + std::string(40, ' ') + "\nReasonCount=1\n\n", 0, 1},
        {"Version=99999999999999999999999999999999999\n\n", LONG_MAX, 0},
        {"Version=-12x\nReasonCount=+3 \n\n", -12, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        const QDTPHeader header = received(c.block);
        EXPECT_EQ(header.version(), c.version);
        EXPECT_EQ(header.reasonCount(), c.reasonCount);
    }

    const QDTPHeader header =
        received("Version: 7\nAction=qd_api_qdtp_children\nContentLength=12\n\n");
    EXPECT_EQ(str(header.versionString()), " 7");  // the text keeps the blank
    EXPECT_EQ(header.version(), 7);
    // The name keeps the spelling it was received in; only the lookup to a code below ignores
    // case.
    EXPECT_EQ(str(header.actionName()), "qd_api_qdtp_children");
    EXPECT_EQ(header.action(), QD_API_QDTP_Action::CHILDREN);
    EXPECT_EQ(header.contentLength(), 12);
    EXPECT_EQ(str(header.field("Nothing")), "");
    // An unknown action reads like a missing one, as 0.
    EXPECT_EQ(received("Action=NOPE\n\n").action(), 0);
}

TEST(QDTPHeader, ReceivedBlockIsBoundedAt64KiB) {
    EXPECT_EQ(QDTPHeader().maxBytes(), 64 * 1024);
    for (int size : {64 * 1024, 64 * 1024 + 1}) {
        SCOPED_TRACE(size);
        // "Version=8\n", then filler lines, data of exactly size bytes.
        std::string block = "Version=8\n";
        while (int(block.size()) < size) {
            const int left = size - int(block.size());
            // Each line is 99 fillers and a newline until at most 100 bytes are left, then one
            // line takes the rest: for 65536, 10 bytes of version, 655 full lines and 25 fillers
            // with a newline. A size that left exactly 1 byte would produce an empty line and end
            // the block early.
            block += std::string(size_t(left > 100 ? 99 : left - 1), 'x') + "\n";
        }
        ASSERT_EQ(int(block.size()), size);
        QDTPHeader header;
        // The closing blank line comes on top of the measured size, so exactly 64 KiB of data is
        // still accepted.
        header.add(rs(block + "\n"));
        // A block over the limit is still followed to its end and completes; tooLarge() tells it
        // apart.
        EXPECT_TRUE(header.complete());
        EXPECT_EQ(header.tooLarge(), size > 64 * 1024);
        // The version line stands first, well inside the limit, yet it reads 0 once the block is
        // too large: no part of such a block is used.
        EXPECT_EQ(header.version(), size > 64 * 1024 ? 0 : 8);
    }
}

TEST(QDTPReasons, MakersFillTheRecord) {
    struct Case {
        ErrorPrivate made;
        int code, type, x, y, line;
        std::string quote, file;
    };
    // The arguments after the code decide which fields are filled: one string goes to the quote,
    // two numbers to x and y, a host with a port to file and line. Errors have type 0, warnings
    // type 1.
    const std::vector<Case> cases = {
        {makeQDTPError(2), 2, 0, 0, 0, 0, "", ""},
        {makeQDTPError(14, RString("404")), 14, 0, 0, 0, 0, "404", ""},
        {makeQDTPError(4, 3, 8), 4, 0, 3, 8, 0, "", ""},
        {makeQDTPError(11, RString("server.example"), 8080), 11, 0, 0, 0, 8080, "",
         "server.example"},
        {makeQDTPWarning(7), 7, 1, 0, 0, 0, "", ""},
        {makeQDTPWarning(7, RString("w")), 7, 1, 0, 0, 0, "w", ""},
        {makeQDTPWarning(8, -1, 104), 8, 1, -1, 104, 0, "", ""},
        {makeQDTPError(10, RString("expected type is ObjectArray, type was ")), 10, 0, 0, 0, 0,
         "expected type is ObjectArray, type was ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Stops the test before the entry at index 0 is taken from a list that may be empty.
        ASSERT_EQ(c.made.reasons().count(), 1);
        const UniversalErrorEntry& r = c.made.reasons()[0];
        EXPECT_EQ(r.source(), 10003);
        EXPECT_EQ(str(r.sourceName()), "");
        EXPECT_EQ(r.code(), c.code);
        EXPECT_EQ(r.type(), c.type);
        EXPECT_EQ(r.xPos(), c.x);
        EXPECT_EQ(r.yPos(), c.y);
        EXPECT_EQ(r.zPos(), 0);
        EXPECT_EQ(r.line(), c.line);
        EXPECT_EQ(str(r.quote()), c.quote);
        EXPECT_EQ(str(r.file()), c.file);
        EXPECT_FALSE(r.unrolled());
        // With a single reason, its type alone decides whether the whole counts as an error.
        EXPECT_EQ(c.made.error(), c.type == 0);
    }
    // This maker gives the bare entry, not a list holding it, so its fields are read directly.
    EXPECT_EQ(makeQDTPReason(9).code(), 9);
    EXPECT_EQ(str(makeQDTPReason(6, "q").quote()), "q");
    EXPECT_EQ(makeQDTPReason(6, "q").source(), 10003);
}

TEST(QDTPReasons, TheLastReasonDecides) {
    // A warning appended last leaves the operation without error; an error
    // after a warning makes it fail.
    ErrorPrivate operation;
    operation.add(makeQDTPError(4, 5, 8));
    operation.add(makeQDTPWarning(17, 8, 5));
    EXPECT_FALSE(operation.error());
    ErrorPrivate failed;
    failed.add(makeQDTPWarning(8, 0, 0));
    failed.add(makeQDTPError(9));
    EXPECT_TRUE(failed.error());
    // Adding keeps the earlier reasons: the warning is still there beside the error that decides.
    EXPECT_EQ(failed.reasons().count(), 2);
    // Each maker's result is its own: adding to one leaves the other alone.
    ErrorPrivate a = makeQDTPError(1);
    // The copy is taken while there is one reason; the add below brings a to two and must leave b
    // at one.
    const ErrorPrivate b = a;
    a.add(makeQDTPError(2));
    EXPECT_EQ(b.reasons().count(), 1);
}
