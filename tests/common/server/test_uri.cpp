/*
 * Checks how addresses are parsed, resolved over a base, folded and written back as text. A URI
 * that already holds a value uses it as the base of the next load, so most tests load a base first
 * and then a reference into the same object. Failures are seen in the return value and in the
 * warnings kept by the shared error recorder. Many tests also load the written text again, because
 * it has to give the same path, host or object ids as the first load.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errorhandler/universalerrorhandler.h"
#include "common/server/uri.h"
#include "support/bytes.h"

namespace {

// The warnings recorded while loading text into uri.
std::vector<std::string> loadWarnings(URI& uri, const char* text, bool& ok) {
    // The recorder is one shared instance, so warnings of earlier loads must be cleared before
    // this one. The keepWarnings switch is left on afterwards.
    UniversalErrorHandler& recorder = UniversalErrorHandler::instance();
    recorder.keepWarnings = true;
    recorder.clear();
    ok = uri.load(text);
    std::vector<std::string> quotes;
    for (const UniversalErrorEntry& w : recorder.warnings) {
        // Source, name and code are alike for the warnings of this class, so they are checked here
        // and just the quotes, which differ from case to case, go back to the caller.
        EXPECT_EQ(w.source(), 30002);
        EXPECT_EQ(str(w.sourceName()), "URI");
        EXPECT_EQ(w.code(), 2);
        quotes.push_back(str(w.quote()));
    }
    EXPECT_TRUE(UniversalErrorHandler::ok()) << "a warning must not mark the recorder failed";
    return quotes;
}

// An empty base gives a URI that has no value to resolve against. The check is an EXPECT because a
// gtest ASSERT can be used only in a function that returns nothing.
URI based(const char* base) {
    URI uri;
    if (*base) {
        EXPECT_TRUE(uri.load(base)) << base;
    }
    return uri;
}

// Loads reference over base; the text form, or "(fails)".
std::string resolve(const char* base, const char* reference) {
    // The second load replaces the base held by the object, so a new URI is made for each call.
    URI uri = based(base);
    return uri.load(reference) ? str(uri.toString()) : "(fails)";
}

TEST(URITest, ReferencesOverABase) {
    struct Case {
        const char* base;
        const char* reference;
        const char* path;
        const char* search;
        const char* fragment;
        const char* host;
        const char* port;
        bool absolute, relative, localFragment;
        const char* text;
    };
    const char* page = "http://h/dir/page.html";
    // A relative reference is put behind the folder of the base and then folded: "../x.html" over
    // "dir/page.html" is "dir/../x.html", which leaves "x.html". An empty path keeps the page
    // itself, so "?q=1" and "#sec" stay on "dir/page.html". Escapes of plain characters are
    // decoded, blanks are written as "%20", and ";" ends the path.
    const Case cases[] = {
        {page, "other.html", "dir/other.html", "", "", "h", "", false, true, false,
         "http://h/dir/other.html"},
        {page, "../x.html", "x.html", "", "", "h", "", false, true, false, "http://h/x.html"},
        {page, "/top.html", "top.html", "", "", "h", "", true, true, false, "http://h/top.html"},
        {page, "?q=1", "dir/page.html", "q=1", "", "h", "", false, true, false,
         "http://h/dir/page.html?q=1"},
        {page, "#sec", "dir/page.html", "", "sec", "h", "", false, true, true,
         "http://h/dir/page.html#sec"},
        {page, "//g/x", "x", "", "", "g", "", true, false, false, "http://g/x"},
        {"http://h:8080/dir/page.html", "//g/x", "x", "", "", "g", "8080", true, false, false,
         "http://g:8080/x"},
        {"http://h:8080/a", "http://h:8080/b", "b", "", "", "h", "8080", true, true, false,
         "http://h:8080/b"},
        {"http://h:8080/a", "http://h/b", "b", "", "", "h", "", true, false, false, "http://h/b"},
        {"", "HTTP://Host/A B", "A%20B", "", "", "Host", "", true, false, false,
         "http://Host/A%20B"},
        {"", "http://h:80/x", "x", "", "", "h", "", true, false, false, "http://h/x"},
        {"", "http://h:8080/x", "x", "", "", "h", "8080", true, false, false, "http://h:8080/x"},
        {"", "https://h:80/x", "x", "", "", "h", "", true, false, false, "https://h/x"},
        {"", "http:///a/b", "b", "", "", "a", "", true, false, false, "http://a/b"},
        {"", "http://h/%41b%20c", "Ab%20c", "", "", "h", "", true, false, false, "http://h/Ab%20c"},
        {"", "http://h/a;p", "a", "", "", "h", "", true, false, false, "http://h/a"},
        {"", "http://h:8080/a/b.html?x#top", "a/b.html", "x", "top", "h", "8080", true, false,
         false, "http://h:8080/a/b.html?x#top"},
        {"", "http://h/~user/x", "~user/x", "", "", "h", "", true, false, false,
         "http://h/~user/x"},
        {"", "http://h/%7euser", "~user", "", "", "h", "", true, false, false, "http://h/~user"},
        {"", "http://h/a%3bp", "a", "", "", "h", "", true, false, false, "http://h/a"},
        {"", "http://h/./a/./b/.", "a/b/", "", "", "h", "", true, false, false, "http://h/a/b/"},
        {"", "http://h/./x", "x", "", "", "h", "", true, false, false, "http://h/x"},
        {"", "http://h/..", "", "", "", "h", "", true, false, false, "http://h/"},
        {"", "http://h/a/b/../../c", "c", "", "", "h", "", true, false, false, "http://h/c"},
        {"", "http://h/a#x%20y%41", "a", "", "x yA", "h", "", true, false, false,
         "http://h/a#x yA"},
    };
    for (const Case& c : cases) {
        URI uri = based(c.base);
        bool ok = false;
        const std::vector<std::string> warnings = loadWarnings(uri, c.reference, ok);
        const std::string what = std::string(c.base) + " + " + c.reference;
        // The first warning comes from the innermost check and names the actual cause, so it is
        // the useful one to print.
        ASSERT_TRUE(ok) << what << (warnings.empty() ? "" : ": " + warnings.front());
        EXPECT_TRUE(warnings.empty()) << what;
        EXPECT_EQ(str(uri.path()), c.path) << what;
        EXPECT_EQ(str(uri.search()), c.search) << what;
        EXPECT_EQ(str(uri.fragment()), c.fragment) << what;
        EXPECT_EQ(str(uri.host()), c.host) << what;
        EXPECT_EQ(str(uri.port()), c.port) << what;
        EXPECT_EQ(uri.isAbsolute(), c.absolute) << what;
        EXPECT_EQ(uri.isRelative(), c.relative) << what;
        EXPECT_EQ(uri.isLocalFragment(), c.localFragment) << what;
        EXPECT_EQ(str(uri.toString()), c.text) << what;
    }
}

TEST(URITest, FailuresWarnAtEachLevel) {
    struct Case {
        const char* base;
        const char* reference;
        // The quotes in the order they are recorded: the innermost check speaks first, then the
        // levels that called it. An empty list marks the case that must succeed.
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"", "http:x", {"uri:http: x"}},
        {"", "http://h//x", {"uri:http:path: //h//x"}},
        {"", "http://h/a;", {"uri:http:params: //h/a;"}},
        {"",
         "http://h:x/",
         {"uri:http:port: x", "uri:http:port: h:x", "uri:http:hostport: //h:x/"}},
        {"", "rel.html", {"pUri: no defaults"}},
        {"mailto:a", "b", {}},
        {"", "ht+tp://h/", {"scheme:ialpha: ht+tp", "uri:scheme: ht+tp://h/"}},
        {"", "http://1.2.3/", {"uri:http:host: 1.2.3", "uri:http:hostport: //1.2.3/"}},
        {"", "http://a..b/", {"uri:http:host: a..b", "uri:http:hostport: //a..b/"}},
        {"", "http://a./", {"uri:http:host: a.", "uri:http:hostport: //a./"}},
        {"", "http://..../", {"uri:http:host: ....", "uri:http:hostport: //..../"}},
        {"", "http://h/a b<", {"path:pchars: a%20b<", "uri:http:path: //h/a%20b<"}},
        {"", "http://h/%7e/x", {"uri:http:path: //h/%7e/x"}},
        {"", "http://h/a?b c<", {"uri:http:search: //h/a?b%20c<"}},
        {"", "http://h/%zz", {"path:pchars: %zz", "uri:http:path: //h/%zz"}},
        {"", "ordale:0x0000000G", {"pOrdale: no object id: 0x0000000G"}},
        {"", "ordale:0x00000005?x", {"pOrdale: no query for local oid: 0x00000005?x"}},
        {"", "ordale:0x00000001_0x0000002", {"pOrdale: no global oid: 0x00000001_0x0000002"}},
        {"",
         "ordale:0x00000001_0x00000002?q",
         {"pOrdale: no query for global oid: 0x00000001_0x00000002?q"}},
        {"", "ordale:0x00000001x", {"pOrdale: no local oid: 0x00000001x"}},
        {"", "ordale:a;b<", {"pOrdale:params: b<"}},
        {"", "ordale:a?<", {"pOrdale:odquery: <"}},
        {"", "foo:a b<", {"uri: a%20b<"}},
    };
    for (const Case& c : cases) {
        URI uri = based(c.base);
        // Starts as true so that the check below sees a failure that load itself returned.
        bool ok = true;
        const std::vector<std::string> warnings = loadWarnings(uri, c.reference, ok);
        if (c.warnings.empty()) {
            // The mailto base: a relative reference is the new address.
            EXPECT_TRUE(ok);
            EXPECT_EQ(str(uri.mailAddress()), "b");
            continue;
        }
        EXPECT_FALSE(ok) << c.reference;
        // A failed parse gives up the value the URI held before, so the object is no base for
        // later loads.
        EXPECT_FALSE(uri.valid()) << c.reference;
        // The whole list is compared, so a missing, additional or reordered warning fails the
        // case.
        EXPECT_EQ(warnings, c.warnings) << c.reference;
    }
}

TEST(URITest, ABadFragmentFailsBeforeTheParse) {
    URI uri = based("http://h/a");
    // The fragment is split off and checked ahead of the parse, so its failure leaves the held
    // address in place. This is the difference from the failures above, which invalidate the URI.
    EXPECT_FALSE(uri.load("other#<bad"));
    EXPECT_TRUE(uri.valid()) << "the held value stays usable";
    EXPECT_TRUE(uri.load("b"));
    EXPECT_EQ(str(uri.toString()), "http://h/b");

    URI invalidated = based("http://h/a");
    invalidated.invalidate();
    // A relative reference needs a valid held value. Once that is invalidated, "b" has nothing to
    // resolve against.
    EXPECT_FALSE(invalidated.load("b"));
}

TEST(URITest, ObjectIds) {
    struct Case {
        const char* base;
        const char* reference;
        // A single id has 0 as its first half, and a pair fills both. Two zeros mean that the
        // address names no object.
        uint32_t first, id;
        const char* path;
        bool noHost;
        const char* text;
    };
    const Case cases[] = {
        {"http://h/x", "http://h/0x00001234", 0, 4660, "0x00001234", false, "http://h/0x00001234"},
        {"http://h/x", "0x00001234", 0, 4660, "0x00001234", false, "http://h/0x00001234"},
        {"http://h/x", "http://h/0x000000010x00000002", 1, 2, "0x00000001_0x00000002", false,
         "http://h/0x00000001_0x00000002"},
        {"http://h/x", "http://h/0x00000001_0x00000002", 1, 2, "0x00000001_0x00000002", false,
         "http://h/0x00000001_0x00000002"},
        {"http://h/x", "http://h/0x000000010x00000002?x", 0, 0, "0x000000010x00000002", false,
         "http://h/0x000000010x00000002?x"},
        {"http://other/x", "http://h/0x00001234", 0, 0, "0x00001234", false, "http://h/0x00001234"},
        {"", "ordale://srv:418/0x00000001_0x00000002", 1, 2, "0x00000001_0x00000002", false,
         "ordale://srv/0x00000001_0x00000002"},
        {"", "ordale://srv:419/0x000000010x00000002", 1, 2, "0x00000001_0x00000002", false,
         "ordale://srv:419/0x00000001_0x00000002"},
        {"", "ordale:0x00000005", 0, 5, "0x00000005", true, "ordale:0x00000005"},
        {"", "ordale:0x00001234", 0, 0x1234, "0x00001234", true, "ordale:0x00001234"},
        {"", "ordale:/docs/a b;p ?q ", 0, 0, "docs/ab", true, "ordale:docs/ab?q"},
        {"ordale://srv/docs/a", "0x00000007", 0, 7, "0x00000007", true, "ordale:0x00000007"},
    };
    for (const Case& c : cases) {
        URI uri = based(c.base);
        ASSERT_TRUE(uri.load(c.reference)) << c.reference;
        EXPECT_EQ(uri.globalFirst(), c.first) << c.reference;
        EXPECT_EQ(uri.objectId(), c.id) << c.reference;
        EXPECT_EQ(str(uri.path()), c.path) << c.reference;
        // An address without a host is written without the "//", as in "ordale:0x00000005".
        EXPECT_EQ(uri.noHost(), c.noHost) << c.reference;
        EXPECT_EQ(str(uri.toString()), c.text) << c.reference;
    }
    URI ordale;
    // Here blanks are removed instead of escaped and the leading slash goes, so the path is
    // "docs/ab". Parameters and query are split off before that and lose their blanks as well.
    ASSERT_TRUE(ordale.load("ordale:/docs/a b;p ?q "));
    EXPECT_EQ(str(ordale.params()), "p");
    EXPECT_EQ(str(ordale.search()), "q");
    EXPECT_TRUE(ordale.isOrdale());
    EXPECT_FALSE(ordale.isHttp());
}

// The object id of an address is read from its path once the "." and ".."
// segments are folded: every spelling of one address reads alike, and the
// text written loads back to the same ids. Ids of 0 name no object, so a
// pair of them stays the path it is spelt as (a document may be called so).
TEST(URITest, EverySpellingOfAnAddressReadsTheSameObjectId) {
    struct Case {
        const char* base;
        // The spellings in a row must agree in everything that follows: ids, path and written
        // text.
        std::vector<const char*> spellings;
        uint32_t first, id;
        const char* path;
        const char* text;
    };
    const char* page = "http://h/d/p.html";
    // Over "d/p.html" the spelling "x/../../0x00000001" becomes "d/x/../../0x00000001" and folds
    // to "0x00000001". Reading the id before the folding would miss it. "%2e%2e" works too, as the
    // dots are decoded before the segments are folded. One id other than 0 makes a pair count, so
    // "0x000000000x00000001" is rewritten with "_".
    const Case cases[] = {
        {page,
         {"/0x00000001", "../0x00000001", "./../0x00000001", "x/../../0x00000001",
          "../x/../0x00000001", "%2e%2e/0x00000001", "http://h/d/../0x00000001",
          "http://h/0x00000001"},
         0,
         1,
         "0x00000001",
         "http://h/0x00000001"},
        {page,
         {"/0x000000010x00000002", "../0x000000010x00000002", "../0x00000001_0x00000002",
          "x/../../0x000000010x00000002", "http://h/./0x00000001_0x00000002"},
         1,
         2,
         "0x00000001_0x00000002",
         "http://h/0x00000001_0x00000002"},
        // Only a path of the root spells an id.
        {page,
         {"0x00000003", "./0x00000003", "x/../0x00000003"},
         0,
         0,
         "d/0x00000003",
         "http://h/d/0x00000003"},
        {page,
         {"../0x000000000x00000000", "/0x000000000x00000000", "x/../../0x000000000x00000000"},
         0,
         0,
         "0x000000000x00000000",
         "http://h/0x000000000x00000000"},
        {page,
         {"../0x00000000_0x00000000"},
         0,
         0,
         "0x00000000_0x00000000",
         "http://h/0x00000000_0x00000000"},
        {page, {"../0x00000000", "/0x00000000"}, 0, 0, "0x00000000", "http://h/0x00000000"},
        {page,
         {"../0x000000000x00000001"},
         0,
         1,
         "0x00000000_0x00000001",
         "http://h/0x00000000_0x00000001"},
        {page, {"../0x00000001?q", "/0x00000001?q"}, 0, 0, "0x00000001", "http://h/0x00000001?q"},
        {"http://other/x", {"http://h/x/../0x00000001"}, 0, 0, "0x00000001", "http://h/0x00000001"},
        {"ordale://srv/docs/a",
         {"0x00000007", "x/../0x00000007", "./0x00000007", "/0x00000007"},
         0,
         7,
         "0x00000007",
         "ordale:0x00000007"},
        {"",
         {"ordale:x/../0x000000010x00000002", "ordale:./0x00000001_0x00000002"},
         1,
         2,
         "0x00000001_0x00000002",
         "ordale:0x00000001_0x00000002"},
        {"",
         {"ordale://srv/x/../0x00000005", "ordale://srv/0x00000005"},
         0,
         5,
         "0x00000005",
         "ordale://srv/0x00000005"},
        {"",
         {"ordale:0x000000000x00000000", "ordale:x/../0x000000000x00000000"},
         0,
         0,
         "0x000000000x00000000",
         "ordale:0x000000000x00000000"},
    };
    for (const Case& c : cases) {
        for (const char* spelling : c.spellings) {
            URI uri = based(c.base);
            ASSERT_TRUE(uri.load(spelling)) << spelling;
            EXPECT_EQ(uri.globalFirst(), c.first) << spelling;
            EXPECT_EQ(uri.objectId(), c.id) << spelling;
            EXPECT_EQ(str(uri.path()), c.path) << spelling;
            EXPECT_EQ(str(uri.toString()), c.text) << spelling;
            // The written text is loaded over the same base and not into an empty URI, because an
            // http id is read only where the host equals that of the base.
            URI again = based(c.base);
            ASSERT_TRUE(again.load(uri.toString())) << c.text;
            EXPECT_EQ(again.globalFirst(), c.first) << c.text;
            EXPECT_EQ(again.objectId(), c.id) << c.text;
            EXPECT_EQ(str(again.path()), c.path) << c.text;
        }
    }
    // An ordale path is folded before its id is read: a malformed id after
    // folding is refused as when it is spelt plainly.
    for (const char* text : {"ordale:0x0000000G", "ordale:x/../0x0000000G"}) {
        URI uri;
        bool ok = true;
        // A single warning is expected for both spellings, so folding the path first must not add
        // a second report.
        EXPECT_EQ(loadWarnings(uri, text, ok).size(), 1u) << text;
        EXPECT_FALSE(ok) << text;
    }
}

// The text form is put together on the stack up to 512 bytes and beyond
// them in the heap: texts of either size, and one whose very first part (the
// scheme) is already longer, come out whole.
TEST(URITest, LongTextsAreWrittenWhole) {
    std::vector<std::string> texts;
    for (size_t size : {511, 512, 513, 2000})
        texts.push_back("http://h/" + std::string(size - 9, 'a'));
    // The scheme alone takes 600 bytes, so the switch to the heap has to work on the first part,
    // when nothing has been written yet.
    texts.push_back(std::string(600, 's') + ":x");
    for (const std::string& text : texts) {
        URI uri;
        ASSERT_TRUE(uri.load(text.c_str())) << text.size();
        EXPECT_EQ(str(uri.toString()), text) << text.size();
    }
}

TEST(URITest, OtherSchemes) {
    URI mail;
    ASSERT_TRUE(mail.load("mailto:someone"));
    EXPECT_EQ(str(mail.mailAddress()), "someone");
    EXPECT_EQ(str(mail.toString()), "mailto:someone");

    URI ftp;
    ASSERT_TRUE(ftp.load("ftp://host/file"));
    EXPECT_EQ(str(ftp.scheme()), "ftp");
    // For ftp no host is split off: everything after the colon is the path, with the "//" and the
    // host name in it.
    EXPECT_EQ(str(ftp.path()), "//host/file");
    EXPECT_EQ(str(ftp.toString()), "ftp://host/file");
    // A reference with a scheme of its own replaces the held value. Folding still applies to the
    // path of ftp, so "//host/a/../b" becomes "//host/b".
    ASSERT_TRUE(ftp.load("ftp://host/a/../b"));
    EXPECT_EQ(str(ftp.toString()), "ftp://host/b");
    EXPECT_FALSE(ftp.load("relative")) << "only http resolves relative references";
}

TEST(URITest, Hosts) {
    struct Case {
        const char* host;
        bool ok;
    };
    // A host made of numbers needs four of them, so "1.2.3" fails. In a name the last label may
    // not begin with a digit, while an earlier one may: "a.1b" is refused and "1a.b" passes. An
    // empty label between two names or after the last one is refused too.
    const Case cases[] = {
        {"a.b.c", true}, {"localhost", true}, {"1.2.3.4", true}, {"1.2.3", false}, {"a..b", false},
        {"a.", false},   {".", true},         {"..", true},      {"...", true},    {"....", false},
        {"a-b.c", true}, {"-a.b", false},     {"a.1b", false},   {"1a.b", true},   {"a.b%41", true},
    };
    for (const Case& c : cases) {
        URI uri;
        EXPECT_EQ(uri.load(("http://" + std::string(c.host) + "/").c_str()), c.ok) << c.host;
    }
    URI escaped;
    // The check decodes the escape, and host returns the decoded form.
    ASSERT_TRUE(escaped.load("http://a.b%41/"));
    EXPECT_EQ(str(escaped.host()), "a.bA");
}

TEST(URITest, Checks) {
    struct Case {
        // A check works on the text in place: when it accepts, the caller's string holds the
        // decoded form afterwards.
        bool (*check)(RString&);
        const char* name;
        const char* text;
        bool ok;
        const char* after;
    };
    // What is decoded depends on the part. A segment turns "%3A" into ":" but keeps "%2F", since a
    // decoded slash would split the segment in two. Parameters have no such separator and decode
    // it. A query is accepted with its escapes left as they are. Empty text is a valid segment but
    // no valid name or query.
    const Case cases[] = {
        {URI::checkIalpha, "ialpha", "", false, ""},
        {URI::checkIalpha, "ialpha", "a%41", true, "aA"},
        {URI::checkIalpha, "ialpha", "1a", false, "1a"},
        {URI::checkIalpha, "ialpha", "a+", false, "a+"},
        {URI::checkLabel, "label", "1a%2d", true, "1a-"},
        {URI::checkSegment, "segment", "", true, ""},
        {URI::checkSegment, "segment", "a%3Ab%2Fc", true, "a:b%2Fc"},
        {URI::checkSegment, "segment", "a/b", false, "a/b"},
        {URI::checkPath, "path", "//a/%41//b", true, "//a/A//b"},
        {URI::checkParams, "params", ";;a%2F;b", true, ";;a/;b"},
        {URI::checkParams, "params", "a?", false, "a?"},
        {URI::checkSearch, "search", "", false, ""},
        {URI::checkSearch, "search", "a=%41&b?c/d", true, "a=%41&b?c/d"},
        {URI::checkSearch, "search", "a%4", false, "a%4"},
        {URI::checkFragment, "fragment", "a%20b%41 c", true, "a bA c"},
        {URI::checkFragment, "fragment", "a#", false, "a#"},
        {URI::checkXalphas, "xalphas", "a%2B+", false, "a%2B+"},
        {URI::checkXpalphas, "xpalphas", "a%2B+~", true, "a++~"},
    };
    for (const Case& c : cases) {
        RString text(c.text);
        EXPECT_EQ(c.check(text), c.ok) << c.name << " " << c.text;
        // After a refusal the string is not compared, so callers should not rely on what it holds
        // then.
        if (c.ok) {
            EXPECT_EQ(str(text), c.after) << c.name << " " << c.text;
        }
    }
}

// Both ends of each digit range and the bytes just outside them, wherever
// the URI code reads hexadecimal digits.
TEST(URITest, HexDigitRangesEndToEnd) {
    struct Case {
        char digit;
        int value;  // -1: not a digit
    };
    const Case cases[] = {{'/', -1}, {'0', 0},  {'9', 9},  {':', -1}, {'@', -1}, {'A', 10},
                          {'F', 15}, {'G', -1}, {'`', -1}, {'a', 10}, {'f', 15}, {'g', -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.digit));
        const bool isDigit = c.value >= 0;
        unsigned char byte = 0;
        // The digit is tried in the low place and then in the high one. Both calls write to the
        // same byte, so the value checked afterwards is that of the second: for "A" it is 10 * 16
        // + 4 = 164.
        EXPECT_EQ(URI::hexEscape((std::string("%4") + c.digit).c_str(), byte), isDigit);
        EXPECT_EQ(URI::hexEscape((std::string("%") + c.digit + "4").c_str(), byte), isDigit);
        if (isDigit) {
            EXPECT_EQ(byte, c.value * 16 + 4);
        }
        uint32_t value = 0;
        EXPECT_EQ(URI::readHex8((std::string("1000000") + c.digit).c_str(), value), isDigit);
        // A failed read sets the value to 0 and does not leave the previous content there.
        EXPECT_EQ(value, isDigit ? 0x10000000u + uint32_t(c.value) : 0u);
        // An escape in a path segment is decoded only when both are digits.
        RString segment(("a%2" + std::string(1, c.digit)).c_str());
        EXPECT_EQ(URI::checkSegment(segment), isDigit);
        // A local object id in a path is 0x and digits only.
        URI uri;
        bool ok = false;
        // Whether the load itself succeeds is left unchecked, as this case is about the answer of
        // odLOid alone.
        loadWarnings(uri, ("http://h/0x1" + std::string(1, c.digit)).c_str(), ok);
        EXPECT_EQ(uri.odLOid(), isDigit);
    }
}

TEST(URITest, IdHelpers) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t first, second;
    };
    // A pair may be joined by "_", by a blank or by nothing, but not by "-". The "x" must be
    // small, each id needs eight digits, and nothing may follow the last one.
    const Case cases[] = {
        {"0x00000005", true, 0, 5},
        {"0x00000001_0x00000002", true, 1, 2},
        {"0x00000001 0x00000002", true, 1, 2},
        {"0x000000010x00000002", true, 1, 2},
        {"0X00000005", false, 0, 0},
        {"0x0000005", false, 0, 0},
        {"0x00000001-0x00000002", false, 0, 0},
        {"0x00000001_0x00000002x", false, 0, 0},
    };
    for (const Case& c : cases) {
        // The value 99 shows whether the outputs were touched: parseObjectIds writes them only on
        // success, unlike readHex8, which stores 0 when it fails.
        uint32_t first = 99, second = 99;
        EXPECT_EQ(URI::parseObjectIds(c.text, first, second), c.ok) << c.text;
        EXPECT_EQ(first, c.ok ? c.first : 99u) << c.text;
        EXPECT_EQ(second, c.ok ? c.second : 99u) << c.text;
    }
    uint32_t value = 7;
    // Exactly eight digits are read, in either case, and what follows them is ignored. A caller
    // that must refuse trailing text has to check for it, as parseObjectIds does with its final
    // "x".
    EXPECT_TRUE(URI::readHex8("DEADbeefXYZ", value));
    EXPECT_EQ(value, 0xdeadbeefu);
    // Seven digits are too few. The value was 0xdeadbeef before this call, so the 0 checked next
    // was written by it.
    EXPECT_FALSE(URI::readHex8("1234567", value));
    EXPECT_EQ(value, 0u);

    struct Param {
        const char* reference;
        uint32_t id;
    };
    // The parameter is found at any place among those separated by ";", and empty ones are passed
    // over. A malformed id, such as one with two digits, gives 0 just like a missing one, and the
    // load still succeeds.
    const Param params[] = {
        {"http://h/a;id=0000abcd", 0xabcd},
        {"http://h/a;x;;id=0000abcd;y", 0xabcd},
        {"http://h/a;id=0000abcg", 0},
        {"http://h/a;x=1", 0},
        {"http://h/a;id=12", 0},
    };
    for (const Param& p : params) {
        URI uri;
        ASSERT_TRUE(uri.load(p.reference)) << p.reference;
        EXPECT_EQ(uri.idParam(), p.id) << p.reference;
    }
    URI loid;
    ASSERT_TRUE(loid.load("ordale:0x00000005"));
    EXPECT_TRUE(loid.odLOid());
    // The second load replaces the id by a plain path, and the answer must follow it: nothing may
    // remain from the first address.
    ASSERT_TRUE(loid.load("ordale:docs"));
    EXPECT_FALSE(loid.odLOid());
}

TEST(URITest, CopiesAreIndependentBases) {
    URI base = based("http://h:81/d/p.html");
    URI link = base;
    // Loading into the copy changes its path in place, so shared text would show up in base as
    // well.
    ASSERT_TRUE(link.load("q.html"));
    EXPECT_EQ(str(link.toString()), "http://h:81/d/q.html");
    EXPECT_EQ(str(base.toString()), "http://h:81/d/p.html");
    // Assignment must replace the address that link has reached by now, not merge with it.
    link = base;
    EXPECT_EQ(str(link.toString()), "http://h:81/d/p.html");
}

// RFC 3986 section 5.4 over its base. Stored links depend on how this type
// resolved them, so where it differs from the RFC the difference is kept
// and listed in the third column with its reason; an empty third column
// means the RFC's result.
TEST(URITest, RFC3986Examples) {
    // The base has parameters and a query on purpose, so that the cases show which of its parts a
    // reference takes over and which it drops.
    const char* base = "http://a/b/c/d;p?q";
    struct Case {
        const char* reference;
        const char* rfc;
        const char* ours;
        const char* why;
    };
    // The folder of the base is "b/c/". "../../../g" has one ".." more than there are folders, and
    // the surplus one is dropped, which gives "g". Within a query or fragment dots are plain text,
    // so "g?y/../x" is not folded.
    const Case cases[] = {
        // 5.4.1 normal examples
        {"g:h", "g:h", "", ""},
        {"g", "http://a/b/c/g", "", ""},
        {"./g", "http://a/b/c/g", "", ""},
        {"g/", "http://a/b/c/g/", "", ""},
        {"/g", "http://a/g", "", ""},
        {"//g", "http://g", "http://g/", "an authority is always followed by the path's slash"},
        {"?y", "http://a/b/c/d;p?y", "http://a/b/c/d?y", "params are never written"},
        {"g?y", "http://a/b/c/g?y", "", ""},
        {"#s", "http://a/b/c/d;p?q#s", "http://a/b/c/d#s",
         "params are never written; an empty reference keeps no query"},
        {"g#s", "http://a/b/c/g#s", "", ""},
        {"g?y#s", "http://a/b/c/g?y#s", "", ""},
        {";x", "http://a/b/c/;x", "http://a/b/c/d",
         "params attach to the base's whole path and are not written"},
        {"g;x", "http://a/b/c/g;x", "http://a/b/c/g", "params are never written"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s", "http://a/b/c/g?y#s", "params are never written"},
        {"", "http://a/b/c/d;p?q", "http://a/b/c/d",
         "params are never written; an empty reference keeps no query"},
        {".", "http://a/b/c/", "", ""},
        {"./", "http://a/b/c/", "", ""},
        {"..", "http://a/b/", "", ""},
        {"../", "http://a/b/", "", ""},
        {"../g", "http://a/b/g", "", ""},
        {"../..", "http://a/", "", ""},
        {"../../", "http://a/", "", ""},
        {"../../g", "http://a/g", "", ""},
        // 5.4.2 abnormal examples
        {"../../../g", "http://a/g", "", ""},
        {"../../../../g", "http://a/g", "", ""},
        {"/./g", "http://a/g", "", ""},
        {"/../g", "http://a/g", "", ""},
        {"g.", "http://a/b/c/g.", "", ""},
        {".g", "http://a/b/c/.g", "", ""},
        {"g..", "http://a/b/c/g..", "", ""},
        {"..g", "http://a/b/c/..g", "", ""},
        {"./../g", "http://a/b/g", "", ""},
        {"./g/.", "http://a/b/c/g/", "", ""},
        {"g/./h", "http://a/b/c/g/h", "", ""},
        {"g/../h", "http://a/b/c/h", "", ""},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y", "http://a/b/c/g",
         "params end the path and are not written"},
        {"g;x=1/../y", "http://a/b/c/y", "http://a/b/c/g",
         "params end the path and are not written"},
        {"g?y/./x", "http://a/b/c/g?y/./x", "", ""},
        {"g?y/../x", "http://a/b/c/g?y/../x", "", ""},
        {"g#s/./x", "http://a/b/c/g#s/./x", "", ""},
        {"g#s/../x", "http://a/b/c/g#s/../x", "", ""},
        {"http:g", "http:g", "(fails)", "an http reference with a scheme must name its host"},
    };
    for (const Case& c : cases) {
        const std::string got = resolve(base, c.reference);
        // An empty entry stands for the result of the RFC, so a deviation that yields empty text
        // could not be listed here. A failed load is written as "(fails)" for this purpose.
        if (*c.ours) {
            EXPECT_EQ(got, c.ours) << c.reference << " (" << c.why << ")";
            // Guards the table itself: once a listed deviation is gone, this fails and asks for
            // the entry to be removed.
            EXPECT_NE(got, c.rfc) << c.reference << ": listed as a deviation";
        } else {
            EXPECT_EQ(got, c.rfc) << c.reference;
        }
    }
}

}  // namespace

// A base whose path holds an escaped ";" (after another escape, so that it
// is no params) keeps it in the folder its relative links resolve in: the
// held path was read as a path once and is not read for params again. The
// reference's own escaped ";" still starts params where it is the first
// escape.
TEST(URITest, AnEscapedSemicolonOfTheBaseStaysInTheFolderOfItsLinks) {
    const struct {
        const char* base;
        const char* reference;
        const char* path;
        const char* params;
    } cases[] = {
        {"http://h/%2E/s%3Bt/p.html", "t.html", "s%3Bt/t.html", ""},
        {"http://h/%2E/s%3Bt/p.html", "u/v.html", "s%3Bt/u/v.html", ""},
        {"http://h/%2E/s%3Bt/p.html", "../t.html", "t.html", ""},
        {"http://h/%2E/s%3Bt/p.html", "x%3By.html", "s%3Bt/x%3By.html", ""},
        {"http://h/%2E/s%3Bt/p.html", "?q", "s%3Bt/p.html", ""},
        {"http://h/%2E/s%3Bt/p.html", "%3Bx", "s%3Bt/p.html", "x"},
        {"http://h/%2E/s%3Bt/p.html", ";x", "s%3Bt/p.html", "x"},
        {"http://h/%2E/%3Bs/p.html", "t.html", "%3Bs/t.html", ""},
        {"http://h/%2E/a/%3Bs/p.html", "t.html", "a/%3Bs/t.html", ""},
        {"http://h/a%20b%3Bc/p.html", "t.html", "a%20b%3Bc/t.html", ""},
        {"http://h/d/p.html", "x%3By.html", "d/x", "y.html"},
        {"http://h/d/p.html", "%3Bx", "d/p.html", "x"},
    };
    for (const auto& c : cases) {
        URI uri = based(c.base);
        ASSERT_TRUE(uri.load(c.reference)) << c.base << " + " << c.reference;
        EXPECT_EQ(str(uri.path()), c.path) << c.base << " + " << c.reference;
        EXPECT_EQ(str(uri.params()), c.params) << c.base << " + " << c.reference;
        // The written text loads back to the same path.
        URI again;
        // The text is complete, so it is loaded without a base. Parameters are not compared here
        // because they are not written.
        ASSERT_TRUE(again.load(uri.toString())) << str(uri.toString());
        EXPECT_EQ(str(again.path()), c.path) << str(uri.toString());
    }
}

// "." and ".." steps fold as they always have: a segment followed by "/.."
// goes, leftmost first, and only a whole ".." segment counts.
TEST(URITest, PathFolding) {
    // "a/../../b" loses "a/.." first, which leaves "../b", and a ".." with no folder before it is
    // dropped, so "b" remains. "a/./../b/.." loses its "." before the ".." steps, or the dot would
    // be taken for the folder to remove. In "a//../b" the segment before ".." is empty and the
    // path stays as it is. "..x" is a name.
    const struct {
        const char* text;
        const char* folded;
    } cases[] = {
        {"http://h/a/b/..", "http://h/a/"},       {"http://h/a/../../b", "http://h/b"},
        {"http://h/a/..x/b", "http://h/a/..x/b"}, {"http://h/.../../b", "http://h/b"},
        {"http://h/a//../b", "http://h/a//../b"}, {"http://h/./a/./b/.", "http://h/a/b/"},
        {"http://h/a/./../b/..", "http://h/"},    {"http://h/x/../y/../z", "http://h/z"},
    };
    for (const auto& c : cases) {
        URI uri;
        EXPECT_TRUE(uri.load(c.text)) << c.text;
        EXPECT_EQ(str(uri.toString()), c.folded) << c.text;
    }
}

// A written URI loads back to the same host and path. Escapes that a load
// decodes are written escaped again where the plain byte would change the
// meaning: a dot that would end a label the load refuses, and the byte
// before an escaped ";" that would otherwise be read as the start of the
// params. Folding never leaves a path that begins with a slash.
TEST(URITest, WrittenTextLoadsBackTheSameHostAndPath) {
    // Loading "%41a%3bb" gives the path "Aa%3bb". Written like that, its "%3b" would be the first
    // escape and would start parameters, so the "a" before it is written as "%61". The host "a.1"
    // is refused when spelt plainly because its last label begins with a digit, so its dot is
    // written as "%2e"; "a.b" needs no such help.
    const struct {
        const char* base;
        const char* reference;
        const char* written;
        const char* host;
        const char* path;
    } cases[] = {
        {"", "http://a%2e1/", "http://a%2e1/", "a.1", ""},
        {"", "http://x%2e/", "http://x%2e/", "x.", ""},
        {"", "http://x%2e.a/", "http://x%2e.a/", "x..a", ""},
        {"", "http://1a.b%2e2/", "http://1a.b%2e2/", "1a.b.2", ""},
        {"", "http://a%2eb/", "http://a.b/", "a.b", ""},  // a plain dot serves
        {"", "http://h%27x/", "http://h'x/", "h'x", ""},
        {"", "http://www.x.com/a/b", "http://www.x.com/a/b", "www.x.com", "a/b"},
        {"", "http://h/%41a%3bb", "http://h/A%61%3bb", "h", "Aa%3bb"},
        {"", "http://h/~/%41%3bb", "http://h/~/%41%3bb", "h", "~/A%3bb"},
        {"", "http://h/%7e%41%3bb", "http://h/~%41%3bb", "h", "~A%3bb"},
        {"", "http://h/a%3bb", "http://h/a", "h", "a"},  // the params are not written
        // Nothing before the escaped ";" can be escaped: a "." segment,
        // folded away by the load, carries the first escape instead.
        {"http://h/", "~/%78/../%3bb", "http://h/~/%2e/%3bb", "h", "~/%3bb"},
        {"", "http://h/~/%2e/%3bb", "http://h/~/%2e/%3bb", "h", "~/%3bb"},
        {"", "http://h/~//%78/../%3bb", "http://h/~//%2e/%3bb", "h", "~//%3bb"},
        {"", "http://h/%2e/%3bb", "http://h/%2e/%3bb", "h", "%3bb"},
        {"", "http://h/%78/..%3bb", "http://h/x/.%2e%3bb", "h", "x/..%3bb"},
        {"http://h/", "..//x", "http://h/x", "h", "x"},
        {"http://h/", "..///x", "http://h/x", "h", "x"},
        {"http://h/", "a/..//x", "http://h/x", "h", "x"},
        {"http://h/", ".//x", "http://h/x", "h", "x"},
        {"http://h/", "..//", "http://h/", "h", ""},
        {"http://h/", "x/..//../y", "http://h/y", "h", "y"},  // exposes "/../" first
        {"", "http://h/a//../b", "http://h/a//../b", "h", "a//../b"},
    };
    for (const auto& c : cases) {
        URI uri = based(c.base);
        ASSERT_TRUE(uri.load(c.reference)) << c.reference;
        EXPECT_EQ(str(uri.toString()), c.written) << c.reference;
        EXPECT_EQ(str(uri.host()), c.host) << c.reference;
        EXPECT_EQ(str(uri.path()), c.path) << c.reference;
        // A second load over the same base must reach the same host and path, and also the same
        // text: writing is stable after one round.
        URI again = based(c.base);
        ASSERT_TRUE(again.load(uri.toString())) << c.written;
        EXPECT_EQ(str(again.toString()), c.written) << c.reference;
        EXPECT_EQ(str(again.host()), c.host) << c.reference;
        EXPECT_EQ(str(again.path()), c.path) << c.reference;
    }
    // Without a host, "//" would name a server.
    URI ordale = based("ordale:/");
    ASSERT_TRUE(ordale.load("..///x"));
    EXPECT_EQ(str(ordale.toString()), "ordale:x");
    // A path that a host's slash begins on purpose is kept.
    URI withHost = based("");
    // The host is written first and followed by its own slash, so a path of "/x" cannot be
    // mistaken for a server and its slash is kept.
    ASSERT_TRUE(withHost.load("ordale://h//x"));
    EXPECT_EQ(str(withHost.path()), "/x");
    EXPECT_EQ(str(withHost.toString()), "ordale://h//x");
}
