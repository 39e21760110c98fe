#include "addin/demorun.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>
#include <unordered_map>

#include "addin/progressline.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "mailhost/api/outlook.h"
#include "mailhost/app/delivery.h"
#include "mailhost/app/folderpaths.h"
#include "mailhost/app/host.h"
#include "mailhost/store/mailsource.h"
#include "mailhost/store/mimeimport.h"
#include "mailhost/store/printable.h"
#include "pipeline/checkmessage.h"
#include "pipeline/reasonline.h"
#include "pipeline/workerconfig.h"

namespace vel {

using namespace mailhost;
using Clock = std::chrono::steady_clock;

namespace {

// A check in progress that changes nothing for this long is taken as done.
constexpr auto kQuietCheck = std::chrono::seconds(10);
// Deliveries run in slices of this length between the host's events.
constexpr auto kDeliverySlice = std::chrono::milliseconds(20);

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Row {
  std::string sender, subject, verdict, detector, reason, folder;
};

// The reason line of a BLAST verdict.
constexpr const char* kBlastReason = "BLAST L=";

// A field of a row, its "|" written "\|": a row always has its six fields.
std::string field(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

class DemoRun::Impl {
 public:
  Impl(const Options& o, std::shared_ptr<Host> host, std::function<void()> quitHost,
       std::function<int()> pendingSignal, std::ostream& out, std::ostream& err)
      : m_o(o),
        m_host(std::move(host)),
        m_quitHost(std::move(quitHost)),
        m_pendingSignal(std::move(pendingSignal)),
        m_out(out),
        m_err(err),
        m_inbox(m_host->defaultFolderId(olFolderInbox)),
        m_deleted(m_host->defaultFolderId(olFolderDeletedItems)),
        m_source(o.mail) {
    m_host->setChangeListener([this](const Host::StoreChange& c) { onChange(c); });
  }
  ~Impl() { m_host->setChangeListener(nullptr); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Runs until every message is done, the timeout, a signal or a closed output; the exit code.
  int run() {
    m_lastVerdict = m_lastChange = Clock::now();
    for (;;) {
      if (m_pendingSignal()) return interrupted();
      const bool delivering = !m_deliveryDone && m_waiting < m_o.maxWaiting;
      if (delivering) deliverSlice();
      m_host->loop().waitAndProcess(delivering ? 0 : 100);
      const auto now = Clock::now();
      if (!m_started.empty() && now - m_lastChange > kQuietCheck) finishStarted();
      flush();
      if (!m_out) {
        m_err << "velmorant-demo: the output was closed; stopping\n";
        return 1;
      }
      if (m_deliveryDone && m_waiting == 0) return finished();
      if (now - m_lastVerdict > std::chrono::seconds(m_o.timeoutS)) return timedOut();
      showProgress(false);
    }
  }

 private:
  struct Message {
    std::int64_t item = 0;
    std::int64_t folder = 0;
    bool taggedAtDelivery = false;  // the subject began with the spam tag already
    // The Subject field decoded into UTF-8: the store's 8-bit subject loses what the host's
    // code page lacks (a Japanese subject, or a Cyrillic one under 1252, would print as
    // "????").
    std::optional<std::string> subject;
  };

  // ---- delivery --------------------------------------------------------------------------

  void deliverSlice() {
    const auto end = Clock::now() + kDeliverySlice;
    while (Clock::now() < end && m_waiting < m_o.maxWaiting && !m_pendingSignal()) {
      auto m = m_source.next();
      if (!m) {
        m_deliveryDone = true;
        return;
      }
      if (!m->problem.empty()) {
        report("skipped " + printableText(m->name) + ": " + printableText(m->problem));
        ++m_badFiles;
        continue;
      }
      try {
        deliver(*m);
      } catch (const std::exception& e) {
        report("cannot deliver " + printableText(m->name) + ": " + printableText(e.what()));
        ++m_badFiles;
      }
    }
  }

  void deliver(const SourceMessage& m) {
    if (!m_firstDelivery) m_firstDelivery = Clock::now();
    const ItemRecord rec = deliverMessage(*m_host, m.text, m_inbox);
    ++m_delivered;
    auto item = m_host->itemById(rec.id);
    const std::optional<std::string> subject = headerFieldUtf8(m.text, "Subject");
    // The add-in hands only plain mail (message class IPM.Note) to its worker.
    const std::string cls = item->MessageClass();
    if (lower(cls) != "ipm.note") {
      Row r = rowOf(*item, rec.folder, subject);
      r.verdict = "skipped";
      r.reason = "class " + cls;
      print(r);
      return;
    }
    Message msg;
    msg.item = rec.id;
    msg.folder = rec.folder;
    msg.taggedAtDelivery = isTagged(item->Subject());
    msg.subject = subject;
    m_messages.emplace(rec.id, msg);
    ++m_waiting;
  }

  // ---- following the worker --------------------------------------------------------------

  void onChange(const Host::StoreChange& c) {
    m_lastChange = Clock::now();
    try {
      follow(c);
    } catch (const std::exception& e) {
      report("cannot follow a message: " + printableText(e.what()));
    }
  }

  void follow(const Host::StoreChange& c) {
    using Kind = Host::StoreChange::Kind;
    if (c.kind == Kind::Added) return;  // our own deliveries
    if (!m_messages.count(c.item)) return;
    workerOn(c.item);
    auto it = m_messages.find(c.item);
    if (c.kind == Kind::Moved) {
      // The move is the last action of a check (to the spam folder or, deleted, to Deleted
      // Items); the message is followed under its new id.
      Message msg = it->second;
      m_messages.erase(it);
      m_started.erase(c.item);
      msg.item = c.toItem;
      msg.folder = c.toFolder;
      m_messages.emplace(c.toItem, msg);
      finish(c.toItem);
    } else if (c.kind == Kind::Removed) {
      finish(c.item);
    } else if (doneByContent(it->second)) {
      finish(c.item);
    }
  }

  // The worker changed this message: it has finished every other one it started.
  void workerOn(std::int64_t item) {
    std::vector<std::int64_t> others;
    for (auto id : m_started)
      if (id != item) others.push_back(id);
    for (auto id : others) finish(id);
    m_started.insert(item);
  }

  // Stamp and reason are saved together once the verdict's actions are done; only the move
  // of spam may follow.
  bool doneByContent(const Message& msg) {
    try {
      auto item = m_host->itemById(msg.item);
      const std::string reason = userProp(*item, vel::kPropSpamReason);
      if (userProp(*item, vel::kPropProcessed).empty() || reason.empty()) return false;
      return !(reasonLine().Verdict(reason).Verdict == "spam" && moveDue(msg));
    } catch (const std::exception&) {
      return false;  // moved or gone meanwhile: the store change that follows tells
    }
  }

  void finishStarted() {
    std::vector<std::int64_t> ids(m_started.begin(), m_started.end());
    for (auto id : ids) finish(id);
  }

  void finish(std::int64_t id) {
    auto it = m_messages.find(id);
    if (it == m_messages.end()) return;
    const Message msg = it->second;
    m_messages.erase(it);
    m_started.erase(id);
    --m_waiting;
    print(verdictRow(msg));
  }

  // ---- reading a message -----------------------------------------------------------------

  Row verdictRow(const Message& msg) {
    Row r;
    r.folder = printableAnsi(pathOfFolder(m_host->store(), msg.folder));
    std::shared_ptr<OutlookItem> item;
    try {
      item = m_host->itemById(msg.item);
    } catch (const std::exception&) {
      r.verdict = "spam";  // only spam is deleted by the worker
      r.reason = "deleted for good";
      return r;
    }
    r = rowOf(*item, msg.folder, msg.subject);
    const std::string stamp = userProp(*item, vel::kPropProcessed);
    const std::string reason = userProp(*item, vel::kPropSpamReason);
    r.reason = printableAnsi(reasonLine().Line(reason));
    std::string detector, rest;
    const bool tagged = !msg.taggedAtDelivery && splitTag(item->Subject(), detector, rest);
    if (tagged && !msg.subject) r.subject = printableAnsi(rest);
    if (msg.folder == m_deleted) {
      r.verdict = "spam";  // deleted at once, before anything is recorded
    } else if (stamp.empty()) {
      r.verdict = "unchecked";
    } else {
      // The verdict the add-in recorded, whatever its tag and spam folder.
      const vel::TReasonLine::TVerdict v = reasonLine().Verdict(reason);
      r.verdict = v.Verdict;
      r.detector = v.Detector;
      if (r.verdict == "ham" && reason.find(kBlastReason) == std::string::npos) {
        const std::string level = reasonLine().BlastLevel(item);
        if (!level.empty()) r.reason += (r.reason.empty() ? "" : "; ") + level;
      }
    }
    return r;
  }

  // Made at the first verdict: by then the add-in has its data folder and rule file.
  const vel::TReasonLine& reasonLine() {
    if (!m_reasonLine) m_reasonLine = std::make_unique<vel::TReasonLine>(vel::GetDataFolder());
    return *m_reasonLine;
  }

  // Subject: the decoded Subject field, when the message has one.
  Row rowOf(OutlookItem& item, std::int64_t folder, const std::optional<std::string>& subject) {
    Row r;
    if (auto mail = QueryInterface<MailItem>(item.shared_from_this()))
      r.sender = printableAnsi(mail->SenderEmailAddress());
    r.subject = subject ? printableText(*subject) : printableAnsi(item.Subject());
    r.folder = printableAnsi(pathOfFolder(m_host->store(), folder));
    return r;
  }

  static std::string userProp(OutlookItem& item, const char* name) {
    auto p = item.UserProperties()->Item(name);
    return p ? p->Value().toString() : std::string();
  }

  bool isTagged(const std::string& subject) const {
    std::string detector, rest;
    return splitTag(subject, detector, rest);
  }

  // Splits "PREFIX<detector>] rest" of a tagged subject.
  bool splitTag(const std::string& subject, std::string& detector, std::string& rest) const {
    const std::string& prefix = m_o.spamTag;
    if (prefix.empty() || !subject.starts_with(prefix)) return false;
    auto close = subject.find(']', prefix.size());
    if (close == std::string::npos) return false;
    detector = subject.substr(prefix.size(), close - prefix.size());
    rest = subject.substr(close + 1);
    rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size()
                                                                   : rest.find_first_not_of(' '));
    return true;
  }

  // Whether spam still has its move to come, the last action of its check: into the spam
  // folder of the options when they name one, else anywhere when the add-in has a spam folder
  // ([usermain] targetfolder).
  bool moveDue(const Message& msg) {
    if (!m_o.spamFolder.empty()) return !spamFolderId() || msg.folder != spamFolderId();
    if (!m_addinMovesSpam) {
      const std::unique_ptr<TMemIniFile> ini = OpenUserIni();
      m_addinMovesSpam = !ReadWorkerConfig(*ini, {}).TargetFolder.empty();
    }
    return *m_addinMovesSpam && msg.folder == m_inbox;
  }

  // The spam folder's id once it exists (the worker makes it for the first spam).
  std::int64_t spamFolderId() {
    if (!m_spamFolder && !m_o.spamFolder.empty())
      m_spamFolder = folderByPath(m_host->store(), m_o.spamFolder);
    return m_spamFolder;
  }

  // ---- output ----------------------------------------------------------------------------

  void print(const Row& r) {
    m_progress.clear();
    m_out << field(r.sender) << " | " << field(r.subject) << " | " << field(r.verdict) << " | "
          << field(r.detector.empty() ? "-" : r.detector) << " | "
          << field(r.reason.empty() ? "-" : r.reason) << " | " << field(r.folder) << "\n";
    m_pendingFlush = true;
    m_lastVerdict = Clock::now();
    ++m_byVerdict[r.verdict];
    if (!r.detector.empty()) ++m_byDetector[r.verdict][r.detector];
    if (r.verdict != "unchecked") ++m_judged;
  }

  void report(const std::string& line) {
    flush();
    m_progress.clear();
    m_err << "velmorant-demo: " << line << "\n";
  }

  void flush() {
    if (!m_pendingFlush) return;
    m_out.flush();
    m_pendingFlush = false;
  }

  double seconds() const {
    if (!m_firstDelivery) return 0;
    return std::chrono::duration<double>(Clock::now() - *m_firstDelivery).count();
  }

  double rate() const {
    const double s = seconds();
    return s > 0 ? m_judged / s : 0;
  }

  void showProgress(bool force) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d/%d judged%s, %.0f messages/s, %.0f s", m_judged, m_delivered,
                  m_deliveryDone ? "" : " (delivering)", rate(), seconds());
    m_progress.show(buf, force);
  }

