#include "dialogs/base/parentedwnd.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHelpEvent>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "controls/windowfit.h"
#include "core/base/translate.h"
#include "dialogs/base/keyboardorder.h"
#include "dialogs/base/resources.h"

namespace vel {

namespace {

constexpr const char* kHelpContextProperty = "HelpContext";

THelpCallback& helpCallback() {
  static THelpCallback callback;
  return callback;
}

QIcon& formIcon() {
  static QIcon icon;
  return icon;
}

QWidget* ownerOf(std::uintptr_t handle) {
  if (handle == 0) return nullptr;
  QWidget* w = QWidget::find(static_cast<WId>(handle));
  return w ? w->window() : nullptr;
}

// The tab widget that shows page as a tab, and the tab's index.
std::pair<QTabWidget*, int> tabOfPage(QObject* control) {
  auto* page = qobject_cast<QWidget*>(control);
  if (!page) return {nullptr, -1};
  auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
  auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  if (!tabs) return {nullptr, -1};
  return {tabs, tabs->indexOf(page)};
}

// The text a control shows for Localize; null when the control has no such text.
QString controlText(QObject* control, int part) {
  if (part >= 0) {
    if (auto* tabs = qobject_cast<QTabWidget*>(control)) return tabs->tabText(part);
    if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->itemText(part);
    if (auto* tree = qobject_cast<QTreeWidget*>(control))
      return tree->headerItem() ? tree->headerItem()->text(part) : QString();
    if (auto* view = qobject_cast<QAbstractItemView*>(control))
      return view->model() ? view->model()->headerData(part, Qt::Horizontal).toString() : QString();
    return {};
  }
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title();
  if (auto* action = qobject_cast<QAction*>(control)) return action->text();
  if (auto* menu = qobject_cast<QMenu*>(control)) return menu->title();
  if (auto [tabs, index] = tabOfPage(control); tabs) return tabs->tabText(index);
  if (auto* w = qobject_cast<QWidget*>(control); w && w->isWindow()) return w->windowTitle();
  return {};
}

void setControlText(QObject* control, int part, const QString& text) {
  if (part >= 0) {
    if (auto* tabs = qobject_cast<QTabWidget*>(control)) {
      tabs->setTabText(part, text);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      combo->setItemText(part, text);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
      if (tree->headerItem()) tree->headerItem()->setText(part, text);
    } else if (auto* view = qobject_cast<QAbstractItemView*>(control)) {
      if (view->model()) view->model()->setHeaderData(part, Qt::Horizontal, text);
    }
    return;
  }
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(text);
  } else if (auto* action = qobject_cast<QAction*>(control)) {
    action->setText(text);
  } else if (auto* menu = qobject_cast<QMenu*>(control)) {
    menu->setTitle(text);
  } else if (auto [tabs, index] = tabOfPage(control); tabs) {
    tabs->setTabText(index, text);
  } else if (auto* w = qobject_cast<QWidget*>(control); w && w->isWindow()) {
    w->setWindowTitle(text);
  }
}

// The innermost page shown inside page: the shown page of the first tab widget shown in it,
// and so on down; page itself when it shows no tabs.
QWidget* innermostShownPage(QWidget* page) {
  for (;;) {
    QWidget* inner = nullptr;
    // Parents come before their children: the first one shown is the outermost.
    for (QTabWidget* tabs : page->findChildren<QTabWidget*>()) {
      if (tabs->currentWidget() && tabs->window() == page->window() && tabs->isVisibleTo(page)) {
        inner = tabs->currentWidget();
        break;
      }
    }
    if (!inner) return page;
    page = inner;
  }
}

// The first help id from w up its parents, stop excluded; 0 when none.
int32_t helpIdBelow(QWidget* w, const QWidget* stop) {
  for (; w && w != stop; w = w->parentWidget())
    if (const int32_t id = HelpContext(w); id != 0) return id;
  return 0;
}

// The control's help id, or the first one up its parents; -1 when none. Where tabs stand in
// the way, the innermost page they show speaks for them: for a tab widget and its tab bar
// (before the tab widget's own id), for a page without a help id of its own (its inner tabs),
// and for the window (a control outside every page, such as OK, gets the page shown).
int32_t controlHelpId(QWidget* control) {
  if (auto* bar = qobject_cast<QTabBar*>(control);
      bar && qobject_cast<QTabWidget*>(bar->parentWidget()))
    control = bar->parentWidget();
  for (QWidget* w = control; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    auto* tabs = qobject_cast<QTabWidget*>(w);
    const bool speaksLast = tabs || w->isWindow();
    if (!speaksLast)
      if (const int32_t id = HelpContext(w); id != 0) return id;
    QWidget* shown = nullptr;
    if (tabs)
      shown = tabs->currentWidget();
    else if (speaksLast || tabOfPage(w).first)
      shown = w;
    if (shown)
      if (const int32_t id = helpIdBelow(innermostShownPage(shown), w); id != 0) return id;
    if (speaksLast)
      if (const int32_t id = HelpContext(w); id != 0) return id;
  }
  return -1;
}

}  // namespace

