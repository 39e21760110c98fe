// Helpers for the tests of the filter windows only: a message in a real mail host store, a
// data folder of its own, rules in filter.dat, and a guard that records (and closes) any
// modal dialog that should not have been shown. Header-only; not part of the library.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/testutil.h"
#include "core/engines/filter.h"
#include "core/engines/filterlist.h"
#include "core/engines/rulestestutil.h"
#include "mailhost/app/hostfixture.h"

namespace vel::test {

inline const char* const kSpamMessage =
    "Received: from mx.pills.example (mx.pills.example [192.0.2.7]) by in.example.net\r\n"
    "From: \"Cheap Pills\" <offers@pills.example>\r\n"
    "To: Ann <ann@example.net>\r\n"
    "Subject: Buy cheap pills now\r\n"
    "Message-ID: <m1@pills.example>\r\n"
    "X-Mailer: BulkSender 3\r\n"
    "1st-Field: digits first\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "Dear friend,\r\nour pills are cheap.\r\n";

// A data folder of its own and a mail host holding kSpamMessage.
class FilterWorld {
 public:
  FilterWorld() : mail(std::dynamic_pointer_cast<mailhost::MailItem>(host.deliver(kSpamMessage))) {}

  std::string filterDat() const { return folders.dataFolder() + kFilterDat; }
  // Writes the rules to filter.dat.
  void writeRules(std::vector<std::unique_ptr<TFilter>> rules) {
    TFilterlist list;
    for (auto& r : rules) list.Add(std::move(r));
    std::filesystem::create_directories(folders.dataFolder());
    ASSERT_TRUE(list.savetofile(filterDat()));
  }
  // The rules of filter.dat (as the settings and the tester load them).
  std::unique_ptr<TFilterlist> readRules() const {
    auto list = std::make_unique<TFilterlist>();
    list->loadfromfile(filterDat(), true, true, 0);
    return list;
  }

  ScopedFolders folders;
  mailhost::HostFixture host;
  std::shared_ptr<mailhost::MailItem> mail;
};

// The same, owned by a screenshot's window (kept as long as the window).
class FilterWorldHolder : public QObject {
 public:
  FilterWorld world;
};

// While it lives, every modal dialog that appears is recorded and closed.
class UnexpectedModal {
 public:
  UnexpectedModal() {
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (w && w != m_under && w->isVisible()) {
        m_shown.push_back(w->objectName().toStdString());
        w->close();
      }
    });
    m_timer.start();
  }
  // The modal dialog that is expected to stay (the one under test).
  explicit UnexpectedModal(QWidget* under) : UnexpectedModal() { m_under = under; }
  const std::vector<std::string>& shown() {
    QApplication::processEvents();
    return m_shown;
  }

 private:
  QTimer m_timer;
  QWidget* m_under = nullptr;
  std::vector<std::string> m_shown;
};

}  // namespace vel::test
