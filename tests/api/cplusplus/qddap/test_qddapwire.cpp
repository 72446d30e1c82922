// The directory protocol's vocabulary and text forms: action names, the
// client's reasons, request and answer heads, and the typed wire objects
// (writing, the piece-by-piece reader, and turning them back into values).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/qddap/apitext.h"
#include "api/cplusplus/qddap/qddapaction.h"
#include "api/cplusplus/qddap/qddaperror.h"
#include "api/cplusplus/qddap/qddapobject.h"
#include "api/cplusplus/qddap/qddaprequest.h"
#include "api/cplusplus/qddap/qddapresponse.h"
#include "cannedapi.h"
#include "support/bytes.h"

namespace {

QD_API_StringArray strings(std::initializer_list<const char*> texts) {
    QD_API_StringArray array;
    for (const char* text : texts) array.insert(text);
    return array;
}

QD_API_Object object(const std::string& record) {
    return QD_API_Object(QD_Private_Object(rs(record), true));
}

// Feeds the text in pieces of the given size; the bytes taken in all.
int feed(QDDAPObject& object, const std::string& text, size_t piece) {
    int taken = 0;
    for (size_t at = 0; at < text.size(); at += piece) {
        const std::string part = text.substr(at, piece);
        const int n = object.add(part.data(), int(part.size()));
        taken += n;
        if (n < int(part.size())) break;
    }
    return taken;
}

}  // namespace

TEST(QDDAPAction, NamesAndCodesBothWays) {
    EXPECT_EQ(QDDAPAction::action("QD_DAP_GETUSER"), 7);
    EXPECT_EQ(QDDAPAction::action("qd_dap_getuser"), 7);
    EXPECT_EQ(QDDAPAction::action("QD_DAP_IDENTIFY"), 1);
    EXPECT_EQ(QDDAPAction::action("QD_DAP_STAT"), 21);
    EXPECT_EQ(QDDAPAction::action(""), 0);
    EXPECT_EQ(QDDAPAction::action("QD_DAP_UNKNOWN"), 0);
    EXPECT_EQ(QDDAPAction::action("QD_DAP_GETUSERX"), 0);
    for (int code = 1; code <= 21; ++code)
        EXPECT_EQ(QDDAPAction::action(QDDAPAction::name(code)), code);
    EXPECT_EQ(str(QDDAPAction::name(21)), "QD_DAP_STAT");
    EXPECT_EQ(str(QDDAPAction::name(1)), "QD_DAP_IDENTIFY");
    for (int code : {0, 22, -1}) EXPECT_EQ(str(QDDAPAction::name(code)), "QD_DAP_UNKNOWN");
}

TEST(QDDAPError, ReasonsCarryTheClientModuleAndTheirFields) {
    QD_API_Error warning = QD_API_Error::fromPrivate_(QDDAPError::warning(6, 0, 5));
    EXPECT_FALSE(warning.error());
    QD_API_Reason reason;
    ASSERT_TRUE(warning.reason(0, reason));
    EXPECT_EQ(reason.source(), 10004);
    EXPECT_EQ(reason.code(), 6);
    EXPECT_EQ(reason.type(), 1);
    EXPECT_EQ(reason.impl_().yPos(), 5);

    QD_API_Error error = QD_API_Error::fromPrivate_(QDDAPError::error(3, "301", "Moved"));
    EXPECT_TRUE(error.error());
    ASSERT_TRUE(error.reason(0, reason));
    EXPECT_EQ(reason.type(), 0);
    EXPECT_EQ(s(reason.file()), "301");
    EXPECT_EQ(s(reason.quote()), "Moved");
    EXPECT_FALSE(reason.impl_().unrolled());
    EXPECT_EQ(reason.impl_().line(), 0);
    EXPECT_EQ(QDDAPError::reason(9).source(), 10004);
    EXPECT_EQ(QDDAPError::reason(9).type(), 0);
}

