/*
 * Tests MessageView: HTML shows its text, no script runs, and every image source (remote, file URL
 * or bare path) resolves to a 1×1 transparent pixel. Clicked links reach the opener only for http,
 * https and mailto. Plain text, and HTML over kMaxHtmlSize characters, show as plain text.
 */
#include "mailhost/gui/messageview.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>

#include "mailhost/gui/messagecontent.h"

using namespace mailhost;

namespace {

MessageContent html(const QString& body) {
  MessageContent c;
  c.hasHtml = true;
  c.html = body;
  c.text = "the text body";
  return c;
}

}  // namespace

TEST(MessageView, HtmlNeverFetchesRemoteOrLocalResources) {
  QTemporaryDir dir;
  const QString local = dir.filePath("secret.png");
  // A real image on disk, so a blank pixel in its place shows the file was not read.
  QImage(8, 8, QImage::Format_RGB32).save(local);
  MessageView view;
  view.showContent(
      html("<p>Hello <b>there</b></p>"
           "<img src=\"http://tracker.example/pixel.png\">"
           "<img src=\"file://" +
           local +
           "\">"
           "<img src=\"" +
           local +
           "\">"
           "<script>document.write('ran')</script>"
           "<style>p { background-image: url(https://tracker.example/bg) }</style>"));
  // Laid out and drawn, so that every image has been asked for.
  view.resize(400, 300);
  // Painting makes the document request each image through loadResource.
  view.grab();
  EXPECT_TRUE(view.toPlainText().contains("Hello there"));
  // Would contain "ran" only if the script had written it.
  EXPECT_FALSE(view.toPlainText().contains("ran"));
  for (const QString& url : {QString("http://tracker.example/pixel.png"), "file://" + local, local,
                             QString("https://tracker.example/bg")}) {
    // resource() returns what loadResource produced for that URL.
    const QImage shown =
        view.document()->resource(QTextDocument::ImageResource, QUrl(url)).value<QImage>();
    EXPECT_EQ(shown.size(), QSize(1, 1)) << url.toStdString() << ": a blank pixel in its place";
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0) << url.toStdString();
  }
}

TEST(MessageView, LinksOpenOnlyWhenClickedAndOnlyForTheWebAndMail) {
  MessageView view;
  std::vector<QUrl> opened;
  view.setLinkOpener([&](const QUrl& url) { opened.push_back(url); });
  view.showContent(html("<a href=\"https://bank.example/\">x</a>"));
  EXPECT_TRUE(opened.empty()) << "nothing opens by itself";
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {
      {"https://bank.example/login", true}, {"http://news.example/", true},
      {"mailto:ann@a.example", true},       {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},       {"ftp://files.example/x", false},
      {"smb://server/share", false},        {"relative/page.html", false},
  };
  for (const auto& c : cases) {
    opened.clear();
    // Emitting the signal reaches linkClicked as a click would.
    emit view.anchorClicked(QUrl(c.url));
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url;
  }
}

TEST(MessageView, PlainTextAndOversizedHtmlShowAsText) {
  MessageView view;
  MessageContent plain;
  // Markup in a plain-text body is shown literally, not parsed.
  plain.text = "<b>not bold</b>";
  view.showContent(plain);
  EXPECT_EQ(view.toPlainText(), "<b>not bold</b>");

  // kMaxHtmlSize characters plus the seven of the tags exceeds the cap, so the text body is shown.
  MessageContent big = html("<p>" + QString(MessageView::kMaxHtmlSize, 'x') + "</p>");
  view.showContent(big);
  EXPECT_EQ(view.toPlainText(), "the text body");
}
