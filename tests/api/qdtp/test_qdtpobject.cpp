// Wire objects: escaping, the exact bytes of each type, the piecewise reader
// and its limits, and the fields whose values could break a request's text.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/private/objectfield_private.h"
#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_objectarray.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/cplusplus/public/qd_api_stringarray.h"
#include "api/qdtp/qdtpobject.h"
#include "api/qdtp/qdtpprotbase.h"
#include "common/utils/sortedarray.h"
#include "support/bytes.h"

namespace {

// Builds the API string from std::string, so escapes in the tests' literals are C++ ones: "a\\nb"
// here is the four characters a, backslash, n, b, while "a\nb" holds a real line feed.
QD_API_String apiString(const std::string& text) {
    return QD_API_String(rs(text));
}

std::string text(const QD_API_String& s) {
    return str(s.impl_());
}

// The texts go through a SortedArray, so the array holds them in set order, not in the caller's:
// {"b", "", "a\nx"} is written with the "a" element ahead of "b". Expected bytes in the tests must
// follow that order.
QD_API_StringArray apiStrings(const std::vector<std::string>& texts) {
    SortedArray<RString> set;
    for (const std::string& t : texts) set.insert(rs(t));
    return QD_API_StringArray(set);
}

// Reads the elements by index and keeps their order and duplicates, which lets the tests see
// whether the reader sorted anything. The check inside does not stop the loop, so a failed read
// still adds an entry and the indexes stay aligned.
std::vector<std::string> texts(const QD_API_StringArray& array) {
    std::vector<std::string> out;
    for (int i = 0; i < array.count(); ++i) {
        QD_API_String s;
        EXPECT_TRUE(array.string(i, s));
        out.push_back(text(s));
    }
    return out;
}

// An object whose attribute holds exactly these values (line breaks kept).
QD_API_Object apiObject(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& attrs) {
    // The order of attrs does not reach the wire: Name, TType, Author given here is written as
    // TType, Author, Name, and each attribute's values in set order.
    QD_Private_Object object;
    for (const auto& attr : attrs) {
        SortedArray<RString> values;
        for (const std::string& v : attr.second) values.insert(rs(v));
        object.insert(AttributeEntry(rs(attr.first), values));
    }
    return QD_API_Object(object);
}

// Feeds the bytes to a fresh object in pieces of the given size; the bytes
// consumed in all.
int feed(QDTPObject& object, const std::string& bytes, size_t piece) {
    // The position moves on by a whole piece whatever add() took, so the sum is right because
    // add() takes all of a piece until the object is complete, and the loop stops there. A piece
    // of 0 would never end. The last piece may be shorter, as substr() cuts it at the end of the
    // bytes.
    int consumed = 0;
    for (size_t at = 0; at < bytes.size() && !object.complete(); at += piece) {
        const std::string part = bytes.substr(at, piece);
        consumed += object.add(part.data(), int(part.size()));
    }
    return consumed;
}

// Gives every field a value that can be told from the others in the wire text. The quote and the
// file hold characters that need escaping; the source name has just a space, because it is written
// verbatim and a line feed there would make unsafeField() name it.
UniversalErrorEntry fullReason() {
    UniversalErrorEntry reason;
    reason.setSource(10002)
        .setSourceName("gate way")
        .setCode(-17)
        .setXPos(1)
        .setYPos(-2)
        .setZPos(2147483647)
        .setLine(-2147483647 - 1)
        .setQuote("two\nlines \\ and a slash")
        .setFile("C:\\dir\\file")
        .setUnrolled(true)
        .setType(UniversalErrorEntry::WARNING);
    return reason;
}

}  // namespace

// --------------------------------------------------------------- escaping

TEST(QDTPEscape, EscapesOnlyLineFeedAndBackslashAndRoundTrips) {
    // The flag is the expected return value of escapeString(): true when the text had something to
    // escape.
    struct Case {
        std::string in, out;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"a\nb", "a\\nb", true}, {"a\\b", "a\\\\b", true},       {"\n", "\\n", true},
        {"\\", "\\\\", true},    {"\n\\\n", "\\n\\\\\\n", true}, {"plain", "plain", false},
        {"", "", false},         {"cr\r=eq", "cr\r=eq", false},  // carriage return and '=' pass
                                                                 // unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        RString s = rs(c.in);
        EXPECT_EQ(QDTPObject::escapeString(s), c.changed);
        EXPECT_EQ(str(s), c.out);
        QDTPObject::unescapeString(s);
        EXPECT_EQ(str(s), c.in);
    }
}

