// DemoRun: one run of the demo driver on a started host. Delivers the messages of the
// options' MAIL paths into the Inbox and writes one line per message to out as soon as the
// add-in's worker is done with it (verdict and actions), a progress line on stderr while that
// is a terminal, and a summary; problems go to err.
//
// Messages are followed by the host's store changes, never by walking the store: the worker
// checks one message at a time, so a message is done when it has been moved (the last action
// of a check), when its stamp and reason are saved and no move is due, or when the worker has
// started on the next message. Host thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace mailhost {
class Host;
}

namespace vel {

class DemoRun {
 public:
  struct Options {
    std::filesystem::path profile;
    int timeoutS = 60;
    std::string spamTag, spamFolder;
    std::vector<std::filesystem::path> mail;
    // Where the add-in writes its log: named when messages were left unjudged.
    std::string addinLog;
    // Messages delivered and not yet judged at most: the worker always finds the next ones
    // queued, and what a waiting message holds (its entry here, its key in the worker's
    // queue, the host's events about it) stays bounded however much mail there is.
    int maxWaiting = 100;
  };

  // quitHost quits the host with its add-ins; pendingSignal gives the signal that asks the
  // run to end (0: none).
  DemoRun(const Options& o, std::shared_ptr<mailhost::Host> host, std::function<void()> quitHost,
          std::function<int()> pendingSignal, std::ostream& out, std::ostream& err);
  ~DemoRun();
  DemoRun(const DemoRun&) = delete;
  DemoRun& operator=(const DemoRun&) = delete;

  // Runs until every message is done, the timeout, a signal or a closed output; the exit code:
  // 0 every message judged or skipped by design, 1 some could not be delivered (each named on
  // err), some were not judged (nothing happened for the timeout), nothing to deliver or a
  // closed output, 128 + the signal.
  int run();

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace vel
