// The request path as the server runs it: a megabyte request line read
// through the dispatcher, and a whole save of a long note answered by the
// server up to the store.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "inbox/append_to_inbox.h"
#include "json/object_mapper.h"
#include "jsonrpc/dispatcher.h"
#include "mcp/records.h"
#include "mcp/server.h"

namespace {

// A tools/call line whose content is `content`, as a client sends it.
std::string saveLine(const std::string& content) {
  return R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"append_to_inbox",)"
         R"("arguments":{"content":")" + content + R"(","title":"Bench"}}})";
}

std::string repeat(std::string_view piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Prose with the escapes a note carries: quotes, solidus, line breaks.
const std::string kMegabyteOfProse =
    repeat("Review the \\\"Q3/Q4\\\" budget before Friday, caf\xC3\xA9 \xE2\x86\x92 notes.\\n", 16384);

// Line in, answer out, through the dispatcher, with a handler that takes the
// arguments apart as the tool does.
void BM_DispatcherReadsAMegabyteLine(benchmark::State& state) {
  const auto methodNumber = [](std::string_view name) { return name == "tools/call" ? 0 : jsonrpc::kUnknownMethod; };
  jsonrpc::Dispatcher dispatcher(methodNumber, 1, [] { return true; });
  dispatcher.handle(0, &mcp::kToolsCallParamsShape, [](std::optional<json::JSONValue> params) -> jsonrpc::Reply {
    auto call = json::retypeJSONValue<mcp::ToolsCallParams>(std::move(*params));
    auto args = json::retypeJSONValue<inbox::AppendToInboxArgs>(std::move(*call->arguments));
    return jsonrpc::ResultJSON{std::to_string(args->content.size())};
  });
  const std::string line = saveLine(kMegabyteOfProse);
  for (auto _ : state) {
    // The loop hands each line over as a string of its own, which the reader
    // releases once parsed: copied here, outside the timing.
    state.PauseTiming();
    std::string copy = line;
    state.ResumeTiming();
    benchmark::DoNotOptimize(dispatcher.answer(copy));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_DispatcherReadsAMegabyteLine)->Unit(benchmark::kMillisecond);

// The server's whole answer to a save of 100,000 flag emoji, every guard and
// the row's encoding included; with no shared directory the store refuses
// before touching a disk. The clock moves a minute per call so that the rate
// limiter never refuses.
void BM_ServerAnswersAHundredThousandEmojiSave(benchmark::State& state) {
  auto now = std::chrono::system_clock::time_point{};
  mcp::Server server({
      .log = [](std::string_view) {},
      .serverVersion = "bench",
      .sharedContainer = [] { return std::optional<std::string>(); },
      .now = [&now] { return now += std::chrono::minutes(1); },
  });
  std::string init = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})";
  server.answer(init);
  const std::string line = saveLine(repeat("\U0001F1EB\U0001F1F7", 100000));
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = line;  // as above: a string of its own for each answer
    state.ResumeTiming();
    benchmark::DoNotOptimize(server.answer(copy));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_ServerAnswersAHundredThousandEmojiSave)->Unit(benchmark::kMillisecond);

}  // namespace