void SetHelpCallback(THelpCallback callback) {
  helpCallback() = std::move(callback);
}

void LoadFormIcon(std::string_view resourceName) {
  const QImage picture = LoadResourceBitmap(resourceName);
  formIcon() = picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

const QIcon& FormIcon() {
  return formIcon();
}

void SetHelpContext(QWidget* control, int32_t helpContext) {
  if (control) control->setProperty(kHelpContextProperty, helpContext);
}

int32_t HelpContext(const QWidget* control) {
  return control ? control->property(kHelpContextProperty).toInt() : 0;
}

QString DisplayText(std::string_view text) {
  QString shown = ansiToQString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

QString TranslateText(std::string_view text, int group, int item, int index) {
  return DisplayText(Translate(text, group, item, index));
}

TParentedFormBase::TParentedFormBase(std::uintptr_t parentWindow)
    : QDialog(ownerOf(parentWindow)), m_parentWindow(parentWindow), m_owner(parentWidget()) {
  if (m_owner) m_owner->installEventFilter(this);
}

TParentedFormBase::~TParentedFormBase() {
  if (m_owner) m_owner->removeEventFilter(this);
}

void TParentedFormBase::Create() {
  CreateControls();
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setContext(Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, [this] { ShowHelpFor(focusWidget()); });
  if (!FormIcon().isNull()) setWindowIcon(FormIcon());
  FormCreate();
  // A click on a tab focuses its tab bar, so that F1 then asks for the page just shown. The
  // arrows of a row of tabs too long for the window are for the mouse (the keys move along
  // the row by themselves).
  for (QTabBar* bar : findChildren<QTabBar*>()) {
    bar->setFocusPolicy(Qt::StrongFocus);
    for (QToolButton* arrow : bar->findChildren<QToolButton*>()) arrow->setFocusPolicy(Qt::NoFocus);
  }
  m_created = true;
  ApplyKeyboardOrder(*this);
}

int TParentedFormBase::ShowModal() {
  const QPointer<TParentedFormBase> self(this);
  const int result = exec();
  return self ? result : mrCancel;
}

void TParentedFormBase::reject() {
  done(mrCancel);
}

void TParentedFormBase::ShowHelpFor(QWidget* control) {
  const THelpCallback& callback = helpCallback();
  if (!callback) return;
  callback(HelpContext(this), controlHelpId(control));
}

QString TParentedFormBase::designText(QObject* control, int part, const QString& current) {
  const auto key = qMakePair(control, part);
  auto it = m_designTexts.find(key);
  if (it == m_designTexts.end()) it = m_designTexts.insert(key, current);
  return *it;
}

void TParentedFormBase::Localize(int formId, std::initializer_list<TLocalizeItem> items) {
  Localize(formId, std::vector<TLocalizeItem>(items));
}

void TParentedFormBase::Localize(int formId, const std::vector<TLocalizeItem>& items) {
  for (const TLocalizeItem& entry : items) {
    if (!entry.control) continue;
    const QString design =
        designText(entry.control, entry.part, controlText(entry.control, entry.part));
    // Line breaks of program texts are CR LF.
    QString text = design;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    setControlText(entry.control, entry.part,
                   TranslateText(qStringToAnsi(text), formId, entry.item, 0));
  }
  // Fresh texts carry no mnemonics yet.
  if (m_created) ApplyKeyboardOrder(*this);
}

void TParentedFormBase::setVisible(bool visible) {
  if (visible && !isVisible()) uikit::sizeToContent(*this);
  QDialog::setVisible(visible);
}

bool TParentedFormBase::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::Show: {
      // The dialog's own showEvent places it first (a stored placement); then it must fit.
      const bool done = QDialog::event(e);
      if (!e->spontaneous()) uikit::fitIntoScreen(*this);
      return done;
    }
    case QEvent::QueryWhatsThis:
      e->accept();
      return true;
    case QEvent::WhatsThis: {
      // The help button, then a click: help for the control under the mouse.
      auto* help = static_cast<QHelpEvent*>(e);
      QWidget* control = childAt(help->pos());
      ShowHelpFor(control ? control : this);
      e->accept();
      return true;
    }
    default:
      return QDialog::event(e);
  }
}

bool TParentedFormBase::eventFilter(QObject* watched, QEvent* e) {
  if (watched == m_owner && e->type() == QEvent::Close && isVisible()) reject();
  return QDialog::eventFilter(watched, e);
}

}  // namespace vel
