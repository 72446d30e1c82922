#ifndef QD_TESTS_SUPPORT_HTMLPAGES_H
#define QD_TESTS_SUPPORT_HTMLPAGES_H

// Real HTML pages to read: the ".html" files below a folder (the Python
// documentation, /usr/share/doc/python3/html, is installed for the tests).

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qdtest {

const char* const HTML_CORPUS = "/usr/share/doc/python3/html";

inline void findHTMLPages(const std::string& dir, std::vector<std::string>& out) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            findHTMLPages(path, out);
        else if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0)
            out.push_back(path);
    }
    closedir(d);
}

// The pages below the folder in name order.
inline std::vector<std::string> htmlPages(const std::string& dir = HTML_CORPUS) {
    std::vector<std::string> pages;
    findHTMLPages(dir, pages);
    std::sort(pages.begin(), pages.end());
    return pages;
}

}  // namespace qdtest

#endif
