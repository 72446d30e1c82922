// Reading one tag of many attributes, in processor time: an A tag (every
// attribute captured), a LINK and a BODY (the same through their wildcard)
// and an IMG (none captured), with 20,000, 40,000 and 80,000 attributes,
// through the anchor-collecting parser that both uploaders read pages with.
// A tag's reading is linear in its size when the time per attribute stays
// the same from one size to the next.
//
//   build/bench/benchmarks/common/server/bench_tagattributes [rounds]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/server/newhtmlparser.h"

namespace {

class Collector : public NewHTMLParser {
  public:
    bool complete() override { return flushPending(); }
};

double cpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A page whose one tag has `count` attributes, distinct names, the last
// few written twice.
std::string page(const char* tag, int count) {
    std::string html = "<html><head><title>T</title>";
    const bool inBody = std::string(tag) != "LINK";
    if (inBody) html += "</head>";
    html += std::string("<") + tag + " href=\"b.html\" src=\"i.gif\"";
    for (int i = 0; i < count; ++i) {
        const int n = i < count - 10 ? i : i - 10;  // ten names written twice
        html += " data-a" + std::to_string(n) + "=\"v" + std::to_string(i % 97) + "\"";
    }
    html += ">";
    if (!inBody) html += "</head>";
    html += "<body>x</body></html>\n";
    return html;
}

double readSeconds(const std::string& html) {
    const double start = cpuSeconds();
    Collector collector;
    collector.setBase("http://docs.example.org/dir/page.html");
    collector.parse(RString(html.data(), static_cast<int>(html.size())));
    return cpuSeconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int sizes[] = {20000, 40000, 80000};
    std::printf("%-6s %10s %10s %14s %14s\n", "tag", "attributes", "page kB", "median s",
                "us/attribute");
    for (const char* tag : {"A", "BODY", "LINK", "IMG"}) {
        double first = 0;
        for (int size : sizes) {
            const std::string html = page(tag, size);
            std::vector<double> times;
            for (int r = 0; r < rounds; ++r) times.push_back(readSeconds(html));
            std::sort(times.begin(), times.end());
            const double median = times[times.size() / 2];
            const double perAttribute = median * 1e6 / size;
            if (first == 0) first = perAttribute;
            std::printf("%-6s %10d %10.0f %14.4f %14.3f (%.2fx the first)\n", tag, size,
                        static_cast<double>(html.size()) / 1e3, median, perAttribute,
                        perAttribute / first);
        }
    }
    return 0;
}
