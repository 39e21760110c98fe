// The windowed host: Qt windows for a Host's explorers and inspectors, the system clipboard
// behind its clipboard service, its caption status in the explorer windows, and its built-in
// commands (File > Import, New Mail Message, Tools > COM Add-ins). The host's event loop runs
// inside Qt's. Create on the UI thread after the QApplication and before the HostRunner starts
// (so the main explorer gets its window at once); destroy before the Host.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mailhost/gui/messageview.h"
#include "mailhost/gui/qteventbridge.h"

class QWidget;

namespace mailhost {

class Dispatch;
class ExplorerImpl;
class ExplorerWindow;
class Host;
class HostRunner;
class ImportJob;
class InspectorImpl;
class InspectorWindow;

class WindowedHost final : public QObject {
  Q_OBJECT

 public:
  // runner: what Tools > COM Add-ins drives (none: the command does nothing).
  WindowedHost(std::shared_ptr<Host> host, HostRunner* runner, QObject* parent = nullptr);
  ~WindowedHost() override;
  WindowedHost(const WindowedHost&) = delete;
  WindowedHost& operator=(const WindowedHost&) = delete;

  std::vector<ExplorerWindow*> explorerWindows() const;
  std::vector<InspectorWindow*> inspectorWindows() const;
  ExplorerWindow* windowOf(const ExplorerImpl& explorer) const;
  InspectorWindow* windowOf(const InspectorImpl& inspector) const;

  // What File > Import delivers (a file dialog by default).
  using FileChooser = std::function<QStringList(QWidget* parent)>;
  void setFileChooser(FileChooser chooser) { m_chooseFiles = std::move(chooser); }
  // What a click on a link in a message does (the desktop's browser by default).
  void setLinkOpener(MessageView::LinkOpener opener);

  // Delivers mail (message files, folders of them, Maildirs, mbox files) into a folder, a
  // message per turn of the loop; progress shows in the window's status bar.
  ImportJob* importMail(std::int64_t folder, const std::vector<std::filesystem::path>& paths,
                        ExplorerWindow* window);

  QtEventBridge& bridge() { return m_bridge; }

 private:
  class Windows;
  class StoreView;

  bool runCommand(const std::string& command, const std::shared_ptr<Dispatch>& window);
  void explorerOpened(const std::shared_ptr<ExplorerImpl>& explorer);
  void inspectorOpened(const std::shared_ptr<InspectorImpl>& inspector);
  void captionChanged();

  const std::shared_ptr<Host> m_host;
  HostRunner* const m_runner;
  QtEventBridge m_bridge;
  std::unique_ptr<Windows> m_windows;
  std::shared_ptr<StoreView> m_view;
  std::vector<QPointer<ExplorerWindow>> m_explorerWindows;
  std::vector<QPointer<InspectorWindow>> m_inspectorWindows;
  FileChooser m_chooseFiles;
  MessageView::LinkOpener m_openLink;
};

}  // namespace mailhost