TEST(QDDAPRequest, HeadFieldsAndWireText) {
    QDDAPRequest request("QD_DAP_STAT", 1, 0);
    EXPECT_EQ(str(request.method()), "POST");
    EXPECT_EQ(str(request.uri()), "QD_DAP_STAT");
    EXPECT_EQ(str(request.HTTPRequest::version()), "HTTP/1.0");
    EXPECT_EQ(request.version(), 1);
    EXPECT_EQ(request.contentLength(), 0);
    EXPECT_EQ(str(request.text()),
              "POST QD_DAP_STAT HTTP/1.0\r\nContent-length: 0\r\nQDDAP-Version: 1\r\n\r\n");

    request.version(2);
    request.version(3);  // overwrites: one field with the last value
    EXPECT_EQ(request.header().fields().values(qddapVersionField()).count(), 1);
    EXPECT_EQ(request.version(), 3);

    QDDAPRequest empty;
    EXPECT_EQ(empty.version(), -1);
    EXPECT_EQ(empty.contentLength(), -1);
}

TEST(QDDAPRequest, BasicCredentialsOfAnyLength) {
    // 47 bytes with the colon: 64 base64 characters; longer ones are
    // encoded whole as well.
    const std::string user(20, 'u'), password(26, 'p');
    QDDAPRequest request("QD_DAP_BIND", 1, 0);
    request.setAuth(rs(user), rs(password));
    const std::string field = str(request.header().getAuthorization());
    ASSERT_EQ(field.substr(0, 6), "Basic ");
    EXPECT_EQ(field.size(), 6u + 64u);
    EXPECT_EQ(str(request.text()).rfind("POST QD_DAP_BIND HTTP/1.0\r\nAuthorization: Basic ", 0),
              0u);

    const std::string longPassword(400, 'x');
    request.setAuth("u", rs(longPassword));
    RString scheme, readUser, readPassword;
    ASSERT_TRUE(request.authorization(scheme, readUser, readPassword));
    EXPECT_EQ(str(readUser), "u");
    EXPECT_EQ(str(readPassword), longPassword);
}

TEST(QDDAPResponse, ParsedFieldsIgnoreCaseAndDefault) {
    QDDAPResponse response;
    const std::string head = "HTTP/1.0 200 Ok\r\nqddap-version: 1\r\n\r\nrest";
    EXPECT_EQ(response.add(head.data(), int(head.size())), int(head.size()) - 4);
    ASSERT_TRUE(response.complete());
    EXPECT_EQ(response.version(), 1);
    EXPECT_EQ(response.reasonCount(), 0);

    QDDAPResponse absent;
    EXPECT_EQ(absent.version(), -1);
    EXPECT_EQ(absent.reasonCount(), 0);

    QDDAPResponse built(1);
    built.reasonCount(2);
    EXPECT_EQ(str(built.text()),
              "HTTP/1.0 200 Ok\r\nQDDAP-Version: 1\r\nQDDAP_ReasonCount: 2\r\n\r\n");
    QDDAPResponse moved(1, "301", "Moved");
    EXPECT_EQ(str(moved.status()), "301");
    EXPECT_EQ(str(moved.reason()), "Moved");
}