// The return value tells that the text held a backslash and was rebuilt, not that it differs:
// "\\t" returns true and stays as it was. Pairs are read from left to right in one pass, so an
// escaped backslash followed by n must not turn into a line feed, as two separate replacements
// could make it.
TEST(QDTPEscape, UnescapeKeepsUnknownEscapesAndATrailingBackslash) {
    struct Case {
        std::string in, out;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"\\\\x", "\\x", true},
        {"\\\\n", "\\n", true},  // an escaped backslash, then a plain n
        {"\\n\\n", "\n\n", true},
        {"\\t", "\\t", true},  // not an escape: stays, but the text was
                               // rebuilt
        {"a\\", "a\\", true},
        {"\\", "\\", true},
        {"abc", "abc", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        RString s = rs(c.in);
        EXPECT_EQ(QDTPObject::unescapeString(s), c.changed);
        EXPECT_EQ(str(s), c.out);
    }
}

// ------------------------------------------------------------- wire bytes

TEST(QDTPObjectWrite, ExactBytesOfTheScalarTypes) {
    EXPECT_EQ(str(QDTPObject(apiString("abc")).serialize()), "QD_API_QDTP_TYPE=String\nabc\n\n");
    // 17 bytes of "QD_API_QDTP_TYPE=", 6 of "String" and a line feed make 24; "abc" with its line
    // feed makes 28, and the empty line that ends the object makes 29.
    EXPECT_EQ(QDTPObject(apiString("abc")).serialize().length(), 29);
    // An empty string writes no data line at all. An empty data line would itself be the end of
    // the object, and the real end would be left over as the start of the next one.
    EXPECT_EQ(str(QDTPObject(apiString("")).serialize()), "QD_API_QDTP_TYPE=String\n\n");
    EXPECT_EQ(str(QDTPObject(apiString("a\nb\\")).serialize()),
              "QD_API_QDTP_TYPE=String\na\\nb\\\\\n\n");
    EXPECT_EQ(str(QDTPObject(-5L).serialize()), "QD_API_QDTP_TYPE=Integer\n-5\n\n");
    EXPECT_EQ(str(QDTPObject(0L).serialize()), "QD_API_QDTP_TYPE=Integer\n0\n\n");
    // Integers are written whole, past 32 bits too, and read back alike.
    for (long value : {2147483647L, 2147483648L, -2147483648L, -2147483649L, LONG_MAX, LONG_MIN}) {
        // The expected digits come from the standard library and not from the code under test, so
        // a value cut to 32 bits shows on the way out as well as on the way back.
        const std::string digits = std::to_string(value);
        const RString wire = QDTPObject(value).serialize();
        EXPECT_EQ(str(wire), "QD_API_QDTP_TYPE=Integer\n" + digits + "\n\n");
        QDTPObject received;
        received.add(wire);
        EXPECT_EQ(received.makeInteger(), value) << digits;
    }
    // Set order, empty elements write nothing, each element escaped.
    EXPECT_EQ(str(QDTPObject(apiStrings({"b", "", "a\nx"})).serialize()),
              "QD_API_QDTP_TYPE=StringArray\na\\nx\nb\n\n");
    // With no elements the object is just its type line and the ending empty line.
    EXPECT_EQ(str(QDTPObject(QD_API_StringArray()).serialize()),
              "QD_API_QDTP_TYPE=StringArray\n\n");
}

TEST(QDTPObjectWrite, ObjectIsItsRecordTextWithValuesVerbatim) {
    // The value is x, backslash, n, y, and its single backslash arrives on the wire undoubled.
    // Attribute values are not escaped, unlike strings, which is why a real line feed in one has
    // to be caught by unsafeField().
    const QD_API_Object object =
        apiObject({{"Name", {"x\\ny"}}, {"TType", {"Document"}}, {"Author", {"b", "a"}}});
    // An object built from a value is complete from the start and needs no add(); an empty
    // unsafeField() means that no verbatim text in it holds a line feed.
    QDTPObject wire(object);
    EXPECT_TRUE(wire.isObject());
    EXPECT_TRUE(wire.complete());
    EXPECT_EQ(str(wire.serialize()),
              "QD_API_QDTP_TYPE=Object\nTType=Document\nAuthor=a\nAuthor=b\nName=x\\ny\n\n");
    EXPECT_EQ(str(wire.unsafeField()), "");
}

// The order matters as the text is compared whole. Numbers and flags are plain decimals, true is 1
// and WARNING is 1; the quote and the file are escaped, so the record keeps one line per field
// although the quote holds a line feed.
TEST(QDTPObjectWrite, ReasonHasElevenLinesInOrder) {
    QDTPObject wire{QD_API_Reason(fullReason())};
    EXPECT_EQ(str(wire.serialize()),
              "QD_API_QDTP_TYPE=Reason\n"
              "QD_Reason_source=10002\n"
              "QD_Reason_sourcename=gate way\n"
              "QD_Reason_code=-17\n"
              "QD_Reason_xpos=1\n"
              "QD_Reason_ypos=-2\n"
              "QD_Reason_zpos=2147483647\n"
              "QD_Reason_line=-2147483648\n"
              "QD_Reason_quote=two\\nlines \\\\ and a slash\n"
              "QD_Reason_file=C:\\\\dir\\\\file\n"
              "QD_Reason_isunrolled=1\n"
              "QD_Reason_type=1\n\n");
}

