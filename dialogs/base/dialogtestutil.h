// Helpers for the dialog tests only: acting on a modal dialog from inside its run, and a
// language file for translation tests. Header-only; not part of the library.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/loggingTS.h"
#include "core/base/testutil.h"
#include "core/base/translate.h"
#include "dialogs/base/parentedwnd.h"

namespace vel::test {

// Calls fn with the next modal dialog other than `under` as soon as it is shown (the caller
// then runs the dialog, which starts the wait). Fails the test when none comes.
inline void whenModal(std::function<void(QWidget*)> fn, QWidget* under = nullptr) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  int tries = 0;
  QObject::connect(timer, &QTimer::timeout, [timer, fn, under, tries]() mutable {
    QWidget* w = QApplication::activeModalWidget();
    const bool found = w && w != under && w->isVisible();
    if (!found && ++tries < 400) return;
    timer->stop();
    timer->deleteLater();
    if (found)
      fn(w);
    else
      ADD_FAILURE() << "no modal dialog was shown";
  });
  timer->start();
}

// The child of w named name, of type T (fails the test when missing).
template <class T>
T* child(QWidget* w, const char* name) {
  T* c = w ? w->findChild<T*>(name) : nullptr;
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Runs the logger into folder for the lifetime of the object; Text stops it and returns
// every line written.
class ScopedLog {
 public:
  explicit ScopedLog(std::string folder) : m_folder(std::move(folder)) { StartLogger(m_folder); }
  ~ScopedLog() { StopLogger(); }
  ScopedLog(const ScopedLog&) = delete;
  ScopedLog& operator=(const ScopedLog&) = delete;
  std::string Text() {
    StopLogger();
    std::string all;
    for (const auto& f : std::filesystem::directory_iterator(m_folder))
      all += readFile(f.path().string());
    return all;
  }

 private:
  std::string m_folder;
};

// Records every help request (form help id, control help id) for the lifetime of the object.
class ScopedHelpRecorder {
 public:
  ScopedHelpRecorder() {
    SetHelpCallback([this](int32_t form, int32_t control) { asked.emplace_back(form, control); });
  }
  ~ScopedHelpRecorder() { SetHelpCallback(nullptr); }
  ScopedHelpRecorder(const ScopedHelpRecorder&) = delete;
  ScopedHelpRecorder& operator=(const ScopedHelpRecorder&) = delete;

  std::vector<std::pair<int, int>> asked;
};

// Loads lang/XX.ini with the given sections for the lifetime of the object.
class ScopedLanguage {
 public:
  ScopedLanguage(const ScopedFolders& folders, const std::string& content) {
    FreeLanguage();
    writeFile(folders.programFolder() + "lang/XX.ini", content);
    InitLanguage("XX");
  }
  ~ScopedLanguage() { FreeLanguage(); }
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;
};

// A data and a program folder of their own for a screenshot's window: create it before the
// window and make the window its parent, so the folders live as long as the window.
class FoldersHolder : public QObject {
 public:
  ScopedFolders folders;
};

}  // namespace vel::test
