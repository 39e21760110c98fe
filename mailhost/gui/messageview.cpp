#include "mailhost/gui/messageview.h"

#include <QDesktopServices>
#include <QTextDocument>

#include "mailhost/gui/messagecontent.h"

namespace mailhost {
namespace {

// Answers every resource request with nothing: remote images, style sheets and local files
// alike. An image is an empty pixel, not a null image: for a null one Qt would read the file
// of that name itself.
class SealedDocument final : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int type, const QUrl&) override {
    if (type == QTextDocument::ImageResource) {
      QImage blank(1, 1, QImage::Format_ARGB32);
      blank.fill(Qt::transparent);
      return blank;
    }
    return QByteArray();
  }
};

}  // namespace

MessageView::MessageView(QWidget* parent) : QTextBrowser(parent) {
  setObjectName("preview");
  setDocument(new SealedDocument(this));
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setReadOnly(true);
  m_opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  connect(this, &QTextBrowser::anchorClicked, this, &MessageView::linkClicked);
}

void MessageView::showContent(const MessageContent& content) {
  if (content.hasHtml && content.html.size() <= kMaxHtmlSize)
    setHtml(content.html);
  else
    setPlainText(content.text);
}

void MessageView::showNothing() {
  clear();
}

bool MessageView::isAllowedLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == "http" || scheme == "https" || scheme == "mailto");
}

void MessageView::linkClicked(const QUrl& url) {
  if (isAllowedLink(url) && m_opener) m_opener(url);
}

}  // namespace mailhost