// An array or an error is a header object with the count, followed by each element as a complete
// wire object of its own. all() gives the header and the elements together, header() the first
// part alone.
TEST(QDTPObjectWrite, ObjectArrayAndErrorHeaders) {
    QD_API_ObjectArray array;
    array.insert(apiObject({{"Name", {"one"}}}));
    array.insert(apiObject({{"Name", {"two"}}}));
    array.impl_().params.setSortOrder("S", false);
    EXPECT_EQ(str(QDTPObjectField(array).all()),
              "QD_API_QDTP_TYPE=ObjectArray\nCount=2\nSortOrder=S\n\n"
              "QD_API_QDTP_TYPE=Object\nName=one\n\n"
              "QD_API_QDTP_TYPE=Object\nName=two\n\n");

    // An empty sort order still writes its line, with nothing after the equals sign, while
    // SortOrderStrong appears just when it is true.
    array.impl_().params.setSortOrder("", true);
    const QDTPObjectField strong(array);
    EXPECT_EQ(str(strong.header().serialize()),
              "QD_API_QDTP_TYPE=ObjectArray\nCount=2\nSortOrder=\nSortOrderStrong=1\n\n");
    EXPECT_TRUE(strong.header().sortOrderStrong());
    EXPECT_EQ(strong.header().count(), 2);

    // Constructing takes in two elements and assign() appends the same two again, so the count is
    // 4. The header's Count has to follow, since it announces how many objects come after it.
    QDTPObjectField twice(array);
    twice.assign(array);  // elements already held stay
    EXPECT_EQ(twice.count(), 4);
    EXPECT_EQ(twice.header().count(), 4);

    EXPECT_EQ(str(QDTPObjectField(QD_API_ObjectArray()).all()),
              "QD_API_QDTP_TYPE=ObjectArray\nCount=0\nSortOrder=\n\n");

    ErrorPrivate reasons;
    reasons.add(UniversalErrorEntry(3));
    const QDTPObjectField error(QD_API_Error::fromPrivate_(reasons));
    const std::string all = str(error.all());
    // The type line is 23 bytes and "Count=1" with its two line feeds 9, so the last 5 of the 37
    // bytes already belong to the first reason: no separator stands between header and element.
    EXPECT_EQ(all.substr(0, 37), "QD_API_QDTP_TYPE=Error\nCount=1\n\nQD_AP");
    EXPECT_NE(all.find("QD_API_QDTP_TYPE=Reason\nQD_Reason_source=0\n"), std::string::npos);
    EXPECT_EQ(error.count(), 1);
}

// A setter returns false and leaves the data alone when its line is already there.
// setSortOrderStrong(false) succeeds without leaving a line, so a later call with true is still
// accepted, and only the call after that is refused.
TEST(QDTPObjectWrite, HeaderLineSettersRefuseRepeatsAndUnfinishedLines) {
    QDTPObject header;
    header.setTypeObjectArray();
    EXPECT_TRUE(header.setCount(3));
    EXPECT_FALSE(header.setCount(4));
    EXPECT_EQ(header.count(), 3);
    EXPECT_TRUE(header.setSortOrderStrong(false));  // writes nothing
    EXPECT_FALSE(header.sortOrderStrong());
    EXPECT_TRUE(header.setSortOrderStrong(true));
    EXPECT_FALSE(header.setSortOrderStrong(true));
    EXPECT_EQ(str(header.data()), "Count=3\nSortOrderStrong=1\n");

    // Appending here would run into the unfinished line and give "Count=1SortOrder=x", one wrong
    // line in place of two, so the setter refuses and the received bytes stay as they are.
    QDTPObject unfinished;
    unfinished.add("Count=1");  // a received line without its line feed
    EXPECT_FALSE(unfinished.setSortOrder("x"));
    EXPECT_EQ(str(unfinished.data()), "Count=1");

    // A missing Count reads as -1, which keeps it apart from the Count=0 of an empty array. A
    // missing sort order is simply empty.
    QDTPObject none;
    EXPECT_EQ(none.count(), -1);
    EXPECT_EQ(str(none.sortOrder()), "");
}

// ------------------------------------------------------------ round trips