TEST(QDDAPObject, ValuesWriteTheirWireText) {
    struct Case {
        QDDAPObject object;
        std::string text;
    };
    const Case cases[] = {
        {QDDAPObject(QD_API_String("")), "QD_DAP_TYPE=String\n\n"},
        {QDDAPObject(QD_API_String("a\nb")), "QD_DAP_TYPE=String\na\\nb\n\n"},
        {QDDAPObject(QD_API_String("\\x")), "QD_DAP_TYPE=String\n\\\\x\n\n"},
        {QDDAPObject(QD_API_StringArray()), "QD_DAP_TYPE=StringArray\n\n"},
        {QDDAPObject(strings({"b", "", "a\n"})), "QD_DAP_TYPE=StringArray\na\\n\nb\n\n"},
        {QDDAPObject(QD_API_Object()), "QD_DAP_TYPE=Object\n\n"},
        {QDDAPObject(object("Name=x\nMail=y\nMail=a\n")),
         "QD_DAP_TYPE=Object\nMail=a\nMail=y\nName=x\n\n"},
        {QDDAPObject(-42L), "QD_DAP_TYPE=Integer\n-42\n\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str(c.object.text()), c.text);
        EXPECT_TRUE(c.object.complete());
        EXPECT_TRUE(c.object.unsafeField().isEmpty());
    }
}

// Objects read one after another from one stream: what the first one read
// past its end is handed back, and the second begins with those bytes.
TEST(QDDAPObject, ObjectsFromAStreamHandBackWhatFollowsThem) {
    const std::string stream =
        "QD_DAP_TYPE=String\nfirst\n\nQD_DAP_TYPE=String\nsecond\n\nQD_DAP_TYPE=Integer\n7\n\n";
    for (int piece : {1, 7, 30, 1000}) {
        SCOPED_TRACE(piece);
        ContentPrivate content(ContentImplPtr(new StreamLikeContent(stream, piece, false)),
                               nullptr);
        std::vector<std::string> texts;
        for (int i = 0; i < 3; ++i) {
            const QDDAPObject object(content);
            EXPECT_TRUE(object.complete());
            texts.push_back(str(object.text()));
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"QD_DAP_TYPE=String\nfirst\n\n",
                                                   "QD_DAP_TYPE=String\nsecond\n\n",
                                                   "QD_DAP_TYPE=Integer\n7\n\n"}));
        EXPECT_TRUE(content.eof());
    }
}

TEST(QDDAPObject, ReasonLinesSkipEmptyFieldsAndReadBack) {
    UniversalErrorEntry entry;
    entry.setSource(10004).setCode(5).setQuote("x").setType(1);
    QDDAPObject written{QD_API_Reason(entry)};
    EXPECT_EQ(str(written.text()),
              "QD_DAP_TYPE=Reason\nQD_Reason_source=10004\nQD_Reason_code=5\nQD_Reason_quote=x\n"
              "QD_Reason_isunrolled=0\nQD_Reason_type=1\n\n");

    UniversalErrorEntry full;
    full.setSourceName("mod")
        .setCode(7)
        .setXPos(-1)
        .setYPos(2)
        .setZPos(3)
        .setLine(4)
        .setQuote("q\\\nq")
        .setFile("f\n")
        .setUnrolled(true)
        .setType(2);
    QDDAPObject back;
    const RString text = QDDAPObject(QD_API_Reason(full)).text();
    EXPECT_EQ(str(text).find("QD_Reason_source="), std::string::npos);  // source 0
    EXPECT_EQ(str(text).find("\n\n"), size_t(text.length() - 2));       // no empty line inside
    EXPECT_EQ(back.add(text), text.length());
    ASSERT_TRUE(back.isReason());
    const UniversalErrorEntry read = back.makeReason().impl_();
    EXPECT_EQ(read.source(), 0);
    EXPECT_EQ(str(read.sourceName()), "mod");
    EXPECT_EQ(read.code(), 7);
    EXPECT_EQ(read.xPos(), -1);
    EXPECT_EQ(read.yPos(), 2);
    EXPECT_EQ(read.zPos(), 3);
    EXPECT_EQ(read.line(), 4);
    EXPECT_EQ(str(read.quote()), "q\\\nq");
    EXPECT_EQ(str(read.file()), "f\n");
    EXPECT_TRUE(read.unrolled());
    EXPECT_EQ(read.type(), 2);

    QDDAPObject untyped;
    untyped.add(rs("QD_DAP_TYPE=Reason\nQD_Reason_code=3\n\n"));
    const UniversalErrorEntry missing = untyped.makeReason().impl_();
    EXPECT_EQ(missing.source(), 10004);
    EXPECT_EQ(missing.code(), 9);
    EXPECT_EQ(missing.type(), 0);
}

