// Speed of the store's helpers on the delivery path: .eml import, RTF making and
// the compressed-RTF codec. Corpus runs need VEL_SPAM_CORPUS (the SpamAssassin package folder).
#include "bench/emlgen.h"
#include "mailhost/store/lzfu.h"
#include "mailhost/store/mimeimport.h"
#include "mailhost/store/rtfsync.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

namespace mailhost {
namespace {

std::vector<std::string> generated(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(generateEml(i));
  return out;
}

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (const auto& path : spamAssassinFiles({})) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      out.push_back(s.str());
    }
    return out;
  }();
  return texts;
}

void parseAll(benchmark::State& state, const std::vector<std::string>& messages) {
  if (messages.empty()) {
    state.SkipWithError("no messages (set VEL_SPAM_CORPUS)");
    return;
  }
  std::size_t i = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const std::string& raw = messages[i++ % messages.size()];
    benchmark::DoNotOptimize(parseMimeMessage(raw));
    bytes += static_cast<std::int64_t>(raw.size());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
}

void BM_ParseGenerated(benchmark::State& state) {
  static const auto messages = generated(1000);
  parseAll(state, messages);
}
BENCHMARK(BM_ParseGenerated);

void BM_ParseCorpus(benchmark::State& state) {
  parseAll(state, corpus());
}
BENCHMARK(BM_ParseCorpus);

// A parsed message's bodies as the store keeps them: HTML (or text) into RTF, compressed.
void BM_BodiesToCompressedRtf(benchmark::State& state) {
  static const auto messages = generated(100);
  std::vector<ParsedMessage> parsed;
  for (const auto& m : messages) parsed.push_back(parseMimeMessage(m));
  std::size_t i = 0;
  for (auto _ : state) {
    const ParsedMessage& m = parsed[i++ % parsed.size()];
    const std::string rtf = m.hasHtmlBody ? rtfFromHtml(m.htmlBody) : rtfFromText(m.plainBody);
    benchmark::DoNotOptimize(lzfuCompress(rtf));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BodiesToCompressedRtf);

std::string sampleRtf(std::size_t kb) {
  std::string html = "<html><body>";
  while (html.size() < kb * 1024)
    html += "<p>" + generateEml(html.size()).substr(0, 300) + "</p>\r\n";
  return rtfFromHtml(html + "</body></html>");
}

void BM_LzfuCompress(benchmark::State& state) {
  const std::string rtf = sampleRtf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(lzfuCompress(rtf));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rtf.size()));
}
BENCHMARK(BM_LzfuCompress)->Arg(4)->Arg(64)->Arg(1024);

void BM_LzfuDecompress(benchmark::State& state) {
  const std::string rtf = sampleRtf(static_cast<std::size_t>(state.range(0)));
  const std::string packed = lzfuCompress(rtf);
  state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(rtf.size());
  for (auto _ : state) benchmark::DoNotOptimize(lzfuDecompress(packed));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rtf.size()));
}
BENCHMARK(BM_LzfuDecompress)->Arg(4)->Arg(64)->Arg(1024);

void BM_HtmlFromRtf(benchmark::State& state) {
  const std::string rtf = sampleRtf(64);
  for (auto _ : state) benchmark::DoNotOptimize(rtfExtractBodies(rtf));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rtf.size()));
}
BENCHMARK(BM_HtmlFromRtf);

}  // namespace
}  // namespace mailhost

BENCHMARK_MAIN();
