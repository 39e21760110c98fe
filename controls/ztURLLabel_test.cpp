/*
 * Drives TztURLLabel through its setters and simulated clicks. It covers how setURL picks the type
 * and strips schemes, which clicks reach a recording shell service, how the look follows the label
 * type, how caption, prefix and tooltip interact, and that placeholders swap and the text stays
 * plain.
 */
#include "controls/ztURLLabel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "controls/shellservice.h"

namespace vel {
namespace {

TEST(ztURLLabel, UrlWriterPicksTheLinkTypeAndDropsThePrefix) {
  struct Case {
    const char* url;
    TztLinkType type;
    const char* stored;
  } cases[] = {
      {"mailto:info@example.org", ltmailto, "info@example.org"},
      {"MAILTO:info@example.org", ltmailto, "info@example.org"},
      {"info@example.org", ltmailto, "info@example.org"},
      {"http://example.org/a", lthttp, "example.org/a"},
      {"https://example.org/a", lthttp, "https://example.org/a"},
      {"http://user@example.org/", lthttp, "user@example.org/"},  // "/" wins over "@"
      {"example.org", lthttp, "example.org"},                     // no hint: the type stays
  };
  for (const Case& c : cases) {
    // A fresh label for each case, since the type a previous setURL left behind would decide the
    // "example.org" case.
    TztURLLabel label;
    label.setURL(c.url);
    EXPECT_EQ(label.LinkType(), c.type) << c.url;
    EXPECT_EQ(label.URL(), c.stored) << c.url;
    EXPECT_EQ(label.text(), c.stored) << c.url;
    // With no prefix and no set caption, text and tooltip both equal the stored URL. The tooltip
    // is shown because the constructor turns URLAsHint on.
    EXPECT_EQ(label.toolTip(), c.stored) << c.url;
  }
}

TEST(ztURLLabel, ClicksOpenWebAndMailAddressesOnly) {
  struct Case {
    const char* url;
    TztLinkType type;
    TztLabelType labelType;
    const char* opened;  // nullptr: nothing opened
  } cases[] = {
      {"example.org/spam", lthttp, Auto, "http://example.org/spam"},
      {"https://example.org/", lthttp, Auto, "https://example.org/"},
      {"info@example.org", ltmailto, Auto, "mailto:info@example.org"},
      {"example.org/spam", lthttp, Passive, nullptr},
      {"/etc/passwd", ltfile, Auto, nullptr},  // not a link of its own accord
      {"/etc/passwd", ltfile, Link, nullptr},  // forced link look, still never opened
      {"example.org/pub", ltftp, Link, nullptr},
      {"example.org/x\" ; rm -rf ~", lthttp, Link, nullptr},
  };
  for (const Case& c : cases) {
    RecordingShellService shell;
    // The recording service is installed for this case only, and the previous one is restored when
    // the case ends.
    ScopedUiService<ShellService> use(shell);
    TztURLLabel label;
    label.setURL(c.url);
    label.setLinkType(c.type);
    label.setLabelType(c.labelType);
    QSignalSpy clicks(&label, &TztURLLabel::OnClick);
    // QTest::mouseClick presses and releases at the widget's centre, inside rect(), so the release
    // emits OnClick.
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1) << c.url;
    // An empty list means nothing was opened. This holds even in the Link cases, where the label
    // acts as a link and passes the address on.
    EXPECT_EQ(shell.openedUrls, c.opened ? QStringList{c.opened} : QStringList()) << c.url;
  }
}

TEST(ztURLLabel, LookFollowsTheLabelType) {
  TztURLLabel label;
  EXPECT_TRUE(label.ActsAsLink());
  EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(label.font().underline());
  label.setLabelType(Passive);
  EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);
  EXPECT_FALSE(label.font().underline());
  // Switching to ltfile reruns checkHandler, so Auto stops acting as a link while Link still does.
  label.setLinkType(ltfile);
  label.setLabelType(Auto);
  EXPECT_FALSE(label.ActsAsLink());
  label.setLabelType(Link);
  EXPECT_TRUE(label.ActsAsLink());
}

TEST(ztURLLabel, CaptionPrefixAndHint) {
  TztURLLabel label;
  label.setURL("example.org/pub");
  label.setLinkType(ltftp);
  label.setShowPrefix(true);
  EXPECT_EQ(label.text(), "ftp://example.org/pub");
  label.setCaption("Download");
  label.setURL("example.org/other");
  EXPECT_EQ(label.text(), "Download");
  EXPECT_EQ(label.toolTip(), "http://example.org/other");
  label.setURLAsHint(false);
  EXPECT_EQ(label.toolTip(), "");
}

TEST(ztURLLabel, PlaceholdersFollowTheLinkType) {
  TztURLLabel label;
  EXPECT_EQ(label.URL(), TztURLLabel::kWebPlaceholder);
  label.setLinkType(ltmailto);
  EXPECT_EQ(label.URL(), TztURLLabel::kMailPlaceholder);
  label.setLinkType(lthttp);
  EXPECT_EQ(label.URL(), TztURLLabel::kWebPlaceholder);
}

TEST(ztURLLabel, TextIsNeverRich) {
  TztURLLabel label;
  // The '/' makes the type lthttp; the check is that the format stays Qt::PlainText.
  label.setURL("<b>bold</b>@example.org");
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace vel