  void summary() {
    flush();
    m_progress.clear();
    char head[160];
    std::snprintf(head, sizeof head, "%d message(s) in %.1f s, %.1f messages/s:", m_delivered,
                  seconds(), rate());
    m_out << head;
    const char* sep = " ";
    for (const auto& [verdict, n] : m_byVerdict) {
      m_out << sep << n << " " << verdict;
      sep = ", ";
    }
    m_out << "\n";
    for (const auto& [verdict, detectors] : m_byDetector) {
      m_out << verdict << " by detector:";
      sep = " ";
      for (const auto& [detector, n] : detectors) {
        m_out << sep << detector << " " << n;
        sep = ", ";
      }
      m_out << "\n";
    }
    if (m_badFiles) m_out << m_badFiles << " message(s) or file(s) could not be delivered\n";
    m_out.flush();
  }

  // ---- endings ---------------------------------------------------------------------------

  int finished() {
    if (m_delivered == 0 && m_badFiles == 0) {  // no summary of nothing: this line alone
      m_progress.clear();
      m_err << "velmorant-demo: no message to deliver in";
      for (const auto& p : m_o.mail) m_err << " " << printableText(p.string());
      m_err << "\n";
      return 1;
    }
    summary();
    if (m_byVerdict.count("unchecked")) {
      notJudged();
      return 1;
    }
    return m_badFiles ? 1 : 0;
  }

