// The texts of the statistics, user-list and progress operations, read and
// written without a connection.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cplusplus/odcsp/odcsp_texts.h"
#include "api/cplusplus/private/object_private.h"

namespace {

std::string text(const RString& value) {
    return std::string(value.c_str(), size_t(value.length()));
}

// Every attribute as "name=value|value", in the object's order.
std::string dump(const QD_Private_Object& object) {
    std::string out;
    for (int i = 0; i < object.attributes().count(); ++i) {
        const AttributeEntry& entry = object.attributes().entry(i);
        out += text(entry.name()) + "=";
        for (int v = 0; v < entry.count(); ++v) out += (v ? "|" : "") + text(entry.value(v));
        out += ";";
    }
    return out;
}

std::vector<std::string> users(const char* reply) {
    QD_Private_ObjectField field;
    parse_user_list(reply, field);
    std::vector<std::string> out;
    for (const QD_Private_Object& object : field.objects) out.push_back(dump(object));
    return out;
}

std::string entryOf(const UniversalErrorEntry& reason) {
    return std::to_string(reason.source()) + "/" + std::to_string(reason.code()) + "/" +
           text(reason.quote()) + "/" + std::to_string(reason.type());
}

UniversalErrorEntry reason(int source, int code, const char* quote, int type) {
    UniversalErrorEntry entry(code, quote);
    entry.setSource(source).setType(type).setSourceName("someone").setXPos(3).setLine(9);
    return entry;
}

}  // namespace

TEST(OdcspTexts, UserListTable) {
    struct Case {
        const char* reply;
        std::vector<std::string> objects;
    };
    const std::string two =
        "Client=qdjs;ClientVersion=1.0;Hostname=h2;Id=2;Idletime=0:01;Logintime=12/17 08:00;"
        "Self=true;Username=bob;";
    const Case cases[] = {
        // Header, two users; only the starred one is Self.
        {"Id User Host\n----\n\n1 alice h1 12/17 07:00 3:00 qdjs 1.0\n"
         "*2 bob h2 12/17 08:00 0:01 qdjs 1.0\n",
         {"Client=qdjs;ClientVersion=1.0;Hostname=h1;Id=1;Idletime=3:00;Logintime=12/17 07:00;"
          "Username=alice;",
          two}},
        // Three fields: Logintime is one blank, the rest empty.
        {"head\n\n7 carol h3\n",
         {"Client=;ClientVersion=;Hostname=h3;Id=7;Idletime=;Logintime= ;Username=carol;"}},
        // Trailing newlines and runs of blanks make no extra object or field;
        // fields after the eighth are ignored; CR never reaches a value.
        {"head\n\n*2   bob h2 12/17 08:00 0:01 qdjs 1.0 extra more\r\n\n\n\n", {two}},
        // No empty line: the header is read as a user.
        {"Id User\n3 dave\n",
         {"Client=;ClientVersion=;Hostname=;Id=Id;Idletime=;Logintime= ;Username=User;",
          "Client=;ClientVersion=;Hostname=;Id=3;Idletime=;Logintime= ;Username=dave;"}},
        // Only the first empty line ends the header; no text after it, none.
        {"head\n\n", {}},
        {"", {}},
        // A line of blanks or of a carriage return describes nobody; leading
        // blanks are skipped.
        {"head\n\n   \n\r\n   1 eve\n",
         {"Client=;ClientVersion=;Hostname=;Id=1;Idletime=;Logintime= ;Username=eve;"}},
        // A last line without its newline counts.
        {"head\n\n9 zed",
         {"Client=;ClientVersion=;Hostname=;Id=9;Idletime=;Logintime= ;Username=zed;"}},
    };
    for (const Case& c : cases) EXPECT_EQ(users(c.reply), c.objects) << c.reply;
}

TEST(OdcspTexts, RequestPendingIsRecognisedExactly) {
    EXPECT_TRUE(is_request_pending_reply("ERROR:Request pending"));
    EXPECT_FALSE(is_request_pending_reply("ERROR:Request pending\n"));
    EXPECT_FALSE(is_request_pending_reply("ERROR:unknown command"));
    EXPECT_FALSE(is_request_pending_reply(""));
}

TEST(OdcspTexts, ProgressEntriesReadWithAutomaticBase) {
    struct Case {
        const char* entry;
        const char* reason;
    };
    const Case cases[] = {
        {"1;7;a;b", "1/7/a;b/0"},      // a ';' in the quote stays there
        {"0x10;010;x", "16/8/x/0"},    // hexadecimal and octal
        {"50001;29;", "50001/29//0"},  // empty quote
        {"abc;z9;q", "0/0/q/0"},       // no numbers read as 0
        {"42", "42/0//0"},             // no ';': code and quote empty
        {"5;6", "5/6//0"},             // one ';': the quote is empty
        {"", "0/0//0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entryOf(read_progress_entry(c.entry)), c.reason) << c.entry;
    EXPECT_EQ(text(progress_entry(reason(1, 7, "a;b", UniversalErrorEntry::WARNING))), "1;7;a;b");
}

TEST(OdcspTexts, ProgressStatusCarriesOnlyListsThatEndInAnError) {
    ErrorPrivate message;
    message.add(reason(50001, 29, "", UniversalErrorEntry::ERROR));
    EXPECT_EQ(text(progress_status(Attributes(), message, ErrorPrivate())),
              "QD_Message0=50001;29;\n");

    // Warnings before the last error are carried; a list ending in a
    // warning is not written at all. Line breaks leave the quote.
    ErrorPrivate mixed;
    mixed.add(reason(3, 4, "w", UniversalErrorEntry::WARNING));
    mixed.add(reason(1, 7, "a;\r\nb", UniversalErrorEntry::ERROR));
    ErrorPrivate endsInWarning;
    endsInWarning.add(reason(1, 1, "", UniversalErrorEntry::ERROR));
    endsInWarning.add(reason(2, 2, "", UniversalErrorEntry::WARNING));
    Attributes progress;
    progress.add("Percent", "50");
    EXPECT_EQ(text(progress_status(progress, endsInWarning, mixed)),
              "Percent=50\nQD_Error0=3;4;w\nQD_Error1=1;7;a;b\n");
}

TEST(OdcspTexts, ProgressStatusReadBackStopsAtAGap) {
    const ProgressStatus read = read_progress_status(
        "Percent=50\nQD_Message0=1;2;first\nQD_Message2=3;4;third\nQD_Error0=0x10;010;x\n");
    ASSERT_EQ(read.messages.count(), 1);
    EXPECT_EQ(entryOf(read.messages[0]), "1/2/first/0");
    ASSERT_EQ(read.errors.count(), 1);
    EXPECT_EQ(entryOf(read.errors[0]), "16/8/x/0");
    EXPECT_EQ(text(read.progress.toRecord()), "Percent=50\nQD_Message2=3;4;third\n");

    const ProgressStatus none = read_progress_status("");
    EXPECT_EQ(none.messages.count(), 0);
    EXPECT_EQ(none.errors.count(), 0);
    EXPECT_EQ(none.progress.count(), 0);
}