TEST(QDTPObjectRead, ValuesSurviveTheWire) {
    struct Case {
        std::string value, readBack;
    };
    // A carriage return before the line feed belongs to the line end.
    const std::vector<Case> cases = {
        {"abc", "abc"},         {"", ""}, {"a\nb\\n", "a\nb\\n"}, {"ends in cr\r", "ends in cr"},
        {"mid\rcr", "mid\rcr"},
    };
    // For the value that ends in a carriage return the wire holds that byte right before the line
    // feed, and the reader takes the two as one CR LF line end, so the byte is lost. In the middle
    // of a line it survives.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        QDTPObject received;
        const std::string wire = str(QDTPObject(apiString(c.value)).serialize());
        EXPECT_EQ(received.add(rs(wire)), int(wire.size()));
        ASSERT_TRUE(received.isString());
        EXPECT_EQ(text(received.makeString()), c.readBack);
    }

    // The writer drops the empty element and escapes the line feed, but writes the carriage return
    // as it is. makeStringArray() then splits at it, so three written elements come back as four.
    QDTPObject array;
    array.add(QDTPObject(apiStrings({"z", "", "a\nb", "c\rd"})).serialize());
    // The element with a carriage return comes back as two; no sorting here.
    EXPECT_EQ(texts(array.makeStringArray()), (std::vector<std::string>{"a\nb", "c", "d", "z"}));

    // The first empty line ends the object, so the "b" after it is not part of the array. What was
    // read stays in the order received, b before a, although the writer would have sorted it.
    QDTPObject received;
    received.add("QD_API_QDTP_TYPE=StringArray\nb\na\n\nb\n\n");
    EXPECT_EQ(texts(received.makeStringArray()), (std::vector<std::string>{"b", "a"}));
    QDTPObject unsorted;
    unsorted.add("QD_API_QDTP_TYPE=StringArray\nb\r\na\rb\n\n");
    // Lines in their order, duplicates kept.
    EXPECT_EQ(texts(unsorted.makeStringArray()), (std::vector<std::string>{"b", "a", "b"}));

    QDTPObject integer;
    integer.add(QDTPObject(-5L).serialize());
    EXPECT_EQ(integer.makeInteger(), -5);

    QDTPObject reason;
    reason.add(QDTPObject(QD_API_Reason(fullReason())).serialize());
    const UniversalErrorEntry back = reason.makeReason();
    const UniversalErrorEntry want = fullReason();
    EXPECT_EQ(back.source(), want.source());
    EXPECT_EQ(str(back.sourceName()), str(want.sourceName()));
    EXPECT_EQ(back.code(), want.code());
    EXPECT_EQ(back.xPos(), want.xPos());
    EXPECT_EQ(back.yPos(), want.yPos());
    EXPECT_EQ(back.zPos(), want.zPos());
    EXPECT_EQ(back.line(), want.line());
    EXPECT_EQ(str(back.quote()), str(want.quote()));
    EXPECT_EQ(str(back.file()), str(want.file()));
    EXPECT_TRUE(back.unrolled());
    EXPECT_EQ(back.type(), UniversalErrorEntry::WARNING);

    // The line without an equals sign is left out and the rest of the object is still used: Name
    // and ObjectID make the count of 2.
    QDTPObject object;
    object.add("QD_API_QDTP_TYPE=Object\nName=a\\nb\nObjectID=0x1\nbroken line\n\n");
    const QD_API_Object made = object.makeObject();
    QD_API_String value;
    EXPECT_TRUE(made.value("Name", value));
    EXPECT_EQ(text(value), "a\\nb");             // verbatim, not unescaped
    EXPECT_TRUE(made.value("ObjectID", value));  // synthetic attributes are kept
    EXPECT_EQ(made.count(), 2);
}

TEST(QDTPObjectRead, ReasonMissingAnyLineIsTheEmptyRecord) {
    // Each round cuts one line out of a good record, near its start, near its end and at its very
    // end, and expects nothing of the remaining ten lines to be used.
    const std::string whole = str(QDTPObject(QD_API_Reason(fullReason())).serialize());
    for (const char* key : {"QD_Reason_source=", "QD_Reason_file=", "QD_Reason_type="}) {
        SCOPED_TRACE(key);
        std::string wire = whole;
        // The equals sign in the key matters: without it "QD_Reason_source" would also fit the
        // sourcename line. The erased length reaches from the key through the line feed, so no
        // empty line is left behind that would end the object early.
        const size_t at = wire.find(key);
        wire.erase(at, wire.find('\n', at) + 1 - at);
        QDTPObject reason;
        reason.add(rs(wire));
        ASSERT_TRUE(reason.complete());
        const UniversalErrorEntry empty = reason.makeReason();
        EXPECT_EQ(empty.source(), 0);
        EXPECT_EQ(empty.code(), 0);
        EXPECT_EQ(str(empty.quote()), "");
        EXPECT_EQ(empty.type(), UniversalErrorEntry::ERROR);
    }
}