  // Where to look when the add-in left messages unjudged.
  void notJudged() {
    m_err << "velmorant-demo: not every message was judged";
    if (!m_o.addinLog.empty()) m_err << "; the add-in's log is in " << printableText(m_o.addinLog);
    m_err << "\n";
  }

  int timedOut() {
    const int left = m_waiting;
    std::vector<std::int64_t> ids;
    for (const auto& [id, msg] : m_messages) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (auto id : ids) finish(id);
    summary();
    m_err << "velmorant-demo: " << left << " message(s) were not judged: nothing happened for "
          << m_o.timeoutS << " s\n";
    notJudged();
    return 1;
  }

  int interrupted() {
    const int s = m_pendingSignal();
    // The worker judges on until the host's quit stops it: quit first and follow what it
    // did meanwhile, so that the count below is what the add-in keeps queued.
    m_quitHost();
    summary();
    m_err << "velmorant-demo: " << (s == SIGINT ? "interrupted" : "terminated") << "; " << m_waiting
          << " message(s) not judged yet (the add-in keeps them queued)\n";
    return 128 + s;
  }

  const Options& m_o;
  const std::shared_ptr<Host> m_host;
  const std::function<void()> m_quitHost;
  const std::function<int()> m_pendingSignal;
  std::ostream& m_out;
  std::ostream& m_err;
  const std::int64_t m_inbox;
  const std::int64_t m_deleted;
  MailSource m_source;
  std::int64_t m_spamFolder = 0;
  std::unique_ptr<vel::TReasonLine> m_reasonLine;
  std::optional<bool> m_addinMovesSpam;  // read with the first spam

  std::unordered_map<std::int64_t, Message> m_messages;  // not done yet, by current item id
  std::set<std::int64_t> m_started;                      // the worker is on them
  int m_delivered = 0, m_waiting = 0, m_judged = 0, m_badFiles = 0;
  bool m_deliveryDone = false;
  bool m_pendingFlush = false;
  std::map<std::string, int> m_byVerdict;
  std::map<std::string, std::map<std::string, int>> m_byDetector;
  std::optional<Clock::time_point> m_firstDelivery;
  Clock::time_point m_lastVerdict, m_lastChange;
  vel::ProgressLine m_progress;
};

DemoRun::DemoRun(const Options& o, std::shared_ptr<Host> host, std::function<void()> quitHost,
                 std::function<int()> pendingSignal, std::ostream& out, std::ostream& err)
    : m_impl(std::make_unique<Impl>(o, std::move(host), std::move(quitHost),
                                    std::move(pendingSignal), out, err)) {}

DemoRun::~DemoRun() = default;

int DemoRun::run() {
  return m_impl->run();
}

}  // namespace vel
