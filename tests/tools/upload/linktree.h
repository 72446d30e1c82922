#ifndef QD_TESTS_TOOLS_UPLOAD_LINKTREE_H
#define QD_TESTS_TOOLS_UPLOAD_LINKTREE_H

// A web tree whose page and folder names hold the bytes that addresses read
// specially, each page linking beside it, up out of its folder, across and
// absolutely, with fragments and queries; what a web server answers each
// link with (webreference.py, Python's http.server serving the same tree);
// and the check of the anchors an uploader stored against that answer.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/nativelog.h"
#include "support/peerprocess.h"
#include "tools/upload/servernames.h"

namespace linktree {

struct Link {
    std::string href;
    // The address grammar reads ";" (or an escaped one that is the path's
    // first escape) as the start of params, which the name lacks: the
    // anchor gets no Hint, and a warning names the page and the link.
    bool noHint = false;
};

struct Page {
    std::string path;  // below the tree's root
    std::vector<Link> links;
};

inline const std::vector<Page>& pages() {
    static const std::vector<Page> table = {
        {"a<b.html",
         {{"t.html"},
          {"x%3Cy/t.html"},
          {"s;t/t.html", true},
          {"h%23k/t.html"},
          {"./t.html#part"},
          {"t.html?q=1"},
          {"/t.html"},
          {"http://localhost/x%3Cy/t.html"},
          {"missing.html"},
          {"l%0af/t.html"},
          {"%C3%A9%FF/t.html"},
          {"100%25/t.html"},
          {"sp%20ace/t.html"},
          {"a%2Fb.html", true}}},
        {"x<y/p.html", {{"t.html"}, {"../t.html"}, {"../a%3Cb.html"}, {"../x%3cy/t.html"}}},
        {"h#k/p.html", {{"t.html"}, {"../t.html"}, {"../h%23k/t.html"}}},
        {"s;t/p.html",
         {{"t.html"},
          {"../t.html"},
          {"x%3By.html"},
          {"%3Bz.html", true},
          {"./t.html?q=1#part"},
          {"/s%3Bt/t.html", true}}},
        {"l\nf/p.html", {{"t.html"}, {"../l%0Af/t.html"}, {"../l%0af/t.html"}}},
        {"sp ace/p.html", {{"t.html"}, {"../sp%20ace/t.html"}}},
        {"q>\"[]{}|\\^`/p.html", {{"t.html"}, {"../t.html"}}},
        {"\xc3\xa9\xff/p.html", {{"t.html"}, {"../%C3%A9%FF/t.html"}, {"../%c3%a9%ff/t.html"}}},
        {"n1/n2;x/p.html",
         {{"t.html"}, {"../../t.html"}, {"../../s%3Bt/t.html"}, {"../../x%3Cy/t.html"}}},
        {"100%/p.html", {{"t.html"}, {"../100%25/t.html"}}},
        {"c:d/p.html", {{"t.html"}, {"../c:d/t.html"}}},
        {"~u/p.html", {{"t.html"}, {"../~u/t.html"}}},
        {"%3B/p.html", {{"t.html"}, {"../%253B/t.html"}}},
        {"x<y/z;w/p.html", {{"t.html"}, {"../t.html"}, {"../../t.html"}}},
    };
    return table;
}

// The files besides the pages.
inline const std::vector<std::string>& otherFiles() {
    static const std::vector<std::string> files = {
        "t.html",
        "x<y/t.html",
        "h#k/t.html",
        "s;t/t.html",
        "s;t/x;y.html",
        "s;t/;z.html",
        "l\nf/t.html",
        "sp ace/t.html",
        "q>\"[]{}|\\^`/t.html",
        "\xc3\xa9\xff/t.html",
        "n1/n2;x/t.html",
        "100%/t.html",
        "c:d/t.html",
        "~u/t.html",
        "%3B/t.html",
        "x<y/z;w/t.html",
    };
    return files;
}

inline std::string hex(const std::string& bytes) {
    return TestServer::hex(bytes);
}

inline std::string unhex(const std::string& text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += char(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

inline std::string serverName(const std::string& local) {
    const RString name = serverNameOf(RString(local.data(), int(local.size())));
    return std::string(name.c_str(), size_t(name.length()));
}

// The files of the tree, pages included, and its folders.
inline int fileCount() {
    return int(pages().size() + otherFiles().size());
}
inline int folderCount() {
    std::set<std::string> folders;
    auto add = [&](const std::string& path) {
        for (size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            folders.insert(path.substr(0, slash));
    };
    for (const Page& page : pages()) add(page.path);
    for (const std::string& file : otherFiles()) add(file);
    return int(folders.size());
}

// Each file holds the marker the web reference finds it by.
inline void writeTree(const std::string& root) {
    auto write = [&](const std::string& path, const std::string& body) {
        for (size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            ::mkdir((root + "/" + path.substr(0, slash)).c_str(), 0755);
        std::ofstream out(root + "/" + path, std::ios::binary);
        out << "<html><head><title>" << hex(path) << "</title></head><body>FILE:" << hex(path)
            << "\n"
            << body << "</body></html>\n";
    };
    ::mkdir(root.c_str(), 0755);
    for (const Page& page : pages()) {
        std::string body;
        for (const Link& link : page.links) body += "<a href=\"" + link.href + "\">x</a>\n";
        write(page.path, body);
    }
    for (const std::string& file : otherFiles()) write(file, "");
}

// What the web servers answer a link with: the file's path below the root,
// or "-" for none.
struct Answer {
    std::string stock, exact;
};

// Writes the tree at root and asks Python's http.server serving it about
// every link of every page, in the table's order (scratch holds the list).
inline std::vector<Answer> writtenAndAsked(const std::string& root, const std::string& scratch) {
    writeTree(root);
    const std::string requests = scratch + "/web-requests.txt";
    size_t count = 0;
    {
        std::ofstream out(requests);
        for (const Page& page : pages())
            for (const Link& link : page.links) {
                out << hex(page.path) << " " << hex(link.href) << "\n";
                ++count;
            }
    }
    PeerProcess helper(
        PeerProcess::python({QD_SOURCE_DIR "/tests/tools/upload/webreference.py", root, requests}));
    std::vector<Answer> answers;
    for (size_t i = 0; i < count; ++i) {
        const std::string line = helper.readLine();
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) break;
        const std::string stock = line.substr(0, blank), exact = line.substr(blank + 1);
        answers.push_back(
            {stock == "-" ? stock : unhex(stock), exact == "-" ? exact : unhex(exact)});
    }
    EXPECT_EQ(helper.wait(), 0);
    EXPECT_EQ(answers.size(), count);
    return answers;
}

// An anchor as the native server stored it: its Hint, when it has one.
struct Anchor {
    bool hinted = false;
    std::string hint;
};

// The anchors of each page (by its Name), in the order they were inserted:
// each follows the insertion of its document.
inline std::map<std::string, std::vector<Anchor>> nativeAnchors(const TestServer& server) {
    std::map<std::string, std::vector<Anchor>> anchors;
    std::string page;
    for (const auto& insert : loggedInserts(server)) {
        const std::string& record = insert.first;
        const std::string& parameters = insert.second;
        if (parameters.compare(0, 4, "Doc=") == 0) {
            Anchor anchor;
            const size_t at = parameters.find("\nHint=");
            anchor.hinted = at != std::string::npos;
            if (anchor.hinted) anchor.hint = parameters.substr(at + 6);
            anchors[page].push_back(anchor);
        } else if (record.find("MimeType=text/html\n") != std::string::npos) {
            const size_t at = record.find("Name=");
            page = record.substr(at + 5, record.find('\n', at) - at - 5);
            anchors[page];
        }
    }
    return anchors;
}

inline bool escapesSlashOrNul(const std::string& href) {
    std::string lower;
    for (const char c : href) lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("%2f") != std::string::npos || lower.find("%00") != std::string::npos;
}

// Whether the text, its escapes decoded, holds a byte above 0x7f.
inline bool holdsHighBytes(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            byte = static_cast<unsigned char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        if (byte >= 0x80) return true;
    }
    return false;
}

// Every page is stored with one anchor a link; a link's Hint is the server
// name of the file the web server answers it with; a link the web server
// answers with no file gets a Hint that names no file of the tree; a link
// whose address the grammar cannot write gets no Hint and a warning in the
// program's output naming the page and the link.
inline void expectHintsOfTheWebServer(const std::map<std::string, std::vector<Anchor>>& stored,
                                      const std::vector<Answer>& answers,
                                      const std::string& output) {
    std::set<std::string> names;
    for (const Page& page : pages()) names.insert(serverName(page.path));
    for (const std::string& file : otherFiles()) names.insert(serverName(file));
    size_t next = 0;
    for (const Page& page : pages()) {
        const std::string name = serverName(page.path);
        const auto found = stored.find(name);
        ASSERT_NE(found, stored.end()) << "page not stored: " << name << "\n" << output;
        ASSERT_EQ(found->second.size(), page.links.size()) << name;
        for (size_t i = 0; i < page.links.size(); ++i, ++next) {
            const Link& link = page.links[i];
            const Anchor& anchor = found->second[i];
            ASSERT_LT(next, answers.size());
            const Answer& web = answers[next];
            const std::string what = name + " -> " + link.href;
            // Where http.server's own handler differs, it cannot answer.
            if (web.stock != web.exact) {
                EXPECT_TRUE(holdsHighBytes(page.path + link.href) || escapesSlashOrNul(link.href))
                    << what;
            }
            if (link.noHint) {
                EXPECT_FALSE(anchor.hinted) << what << ": " << anchor.hint;
                EXPECT_NE(output.find("page " + name + ", link " + link.href), std::string::npos)
                    << what << "\n"
                    << output;
                continue;
            }
            ASSERT_TRUE(anchor.hinted) << what;
            if (web.exact != "-")
                EXPECT_EQ(anchor.hint, serverName(web.exact)) << what;
            else
                EXPECT_EQ(names.count(anchor.hint), 0u) << what << ": " << anchor.hint;
        }
    }
}

}  // namespace linktree

#endif
