#ifndef QD_TESTS_TOOLS_UPLOAD_MESSAGETREE_H
#define QD_TESTS_TOOLS_UPLOAD_MESSAGETREE_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

// A tree whose objects give the uploaders' messages about what they could
// not store, below root + "/www":
//   empty.txt, empty.html   files without content
//   f.txt, a.txt -> z.txt, z.txt -> f.txt
//                           a link to a link, whose name sorts first
//   fifo, sub/pipe -> ../fifo
//                           a FIFO (never stored) and a link to it in a folder
//   p.html                  a page whose links x.txt and c.txt lie around two
//                           that the address grammar refuses for their empty
//                           params: "b.txt;" in a closed A element, "d.txt;"
//                           in one the page never closes
//   x.txt, c.txt, sub/s.txt plain files
inline void writeMessageTree(const std::string& root) {
    const std::string www = root + "/www";
    ASSERT_EQ(mkdir(www.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((www + "/sub").c_str(), 0755), 0);
    auto write = [&www](const char* name, const char* text) {
        std::ofstream(www + "/" + name, std::ios::binary) << text;
    };
    write("empty.txt", "");
    write("empty.html", "");
    write("f.txt", "the end of the chain\n");
    write("x.txt", "x\n");
    write("c.txt", "c\n");
    write("sub/s.txt", "s\n");
    write("p.html",
          "<html><head><title>P</title></head><body>\n"
          "<a href=\"x.txt\">before</a> <a name=\"n1\" href=\"b.txt;\">empty params</a>\n"
          "<a href=\"c.txt\">after</a> <a href=\"d.txt;\">never closed\n"
          "</body></html>\n");
    ASSERT_EQ(symlink("z.txt", (www + "/a.txt").c_str()), 0);
    ASSERT_EQ(symlink("f.txt", (www + "/z.txt").c_str()), 0);
    ASSERT_EQ(mkfifo((www + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("../fifo", (www + "/sub/pipe").c_str()), 0);
}

// The number of times text holds part.
inline size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

#endif
