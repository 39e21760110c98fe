// Shows a message body so that mail content never runs or fetches anything: HTML through
// Qt's own rich-text rendering (no scripts) with every external resource refused (no
// network, no local files), plain text as plain text, links opened only when the user
// clicks one and only for http, https and mailto. UI thread only.
#pragma once

#include <QTextBrowser>
#include <functional>

namespace mailhost {

struct MessageContent;

class MessageView final : public QTextBrowser {
  Q_OBJECT

 public:
  // Larger HTML bodies are shown as their plain text.
  static constexpr qsizetype kMaxHtmlSize = 4 * 1024 * 1024;
  using LinkOpener = std::function<void(const QUrl&)>;

  explicit MessageView(QWidget* parent = nullptr);

  void showContent(const MessageContent& content);
  void showNothing();
  // What a click on an allowed link does (QDesktopServices::openUrl by default).
  void setLinkOpener(LinkOpener opener) { m_opener = std::move(opener); }
  static bool isAllowedLink(const QUrl& url);

 private:
  void linkClicked(const QUrl& url);
  LinkOpener m_opener;
};

}  // namespace mailhost