TEST(QDDAPObject, EscapingRoundTrips) {
    struct Case {
        const char* raw;
        const char* escaped;
    };
    const Case cases[] = {
        {"plain", "plain"}, {"a\nb", "a\\nb"}, {"\\", "\\\\"}, {"\\n", "\\\\n"}, {"\r\n", "\r\\n"},
    };
    for (const Case& c : cases) {
        RString text(c.raw);
        EXPECT_EQ(QDDAPObject::escapeString(text), std::string(c.raw) != c.escaped);
        EXPECT_EQ(str(text), c.escaped);
        EXPECT_EQ(QDDAPObject::unescapeString(text), std::string(c.raw) != c.escaped);
        EXPECT_EQ(str(text), c.raw);
    }
    // An unknown pair stays with the byte after it; a final backslash stays.
    RString odd("a\\qb\\");
    EXPECT_FALSE(QDDAPObject::unescapeString(odd));
    EXPECT_EQ(str(odd), "a\\qb\\");
}

TEST(QDDAPObject, StringValuesReadBack) {
    for (const char* value : {"", "a\nb", "\\", "\\start", "x\\y\\"}) {
        QDDAPObject back;
        back.add(QDDAPObject(QD_API_String(value)).text());
        ASSERT_TRUE(back.complete());
        ASSERT_TRUE(back.isString());
        EXPECT_EQ(s(back.makeString()), value);
    }
    // An empty element is lost on the way; one with a CR comes back split.
    QDDAPObject array;
    array.add(QDDAPObject(strings({"", "one", "t\rw"})).text());
    EXPECT_EQ(list(array.makeStringArray()), (std::vector<std::string>{"one", "t", "w"}));

    QDDAPObject number;
    number.add(rs("QD_DAP_TYPE=Integer\n17\n\n"));
    EXPECT_EQ(number.makeInteger(), 17);
    QDDAPObject unfinished;
    unfinished.add(rs("QD_DAP_TYPE=Integer\n17\n"));
    unfinished.setTypeInteger();
    EXPECT_EQ(unfinished.makeInteger(), -1);
}

TEST(QDDAPObject, ReaderStopsAtTheFirstEmptyLine) {
    const std::string two = "QD_DAP_TYPE=String\nx\n\nQD_DAP_TYPE=String\ny\n\n";
    for (size_t piece : {size_t(1), size_t(2), size_t(3), two.size()}) {
        QDDAPObject first;
        EXPECT_EQ(feed(first, two, piece), 22) << "piece " << piece;
        EXPECT_TRUE(first.complete());
        EXPECT_EQ(s(first.makeString()), "x");
        EXPECT_EQ(first.add("more", 4), 0);  // complete: takes nothing
    }
    // CR LF line ends, also split between pieces, are LF; a lone CR is data.
    const std::string crlf = "QD_DAP_TYPE=Object\r\nA=1\rx\r\n\r\nnext";
    for (size_t piece : {size_t(1), size_t(2), size_t(5), crlf.size()}) {
        QDDAPObject object;
        EXPECT_EQ(feed(object, crlf, piece), int(crlf.size()) - 4) << "piece " << piece;
        ASSERT_TRUE(object.isObject());
        EXPECT_EQ(str(object.data()), "A=1\rx\n");
    }
}

TEST(QDDAPObject, TypeLineDecidesTheObjectsState) {
    QDDAPObject untyped;
    EXPECT_EQ(untyped.add(rs("\nQD_DAP_TYPE=String\n\n")), 1);
    EXPECT_TRUE(untyped.complete());
    EXPECT_TRUE(untyped.ok());
    EXPECT_TRUE(untyped.type().isEmpty());
    EXPECT_FALSE(untyped.isString() || untyped.isObject() || untyped.isStringArray() ||
                 untyped.isReason() || untyped.isInteger() || untyped.isError() ||
                 untyped.isObjectArray());

    QDDAPObject late;
    const std::string text = "a=b\nQD_DAP_TYPE=Object\n\nQD_DAP_TYPE=String\n\n";
    EXPECT_EQ(late.add(rs(text)), 24);  // its bytes up to its empty line only
    EXPECT_TRUE(late.complete());
    EXPECT_FALSE(late.ok());
    EXPECT_EQ(str(late.type()), "Object");
    EXPECT_EQ(str(late.data()), "a=b\nQD_DAP_TYPE=Object\n");
    EXPECT_EQ(late.add(rs("x\n\n")), 0);
}

