// Object records read into attribute lists and written back, against the
// same work done with a std::map of std::set values.

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/server/attributes.h"

namespace {

// Records as the server sends them: a few dozen lines, names repeated for
// multi-valued attributes, not in name order.
std::vector<std::string> makeRecords(int count) {
    const char* names[] = {"ObjectID", "Type",   "DocumentType", "Title",        "Keyword",
                           "Name",     "Author", "TimeCreated",  "TimeModified", "Parent",
                           "MimeType", "Path",   "Rights",       "Description",  "GOid",
                           "Subdocs",  "Host",   "Position"};
    // The fixed seed gives the same records in every run, so results can be compared between runs.
    std::mt19937 random(1);
    std::vector<std::string> records;
    for (int r = 0; r < count; ++r) {
        std::string record;
        // Between 20 and 39 lines. With only 18 names to draw from, every record repeats at least
        // one name.
        const int lines = 20 + int(random() % 20);
        for (int i = 0; i < lines; ++i) {
            record += names[random() % (sizeof names / sizeof *names)];
            // The same name and value can be drawn twice in one record.
            record += "=value-" + std::to_string(random() % 50) + "-of-some-length\n";
        }
        records.push_back(record);
    }
    return records;
}

const std::vector<std::string>& records() {
    // Built on the first call and shared by both benchmarks.
    static const std::vector<std::string> list = makeRecords(256);
    return list;
}

int64_t totalBytes() {
    int64_t n = 0;
    for (const std::string& r : records()) n += int64_t(r.size());
    return n;
}

void attributesParseAndPrint(benchmark::State& state) {
    // The strings are converted before the timed loop, so only parsing and printing are measured.
    std::vector<RString> texts;
    for (const std::string& r : records()) texts.emplace_back(r.data(), int(r.size()));
    for (auto _ : state) {
        for (const RString& text : texts) {
            const Attributes list = Attributes::parse(text);
            benchmark::DoNotOptimize(list.toRecord());
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(texts.size()));
    state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(attributesParseAndPrint);

void stdMapParseAndPrint(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : records()) {
            // The map orders the names and the set orders the values and keeps one of any equal
            // pair, so the text written back may differ from the input in order and length.
            std::map<std::string, std::set<std::string>> list;
            size_t start = 0;
            while (start < text.size()) {
                size_t end = text.find('\n', start);
                // A last line without a newline would end at the end of the text.
                if (end == std::string::npos) end = text.size();
                const size_t equals = text.find('=', start);
                // A line without an equals sign is passed over: find then gives a position in a
                // later line or npos, neither below end. For "Type=value-3-of-some-length" at
                // start 0, equals is 4 and end is 27, giving a value of 22 characters.
                if (equals < end)
                    list[text.substr(start, equals - start)].insert(
                        text.substr(equals + 1, end - equals - 1));
                start = end + 1;
            }
            std::string out;
            for (const auto& [name, values] : list)
                for (const std::string& value : values) out += name + "=" + value + "\n";
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(records().size()));
    // Both benchmarks count the input bytes, not the output, so their rates compare directly.
    state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(stdMapParseAndPrint);

}  // namespace

BENCHMARK_MAIN();
