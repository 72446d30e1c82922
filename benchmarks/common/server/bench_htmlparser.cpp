// Reading speed of the HTML tokenizer and of the anchor-collecting parser,
// beside libxml2's HTML SAX parser, over the pages of the documentation
// package that scripts/setup.sh installs; and the time per MB on the largest
// page against the small ones, to show that reading is linear in size.
//
//   build/bench/benchmarks/common/server/bench_htmlparser [corpus folder]

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/server/htmllinks.h"
#include "common/server/newhtmlparser.h"

namespace {

void findPages(const std::string& dir, std::vector<std::string>& out) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            findPages(path, out);
        else if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0)
            out.push_back(path);
    }
    closedir(d);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class Collector : public NewHTMLParser {
  public:
    bool complete() override { return flushPending(); }
};

long sink = 0;  // keeps the work from being optimised away

long tokenize(const std::string& doc) {
    return forEachEvent(doc, [](const ParserEvent& event) { sink += event.offset; });
}

long collect(const std::string& doc) {
    static Collector collector;
    static const bool based = collector.setBase("http://docs.example.org/python/page.html");
    (void)based;
    collector.reset();
    collector.parse(RString(doc.data(), static_cast<int>(doc.size())));
    return collector.anchors().count();
}

long libxml2Sax(const std::string& doc) {
    return libxml2Parse(doc, nullptr);
}

long libxml2SaxLinks(const std::string& doc) {
    std::vector<LinkTriple> links;
    libxml2Parse(doc, &links);
    return static_cast<long>(links.size());
}

// The best of rounds runs over the pages, in seconds.
double bestTime(const std::vector<const std::string*>& pages, long (*read)(const std::string&),
                int rounds) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string* page : pages) sink += read(*page);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
    }
    return best;
}

double megabytes(const std::vector<const std::string*>& pages) {
    double bytes = 0;
    for (const std::string* page : pages) bytes += static_cast<double>(page->size());
    return bytes / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string corpus = argc > 1 ? argv[1] : "/usr/share/doc/python3/html";
    std::vector<std::string> paths;
    findPages(corpus, paths);
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) {
        std::fprintf(stderr, "no pages under %s (run scripts/setup.sh)\n", corpus.c_str());
        return 1;
    }
    std::vector<std::string> docs;
    for (const std::string& path : paths) docs.push_back(readFile(path));
    std::vector<const std::string*> all, small;
    const std::string* largest = &docs[0];
    for (const std::string& doc : docs) {
        all.push_back(&doc);
        if (doc.size() < 20000) small.push_back(&doc);
        if (doc.size() > largest->size()) largest = &doc;
    }
    const std::vector<const std::string*> big{largest};
    xmlInitParser();

    std::printf("corpus: %zu pages, %.1f MB; %zu small pages (< 20 kB) %.2f MB; largest %.2f MB\n",
                all.size(), megabytes(all), small.size(), megabytes(small), megabytes(big));
    const struct {
        const char* name;
        long (*read)(const std::string&);
    } readers[] = {
        {"tokenizer (events only)", tokenize},
        {"anchor collection (full)", collect},
        {"libxml2 SAX (no callbacks)", libxml2Sax},
        {"libxml2 SAX (link callback)", libxml2SaxLinks},
    };
    std::printf("%-30s %10s %16s %16s %8s\n", "reader", "MB/s", "ms/MB largest", "ms/MB small",
                "ratio");
    double speeds[4] = {};
    int i = 0;
    for (const auto& reader : readers) {
        const double seconds = bestTime(all, reader.read, 3);
        const double perMbLarge = bestTime(big, reader.read, 5) * 1e3 / megabytes(big);
        const double perMbSmall = bestTime(small, reader.read, 5) * 1e3 / megabytes(small);
        speeds[i++] = megabytes(all) / seconds;
        std::printf("%-30s %10.1f %16.2f %16.2f %8.2f\n", reader.name, megabytes(all) / seconds,
                    perMbLarge, perMbSmall, perMbLarge / perMbSmall);
    }
    std::printf("tokenizer / libxml2 SAX: %.2fx; anchor collection / libxml2 SAX: %.2fx "
                "(goals 1x and 0.5x)\n",
                speeds[0] / speeds[2], speeds[1] / speeds[2]);
    xmlCleanupParser();
    return sink == 42 ? 1 : 0;
}
