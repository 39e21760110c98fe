// TztURLLabel: a label that shows a web or mail address and opens it when clicked.
// It looks like a link (LinkFont, hand cursor) when LabelType is Link, or Auto and the link
// type can be opened; otherwise PassiveFont and the normal cursor.
// Opening goes through shellService() (shellservice.h), which opens http, https and mailto
// addresses only: file and ftp addresses never open. A click raises OnClick first.
// The caption follows URL (with the scheme when ShowPrefix) until Caption is set directly.
// The text is always plain (no rich text, no accelerator). GUI thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace vel {

enum TztLabelType { Auto, Passive, Link };
enum TztLinkType { lthttp, ltmailto, ltfile, ltftp };

class TztURLLabel : public QLabel {
  Q_OBJECT

 public:
  // A font with its colour, as the label's fonts carry one.
  struct LabelFont {
    QFont font;
    QColor color;
  };
  static const QString kWebPlaceholder;
  static const QString kMailPlaceholder;

  explicit TztURLLabel(QWidget* parent = nullptr);

  QString URL() const { return m_url; }
  void setURL(const QString& url);
  TztLinkType LinkType() const { return m_linkType; }
  void setLinkType(TztLinkType t);
  TztLabelType LabelType() const { return m_labelType; }
  void setLabelType(TztLabelType t);
  bool ShowPrefix() const { return m_showPrefix; }
  void setShowPrefix(bool on);
  bool URLAsHint() const { return m_urlAsHint; }
  void setURLAsHint(bool on);
  QString Caption() const { return text(); }
  void setCaption(const QString& caption);
  const LabelFont& LinkFont() const { return m_linkFont; }
  void setLinkFont(const LabelFont& f);
  const LabelFont& PassiveFont() const { return m_passiveFont; }
  void setPassiveFont(const LabelFont& f);

  // The address shown (hint) and the one a click opens.
  QString DisplayedAddress() const { return m_displayed; }
  QString AddressToOpen() const;
  bool ActsAsLink() const;
  bool HandlerAvailable() const { return m_handlerAvailable; }
  static QString Prefix(TztLinkType t);

 signals:
  void OnClick();
  void OnDblClick();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void checkHandler();
  void applyLook();
  void applyCaption();
  void applyFont(const LabelFont& f);

  QString m_url;
  QString m_displayed;
  bool m_captionSet = false;
  bool m_handlerAvailable = false;
  bool m_urlAsHint = false;
  bool m_showPrefix = false;
  TztLabelType m_labelType = Auto;
  TztLinkType m_linkType = lthttp;
  LabelFont m_linkFont;
  LabelFont m_passiveFont;
};

}  // namespace vel
