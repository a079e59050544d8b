// Measuring, cleaning and storing note texts: grapheme counting over long
// runs of multi-scalar emoji, title cleaning, and row encoding.
#include <benchmark/benchmark.h>

#include <string>

#include "inbox/sanitize.h"
#include "store/inbox_row.h"

namespace {

// The exact size is reserved first, so the appends never reallocate.
std::string repeat(std::string_view piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

constexpr std::string_view kFlagFR = "\U0001F1EB\U0001F1F7";                           // 2 scalars
constexpr std::string_view kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467";     // 5 scalars
constexpr std::string_view kThumbsUpToned = "\U0001F44D\U0001F3FD";                    // 2 scalars

// The text is built before the loop, so only the counting is timed. Items are clusters, one per
// repetition, which keeps the three emoji kinds comparable although their bytes differ: 100,000
// flags take 800,000 bytes, as many families 1,800,000.
void BM_GraphemeCount(benchmark::State& state, std::string_view cluster) {
  const std::string text = repeat(cluster, 100000);
  for (auto _ : state) benchmark::DoNotOptimize(inbox::graphemeCount(text));
  state.SetItemsProcessed(state.iterations() * 100000);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK_CAPTURE(BM_GraphemeCount, flags, kFlagFR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraphemeCount, zwj_families, kFamily)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraphemeCount, skin_tones, kThumbsUpToned)->Unit(benchmark::kMillisecond);

// A pasted title: indented, on three lines, longer than the 200-cluster cut.
void BM_SanitizeTitle(benchmark::State& state) {
  // The repeated phrase is 19 clusters, so twelve of them make 228 and the first line alone passes
  // the cut. The breaks are one LF and one CRLF.
  const std::string title = "\u3000  " + repeat("Quarterly \xC3\xA9t\xC3\xA9 plan ", 12) + "\n" +
                            repeat("\U0001F1EB\U0001F1F7 ", 40) + "\r\n\ttail  ";
  for (auto _ : state) benchmark::DoNotOptimize(inbox::sanitizeTitle(title));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(title.size()));
}
BENCHMARK(BM_SanitizeTitle);

// The fields are filled by position, so their order matters. Only the content varies between runs;
// the rest stays short and constant.
store::InboxRow rowWith(std::string content) {
  return store::InboxRow{"2026-03-04T05:06:07Z", "0F8B3A52-5E2D-4C8B-9A47-6B1D2E3F4A5B", "appendToInbox",
                         std::move(content),     std::string("Budget / Q3"),         "Claude Desktop",
                         "0.9.2",                "ok"};
}

void BM_EncodeRow(benchmark::State& state, std::string content) {
  const store::InboxRow row = rowWith(std::move(content));
  for (auto _ : state) benchmark::DoNotOptimize(store::encodeRow(row));
  // Counts the content's bytes before encoding, not those of the longer row that comes out.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(row.content.size()));
}
BENCHMARK_CAPTURE(BM_EncodeRow, short_note, std::string("Review Q3/Q4 budget\nbefore Friday"));
BENCHMARK_CAPTURE(BM_EncodeRow, hundred_thousand_flags, repeat(kFlagFR, 100000))
    ->Unit(benchmark::kMillisecond);
// 44 bytes repeated 16,384 times make 720,896, with two quotes, a solidus and a line break to
// escape in each repetition.
BENCHMARK_CAPTURE(BM_EncodeRow, megabyte_of_prose,
                  repeat("Review the \"Q3/Q4\" budget, caf\xC3\xA9 \xE2\x86\x92 notes.\n", 16384))
    ->Unit(benchmark::kMillisecond);

}  // namespace
