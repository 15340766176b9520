// Cost of drawing a report page: the whole page, and its JSON block alone, for sets of 300 and
// 2,000 members. A run asked for a page pays this once, after its set is written.
#include <benchmark/benchmark.h>

#include "report/ReportPage.h"
#include "support/ReportFixtures.h"

namespace {

void page(benchmark::State& state) {
    ReportData data = largeReport(static_cast<size_t>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = reportPage(data);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(page)->Arg(300)->Arg(2000)->Unit(benchmark::kMillisecond);

void json(benchmark::State& state) {
    ReportData data = largeReport(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::string text = reportJson(data);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(json)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
