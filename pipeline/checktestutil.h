// The message check test fixture: a mail host, a worker connected to it, and helpers that
// deliver, check and find messages in its store.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "core/base/clock.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/base/testutil.h"
#include "core/mail/outlookfolders.h"
#include "mailhost/api/outlook.h"
#include "mailhost/api/rot.h"
#include "mailhost/app/hostfixture.h"
#include "pipeline/checkmessage.h"
#include "pipeline/workerthread.h"

namespace vel {

using mailhost::MailItem;

// Returns a raw message text with CRLF line ends: one Received line with relay in brackets, the
// From, Subject and Message-ID given, a fixed To and Date, a blank line, then body. The Message-ID
// is wrapped in angle brackets here, so mid is passed without them.
inline std::string eml(const std::string& from, const std::string& subject, const std::string& mid,
                const std::string& body = "Hello there, this is the body.\r\n",
                const std::string& relay = "198.51.100.7") {
  return "Received: from mx.example.org (mx.example.org [" + relay +
         "]) by mail.example.net; Mon, 15 Jan 2024 11:00:00 +0000\r\n"
         "From: " + from + "\r\n"
         "To: bob@example.net\r\n"
         "Subject: " + subject + "\r\n"
         "Message-ID: <" + mid + ">\r\n"
         "Date: Mon, 15 Jan 2024 11:00:00 +0000\r\n"
         "\r\n" + body;
}

// Each test gets fresh folders, a fake clock and a host whose Application is registered as the
// running object. A test writes its ini files, calls start() once to build the worker, then calls
// run() for each message. All runs share the one TMessageCheck in check.
class CheckTest : public ::testing::Test {
 protected:
  // The host's 8-bit code page is codePage.
  explicit CheckTest(unsigned int codePage = 1252) : host(codePage) {}
  // The steps run in a fixed order. The data folder and logger come first so the worker has
  // somewhere to read and log. The host's Application is registered as the running object so the
  // worker's connection finds it rather than creating one. The folder helpers get the Application
  // before getfolderpathname needs it.
  void SetUp() override {
    std::filesystem::create_directories(data());
    // Every debug category is switched on when VEL_CHECK_LOG is set in the environment, else none.
    DebugFlags = getenv("VEL_CHECK_LOG") ? 0xFFFFFFFF : 0;
    StartLogger(folders.dir().path() + "logs");
    m_cookie = mailhost::RegisterActiveObject(mailhost::clsid::OutlookApplication, host.app());
    SetOutlookAPP4folders(host.app());
    const std::string inbox = getfolderpathname(
        JoinFolderEntry(host.folder(mailhost::olFolderInbox)->EntryID(),
                        host.folder(mailhost::olFolderInbox)->StoreID()));
    // top is the inbox path without its last segment; for example "a/b/Inbox" gives "a/b". A path
    // with no '/' stays whole, since rfind then returns npos.
    top = inbox.substr(0, inbox.rfind('/'));
  }
  // The worker leaves its host connection and is released before the running object is revoked and
  // the logger stops. The logs are copied to stderr only for a failed test run with VEL_CHECK_LOG
  // set.
  void TearDown() override {
    if (w) w->ExitOLConnection();
    w.reset();
    mailhost::RevokeActiveObject(m_cookie);
    SetOutlookAPP4folders(nullptr);
    StopLogger();
    if (getenv("VEL_CHECK_LOG") && HasFailure()) {
      for (const auto& f : std::filesystem::directory_iterator(folders.dir().path() + "logs"))
        std::cerr << test::readFile(f.path().string());
    }
    DebugFlags = 0;
  }