TEST(QDTPObjectRead, ReceivedHeaderLines) {
    QDTPObject header;
    // The count is read past the leading space and up to the first character that is no digit, so
    // " 7x" gives 7.
    header.add("QD_API_QDTP_TYPE=ObjectArray\nCount= 7x\nSortOrder=-Title\nSortOrderStrong=0\n\n");
    EXPECT_TRUE(header.isObjectArray());
    EXPECT_EQ(header.count(), 7);
    EXPECT_EQ(str(header.sortOrder()), "-Title");
    // Because the mere presence of the line means strong, a writer must leave it out for false;
    // SortOrderStrong=0 would be read as true.
    EXPECT_TRUE(header.sortOrderStrong());  // any such line, whatever its value
}

// Setting the type by hand stands in for the type line. The data is there, but without the ending
// empty line the make functions give -1, an empty string or an empty array. As -1 is also an
// ordinary integer, complete() is what tells the two apart.
TEST(QDTPObjectRead, IncompleteObjectsGiveEmptyValues) {
    QDTPObject integer;
    integer.setTypeInteger();
    integer.add("12\n");
    EXPECT_FALSE(integer.complete());
    EXPECT_EQ(integer.makeInteger(), -1);
    QDTPObject string;
    string.setTypeString();
    string.add("abc\n");
    EXPECT_EQ(text(string.makeString()), "");
    QDTPObject array;
    array.setTypeStringArray();
    EXPECT_EQ(array.makeStringArray().count(), 0);
}

// A wrong type ends the process, unlike an incomplete object, which gives an empty value. The
// untyped object here is incomplete as well and still dies, so the type is checked first. The
// death checks run their statement in a child process, so the same integer can be used again
// afterwards.
TEST(QDTPObjectRead, MakeOfAnotherTypeIsACallerError) {
    QDTPObject integer(1L);
    EXPECT_DEATH(integer.makeString(),
                 "QDTPObject::makeString\\(\\): this is not a String \\(type=Integer\\)");
    QDTPObject untyped;
    EXPECT_DEATH(untyped.makeReason(),
                 "QDTPObject::makeReason\\(\\): this is not a Reason \\(type=\\)");
    EXPECT_DEATH(integer.makeObject(), "this is not an Object \\(type=Integer\\)");
}

// ------------------------------------------------------ the piecewise reader

TEST(QDTPObjectRead, AnyPieceSizeAndEitherLineEndGiveTheSameObject) {
    const std::string lf = "QD_API_QDTP_TYPE=StringArray\none\ntwo\n\n";
    const std::string crlf = "QD_API_QDTP_TYPE=StringArray\r\none\r\ntwo\r\n\r\n";
    for (const std::string* wire : {&lf, &crlf}) {
        // Pieces of one byte part every CR from its LF, 2, 3 and 7 put the cuts at changing
        // places, and the last size hands over everything at once.
        for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), wire->size()}) {
            SCOPED_TRACE(std::to_string(piece) + (wire == &crlf ? " crlf" : " lf"));
            QDTPObject object;
            // Carriage returns count as bytes taken although they do not show up in data(), so the
            // CR LF form must report its own, larger size.
            EXPECT_EQ(feed(object, *wire, piece), int(wire->size()));
            ASSERT_TRUE(object.complete());
            EXPECT_EQ(str(object.type()), "StringArray");
            EXPECT_EQ(str(object.data()), "one\ntwo\n");
        }
    }
}

