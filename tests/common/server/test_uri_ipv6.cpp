// An http address whose host is an IPv6 address in brackets, as a browser
// writes one: its colons are the address's own, a port may follow the
// bracket, and references over it keep the host as written.
#include <gtest/gtest.h>

#include <string>

#include "common/server/uri.h"
#include "support/bytes.h"

namespace {

TEST(URIIpv6Test, ABracketedHostReadsWithAndWithoutAPort) {
    const struct {
        const char* text;
        const char* host;  // nullptr: the address does not parse
        const char* port;
        const char* back;
    } cases[] = {
        {"http://[::1]:8080/a/b.html", "[::1]", "8080", "http://[::1]:8080/a/b.html"},
        {"http://[::1]/a/b.html", "[::1]", "", "http://[::1]/a/b.html"},
        {"http://[::1]", "[::1]", "", "http://[::1]/"},
        {"http://[::1]:80/x", "[::1]", "", "http://[::1]/x"},
        {"http://[2001:db8::7]:443/x", "[2001:db8::7]", "443", "http://[2001:db8::7]:443/x"},
        {"http://[::ffff:192.0.2.1]/x", "[::ffff:192.0.2.1]", "", "http://[::ffff:192.0.2.1]/x"},
        {"http://[::1]8080/x", nullptr, "", ""},
        {"http://[::g]/x", nullptr, "", ""},
        {"http://[1]/x", nullptr, "", ""},
        {"http://[]/x", nullptr, "", ""},
        {"http://[::1/x", nullptr, "", ""},
        {"http://[::1]:port/x", nullptr, "", ""},
    };
    for (const auto& c : cases) {
        URI uri;
        const bool loaded = uri.load(c.text);
        if (!c.host) {
            EXPECT_FALSE(loaded) << c.text;
            continue;
        }
        ASSERT_TRUE(loaded) << c.text;
        EXPECT_EQ(str(uri.host()), c.host) << c.text;
        EXPECT_EQ(str(uri.port()), c.port) << c.text;
        EXPECT_EQ(str(uri.toString()), c.back) << c.text;
    }
}

TEST(URIIpv6Test, ReferencesOverABracketedBaseKeepItsHost) {
    const struct {
        const char* reference;
        const char* text;
    } cases[] = {
        {"other.html", "http://[::1]:8080/dir/other.html"},
        {"../up.html#part", "http://[::1]:8080/up.html#part"},
        {"/top.html", "http://[::1]:8080/top.html"},
        {"http://[::1]:8080/dir/x.html", "http://[::1]:8080/dir/x.html"},
        {"http://www.example.org/y", "http://www.example.org/y"},
    };
    for (const auto& c : cases) {
        URI uri;
        ASSERT_TRUE(uri.load("http://[::1]:8080/dir/page.html"));
        ASSERT_TRUE(uri.load(c.reference)) << c.reference;
        EXPECT_EQ(str(uri.toString()), c.text) << c.reference;
    }
}

}  // namespace
