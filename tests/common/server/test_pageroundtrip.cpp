// A real page inserted with its links and rebuilt from what the server
// keeps (record, stored text, anchor objects): the rebuilt page links to
// the same places as the original.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/communication/editstub.h"
#include "common/communication/nativetestenv.h"
#include "common/server/htmllinks.h"
#include "common/server/newinshtml.h"
#include "common/server/uri.h"
#include "support/peerprocess.h"

namespace {

const char* const kPage = "/usr/share/doc/python3/html/library/functions.html";
const char* const kAddress = "http://docs.example.org/library/functions.html";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string text(const RString& value) {
    return std::string(value.c_str(), value.length());
}

using Link = std::tuple<std::string, std::string, std::string>;  // tag, attribute, address

// The page's links with every address resolved against the page's own
// address. Resolving writes no params back, so the ";id=" of the anchor
// object that a rebuilt link carries is not part of the address.
std::multiset<Link> resolvedLinks(const std::string& page) {
    URI base;
    EXPECT_TRUE(base.load(RString(kAddress)));
    std::multiset<Link> out;
    for (const LinkTriple& link : ourLinks(page)) {
        URI target(base);
        const std::string address = target.load(RString(link.value.c_str()))
                                        ? text(target.toString())
                                        : "(unresolved) " + link.value;
        out.emplace(link.tag, link.attr, address);
    }
    return out;
}

std::string listed(const std::multiset<Link>& links) {
    std::string out;
    for (const Link& link : links)
        out += std::get<0>(link) + " " + std::get<1>(link) + " " + std::get<2>(link) + "\n";
    return out;
}

std::multiset<Link> minus(const std::multiset<Link>& a, const std::multiset<Link>& b) {
    std::multiset<Link> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

TEST(PageRoundTrip, ARealPageComesBackWithTheSameLinks) {
    const std::string page = readFile(kPage);
    ASSERT_FALSE(page.empty()) << kPage;
    NativeTestEnv env;
    TestServer server({"native", "--anchor-records"});
    ASSERT_TRUE(server.ok());
    EditStubPtr stub = new EditStub("127.0.0.1", server.port(), true, true, false);
    ASSERT_EQ(stub->state(), 0);

    NewInsHTML document(stub.get());
    document.setParentId(0x100);
    SortedArray<RString> names;
    names.insert(RString("/library/functions.html"));
    document.setNames(names);
    ASSERT_TRUE(document.setBase(kAddress));
    ASSERT_TRUE(document.parse(RString(page.data(), static_cast<int>(page.size()))));
    ASSERT_NE(document.documentId(), ObjectID());

    // Links to this server went into anchor objects, the stored text
    // lost their tags (links within the page and to other servers stay in
    // the text as they were).
    size_t anchors = 0;
    for (const std::string& line : server.events("insert"))
        if (line.find("\"parameters\": \"Doc=") != std::string::npos) ++anchors;
    EXPECT_GT(anchors, 250u);

    RString record;
    ASSERT_TRUE(stub->GetObject(document.documentId(), record));
    RString stored;
    ASSERT_TRUE(stub->getHTMLText(record, false, stored));
    RString rebuilt;
    ASSERT_TRUE(stub->getHTMLText(GetHTMLTextArgs(record), rebuilt));

    const std::multiset<Link> before = resolvedLinks(page);
    const std::multiset<Link> after = resolvedLinks(text(rebuilt));
    EXPECT_GT(before.size(), ourLinks(text(stored)).size() + 250);
    EXPECT_EQ(listed(minus(before, after)), "") << "lost in the rebuild";
    EXPECT_EQ(listed(minus(after, before)), "") << "added by the rebuild";
}

}  // namespace
