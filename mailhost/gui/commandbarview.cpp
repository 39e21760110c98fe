/*
 * Mirrors a command-bar object model into a QMainWindow's menu bar and tool bars, and passes the
 * user's clicks, moves and hides back into it. Changes to the bars can come from any thread; they
 * reach the view through a listener that posts one refresh to the UI loop. The refresh compares a
 * structural fingerprint of the bars with the last one. It tears down and recreates the Qt menus,
 * tool bars and actions only when the fingerprint differs, and it always reapplies captions,
 * icons, state and places. Each drawn control has a ControlView in m_controls and each drawn tool
 * bar a BarView in m_barViews; rebuild fills both together.
 */
#include "mailhost/gui/commandbarview.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <atomic>
#include <cstdio>
#include <exception>
#include <sstream>

#include "mailhost/app/commandbarsimpl.h"
#include "mailhost/app/eventloop.h"
#include "mailhost/gui/guitext.h"

namespace mailhost {

// The listener's link back to the view: coalesces a burst of changes into one redraw.
struct CommandBarView::Pending {
  // Set by the first change of a burst and cleared by the posted task, so further changes before
  // that task runs post nothing more.
  std::atomic<bool> queued{false};
  // Cleared by the destructor, so a task already posted finds no view to refresh.
  CommandBarView* view = nullptr;  // UI thread only
};

namespace {

// Cap on pop-up nesting: deeper pop-ups are drawn as empty menus and their contents are left out
// of the structure string, which bounds both walks however deep the pop-ups nest.
constexpr int kMaxMenuDepth = 16;
// A bar of exactly this name becomes the window's menu bar instead of a tool bar.
constexpr const char* kMenuBarName = "Menu Bar";

// Any position other than left, right and bottom docks at the top.
Qt::ToolBarArea areaOf(int position) {
  switch (position) {
    case msoBarLeft:
      return Qt::LeftToolBarArea;
    case msoBarRight:
      return Qt::RightToolBarArea;
    case msoBarBottom:
      return Qt::BottomToolBarArea;
    default:
      return Qt::TopToolBarArea;
  }
}

// The inverse of areaOf; NoToolBarArea gives msoBarTop just as the top area does.
int positionOf(Qt::ToolBarArea area) {
  switch (area) {
    case Qt::LeftToolBarArea:
      return msoBarLeft;
    case Qt::RightToolBarArea:
      return msoBarRight;
    case Qt::BottomToolBarArea:
      return msoBarBottom;
    default:
      return msoBarTop;
  }
}

// The host's own buttons carry the platform's icons; an add-in gives its faces.
QIcon builtInIcon(int id) {
  QStyle* style = QApplication::style();
  switch (id) {
    case kIdNewMail:
      return style->standardIcon(QStyle::SP_FileIcon);
    case kIdImport:
      return style->standardIcon(QStyle::SP_DialogOpenButton);
    case kIdQuit:
      return style->standardIcon(QStyle::SP_DialogCloseButton);
    default:
      return {};
  }
}

// Controls that are not buttons get no icon. A button's face, with its mask if there is one, is
// turned into an image. When there is no face or the image is null, the built-in icon for the
// control's Id is used, which is empty for ids builtInIcon does not know.
QIcon iconOf(CommandBarControl& control) {
  auto* button = dynamic_cast<CommandBarButton*>(&control);
  if (!button) return {};
  if (auto face = button->Face()) {
    auto mask = button->Mask();
    QImage image = toImage(*face, mask.get());
    if (!image.isNull()) return QIcon(QPixmap::fromImage(image));
  }
  return builtInIcon(control.Id());
}

// What the action is called in the window (tests find it by this name).
QString nameOf(CommandBarControl& control) {
  // An empty caption falls back to the tooltip, so a button with only a tooltip is found by its
  // tooltip.
  const std::string caption = control.Caption();
  return fromAnsi(caption.empty() ? control.TooltipText() : caption);
}

}  // namespace

// Parented to the window, so Qt deletes the view along with it.
CommandBarView::CommandBarView(EventLoop& loop, std::shared_ptr<CommandBarsImpl> bars,
                               QMainWindow& window)
    : QObject(&window),
      m_bars(std::move(bars)),
      m_window(window),
      m_pending(std::make_shared<Pending>()) {
  m_pending->view = this;
  // The listener holds Pending only weakly, so a listener call or posted task that outlives the
  // view locks nothing and returns.
  std::weak_ptr<Pending> weak = m_pending;
  // Any thread may change the bars; the redraw runs on the UI loop.
  m_bars->setViewListener([weak, &loop] {
    auto p = weak.lock();
    // exchange returns the old flag, so only the call that turns it from false to true posts a
    // task; the rest of the burst rides on that one task.
    if (!p || p->queued.exchange(true)) return;
    loop.post([weak] {
      auto p = weak.lock();
      if (!p) return;
      // Cleared before refreshing, so a change that arrives during the refresh posts a new task
      // instead of being dropped.
      p->queued = false;
      if (p->view) p->view->refresh();
    });
  });
  // Draws the bars as they are at construction.
  refresh();
}

CommandBarView::~CommandBarView() {
  // The view is nulled first so that tasks already posted skip the refresh; then the listener is
  // removed.
  m_pending->view = nullptr;
  m_bars->setViewListener(nullptr);
}

// Fingerprint of what is drawn: the address of every bar and its controls, bar by bar, then the
// contents of each pop-up breadth first. Captions and state are not in it, so only adding,
// removing or reordering bars and controls changes it. Example: one bar holding button B and
// pop-up P, where P holds button C, gives "bar <bar>;<B>,<P>,in <P>:<C>,".
std::string CommandBarView::structure() const {
  std::ostringstream out;
  std::vector<std::pair<std::shared_ptr<CommandBarControl>, int>> todo;
  for (const auto& bar : m_bars->list()) {
    out << "bar " << bar.get() << ';';
    for (const auto& c : bar->controls()->list()) {
      out << c.get() << ',';
      if (auto p = std::dynamic_pointer_cast<CommandBarPopup>(c)) todo.emplace_back(c, 0);
    }
  }
  for (std::size_t i = 0; i < todo.size(); ++i) {
    auto popup = std::dynamic_pointer_cast<CommandBarPopup>(todo[i].first);
    out << "in " << popup.get() << ':';
    // At the depth limit the pop-up is named but its contents are not walked, matching the empty
    // menu addControls draws for it.
    if (todo[i].second >= kMaxMenuDepth) continue;
    auto list = std::static_pointer_cast<CommandBarControlsImpl>(popup->Controls())->list();
    for (const auto& c : list) {
      out << c.get() << ',';
      if (std::dynamic_pointer_cast<CommandBarPopup>(c)) todo.emplace_back(c, todo[i].second + 1);
    }
  }
  return out.str();
}

void CommandBarView::refresh() {
  // While a click runs, the menus and tool bars it came from are not replaced under it.
  if (m_clicking > 0) {
    m_stale = true;  // drawn again once the click has returned
    return;
  }
  m_stale = false;
  try {
    std::string now = structure();
    // Only a structural change recreates the Qt objects; otherwise the existing actions are only
    // updated.
    if (now != m_structure) {
      m_structure = std::move(now);
      rebuild();
    }
    update();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mailhost: command bars not drawn: %s\n", e.what());
  }
}

void CommandBarView::rebuild() {
  // Deletion is deferred because these objects may still be used by the event being handled;
  // entries Qt has already deleted are null QPointers and are skipped.
  for (auto& o : m_owned)
    if (o) o->deleteLater();
  m_owned.clear();
  m_barViews.clear();
  m_controls.clear();
  QMenuBar* menuBar = m_window.menuBar();
  menuBar->clear();
  for (const auto& bar : m_bars->list()) {
    if (bar->Name() == kMenuBarName) {
      auto controls = bar->controls();
      for (const auto& c : controls->list()) {
        QAction* action = makeAction(c, menuBar);
        // makeAction has just appended this control's entry, so back() is that entry; the flag
        // makes apply add an Alt mnemonic.
        m_controls.back().menuBarEntry = true;
        if (c->BeginGroup()) menuBar->addSeparator();
        menuBar->addAction(action);
        if (auto popup = std::dynamic_pointer_cast<CommandBarPopup>(c)) {
          auto* menu = new QMenu(menuBar);
          m_owned.emplace_back(menu);
          action->setMenu(menu);
          addControls(menu, nullptr, *popup->Controls(), 1);
        }
      }
      continue;
    }
    // Pop-up bars are not drawn as tool bars.
    if (bar->Position() == msoBarPopup) continue;
    auto* toolBar = new QToolBar(fromAnsi(bar->Name()), &m_window);
    // The object name is what toolBar(name) looks up.
    toolBar->setObjectName(fromAnsi(bar->Name()));
    m_owned.emplace_back(toolBar);
    BarView view{bar, toolBar};
    m_barViews.push_back(view);
    // Placed before it has any actions, so it is hidden here. refresh runs update after rebuild,
    // and update places it again once its controls are added.
    placeToolBar(view);
    addControls(nullptr, toolBar, *bar->controls(), 0);
    // BarView is captured by value; its QPointer goes null when the tool bar is deleted, and
    // toolBarMoved checks for that.
    connect(toolBar, &QToolBar::topLevelChanged, this, [this, view] { toolBarMoved(view); });
    connect(toolBar, &QToolBar::orientationChanged, this, [this, view] { toolBarMoved(view); });
    // A hide or show made through the tool bar's view action becomes the bar's Visible.
    connect(toolBar->toggleViewAction(), &QAction::triggered, this, [bar](bool shown) {
      try {
        bar->SetVisible(shown);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "mailhost: tool bar not kept: %s\n", e.what());
      }
    });
  }
}

