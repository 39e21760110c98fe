/*
 * Implements the window kit: guards that run a body and log what it throws, a slot guard that puts
 * the window's prefix before each slot name, and the uikit makers that create named child widgets
 * from 8-bit design texts. okCancelRow and closeButton set up the standard buttons, and scrolling
 * wraps content in a scroll area whose size hint asks for the whole content.
 */
#include "dialogs/base/windowkit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <exception>

#include "controls/uitext.h"
#include "core/base/loggingTS.h"

namespace vel {

void Guarded(const std::string& Where, const std::function<void()>& Body) {
  try {
    Body();
  } catch (const std::exception& e) {
    // Where, the word Exception and what(), each separated by one space.
    Log(Where + " Exception " + e.what());
  } catch (...) {
    // A throw of anything else has no message to add, so the line ends after Exception.
    Log(Where + " Exception");
  }
}

void GuardedLine(const std::string& Line, const std::function<void()>& Body) {
  try {
    Body();
  } catch (...) {
    // The exception's own message is dropped; only Line is logged.
    Log(Line);
  }
}

void TSlotGuard::operator()(const char* name, const std::function<void()>& body) const {
  // Prefix "Tfsample" and name "bokClick" log under "Tfsample.bokClick".
  Guarded(std::string(m_prefix) + "." + name, body);
}

namespace uikit {

QString text(const char* designText) {
  return ansiToQString(designText);
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption) {
  auto* box = new QCheckBox(text(caption), parent);
  box->setObjectName(name);
  return box;
}

QRadioButton* radioButton(QWidget* parent, const char* name, const char* caption) {
  auto* radio = new QRadioButton(text(caption), parent);
  radio->setObjectName(name);
  return radio;
}

QLabel* label(QWidget* parent, const char* name, const char* caption) {
  auto* l = new QLabel(text(caption), parent);
  l->setObjectName(name);
  // Plain text keeps markup characters in a caption from being rendered.
  l->setTextFormat(Qt::PlainText);
  return l;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(text(caption), parent);
  b->setObjectName(name);
  // Without auto-default, focus on this button does not make Enter press it instead of the
  // dialog's default.
  b->setAutoDefault(false);
  return b;
}

TOkCancelRow okCancelRow(QWidget* parent, const TOkCancelTexts& texts) {
  auto* box = new QDialogButtonBox(parent);
  box->setObjectName("pokcancel");
  auto* ok = new QPushButton(texts.Ok, box);
  ok->setObjectName(texts.OkName);
  // OK becomes the button Enter presses; turning off Cancel's auto-default keeps focus from
  // handing that role to Cancel.
  ok->setDefault(true);
  auto* cancel = new QPushButton(texts.Cancel, box);
  cancel->setObjectName(texts.CancelName);
  cancel->setAutoDefault(false);
  // The roles make the box emit accepted() and rejected() for these buttons and order them by the
  // platform's layout.
  box->addButton(ok, QDialogButtonBox::AcceptRole);
  box->addButton(cancel, QDialogButtonBox::RejectRole);
  return {box, ok, cancel};
}

QPushButton* closeButton(QWidget* window) {
  auto* close = new QPushButton(QStringLiteral("Close"), window);
  close->setObjectName("bclose");
  close->setAutoDefault(false);
  // With the window as context, the connection goes away when the window is destroyed.
  QObject::connect(close, &QPushButton::clicked, window, [window] { window->close(); });
  return close;
}

namespace {

// Asks for its content's whole size (QScrollArea caps its hint at a few dozen lines).
class TContentScrollArea final : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

  QSize sizeHint() const override {
    const QWidget* content = widget();
    if (!content) return QScrollArea::sizeHint();
    // frameWidth counts once per side.
    const int frame = 2 * frameWidth();
    // The largest of the hint, minimum hint and set minimum, so a page sized only by
    // setMinimumSize is still asked for in full.
    const QSize need = content->sizeHint()
                           .expandedTo(content->minimumSizeHint())
                           .expandedTo(content->minimumSize());
    return need + QSize(frame, frame);
  }
};

}  // namespace

QScrollArea* scrolling(QWidget* content, QWidget* parent) {
  auto* area = new TContentScrollArea(parent);
  // The area's name is the content's plus "scroll": "tspage" becomes "tspagescroll".
  area->setObjectName(content->objectName() + QStringLiteral("scroll"));
  area->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's size down to its minimum; below that the scroll bars take
  // over.
  area->setWidgetResizable(true);
  // Not a Tab stop of its own: the focus moves through the content, which scrolls to it.
  area->setFocusPolicy(Qt::NoFocus);
  // The content's own background shows through.
  area->setBackgroundRole(QPalette::NoRole);
  area->viewport()->setAutoFillBackground(false);
  area->setWidget(content);
  return area;
}

}  // namespace uikit
}  // namespace vel
