// Draws the command bars of one explorer or inspector window into its QMainWindow: the
// "Menu Bar" as the menu bar, every other bar as a tool bar at its position (pop-up bars are
// not drawn), pop-up controls as menus. Buttons show their caption, face, tooltip and state.
// A click runs the control (Execute: the Click event with its cancel, then the host's own
// action); a tool bar the user moves or hides is written back to its bar. Redrawn when the
// bars change. The view only reads the bars and forwards; UI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

namespace mailhost {

class CommandBarControl;
class CommandBarControls;
class CommandBarImpl;
class CommandBarsImpl;
class EventLoop;

class CommandBarView final : public QObject {
  Q_OBJECT

 public:
  CommandBarView(EventLoop& loop, std::shared_ptr<CommandBarsImpl> bars, QMainWindow& window);
  ~CommandBarView() override;
  CommandBarView(const CommandBarView&) = delete;
  CommandBarView& operator=(const CommandBarView&) = delete;

  // Brings the drawing in line with the bars now.
  void refresh();
  QToolBar* toolBar(const QString& name) const;

 private:
  struct ControlView {
    std::shared_ptr<CommandBarControl> control;
    QPointer<QAction> action;
    QPointer<QToolBar> toolBar;  // set for a control drawn on a tool bar
    bool menuBarEntry = false;
  };
  struct BarView {
    std::shared_ptr<CommandBarImpl> bar;
    QPointer<QToolBar> toolBar;
  };
  struct Pending;

  std::string structure() const;
  void rebuild();
  void update();
  void addControls(QMenu* menu, QToolBar* toolBar, CommandBarControls& controls, int depth);
  QAction* makeAction(const std::shared_ptr<CommandBarControl>& control, QObject* parent);
  void apply(const ControlView& view);
  void placeToolBar(const BarView& view);
  void toolBarMoved(const BarView& view);
  void click(const std::shared_ptr<CommandBarControl>& control);

  const std::shared_ptr<CommandBarsImpl> m_bars;
  QMainWindow& m_window;
  const std::shared_ptr<Pending> m_pending;
  std::string m_structure;
  std::vector<BarView> m_barViews;
  std::vector<ControlView> m_controls;
  std::vector<QPointer<QObject>> m_owned;  // menus and tool bars made for the last drawing
  int m_clicking = 0;                      // clicks running (a dialog may be open)
  bool m_stale = false;                    // a change came in while clicking
};

}  // namespace mailhost
