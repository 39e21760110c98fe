// The window of one inspector: the message's header lines, its body (shown safely, as in the
// explorer's preview), its attachments and the window's command bars (File > Close among
// them). Closing it (also by Esc or Ctrl+W) closes the inspector (its Close event reaches the
// add-ins); the window follows the inspector's own Close and Activate. UI thread only.
#pragma once

#include <QMainWindow>
#include <memory>

#include "mailhost/api/events.h"
#include "mailhost/gui/messageview.h"

class QFormLayout;
class QLabel;
class QListWidget;

namespace mailhost {

class CommandBarView;
class Host;
class InspectorImpl;
class WindowSink;

class InspectorWindow final : public QMainWindow {
  Q_OBJECT

 public:
  InspectorWindow(Host& host, std::shared_ptr<InspectorImpl> inspector, QWidget* parent = nullptr);
  ~InspectorWindow() override;

  const std::shared_ptr<InspectorImpl>& inspector() const { return m_inspector; }
  MessageView& body() const { return *m_body; }
  void setLinkOpener(MessageView::LinkOpener opener);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void inspectorEvent(DispId id);
  QLabel* addHeader(QFormLayout& form, const QString& name, const QString& label);

  Host& m_host;
  const std::shared_ptr<InspectorImpl> m_inspector;
  MessageView* m_body = nullptr;
  QListWidget* m_attachments = nullptr;
  CommandBarView* m_bars = nullptr;
  std::shared_ptr<WindowSink> m_sink;
  bool m_closed = false;
};

}  // namespace mailhost
