// A mail host for tests: a fresh temporary profile, a fake clock and manual event pumping.
// Events queued by the host are delivered only when the test pumps.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mailhost/api/outlook.h"
#include "mailhost/app/host.h"

namespace mailhost {

class HostFixture {
 public:
  // The profile's code page setting is codePage (so the host's 8-bit code page while the
  // fixture lives); the one before is put back after it.
  explicit HostFixture(unsigned int codePage = 1252);
  ~HostFixture();
  HostFixture(const HostFixture&) = delete;
  HostFixture& operator=(const HostFixture&) = delete;

  Host& host() { return *m_host; }
  const std::shared_ptr<Host>& hostPtr() { return m_host; }
  FakeClock& clock() { return *m_clock; }
  const std::filesystem::path& profileDir() const { return m_dir; }
  std::shared_ptr<Application> app();
  std::shared_ptr<NameSpace> ns();
  std::shared_ptr<MAPIFolder> folder(OlDefaultFolders defaultFolder);

  // Runs queued events until none is left; returns how many ran.
  int pump();
  // Moves the fake clock on and runs what became due.
  int advance(std::uint64_t ms);

  // Delivers a message text (RFC 822) into the Inbox or the given folder.
  std::shared_ptr<OutlookItem> deliver(const std::string& raw, std::int64_t folderId = 0);
  // A new saved mail item in the folder with subject and optional plain body.
  std::shared_ptr<MailItem> addMail(std::shared_ptr<MAPIFolder> folder, const std::string& subject,
                                    const std::string& body = {});

  // Exit codes passed to TerminateProcess.
  const std::vector<int>& terminations() const { return m_terminations; }

  // Closes the host and opens the same profile again (a restart).
  void restart();
  // Another host on the same profile, as another process would open it (its own clock; its
  // terminations are ignored). Shut its objects down before the fixture ends.
  std::shared_ptr<Host> openAnother();

 private:
  void open();
  const unsigned int m_codePageBefore;
  std::filesystem::path m_dir;
  std::shared_ptr<FakeClock> m_clock;
  std::shared_ptr<Host> m_host;
  std::vector<int> m_terminations;
};

}  // namespace mailhost