// An object that comes whole in one piece is read by a quicker path than
// one in pieces or with CR LF line ends: every form, in pieces of every
// size, gives the same bytes taken, type and data, also for a type line
// that is unknown, empty, cut short or not first.
TEST(QDTPObjectRead, EveryPieceSizeAndLineEndReadTheSameObject) {
    struct Case {
        const char* wire;  // with LF line ends
        const char* type;
        const char* data;
    };
    const Case cases[] = {
        {"QD_API_QDTP_TYPE=Object\nName=x\nTitle=y\n\n", "Object", "Name=x\nTitle=y\n"},
        {"QD_API_QDTP_TYPE=String\n\n", "String", ""},
        {"QD_API_QDTP_TYPE=Mystery\na\n\n", "Mystery", "a\n"},
        {"QD_API_QDTP_TYPE=\na\n\n", "", "a\n"},
        {"QD_API_QDTP_TYP\n\n", "", "QD_API_QDTP_TYP\n"},
        {"Version=8\nAction=X\n\n", "", "Version=8\nAction=X\n"},
        {"\n", "", ""},
    };
    // A second object follows directly, so many pieces hold the end of the first and the start of
    // the next. The reader must stop exactly at the border, or the caller would lose bytes of the
    // next object.
    const std::string next = "QD_API_QDTP_TYPE=String\nafter\n\n";
    for (const Case& c : cases) {
        std::string crlfText;
        // Turns each LF of the case into CR LF. The object that follows keeps its LF ends, so line
        // ends also change at the border.
        for (const char* p = c.wire; *p; ++p)
            crlfText += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
        const std::string lf = c.wire;
        const std::string crlf = crlfText;
        for (const std::string* wire : {&lf, &crlf}) {
            const std::string stream = *wire + next;
            for (size_t piece = 1; piece <= stream.size(); ++piece) {
                SCOPED_TRACE(std::string(c.wire) + " piece " + std::to_string(piece) +
                             (wire == &crlf ? " crlf" : " lf"));
                QDTPObject object;
                // Only the bytes of the first object may be counted, even when the last piece
                // reaches into the second one.
                EXPECT_EQ(feed(object, stream, piece), int(wire->size()));
                ASSERT_TRUE(object.complete());
                EXPECT_EQ(str(object.type()), c.type);
                EXPECT_EQ(str(object.data()), c.data);
            }
        }
    }
}

TEST(QDTPObjectRead, TwoObjectsInOnePiece) {
    const std::string first = "QD_API_QDTP_TYPE=String\nabc\n\n";
    const std::string second = "QD_API_QDTP_TYPE=Integer\r\n42\r\n\r\n";
    const std::string both = first + second;
    QDTPObject one;
    // The return value tells the caller where the next object begins. Here it is the 29 bytes of
    // the first, and the rest has to go to a fresh object, as a complete one takes nothing more.
    const int used = one.add(both.data(), int(both.size()));
    EXPECT_EQ(used, int(first.size()));
    EXPECT_EQ(text(one.makeString()), "abc");
    EXPECT_EQ(one.add(both.data() + used, int(both.size()) - used), 0);  // complete: takes nothing

    QDTPObject two;
    EXPECT_EQ(two.add(both.data() + used, int(both.size()) - used), int(second.size()));
    EXPECT_EQ(two.makeInteger(), 42);
}

TEST(QDTPObjectRead, LineEndsAtTheStartAndInTheMiddle) {
    QDTPObject empty;
    EXPECT_EQ(empty.add("\nQD_API_QDTP_TYPE=String\n\n"), 1);  // an empty line ends it at once
    EXPECT_TRUE(empty.complete());
    EXPECT_EQ(str(empty.type()), "");
    EXPECT_EQ(str(empty.data()), "");

    QDTPObject crlfEmpty;
    // The CR LF of an empty first line counts as two bytes, and "rest" stays with the caller.
    EXPECT_EQ(crlfEmpty.add("\r\nrest"), 2);
    EXPECT_TRUE(crlfEmpty.complete());

    // A lone carriage return is a data byte, also at a piece boundary.
    QDTPObject lone;
    EXPECT_EQ(feed(lone, "QD_API_QDTP_TYPE=String\na\rb\r", 100), 28);
    // The first piece is 24 bytes of type line and 4 of data. Its last carriage return is counted
    // as taken but cannot be judged yet; the x that comes next shows it to be data, so it appears
    // in data() before the x.
    EXPECT_EQ(feed(lone, "x\n\n", 100), 3);
    EXPECT_EQ(str(lone.data()), "a\rb\rx\n");

    // The empty line's CR LF split across two pieces still ends the object.
    QDTPObject split;
    EXPECT_EQ(split.add("QD_API_QDTP_TYPE=String\r\nabc\r\n\r"), 31);
    // The last of the 31 bytes is a carriage return that may or may not begin a line end, so the
    // object has to stay open until the line feed arrives. That single byte then completes it.
    EXPECT_FALSE(split.complete());
    EXPECT_EQ(split.add("\nnext"), 1);
    EXPECT_TRUE(split.complete());
    EXPECT_EQ(text(split.makeString()), "abc");
}

TEST(QDTPObjectRead, ObjectsWithoutAFirstTypeLineHaveNoType) {
    QDTPObject none;
    none.add("Name=x\n\n");
    EXPECT_TRUE(none.complete());
    EXPECT_EQ(str(none.type()), "");
    EXPECT_FALSE(none.isObject());
    EXPECT_EQ(str(none.data()), "Name=x\n");

    // A type line counts only as the very first line. Later it is ordinary data and stays in
    // data(), which keeps a value that looks like one from changing the type.
    QDTPObject late;
    late.add("Name=x\nQD_API_QDTP_TYPE=Object\n\n");
    EXPECT_TRUE(late.complete());
    EXPECT_EQ(str(late.type()), "");
    EXPECT_EQ(str(late.data()), "Name=x\nQD_API_QDTP_TYPE=Object\n");
}

