// Speed of the store's helpers on the delivery path: .eml import, RTF making, the
// compressed-RTF codec, and saving messages into a store on disk. Corpus runs need
// VEL_SPAM_CORPUS (the SpamAssassin package folder).
#include <stdlib.h>

#include "bench/emlgen.h"
#include "mailhost/store/lzfu.h"
#include "mailhost/store/messagestore.h"
#include "mailhost/store/mimeimport.h"
#include "mailhost/store/rtfsync.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

// A header block of many fields of other names, each an encoded word: the import decodes
// them again with their words rewritten, which must stay linear in the number of fields.
void BM_ParseManyEncodedHeaders(benchmark::State& state) {
  std::string raw = "From: a@b.example\r\nSubject: x\r\n";
  for (std::int64_t i = 0; i < state.range(0); ++i)
    raw += "X-Field-" + std::to_string(i) + ": =?utf-8?q?caf=C3=A9?=\r\n";
  raw += "\r\nbody\r\n";
  for (auto _ : state) benchmark::DoNotOptimize(parseMimeMessage(raw));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseManyEncodedHeaders)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond);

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

// A fresh folder under the system temp folder, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string t = (std::filesystem::temp_directory_path() / "store-bench-XXXXXX").string();
    if (::mkdtemp(t.data())) path = t;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::filesystem::path path;
};

// The bulk of what delivery stores of a message: headers, addresses, bodies and RTF.
ItemContent contentOf(const ParsedMessage& p) {
  ItemContent c;
  c.props.set(SPropValue::String(PR_SUBJECT_A, p.subject));
  c.props.set(SPropValue::String(PR_TRANSPORT_MESSAGE_HEADERS_A, p.transportHeaders));
  c.props.set(SPropValue::String(PR_SENDER_NAME_A, p.senderName));
  c.props.set(SPropValue::String(PR_SENDER_EMAIL_ADDRESS_A, p.senderAddress));
  c.props.set(SPropValue::Long(PR_MESSAGE_SIZE, static_cast<std::int32_t>(p.size)));
  c.props.set(SPropValue::String(PR_BODY_A, p.plainBody));
  if (p.hasHtmlBody) c.props.set(SPropValue::String(PR_BODY_HTML_A, p.htmlBody));
  const std::string rtf = p.hasHtmlBody ? rtfFromHtml(p.htmlBody) : rtfFromText(p.plainBody);
  c.props.set(SPropValue::Binary(PR_RTF_COMPRESSED, lzfuCompress(rtf)));
  for (const auto& r : p.recipients) {
    PropBag bag;
    bag.set(SPropValue::String(PR_DISPLAY_NAME_A, r.name));
    bag.set(SPropValue::String(PR_EMAIL_ADDRESS_A, r.address));
    bag.set(SPropValue::Long(PR_RECIPIENT_TYPE, static_cast<std::int32_t>(r.type)));
    c.recipients.push_back(std::move(bag));
  }
  return c;
}

// Messages saved into the Inbox of a store on disk, one transaction each (process CPU, all
// threads). longest_ms is the slowest single save, over_20ms the saves slower than 20 ms:
// a save whose commit copied the log into the database shows there.
void saveAll(benchmark::State& state, const std::vector<std::string>& messages) {
  if (messages.empty()) {
    state.SkipWithError("no messages (set VEL_SPAM_CORPUS)");
    return;
  }
  std::vector<ItemContent> contents;
  for (std::size_t i = 0; i < std::min<std::size_t>(messages.size(), 500); ++i)
    contents.push_back(contentOf(parseMimeMessage(messages[i])));
  ScratchDir dir;
  double longest = 0;
  std::int64_t slow = 0;
  {
    MessageStore store(dir.path);
    const std::int64_t inbox = store.defaultFolder(store.stores().at(0).id, olFolderInbox)->id;
    std::size_t i = 0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      store.insertItem(inbox, contents[i++ % contents.size()]);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      longest = std::max(longest, ms);
      if (ms > 20) ++slow;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["longest_ms"] = longest;
  state.counters["over_20ms"] = static_cast<double>(slow);
}

void BM_StoreSaveGenerated(benchmark::State& state) {
  static const auto messages = generated(500);
  saveAll(state, messages);
}
BENCHMARK(BM_StoreSaveGenerated)->Iterations(20000)->MeasureProcessCPUTime()->UseRealTime();

void BM_StoreSaveCorpus(benchmark::State& state) {
  saveAll(state, corpus());
}
BENCHMARK(BM_StoreSaveCorpus)->Iterations(5000)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace mailhost

BENCHMARK_MAIN();
