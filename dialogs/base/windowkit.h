// The kit every window builds with: guarded slots (nothing a slot throws reaches Qt's event
// loop; each exception is logged with the window's prefix), the OK/Cancel row over
// QDialogButtonBox, and the widget makers (parent, name, design text). The size a window opens
// at is controls/windowfit.h's rule. GUI thread only.
#pragma once

#include <QDialogButtonBox>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QRadioButton;
class QScrollArea;
class QWidget;

namespace vel {

// Runs Body; whatever it throws stops here and is logged as "<Where> Exception <what>"
// ("<Where> Exception" for what is no std::exception).
void Guarded(const std::string& Where, const std::function<void()>& Body);

// Runs Body; whatever it throws stops here and is logged as Line, word for word.
void GuardedLine(const std::string& Line, const std::function<void()>& Body);

// The slots of one window, logged with its prefix: guard("bokClick", body) logs
// "<prefix>.bokClick Exception <what>".
class TSlotGuard {
 public:
  explicit constexpr TSlotGuard(const char* prefix) : m_prefix(prefix) {}

  void operator()(const char* name, const std::function<void()>& body) const;

  // Connects signal to body, run guarded under name while context lives.
  template <typename Sender, typename Signal>
  QMetaObject::Connection Connect(const Sender* sender, Signal signal, const QObject* context,
                                  const char* name, std::function<void()> body) const {
    return QObject::connect(sender, signal, context,
                            [guard = *this, name, body = std::move(body)] { guard(name, body); });
  }

 private:
  const char* m_prefix;
};

namespace uikit {

// A design text as shown (8-bit source text, read in the code page in use).
QString text(const char* designText);

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption);
QRadioButton* radioButton(QWidget* parent, const char* name, const char* caption);
// Shows its caption as plain text.
QLabel* label(QWidget* parent, const char* name, const char* caption);
// A button that never becomes the dialog's default (auto-default off).
QPushButton* button(QWidget* parent, const char* name, const char* caption);

// A dialog's OK and Cancel buttons, right-aligned in a QDialogButtonBox; OK is the default
// button, and Enter presses it also while Cancel has the focus (Cancel is no auto-default).
// The buttons keep the names the windows give them.
struct TOkCancelRow {
  QDialogButtonBox* Box;
  QPushButton* Ok;
  QPushButton* Cancel;
};
struct TOkCancelTexts {
  QString Ok = QStringLiteral("OK");
  QString Cancel = QStringLiteral("Cancel");
  const char* OkName = "bok";
  const char* CancelName = "bcancel";
};
TOkCancelRow okCancelRow(QWidget* parent, const TOkCancelTexts& texts = {});

// A "Close" button (bclose) that closes its window: for windows that end without OK or
// Cancel, where the window system's close button may be missing.
QPushButton* closeButton(QWidget* window);

// Puts content into a frameless scroll area that takes the content's place: the content
// keeps its layout and scrolls when the window is smaller than it. The area asks for the
// content's whole size (a window opens large enough where the screen has room) and needs
// little itself. Returns the area.
QScrollArea* scrolling(QWidget* content, QWidget* parent);

}  // namespace uikit
}  // namespace vel