  std::string data() const { return folders.dataFolder(); }
  // Everything logged so far.
  std::string logText() {
    // Flushed first so lines still buffered are in the files, which are joined in directory order.
    FlushLogger();
    std::string text;
    for (const auto& f : std::filesystem::directory_iterator(folders.dir().path() + "logs"))
      text += test::readFile(f.path().string());
    return text;
  }
  void userIni(const std::string& extra) {
    const std::string debugging =
        getenv("VEL_CHECK_LOG") ? "[debugging]\r\nWorker Basics=Worker Basics\r\n" : "";
    // Overwrites user.ini on each call. [usermain] enabled=1 is always written, and extra follows
    // it, so extra may add whole sections.
    test::writeFile(data() + kUserIni, debugging + "[usermain]\r\nenabled=1\r\n" + extra);
  }
  void start() {
    w = TWorker::Create(true, check, false);
    w->InitOLConnection();
    // A key that names no item brings the worker to work: engines built, namespace open.
    w->AddEntry("00//00", kStampNow);
    // Gives the worker at most 20 steps to settle. A failing ASSERT here returns only from
    // start(), so the calling test goes on with a failure recorded.
    for (int i = 0; i < 20 && w->CurrentRunMode() != TRMWaiting; ++i) w->Step();
    ASSERT_EQ(w->CurrentRunMode(), TRMWaiting);
    ASSERT_NE(w->NameSpace(), nullptr);
  }
  // Starts with the shipped secure.ini, message security converting HTML, and
  // *@spam.example blacklisted.
  void startSecuringBlacklisted() {
    // The program folder may not exist yet, and copy_file would throw without it.
    std::filesystem::create_directories(folders.programFolder());
    std::filesystem::copy_file(std::string(VEL_TEST_SOURCE_DIR) + "/../data/secure.ini",
                               folders.programFolder() + kSecureIni,
                               std::filesystem::copy_options::overwrite_existing);
    test::writeFile(data() + kBlacklistOn, "*@spam.example\r\n");
    userIni("[blacklist]\r\nenabled=1\r\n[msgsecure]\r\nenabled=1\r\nhtmlconvert=1\r\n");
    start();
  }
  std::string keyOf(const std::shared_ptr<mailhost::OutlookItem>& item) {
    // A message key has the shape EntryID//StoreID, the same shape as the "00//00" key used in
    // start().
    return item->EntryID() + "//" + item->Parent()->StoreID();
  }
  std::shared_ptr<MailItem> deliver(const std::string& raw) {
    return mailhost::QueryInterface<MailItem>(host.deliver(raw));
  }
  // Delivers and checks; the item as it is afterwards (wherever it went), or null.
  std::shared_ptr<MailItem> run(const std::string& raw, const std::string& markers = "") {
    auto item = deliver(raw);
    // The subject is read before the check because the check may move the item or change its
    // subject. find() matches on the end of the subject, so a tagged "**SPAM** Offer" is still
    // found by "Offer".
    const std::string subject = item->Subject();
    check->CheckMessageItem(*w, markers + keyOf(item));
    return find(subject);
  }
  // The first item whose subject ends with Subject, searched through the whole store.
  std::shared_ptr<MailItem> find(const std::string& subject) {
    // Walks the store depth-first from each root with 1-based collections. The first match ends
    // the search; if it lies in Deleted Items the result is null, even when a later folder holds
    // another match.
    std::function<std::shared_ptr<MailItem>(const std::shared_ptr<mailhost::MAPIFolder>&)> walk =
        [&](const std::shared_ptr<mailhost::MAPIFolder>& f) -> std::shared_ptr<MailItem> {
      auto items = f->Items();
      for (int i = 1; i <= items->Count(); ++i) {
        auto m = mailhost::QueryInterface<MailItem>(items->Item(i));
        if (m && m->Subject().ends_with(subject)) {
          if (f->EntryID() == host.folder(mailhost::olFolderDeletedItems)->EntryID()) return nullptr;
          return m;
        }
      }
      auto subs = f->Folders();
      for (int i = 1; i <= subs->Count(); ++i)
        if (auto m = walk(subs->Item(i))) return m;
      return nullptr;
    };
    auto roots = host.ns()->Folders();
    for (int i = 1; i <= roots->Count(); ++i)
      if (auto m = walk(roots->Item(i))) return m;
    return nullptr;
  }
  static std::string prop(const std::shared_ptr<mailhost::OutlookItem>& item,
                          const std::string& name) {
    auto p = item->UserProperties()->Item(name);
    return p ? p->Value().toString() : std::string("<none>");
  }
  static std::string folderPath(const std::shared_ptr<mailhost::OutlookItem>& item) {
    return getfolderpathname(JoinFolderEntry(item->Parent()->EntryID(), item->Parent()->StoreID()));
  }
  // A count as the statistics file shows it once the worker has saved its results.
  int64_t stat(const std::string& section, const std::string& key) {
    // Results are saved first so the counts are on disk. The file is named by the month of the
    // fake clock, for example 2024-01.ini, and a missing key reads as 0.
    if (w) w->SaveResults(true);
    TMemIniFile ini(data() + kStatisticsFolder + FormatDateTime("yyyy-mm", Now()) + ".ini");
    return ini.ReadInteger(section, key, 0);
  }

  test::ScopedFolders folders;
  FakeClock fake;  // 2024-01-15 12:00
  // Declared after fake, so fake is built before scoped and outlives it; members are built in
  // declaration order.
  ScopedClock scoped{fake};
  mailhost::HostFixture host;
  uint32_t m_cookie = 0;
  std::string top;
  std::shared_ptr<TMessageCheck> check = std::make_shared<TMessageCheck>();
  // Empty until start(), and reset in TearDown.
  std::shared_ptr<TWorker> w;
};

}  // namespace vel
