// Delivery and look-up rates of the mail host's store.
//   bench_mailhost_delivery [COUNT] [CORPUS_DIR]
// COUNT messages (default 10000) are delivered into a fresh profile, from the SpamAssassin
// corpus when CORPUS_DIR (or $VEL_SPAM_CORPUS) is given, else from generated messages; then
// every item is read back by EntryID. Then random look-ups in a folder of 1k items and of
// 100k items show whether the cost per look-up stays flat, and a walk of a folder of 1k, 10k
// and 100k items by index (Items.Count and Items.Item(i), as the old-spam clean-up walks the
// spam folder) whether the walk stays linear.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/cpuclock.h"
#include "bench/emlgen.h"
#include "mailhost/app/delivery.h"
#include "mailhost/app/host.h"
#include "mailhost/app/objectmodel.h"

using namespace mailhost;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

std::filesystem::path freshDir(const char* name) {
  auto dir = std::filesystem::temp_directory_path() /
             (std::string("mailhost-bench-") + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  return dir;
}

std::shared_ptr<Host> openHost(const std::filesystem::path& dir) {
  Host::Options o;
  o.profileDir = dir;
  return Host::create(o);
}

// Look-ups per second of `n` random items of the Inbox by EntryID.
double lookupRate(Host& host, const std::vector<std::string>& ids, std::size_t n) {
  std::shared_ptr<NameSpace> ns = host.nameSpace();
  // One pass over every item first: the cost measured is the steady one, not the first read
  // of each page from the file.
  for (const auto& id : ids) ns->GetItemFromID(id);
  std::mt19937 rng(42);
  std::uniform_int_distribution<std::size_t> pick(0, ids.size() - 1);
  std::size_t sink = 0;
  double c0 = bench::processCpuSeconds();
  for (std::size_t i = 0; i < n; ++i) sink += ns->GetItemFromID(ids[pick(rng)])->Subject().size();
  double c1 = bench::processCpuSeconds();
  if (sink == 0) std::printf(" ");
  return static_cast<double>(n) / (c1 - c0);
}

// Fills the Inbox with `count` small items straight through the store (fast set-up).
std::vector<std::string> fill(Host& host, std::size_t count) {
  std::vector<std::string> ids;
  std::int64_t inbox = host.defaultFolderId(olFolderInbox);
  for (std::size_t i = 0; i < count; ++i) {
    ItemContent c;
    c.props.set(SPropValue::String(PR_MESSAGE_CLASS_A, "IPM.Note"));
    c.props.set(SPropValue::String(PR_SUBJECT_A, "message " + std::to_string(i)));
    c.props.set(SPropValue::String(PR_BODY_A, std::string(600, 'b')));
    ids.push_back(host.store().insertItem(inbox, c).entryId);
  }
  return ids;
}

// CPU seconds of one walk over the Inbox by index, from the last item to the first, asking
// Count on each turn as the clean-up's loop does; with `deleteOlderHalf` the items of the
// first half are deleted on the way (moved to Deleted Items), as old spam is.
double walkSeconds(Host& host, bool deleteOlderHalf) {
  std::shared_ptr<Items> items = host.nameSpace()->GetDefaultFolder(olFolderInbox)->Items();
  const int half = items->Count() / 2;
  std::size_t sink = 0;
  double c0 = bench::processCpuSeconds();
  for (int i = items->Count(); i >= 1 && i <= items->Count(); --i) {
    auto item = items->Item(i);
    sink += item->EntryID().size();
    if (deleteOlderHalf && i <= half) item->Delete();
  }
  double c1 = bench::processCpuSeconds();
  if (sink == 0) std::printf(" ");
  return c1 - c0;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = argc > 1 ? std::stoul(argv[1]) : 10000;
  std::string corpus = argc > 2 ? argv[2] : "";
  std::vector<std::string> raws;
  auto files = spamAssassinFiles(corpus, count);
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    raws.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  const char* source = "corpus";
  if (raws.empty()) {
    source = "generated";
    for (std::size_t i = 0; i < count; ++i) raws.push_back(generateEml(i));
  }
  std::size_t bytes = 0;
  for (auto& r : raws) bytes += r.size();

  auto dir = freshDir("deliver");
  {
    auto host = openHost(dir);
    std::int64_t inbox = host->defaultFolderId(olFolderInbox);
    std::vector<std::string> ids;
    ids.reserve(raws.size());
    double c0 = bench::processCpuSeconds();
    auto t0 = Clock::now();
    for (std::size_t i = 0; i < count; ++i)
      ids.push_back(deliverMessage(*host, raws[i % raws.size()], inbox).entryId);
    auto t1 = Clock::now();
    double c1 = bench::processCpuSeconds();
    host->loop().processEvents();
    std::shared_ptr<NameSpace> ns = host->nameSpace();
    std::size_t sink = 0;
    double c2 = bench::processCpuSeconds();
    auto t2 = Clock::now();
    for (const auto& id : ids) sink += ns->GetItemFromID(id)->Subject().size();
    auto t3 = Clock::now();
    double c3 = bench::processCpuSeconds();
    std::printf("messages: %zu (%s, %.1f MB)\n", count, source, bytes / 1e6);
    std::printf("deliveries/s: %.0f wall, %.0f per CPU second\n", count / seconds(t0, t1),
                count / (c1 - c0));
    std::printf("look-ups by EntryID/s: %.0f wall, %.0f per CPU second (%zu)\n",
                count / seconds(t2, t3), count / (c3 - c2), sink % 10);
    host->shutdownObjects();
  }
  std::filesystem::remove_all(dir);

  for (std::size_t size : {std::size_t(1000), std::size_t(100000)}) {
    auto d = freshDir("flat");
    auto host = openHost(d);
    auto ids = fill(*host, size);
    double rate = lookupRate(*host, ids, 20000);
    std::printf("folder of %zu items: %.0f look-ups per CPU second, %.1f us each\n", size, rate,
                1e6 / rate);
    host->shutdownObjects();
    host.reset();
    std::filesystem::remove_all(d);
  }

  for (std::size_t size : {std::size_t(1000), std::size_t(10000), std::size_t(100000)}) {
    auto d = freshDir("walk");
    auto host = openHost(d);
    fill(*host, size);
    for (bool del : {false, true}) {
      double s = walkSeconds(*host, del);
      std::printf("walk by index over %zu items%s: %.3f CPU s, %.1f us per item\n", size,
                  del ? ", deleting the older half" : "", s, 1e6 * s / static_cast<double>(size));
    }
    host->shutdownObjects();
    host.reset();
    std::filesystem::remove_all(d);
  }
  return 0;
}
