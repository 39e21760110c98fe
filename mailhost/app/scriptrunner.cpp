/*
 * Parses each script line into blank-separated words and runs the first word as a verb against the
 * host: delivering files into folders, switching and selecting in the active explorer, clicking
 * command bar controls, opening and closing windows, waiting on the host clock and dumping the
 * store. run reads lines one at a time, bounds their count and length, and stops at the first
 * failing line, writing its number to the error stream. Item and window numbers in a script count
 * from 1 and are turned into 0-based indexes here. Each verb ends by processing pending events, so
 * its effects are visible to the next line.
 */
#include "mailhost/app/scriptrunner.h"

#include <sstream>
#include <stdexcept>
#include <vector>

#include "mailhost/app/commandbarsimpl.h"
#include "mailhost/app/delivery.h"
#include "mailhost/app/dumper.h"
#include "mailhost/app/folderpaths.h"
#include "mailhost/app/hostrunner.h"
#include "mailhost/app/objectmodel.h"
#include "mailhost/store/printable.h"

namespace mailhost {
namespace {

// Words separated by blanks; "double quotes" keep blanks inside a word.
std::vector<std::string> words(const std::string& line) {
  // A quote toggles quoting and is dropped from the word, while any records that a word has
  // started, so a lone "" yields an empty word and runs of blanks yield none. Example: echo "a b"
  // c gives the words echo, a b and c.
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) out.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) out.push_back(cur);
  return out;
}

std::int64_t number(const std::string& s) {
  try {
    std::size_t used = 0;
    // stoll skips leading blanks and reads as far as it can; the used check turns "3x" into an
    // error instead of 3, and both invalid_argument and out_of_range become one runtime_error
    // naming the text.
    long long v = std::stoll(s, &used);
    if (used != s.size()) throw std::invalid_argument(s);
    return v;
  } catch (const std::exception&) {
    throw std::runtime_error("not a number: " + s);
  }
}

}  // namespace

bool ScriptRunner::waitFor(std::int64_t timeoutMs, const std::function<bool()>& cond) {
  std::uint64_t start = m_host.clock().tickMs();
  for (;;) {
    m_host.loop().processEvents();
    // A null cond is a plain wait: it never ends early and counts as success at the timeout, which
    // is why the timeout branch returns !cond.
    if (cond && cond()) return true;
    std::uint64_t now = m_host.clock().tickMs();
    if (static_cast<std::int64_t>(now - start) >= timeoutMs) return !cond;
    // Sleeps in slices of at most 20 ms so the condition is rechecked often; events are processed
    // before each check.
    m_host.loop().waitAndProcess(static_cast<int>(std::min<std::int64_t>(20, timeoutMs)));
  }
}

