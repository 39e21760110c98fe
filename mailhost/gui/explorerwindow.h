// The window of one explorer: the folder tree of every store with its counts, the message
// list of the current folder (its selection is the explorer's Selection), a preview of the
// current message, the command bars and, in the corner of the menu bar, the caption status
// the add-in paints. Everything the user does goes through the explorer object (so the
// add-ins hear of it as they would headless); the window follows the explorer's events and
// the store's changes. UI thread only.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "mailhost/api/events.h"
#include "mailhost/gui/messagelistview.h"
#include "mailhost/gui/messageview.h"

class QLabel;
class QModelIndex;

namespace mailhost {

class CommandBarView;
class ExplorerImpl;
class FolderTree;
class Host;
class MessageListModel;
class PacedCall;
class PreviewHeader;
class WindowSink;

class ExplorerWindow final : public QMainWindow {
  Q_OBJECT

 public:
  ExplorerWindow(Host& host, std::shared_ptr<ExplorerImpl> explorer, QWidget* parent = nullptr);
  ~ExplorerWindow() override;

  const std::shared_ptr<ExplorerImpl>& explorer() const { return m_explorer; }

  // The store changed (the windowed host passes its view's calls on).
  void itemAdded(std::int64_t folder, std::int64_t item);
  void itemChanged(std::int64_t folder, std::int64_t item);
  void itemRemoved(std::int64_t folder, std::int64_t item);
  void foldersChanged();
  // The caption status text.
  void showCaptionStatus(const QString& text);
  // A notice in the status bar (an import's progress, its summary) for a while, beside the
  // item counts.
  void showNotice(const QString& text);
  void setLinkOpener(MessageView::LinkOpener opener);

  // The parts, for the host and the tests.
  FolderTree& folders() const { return *m_folders; }
  MessageListView& messages() const { return *m_messages; }
  MessageListModel& messageModel() const { return *m_model; }
  MessageView& preview() const { return *m_preview; }
  PreviewHeader& previewHeader() const { return *m_previewHeader; }
  // "7 Items, 5 Unread" of the folder shown.
  QLabel& itemCount() const { return *m_itemCount; }
  QLabel& captionStatus() const { return *m_caption; }
  CommandBarView& commandBars() const { return *m_bars; }
  // Store changes wait for the list's or the folder counts' next refresh.
  bool refreshPending() const;
  // The item ids of the list in the order shown.
  std::vector<std::int64_t> shownItems() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void explorerEvent(DispId id);
  void updateCounts();
  void folderChosen(std::int64_t folder);
  void followFolder();
  void followSelection();
  void selectionMade();
  void showCurrent();
  // Opens each message in a window of its own (the one it has, when open), as read.
  void openItems(const std::vector<std::int64_t>& ids);
  static std::int64_t itemOf(const QModelIndex& index);
  void countsChanged();
  void folderCountChanged(std::int64_t folder);
  std::vector<std::int64_t> selectedItems() const;

  Host& m_host;
  const std::shared_ptr<ExplorerImpl> m_explorer;
  FolderTree* m_folders = nullptr;
  MessageListView* m_messages = nullptr;
  MessageListModel* m_model = nullptr;
  MessageView* m_preview = nullptr;
  PreviewHeader* m_previewHeader = nullptr;
  QLabel* m_caption = nullptr;
  CommandBarView* m_bars = nullptr;
  std::shared_ptr<WindowSink> m_sink;
  std::int64_t m_previewed = 0;
  bool m_applyingSelection = false;
  bool m_closed = false;
  std::set<std::int64_t> m_staleCounts;  // folders whose counts are read at the next refresh
  PacedCall* m_countRefresh = nullptr;
  QLabel* m_itemCount = nullptr;
};

}  // namespace mailhost