TEST(QDDAPObject, CountLines) {
    QDDAPObject header;
    EXPECT_EQ(header.count(), -1);
    EXPECT_TRUE(header.setCount(3));
    EXPECT_FALSE(header.setCount(4));
    EXPECT_EQ(header.count(), 3);
    QDDAPObject unfinished;
    unfinished.add(rs("QD_DAP_TYPE=Error\nA=1"));
    EXPECT_FALSE(unfinished.setCount(1));
}

TEST(QDDAPObject, FieldsWriteHeaderThenElements) {
    QD_API_ObjectArray array;
    array.insert(object("uid=a\n"));
    array.insert(object("uid=b\n"));
    EXPECT_EQ(str(QDDAPObjectField(array).all()),
              "QD_DAP_TYPE=ObjectArray\nCount=2\n\nQD_DAP_TYPE=Object\nuid=a\n\n"
              "QD_DAP_TYPE=Object\nuid=b\n\n");
    QD_API_Error error;
    error.add(QD_API_Error::fromPrivate_(QDDAPError::warning(5, "w")));
    const QDDAPObjectField field(error);
    EXPECT_TRUE(field.header.isError());
    EXPECT_EQ(field.header.count(), 1);
    EXPECT_EQ(str(field.all()),
              "QD_DAP_TYPE=Error\nCount=1\n\nQD_DAP_TYPE=Reason\nQD_Reason_source=10004\n"
              "QD_Reason_code=5\nQD_Reason_quote=w\nQD_Reason_isunrolled=0\nQD_Reason_type=1\n\n");
}

TEST(QDDAPObject, ReadFromAContentPutsTheRestBack) {
    ContentPrivate content(ContentImplPtr(new ContentImpl_RString(
                               rs("QD_DAP_TYPE=String\nx\n\nQD_DAP_TYPE=Integer\n5\n\n"))),
                           nullptr);
    QDDAPObject first(content);
    EXPECT_EQ(s(first.makeString()), "x");
    QDDAPObject second(content);
    EXPECT_EQ(second.makeInteger(), 5);
    EXPECT_TRUE(content.eof());
}

TEST(QDDAPObject, LineFeedInAnAttributeIsNotedAsUnsafe) {
    SortedArray<RString> values;
    values.insert(rs("x\n\nQD_DAP_TYPE=String"));
    QD_Private_Object injected;
    injected.insert(AttributeEntry(rs("Note"), values));
    EXPECT_EQ(str(QDDAPObject(QD_API_Object(injected)).unsafeField()), "Note");
}

TEST(QDDAPObject, TraceTextLeavesPasswordsOut) {
    EXPECT_EQ(str(QDDAPObject::traceText("Name=x\nMail=y\n")), "Name=x\nMail=y\n");
    for (const char* secret : {"Password=x\n", "a=1\nuserPASSWD=2", "add pwd=3\n"})
        EXPECT_EQ(str(QDDAPObject::traceText(secret)), "(left out: carries a password)");
}

TEST(QDDAPObject, ObjectsUpToTheByteLimitAreRead) {
    const std::string type = "QD_DAP_TYPE=String\n";
    for (size_t extra : {size_t(0), size_t(1)}) {
        // type line, filler and its line feed: kMaxBytes + extra kept bytes
        const std::string text =
            type + std::string(QDDAPObject::kMaxBytes - type.size() - 1 + extra, 'a') + "\n\n";
        QDDAPObject object;
        EXPECT_EQ(object.add(text.data(), int(text.size())), int(text.size()));
        EXPECT_EQ(object.tooLarge(), extra == 1);
        EXPECT_EQ(object.complete(), extra == 0);
        EXPECT_EQ(object.ok(), extra == 0);
        EXPECT_EQ(object.data().length(),
                  extra == 0 ? QDDAPObject::kMaxBytes - int(type.size()) : 0);
    }
}