void ScriptRunner::runLine(const std::string& line) {
  auto w = words(line);
  // Blank lines and lines whose first word starts with # do nothing.
  if (w.empty() || w[0][0] == '#') return;
  const std::string& verb = w[0];
  auto need = [&](std::size_t n) {
    if (w.size() < n + 1) throw std::runtime_error(verb + ": missing arguments");
  };
  auto folderArg = [&](const std::string& path) {
    std::int64_t id = folderByPath(m_host.store(), path);
    if (!id) throw std::runtime_error("no folder " + path);
    return id;
  };
  auto explorer = [&] {
    auto e = m_host.activeExplorer();
    if (!e) throw std::runtime_error("no explorer window is open");
    return e;
  };

  if (verb == "echo") {
    for (std::size_t i = 1; i < w.size(); ++i) m_out << (i > 1 ? " " : "") << w[i];
    m_out << "\n";
  } else if (verb == "deliver") {
    need(1);
    std::int64_t folder = w.size() > 2 ? folderArg(w[2]) : m_host.defaultFolderId(olFolderInbox);
    ItemRecord rec = deliverFile(m_host, w[1], folder);
    m_out << "delivered " << printableText(w[1]) << "\n";
    (void)rec;
  } else if (verb == "folder") {
    need(1);
    explorer()->SetCurrentFolder(m_host.folderObject(folderArg(w[1])));
  } else if (verb == "select") {
    auto e = explorer();
    std::vector<std::int64_t> ids;
    for (std::size_t i = 1; i < w.size(); ++i) {
      // Script positions are 1-based, so select 1 picks index 0 of the current folder; with no
      // numbers the selection becomes empty.
      auto rec = m_host.store().itemAt(e->folderId(), static_cast<int>(number(w[i]) - 1));
      if (!rec) throw std::runtime_error("no item " + w[i] + " in the current folder");
      ids.push_back(rec->id);
    }
    e->select(ids);
  } else if (verb == "click") {
    need(1);
    std::string name = w[1];
    // The words after the verb are rejoined with single blanks, so a caption with spaces works
    // without quotes.
    for (std::size_t i = 2; i < w.size(); ++i) name += " " + w[i];
    std::shared_ptr<CommandBarControl> control;
    // Open inspectors are searched first, in list order, and the active explorer only if none of
    // them has the control.
    for (auto& i : m_host.inspectors())
      if (!control) control = findControl(*i->bars(), name);
    if (!control) control = findControl(*explorer()->bars(), name);
    if (!control) throw std::runtime_error("no control " + name);
    control->Execute();
  } else if (verb == "open-explorer") {
    need(1);
    m_host.openExplorer(folderArg(w[1]))->Activate();
  } else if (verb == "close-explorer") {
    auto list = m_host.explorers();
    if (list.empty()) throw std::runtime_error("no explorer window is open");
    // list.at throws out_of_range for a bad number, which run reports like any other failure;
    // without a number the active explorer is closed.
    auto target = w.size() > 1 ? list.at(static_cast<std::size_t>(number(w[1]) - 1)) : explorer();
    target->Close();
  } else if (verb == "open-inspector") {
    need(1);
    auto e = explorer();
    auto rec = m_host.store().itemAt(e->folderId(), static_cast<int>(number(w[1]) - 1));
    if (!rec) throw std::runtime_error("no item " + w[1] + " in the current folder");
    m_host.itemById(rec->id)->Display(false);
  } else if (verb == "close-inspector") {
    auto list = m_host.inspectors();
    if (list.empty()) throw std::runtime_error("no inspector window is open");
    // Without a number the last inspector in the list is closed, and unsaved changes are
    // discarded.
    auto target = w.size() > 1 ? list.at(static_cast<std::size_t>(number(w[1]) - 1)) : list.back();
    target->Close(olDiscard);
  } else if (verb == "wait") {
    need(1);
    // A plain wait pumps events for the full time and cannot fail.
    waitFor(number(w[1]), nullptr);
  } else if (verb == "wait-count") {
    need(3);
    std::int64_t folder = folderArg(w[1]);
    std::int64_t want = number(w[2]);
    if (!waitFor(number(w[3]), [&] { return m_host.store().itemCount(folder) == want; }))
      throw std::runtime_error("timeout: " + w[1] + " does not hold " + w[2] + " items");
  } else if (verb == "wait-userprop") {
    need(4);
    std::int64_t folder = folderArg(w[1]);
    int index = static_cast<int>(number(w[2]));
    auto has = [&] {
      // The item is looked up afresh on each poll, since the item at that position can change
      // while waiting.
      auto rec = m_host.store().itemAt(folder, index - 1);
      if (!rec) return false;
      for (auto& u : m_host.store().loadUserProps(rec->id))
        if (SameName(u.name, w[3])) return true;
      return false;
    };
    if (!waitFor(number(w[4]), has))
      throw std::runtime_error("timeout: item " + w[2] + " of " + w[1] + " has no " + w[3]);
  } else if (verb == "dump") {
    // With no folder argument an empty path is passed to dumpStore.
    if (!dumpStore(m_host, w.size() > 1 ? w[1] : std::string(), m_out))
      throw std::runtime_error("no folder " + w[1]);
  } else if (verb == "caption") {
    m_out << "caption " << m_host.services().CaptionStatus() << "\n";
  } else if (verb == "disconnect") {
    need(1);
    if (!m_runner.disconnect(w[1])) throw std::runtime_error("no connected add-in " + w[1]);
  } else if (verb == "quit") {
    m_runner.quit();
  } else {
    throw std::runtime_error("unknown verb " + verb);
  }
  m_host.loop().processEvents();
}

bool ScriptRunner::run(std::istream& script) {
  std::string line;
  std::size_t n = 0;
  bool ok = true;
  while (!m_runner.finished() && std::getline(script, line)) {
    // The count is checked before the line runs, so line kMaxLines + 1 is rejected without being
    // run.
    if (++n > kMaxLines) {
      m_err << "script: more than " << kMaxLines << " lines\n";
      ok = false;
      break;
    }
    // Drops a trailing CR so scripts with CRLF line ends parse the same; the length limit applies
    // after that.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLineLength) {
      m_err << "script line " << n << ": too long\n";
      ok = false;
      break;
    }
    try {
      runLine(line);
    } catch (const std::exception& e) {
      m_err << "script line " << n << ": " << e.what() << "\n";
      ok = false;
      break;
    }
  }
  m_out.flush();
  m_err.flush();
  if (!ok) m_runner.setExitCode(1);
  // The quit sequence is skipped when the runner already reports finished, so it runs only once.
  if (!m_runner.finished()) m_runner.quit();
  return ok;
}

}  // namespace mailhost