void CommandBarView::addControls(QMenu* menu, QToolBar* toolBar, CommandBarControls& controls,
                                 int depth) {
  auto list = static_cast<CommandBarControlsImpl&>(controls).list();
  bool first = true;
  for (const auto& c : list) {
    // Exactly one of menu and toolBar is non-null, and the actions go under whichever it is.
    QObject* parent = menu ? static_cast<QObject*>(menu) : toolBar;
    QAction* action = makeAction(c, parent);
    // Taken now because the recursion into a pop-up below appends more entries, after which back()
    // would no longer be this control.
    const std::size_t index = m_controls.size() - 1;
    // A group start puts a separator before the control, except for the first control of the list.
    if (c->BeginGroup() && !first) {
      if (menu)
        menu->addSeparator();
      else
        toolBar->addSeparator();
    }
    first = false;
    auto popup = std::dynamic_pointer_cast<CommandBarPopup>(c);
    if (popup) {
      // The sub-menu belongs to the enclosing menu or tool bar and is also tracked in m_owned for
      // the next rebuild.
      auto* sub = new QMenu(menu ? static_cast<QWidget*>(menu) : toolBar);
      m_owned.emplace_back(sub);
      action->setMenu(sub);
      // Past the depth limit the sub-menu stays empty.
      if (depth < kMaxMenuDepth) addControls(sub, nullptr, *popup->Controls(), depth + 1);
    }
    if (menu) {
      menu->addAction(action);
    } else {
      toolBar->addAction(action);
      // The button exists only after addAction. Naming it after the action lets findChild locate
      // it, and a pop-up's button opens its menu on any press.
      if (auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(action))) {
        button->setObjectName(action->objectName());
        if (popup) button->setPopupMode(QToolButton::InstantPopup);
      }
      // Records the tool bar so that apply can set this control's button style.
      m_controls[index].toolBar = toolBar;
    }
  }
}