TEST(QDTPObjectRead, AStreamThatEndsEarlyLeavesTheObjectIncomplete) {
    QDTPObject object;
    // The unfinished line "12" is taken in full, 25 bytes of type line and 2 more. A return of 0
    // does not mean the end, since an empty piece gives it too, so callers must ask complete().
    EXPECT_EQ(object.add("QD_API_QDTP_TYPE=Integer\n12"), 27);
    EXPECT_FALSE(object.complete());
    EXPECT_EQ(object.add(""), 0);
    EXPECT_FALSE(object.complete());
}

TEST(QDTPObjectRead, ByteLimitAtNAndNPlusOne) {
    // 24 bytes of type line and 4 data bytes "abc\n": 28 bytes of data in all.
    const std::string wire = "QD_API_QDTP_TYPE=String\nabc\n\n";
    for (size_t piece : {size_t(1), wire.size()}) {
        SCOPED_TRACE(piece);
        QDTPObject fits;
        // The wire is 29 bytes long and still fits a limit of 28, because the ending empty line is
        // not counted.
        fits.setMaxBytes(28);
        EXPECT_EQ(feed(fits, wire, piece), int(wire.size()));
        EXPECT_FALSE(fits.tooLarge());
        EXPECT_EQ(text(fits.makeString()), "abc");

        QDTPObject over;
        over.setMaxBytes(27);
        feed(over, wire, piece);
        // An object over its limit becomes complete at once, so a read loop like feed() ends. It
        // has lost its type and data and takes nothing more, so tooLarge() must be asked to tell
        // it from an untyped, empty object.
        EXPECT_TRUE(over.complete());
        EXPECT_TRUE(over.tooLarge());
        EXPECT_FALSE(over.isString());
        EXPECT_EQ(str(over.data()), "");
        EXPECT_EQ(over.add(rs(wire)), 0);
    }
    EXPECT_EQ(QDTPObject().maxBytes(), 64 * 1024 * 1024);
}

TEST(QDTPObjectRead, CopiesCarryEverything) {
    QDTPObject original;
    original.add("QD_API_QDTP_TYPE=String\nab\r");
    QDTPObject copy(original);
    QDTPObject assigned;
    assigned = original;
    for (QDTPObject* object : {&original, &copy, &assigned}) {
        object->add("\n\n");  // the held-back CR travels with the copy
        EXPECT_EQ(text(object->makeString()), "ab");
    }
    // Clearing the original returns it to an unread state, with no type and not complete, and must
    // not reach into the copy.
    original.clear();
    EXPECT_FALSE(original.complete());
    EXPECT_EQ(str(original.type()), "");
    EXPECT_EQ(text(copy.makeString()), "ab");
}

// --------------------------------------------------- request-breaking values

TEST(QDTPObjectSafety, VerbatimFieldsHoldingALineFeedAreNamed) {
    EXPECT_EQ(
        str(QDTPObject(apiObject({{"Name", {"ok"}}, {"Title", {"a\nInjected=1"}}})).unsafeField()),
        "Title");
    // A line feed in the attribute's name breaks the text as much as one in its value, and the
    // name is returned with the line feed still in it.
    EXPECT_EQ(str(QDTPObject(apiObject({{"Bad\nName", {"v"}}})).unsafeField()), "Bad\nName");
    // A lone carriage return passes, since the reader does not end a line at it.
    EXPECT_EQ(str(QDTPObject(apiObject({{"Name", {"a\rb"}}})).unsafeField()), "");
    // An attribute without a name is still named, so that it is not taken as safe.
    EXPECT_EQ(str(QDTPObject(apiObject({{"", {"a\nInjected=1"}}})).unsafeField()), "(empty name)");

    UniversalErrorEntry reason = fullReason();  // quote and file hold breaks: escaped
    EXPECT_EQ(str(QDTPObject(QD_API_Reason(reason)).unsafeField()), "");
    // The source name is the text field of a reason that is written unescaped. The result is the
    // field's key as it stands on the wire, equals sign included.
    reason.setSourceName("a\nb");
    EXPECT_EQ(str(QDTPObject(QD_API_Reason(reason)).unsafeField()), "QD_Reason_sourcename=");

    QD_API_ObjectArray array;
    array.impl_().params.setSortOrder("Title\nX", false);
    EXPECT_EQ(str(QDTPObjectField(array).unsafeField()), "SortOrder=");
    // The check of an array field covers its elements too: the sort order is fine here, and the
    // attribute at fault inside the element is named.
    QD_API_ObjectArray bad;
    bad.insert(apiObject({{"Author", {"x\n"}}}));
    EXPECT_EQ(str(QDTPObjectField(bad).unsafeField()), "Author");

    // assign() must drop the finding of the earlier value, or an object used again would be
    // refused for a field it no longer has.
    QDTPObject reused(apiObject({{"Title", {"a\nb"}}}));
    reused.assign(apiString("fine"));
    EXPECT_EQ(str(reused.unsafeField()), "");
}

