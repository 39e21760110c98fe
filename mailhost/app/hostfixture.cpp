/*
 * Builds a throwaway host for tests. The constructor makes a fresh temporary profile holding the
 * chosen code-page file and opens a host on it with a FakeClock, recording terminations instead of
 * ending the process. pump and advance run queued events and due timers only when a test asks. The
 * destructor drains the loop, shuts the objects down, deletes the profile and restores the code
 * page saved at construction.
 */
#include "mailhost/app/hostfixture.h"

#include <cstdlib>
#include <fstream>

#include "mailhost/api/codepage.h"
#include "mailhost/app/hostcodepage.h"
#include "mailhost/app/objectmodel.h"

namespace mailhost {

HostFixture::HostFixture(unsigned int codePage)
    : m_codePageBefore(GetACP()), m_clock(std::make_shared<FakeClock>()) {
  std::string templ = (std::filesystem::temp_directory_path() / "mailhost-test-XXXXXX").string();
  if (!::mkdtemp(templ.data())) throw HostError(E_FAIL, "cannot create a temporary profile");
  m_dir = templ;
  std::ofstream(m_dir / kCodePageFileName) << codePage;
  open();
}

HostFixture::~HostFixture() {
  if (m_host) {
    // Queued events run first, while the windows and event points they may reach still exist.
    m_host->loop().processEvents();
    m_host->shutdownObjects();
  }
  m_host.reset();
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
  useCodePage(m_codePageBefore);
}

void HostFixture::open() {
  Host::Options o;
  o.profileDir = m_dir;
  o.clock = m_clock;
  o.terminate = [this](int code) { m_terminations.push_back(code); };
  m_host = Host::create(o);
}

void HostFixture::restart() {
  m_host->loop().processEvents();
  m_host->shutdownObjects();
  m_host.reset();
  open();
}

std::shared_ptr<Host> HostFixture::openAnother() {
  Host::Options o;
  o.profileDir = m_dir;
  o.clock = std::make_shared<FakeClock>();
  o.terminate = [](int) {};
  return Host::create(o);
}

std::shared_ptr<Application> HostFixture::app() {
  return m_host->application();
}

std::shared_ptr<NameSpace> HostFixture::ns() {
  return app()->GetNamespace("MAPI");
}

std::shared_ptr<MAPIFolder> HostFixture::folder(OlDefaultFolders defaultFolder) {
  return ns()->GetDefaultFolder(defaultFolder);
}

int HostFixture::pump() {
  int total = 0;
  // The cap of 1000 rounds stops events that always queue more from spinning forever.
  for (int round = 0; round < 1000; ++round) {
    int n = m_host->loop().processEvents();
    total += n;
    if (n == 0) break;
  }
  return total;
}

int HostFixture::advance(std::uint64_t ms) {
  int total = 0;
  // Step through the timers so that each due tick runs once.
  while (ms > 0) {
    std::int64_t next = m_host->loop().msToNextTimer();
    // Each step goes at most to the next due timer, and at least 1 ms, so a timer due now still
    // moves time. For example, 250 ms with a timer due in 100 runs as 100 and then 150.
    std::uint64_t step = next < 0 || static_cast<std::uint64_t>(next) > ms
                             ? ms
                             : std::max<std::uint64_t>(static_cast<std::uint64_t>(next), 1);
    m_clock->advance(step);
    ms -= step;
    total += pump();
  }
  return total + pump();
}

std::shared_ptr<MailItem> HostFixture::addMail(std::shared_ptr<MAPIFolder> folder,
                                               const std::string& subject,
                                               const std::string& body) {
  auto item = QueryInterface<MailItem>(folder->Items()->Add(olMailItem));
  item->SetSubject(subject);
  if (!body.empty()) item->SetBody(body);
  item->Save();
  return item;
}

}  // namespace mailhost