QAction* CommandBarView::makeAction(const std::shared_ptr<CommandBarControl>& control,
                                    QObject* parent) {
  auto* action = new QAction(parent);
  action->setObjectName(nameOf(*control));
  // Pop-ups only open their menus; every other control runs click when triggered. The connection
  // holds the control weakly, so the connection alone does not keep it alive.
  if (!std::dynamic_pointer_cast<CommandBarPopup>(control)) {
    std::weak_ptr<CommandBarControl> weak = control;
    connect(action, &QAction::triggered, this, [this, weak] {
      if (auto c = weak.lock()) click(c);
    });
  }
  m_controls.push_back(ControlView{control, action, nullptr});
  return action;
}

void CommandBarView::click(const std::shared_ptr<CommandBarControl>& control) {
  // A counter rather than a flag, so nested clicks work; the deferred refresh waits until every
  // click has returned.
  ++m_clicking;
  try {
    control->Execute();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mailhost: click not run: %s\n", e.what());
  }
  --m_clicking;
  // A change that came in during the click is drawn now.
  if (m_clicking == 0 && m_stale) refresh();
}

void CommandBarView::update() {
  // Controls first, because placeToolBar hides a tool bar whose actions are all hidden.
  for (const auto& v : m_controls) apply(v);
  for (const auto& v : m_barViews) placeToolBar(v);
}

