// Rebuilding a page with 1,000 links from its stored text: tag sorting,
// nesting repair, splicing and the page around it.

#include <benchmark/benchmark.h>

#include <string>

#include "common/communication/anchortag.h"
#include "common/communication/htmlassembly.h"

namespace {

// Each iteration makes its tags anew, because sorting and nesting repair rework the lists; the
// cost of creating them is therefore part of the result. The stored text and the record do not
// change and are built once, outside the timing.
void BM_RebuildPageWith1000Links(benchmark::State& state) {
    const int links = 1000;
    std::string stored = "<!--head-->";
    for (int i = 0; i < links; ++i) stored += "word " + std::to_string(i) + " and more text. ";
    const RString text(stored.c_str(), static_cast<int>(stored.size()));
    // The 0xb is 11, the length of "<!--head-->", and must agree with bodyOffset below.
    const RString record(
        "MimeType=text/html\nTitle=en:Bench\nBodyOffset=0xb\nHTTPEquiv=Refresh=5\n");
    for (auto _ : state) {
        IntrusiveList tags;
        for (int i = 0; i < links; ++i) {
            const uint32_t start = 11 + static_cast<uint32_t>(i) * 26;
            // Starts are prepended and ends appended, so starts run backwards and sort() has real
            // work.
            tags.prepend(new LinkStartTag(start, ObjectID(0x1000 + i), RString("/doc/target.html"),
                                          RString(), true));
            tags.append(new AnchorEndTag(start + 4, ObjectID(0x1000 + i), true));
        }
        tags.sort();
        IntrusiveList ordered;
        repairAnchorNesting(tags, ordered);
        uint32_t bodyOffset = 11;
        const RString anchored = mergeAnchoredText(RString(), text, ordered, bodyOffset);
        benchmark::DoNotOptimize(
            writeHTMLPage(record, anchored, bodyOffset, RString(), RString()).length());
    }
}
BENCHMARK(BM_RebuildPageWith1000Links)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