// A password's name may have more in front, as in UserPASSWD. The value becomes five stars
// whatever its length, so "secret" and "s2" look alike in the trace. Lines with no name or no
// equals sign are passed through.
TEST(QDTPObjectSafety, TraceTextHidesPasswordValues) {
    EXPECT_EQ(
        str(QDTPObject::traceText("Name=x\nPassword=secret\nUserPASSWD=s2\nPwd=s3\n=v\nplain")),
        "Name=x\nPassword=*****\nUserPASSWD=*****\nPwd=*****\n=v\nplain");
    EXPECT_EQ(str(QDTPObject::traceText("")), "");
}

// A request's strings and string arrays are written straight into its text:
// the same bytes as their wire objects, escapes and empty texts included.
// A request's text is made in storage an earlier request of the thread left:
// every request still holds only its own objects, after a large one, while
// another is being made, and in a copy.
TEST(QDTPRequestDataWrite, EveryRequestHoldsOnlyItsOwnObjects) {
    // 102400 bytes, far more than the small requests around it. The order small, large, small is
    // needed: leftovers of the large text would show in the third.
    const std::string large(100 * 1024, 'b');
    const std::string small = "QD_API_QDTP_TYPE=String\nx\n\n";
    EXPECT_EQ(str(QDTPRequestData().add(apiString("x")).text()), small);
    EXPECT_EQ(str(QDTPRequestData().add(apiString(large.c_str())).text()),
              "QD_API_QDTP_TYPE=String\n" + large + "\n\n");
    EXPECT_EQ(str(QDTPRequestData().add(apiString("x")).text()), small);
    // This request stays open while another is made on the same thread, and its text is compared
    // after the inner one is gone, so shared storage would show up as changed bytes.
    QDTPRequestData outer;
    outer.add(apiString("x"));
    {
        QDTPRequestData inner;
        inner.add(apiStrings({"y"}));
        EXPECT_EQ(str(inner.text()), "QD_API_QDTP_TYPE=StringArray\ny\n\n");
        // The copy is made before the second add(), so it must keep the array alone while the
        // inner request grows.
        const QDTPRequestData copy(inner);
        inner.add(apiString("z"));
        EXPECT_EQ(str(copy.text()), "QD_API_QDTP_TYPE=StringArray\ny\n\n");
    }
    EXPECT_EQ(str(outer.text()), small);
    EXPECT_EQ(str(QDTPRequestData().text()), "");
}

TEST(QDTPRequestDataWrite, StringsAndArraysAreTheirObjectsBytes) {
    const struct {
        const char* text;
        const char* line;  // the escaped line, without its line feed; nullptr: none
    } cases[] = {{"", nullptr},
                 {"0x00000002", "0x00000002"},
                 {"two\nlines", "two\\nlines"},
                 {"b\\s", "b\\\\s"},
                 {"\n", "\\n"},
                 {"end\\", "end\\\\"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QD_API_String value = apiString(c.text);
        const std::string written = str(QDTPRequestData().add(value).text());
        // Two checks on one text: against serialize(), so that the direct writer and the wire
        // object cannot drift apart, and against the literal line, so that both cannot be wrong in
        // the same way.
        EXPECT_EQ(written, str(QDTPObject(value).serialize()));
        EXPECT_EQ(written, std::string("QD_API_QDTP_TYPE=String\n") +
                               (c.line ? std::string(c.line) + "\n" : std::string()) + "\n");
    }
    EXPECT_EQ(str(QDTPRequestData().add(apiStrings({})).text()),
              "QD_API_QDTP_TYPE=StringArray\n\n");
    const QD_API_StringArray array = apiStrings({"two\nlines", "", "0x1", "b\\s"});
    // add() returns the request, so calls chain, and the second object starts right after the
    // empty line of the first. The array is in set order, 0x1, b, two, with the empty element left
    // out.
    const std::string written = str(QDTPRequestData().add(array).add(apiString("x")).text());
    EXPECT_EQ(written, str(QDTPObject(array).serialize()) + "QD_API_QDTP_TYPE=String\nx\n\n");
    EXPECT_EQ(
        written,
        "QD_API_QDTP_TYPE=StringArray\n0x1\nb\\\\s\ntwo\\nlines\n\nQD_API_QDTP_TYPE=String\nx\n\n");
}
