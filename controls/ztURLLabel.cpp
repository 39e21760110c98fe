/*
 * A plain-text label whose caption follows a stored address and whose click hands that address to
 * the shell service. Each setter updates the stored state, then calls applyCaption or applyLook,
 * which recompute the text, tooltip, font, colour and cursor from that state. ActsAsLink reads the
 * result of checkHandler, so checkHandler runs whenever setLinkType changes the type. Releasing
 * the left button inside the label emits OnClick, and when the label acts as a link AddressToOpen
 * goes to the shell service.
 */
#include "controls/ztURLLabel.h"

#include <QMouseEvent>

#include "controls/shellservice.h"

namespace vel {

const QString TztURLLabel::kWebPlaceholder = QStringLiteral("www.example.org");
const QString TztURLLabel::kMailPlaceholder = QStringLiteral("someone@example.org");

TztURLLabel::TztURLLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setOpenExternalLinks(false);
  setTextInteractionFlags(Qt::NoTextInteraction);
  // m_handlerAvailable starts false, and this call sets it true for the default lthttp before the
  // look is applied.
  checkHandler();
  m_passiveFont = LabelFont{font(), palette().color(QPalette::WindowText)};
  m_linkFont = m_passiveFont;
  m_linkFont.font.setUnderline(true);
  m_linkFont.color = QColor(0, 0, 255);
  // m_url is still empty, so the placeholder differs and setURL goes through, writing the caption
  // and m_displayed. The tooltip appears only with setURLAsHint(true), which acts because it
  // changes the false default.
  setURL(kWebPlaceholder);
  applyLook();
  setURLAsHint(true);
}

QString TztURLLabel::Prefix(TztLinkType t) {
  switch (t) {
    case lthttp:
      return QStringLiteral("http://");
    case ltmailto:
      return QStringLiteral("mailto:");
    case ltfile:
      return QStringLiteral("file://");
    case ltftp:
      return QStringLiteral("ftp://");
  }
  return QString();
}

void TztURLLabel::checkHandler() {
  // Web and mail addresses go to the desktop through the shell service; file and ftp
  // addresses are never opened, so they cannot act as links of their own accord.
  m_handlerAvailable = m_linkType == lthttp || m_linkType == ltmailto;
}

bool TztURLLabel::ActsAsLink() const {
  return m_labelType == Link || (m_labelType == Auto && m_handlerAvailable);
}

void TztURLLabel::applyFont(const LabelFont& f) {
  setFont(f.font);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, f.color);
  setPalette(pal);
}

void TztURLLabel::applyLook() {
  if (ActsAsLink()) {
    applyFont(m_linkFont);
    setCursor(Qt::PointingHandCursor);
  } else {
    applyFont(m_passiveFont);
    unsetCursor();
  }
}

void TztURLLabel::applyCaption() {
  const QString shown = m_showPrefix ? Prefix(m_linkType) + m_url : m_url;
  // Once setCaption has run, the caption stays and only m_displayed and the tooltip follow the
  // URL.
  if (!m_captionSet) QLabel::setText(shown);
  m_displayed = shown;
  setToolTip(m_urlAsHint ? m_displayed : QString());
}

void TztURLLabel::setURL(const QString& url) {
  if (url == m_url) return;
  if (url.contains('@')) m_linkType = ltmailto;
  // The '/' test runs after the '@' test, so an address holding both becomes lthttp; one holding
  // neither keeps the current type.
  if (url.contains('/')) m_linkType = lthttp;
  const QString head = url.left(7).toLower();
  m_url = head == "mailto:" || head == "http://" ? url.mid(7) : url;
  applyCaption();
}

void TztURLLabel::setLinkType(TztLinkType t) {
  if (t == m_linkType) return;
  m_linkType = t;
  checkHandler();
  // The placeholders swap with the type, so a fresh label shows an address of the right form; any
  // other URL is kept.
  if (t == lthttp && m_url == kMailPlaceholder) m_url = kWebPlaceholder;
  if (t == ltmailto && m_url == kWebPlaceholder) m_url = kMailPlaceholder;
  applyCaption();
}

void TztURLLabel::setLabelType(TztLabelType t) {
  if (t == m_labelType) return;
  m_labelType = t;
  applyLook();
}

void TztURLLabel::setShowPrefix(bool on) {
  m_showPrefix = on;
  applyCaption();
}

void TztURLLabel::setURLAsHint(bool on) {
  if (on == m_urlAsHint) return;
  m_urlAsHint = on;
  setToolTip(m_urlAsHint ? m_displayed : QString());
}

void TztURLLabel::setCaption(const QString& caption) {
  m_captionSet = true;
  QLabel::setText(caption);
}

void TztURLLabel::setLinkFont(const LabelFont& f) {
  m_linkFont = f;
  applyLook();
}

void TztURLLabel::setPassiveFont(const LabelFont& f) {
  m_passiveFont = f;
  applyLook();
}

QString TztURLLabel::AddressToOpen() const {
  // An https address keeps its own scheme (only "http://" is taken off by the URL writer).
  if (m_linkType == lthttp && m_url.left(8).toLower() == "https://") return m_url;
  return Prefix(m_linkType) + m_url;
}

void TztURLLabel::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  // The base handler runs first. A release outside the label, or with another button, does nothing
  // more.
  if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
  emit OnClick();
  if (ActsAsLink()) shellService().openUrl(AddressToOpen());
}

void TztURLLabel::mouseDoubleClickEvent(QMouseEvent* e) {
  emit OnDblClick();
  QLabel::mouseDoubleClickEvent(e);
}

}  // namespace vel