void CommandBarView::apply(const ControlView& view) {
  // An action deleted together with its menu or tool bar leaves a null QPointer.
  if (!view.action) return;
  CommandBarControl& c = *view.control;
  const QString caption = fromAnsi(c.Caption());
  const QString tooltip = fromAnsi(c.TooltipText());
  const QIcon icon = iconOf(c);
  QAction& a = *view.action;
  QString text = caption.isEmpty() ? tooltip : caption;
  // Menus of the menu bar open with Alt and their first letter.
  if (view.menuBarEntry && !text.contains('&')) text.prepend('&');
  a.setText(text);
  a.setToolTip(tooltip);
  a.setIcon(icon);
  a.setEnabled(c.Enabled());
  a.setVisible(c.Visible());
  if (!view.toolBar) return;
  auto* button = qobject_cast<QToolButton*>(view.toolBar->widgetForAction(&a));
  if (!button) return;
  // Without an icon only text can show. With an icon, msoButtonIconAndCaption and a non-empty
  // caption give text beside the icon, and msoButtonCaption keeps text only. Any other style,
  // msoButtonAutomatic included, shows just the icon. Example: a button with a face, style
  // msoButtonIconAndCaption and an empty caption shows only its icon.
  int style = msoButtonAutomatic;
  if (auto* b = dynamic_cast<CommandBarButton*>(&c)) style = b->Style();
  Qt::ToolButtonStyle qt = Qt::ToolButtonTextOnly;
  if (!icon.isNull()) {
    if (style == msoButtonIconAndCaption && !caption.isEmpty())
      qt = Qt::ToolButtonTextBesideIcon;
    else if (style != msoButtonCaption)
      qt = Qt::ToolButtonIconOnly;
  }
  button->setToolButtonStyle(qt);
}

void CommandBarView::placeToolBar(const BarView& view) {
  if (!view.toolBar) return;
  QToolBar& toolBar = *view.toolBar;
  const Qt::ToolBarArea want = areaOf(view.bar->Position());
  // (NoToolBarArea for a tool bar not yet added.)
  if (m_window.toolBarArea(&toolBar) != want) m_window.addToolBar(want, &toolBar);
  // A bar with nothing to show takes no room.
  bool any = false;
  for (auto* action : toolBar.actions())
    any = any || (action->isVisible() && !action->isSeparator());
  // Shown only when the bar is Visible and holds at least one visible action that is not a
  // separator.
  toolBar.setVisible(view.bar->Visible() && any);
}

void CommandBarView::toolBarMoved(const BarView& view) {
  if (!view.toolBar) return;
  try {
    // A floating tool bar keeps the place it came from.
    if (view.toolBar->isFloating()) return;
    const int position = positionOf(m_window.toolBarArea(view.toolBar));
    // Written back only when the position changed; the refresh that follows finds the tool bar
    // already in that area and moves nothing.
    if (position != view.bar->Position()) view.bar->SetPosition(position);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mailhost: tool bar place not kept: %s\n", e.what());
  }
}

// Looks up a drawn tool bar by its bar's name; the menu bar and pop-up bars give null.
QToolBar* CommandBarView::toolBar(const QString& name) const {
  for (const auto& v : m_barViews)
    if (v.toolBar && v.toolBar->objectName() == name) return v.toolBar;
  return nullptr;
}

}  // namespace mailhost
