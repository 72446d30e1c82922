#ifndef QD_TESTS_SUPPORT_MANUALTREE_H
#define QD_TESTS_SUPPORT_MANUALTREE_H

// A small manual of HTML pages as texinfo writes one (a page a node, with
// its Next, Previous and Up links, headings with ids), made
// by the test in a folder of its own instead of read from the machine's
// documentation, which differs from one system to the next.

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace manualtree {

// The pages of a manual of `pages` nodes, "index.html" first, then
// "node-1.html" and on.
inline std::vector<std::string> pageNames(int pages) {
    std::vector<std::string> names = {"index.html"};
    for (int i = 1; i < pages; ++i) names.push_back("node-" + std::to_string(i) + ".html");
    return names;
}

// Writes the manual into folder (made where missing): `pages` pages that
// link to the next, the previous and the top page and to the heading of
// the next one, and with a figure where figure is not empty (a PNG of that
// name beside them, linked from the top page).
inline void write(const std::string& folder, int pages, const std::string& figure = "") {
    ::mkdir(folder.c_str(), 0755);
    const std::vector<std::string> names = pageNames(pages);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& next = names[(i + 1) % names.size()];
        const std::string& previous = names[(i + names.size() - 1) % names.size()];
        std::string page =
            "<!DOCTYPE html>\n<html>\n<head>\n<title>Node " + std::to_string(i) +
            " (the manual)</title>\n<meta name=\"description\" content=\"Node " +
            std::to_string(i) +
            "\">\n<link href=\"index.html\" rel=\"start\" title=\"Top\">\n</head>\n<body>\n"
            "<div class=\"header\"><p>Next: <a href=\"" +
            next + "\" accesskey=\"n\" rel=\"next\">Next</a>, Previous: <a href=\"" + previous +
            "\" accesskey=\"p\" rel=\"prev\">Previous</a>, Up: <a href=\"index.html\" "
            "accesskey=\"u\" rel=\"up\">Top</a></p></div>\n<h2 id=\"part-" +
            std::to_string(i) + "\">" + std::to_string(i) + " A node</h2>\n<p>See <a href=\"" +
            next + "#part-" + std::to_string((i + 1) % names.size()) +
            "\">the next part</a>.</p>\n";
        if (i == 0 && !figure.empty()) page += "<img src=\"" + figure + "\" alt=\"figure\">\n";
        page += "</body>\n</html>\n";
        std::ofstream(folder + "/" + names[i], std::ios::binary) << page;
    }
    if (figure.empty()) return;
    // A 1x1 PNG.
    static const unsigned char kPng[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
        0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
        0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    std::ofstream(folder + "/" + figure, std::ios::binary)
        .write(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

}  // namespace manualtree

#endif
