// Reading speed (in processor time) of the HTML tokenizer and of the anchor-collecting parser,
// beside libxml2's HTML SAX parser, over the pages of the documentation
// package that scripts/setup.sh installs; and the time per MB on the largest
// page against the small ones, to show that reading is linear in size.
//
//   build/bench/benchmarks/common/server/bench_htmlparser [corpus folder [reader number]]
//
// With a reader number only that reader runs (for profiling).

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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
    // A parser per page, so that no run pays for freeing another's anchors.
    Collector collector;
    collector.setBase("http://docs.example.org/python/page.html");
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

// The processor time of this process, in seconds: unlike the wall clock it
// does not grow while other programs have the processor.
double cpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One run of read over the pages, in processor seconds.
double timeOnce(const std::vector<const std::string*>& pages, long (*read)(const std::string&)) {
    const double start = cpuSeconds();
    for (const std::string* page : pages) sink += read(*page);
    return cpuSeconds() - start;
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
    // The first eighth of the largest page, cut before a tag: the same kind
    // of text as the whole page, an eighth of its size.
    const std::string eighth = largest->substr(0, largest->find('<', largest->size() / 8));
    const std::vector<const std::string*> part{&eighth};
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
    std::printf("%-30s %8s %14s %14s %14s %8s\n", "reader", "MB/s", "ms/MB largest",
                "ms/MB 1/8 of it", "ms/MB small", "whole/8th");
    // The readers take turns, round after round, and each keeps its best
    // time and the times of all its rounds over the whole corpus (for the
    // medians): a machine busy with other work slows all of them alike.
    const int only = argc > 2 ? std::atoi(argv[2]) : -1;
    const int kReaders = 4, kRounds = 5;
    double bestAll[kReaders], bestLarge[kReaders], bestSmall[kReaders], bestPart[kReaders];
    std::vector<double> roundsAll[kReaders];
    std::fill(bestPart, bestPart + kReaders, 1e30);
    std::fill(bestAll, bestAll + kReaders, 1e30);
    std::fill(bestLarge, bestLarge + kReaders, 1e30);
    std::fill(bestSmall, bestSmall + kReaders, 1e30);
    for (int round = 0; round < kRounds; ++round) {
        for (int r = 0; r < kReaders; ++r) {
            if (only >= 0 && only != r) continue;
            roundsAll[r].push_back(timeOnce(all, readers[r].read));
            bestAll[r] = std::min(bestAll[r], roundsAll[r].back());
            for (int k = 0; k < 3; ++k) {
                bestLarge[r] = std::min(bestLarge[r], timeOnce(big, readers[r].read));
                bestSmall[r] = std::min(bestSmall[r], timeOnce(small, readers[r].read));
                bestPart[r] = std::min(bestPart[r], timeOnce(part, readers[r].read));
            }
        }
    }
    double speeds[kReaders] = {}, medianSpeeds[kReaders] = {};
    for (int r = 0; r < kReaders; ++r) {
        if (only >= 0 && only != r) continue;
        speeds[r] = megabytes(all) / bestAll[r];
        std::sort(roundsAll[r].begin(), roundsAll[r].end());
        medianSpeeds[r] = megabytes(all) / roundsAll[r][roundsAll[r].size() / 2];
        const double perMbLarge = bestLarge[r] * 1e3 / megabytes(big);
        const double perMbSmall = bestSmall[r] * 1e3 / megabytes(small);
        const double perMbPart = bestPart[r] * 1e3 / megabytes(part);
        std::printf("%-30s %8.1f %14.2f %14.2f %14.2f %8.2f\n", readers[r].name, speeds[r],
                    perMbLarge, perMbPart, perMbSmall, perMbLarge / perMbPart);
    }
    if (only >= 0) return 0;
    std::printf(
        "tokenizer / libxml2 SAX: %.2fx; anchor collection / libxml2 SAX with link callback: "
        "%.2fx (best); %.2fx and %.2fx (medians of %d rounds)\n",
        speeds[0] / speeds[2], speeds[1] / speeds[3], medianSpeeds[0] / medianSpeeds[2],
        medianSpeeds[1] / medianSpeeds[3], kRounds);
    xmlCleanupParser();
    return sink == 42 ? 1 : 0;
}
