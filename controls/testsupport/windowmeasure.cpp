/*
 * Measures a window after it has been shown and has sized itself. settleWindow comes first, and
 * waits until the window's geometry stops changing. For each view from pagesOf, whose Show calls
 * bringToFront, measureWindow then compares the framed window with the screen's available area and
 * gathers visible scroll bars and cut controls. fitRow turns a measure into a fit.tsv row, and
 * fitFailures turns it into test messages. The scroll bar failures come only where screenHasRoom
 * holds.
 */
#include "controls/testsupport/windowmeasure.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <sstream>

#include "core/base/screenfit.h"

namespace vel::test {

namespace {

// The geometry must stay unchanged for kSettledMs before the window counts as settled;
// kSettleLimitMs caps the whole wait even if it never settles.
constexpr int kSettledMs = 250;
constexpr int kSettleLimitMs = 4000;

// Falls back to the class name so that unnamed widgets still get a readable label in messages.
QString nameOf(const QWidget& w) {
  return w.objectName().isEmpty() ? QString::fromLatin1(w.metaObject()->className())
                                  : w.objectName();
}

// The text as drawn: "&&" is an ampersand, a single "&" marks the mnemonic.
QString drawnText(QString text) {
  // A placeholder keeps escaped ampersands through the removal of single ones: "Save && &Close"
  // becomes "Save & Close". A \x01 already in the text also comes out as "&".
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

// Multi-line text needs the width of its widest line in the widget's own font.
int textWidth(const QWidget& w, const QString& text) {
  int widest = 0;
  for (const QString& line : drawnText(text).split(QLatin1Char('\n')))
    widest = std::max(widest, w.fontMetrics().horizontalAdvance(line));
  return widest;
}

// An icon takes its width plus 4 pixels of the text room; a button without an icon takes none.
int iconRoom(const QAbstractButton& b) {
  return b.icon().isNull() ? 0 : b.iconSize().width() + 4;
}

// The room a button has for its text.
int buttonTextRoom(const QAbstractButton& b) {
  // The style gives the contents rectangle for this kind of button at its current size (initFrom
  // copies the rect), so the room shrinks as the button does.
  QStyleOptionButton opt;
  opt.initFrom(&b);
  opt.text = b.text();
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QCheckBox*>(&b)) contents = QStyle::SE_CheckBoxContents;
  if (qobject_cast<const QRadioButton*>(&b)) contents = QStyle::SE_RadioButtonContents;
  return b.style()->subElementRect(contents, &opt, &b).width();
}

// Tool buttons are compared with their own size hint, because their style reports no contents
// rectangle. Icon-only tool buttons with an icon never count as cut.
bool buttonCut(const QAbstractButton& b) {
  if (b.text().isEmpty()) return false;
  if (auto* tool = qobject_cast<const QToolButton*>(&b)) {
    if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) return false;
    return tool->width() < tool->sizeHint().width();
  }
  return textWidth(b, b.text()) + iconRoom(b) > buttonTextRoom(b);
}

// Pixmap labels are skipped. A word-wrapped label is cut when it needs more height at its current
// width; any other label is cut when its size hint is wider than it.
bool labelCut(const QLabel& l) {
  if (l.text().isEmpty() || !l.pixmap().isNull()) return false;
  if (l.wordWrap()) return l.heightForWidth(l.width()) > l.height();
  return l.sizeHint().width() > l.width();
}

// The style places the title label within the box's rectangle, and the title is cut when the label
// runs past the box's right edge.
bool groupTitleCut(const QGroupBox& g) {
  if (g.title().isEmpty()) return false;
  QStyleOptionGroupBox opt;
  opt.initFrom(&g);
  opt.text = g.title();
  opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
  if (g.isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
  const QRect label =
      g.style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, &g);
  return label.right() > g.rect().right();
}

// The tabs whose text the row elides.
QStringList cutTabs(const QTabBar& bar) {
  // A tab counts only when the bar elides. It counts when the tab's rectangle is narrower than its
  // text plus the style's horizontal tab padding.
  QStringList cut;
  const int padding = bar.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &bar);
  for (int i = 0; i < bar.count(); ++i) {
    if (!bar.isTabVisible(i) || bar.tabText(i).isEmpty()) continue;
    const int need = textWidth(bar, bar.tabText(i)) + padding;
    if (bar.elideMode() != Qt::ElideNone && bar.tabRect(i).width() < need)
      cut << nameOf(bar) + " \"" + bar.tabText(i) + "\"";
  }
  return cut;
}

// The column headers narrower than their text.
QStringList cutHeaders(const QHeaderView& header) {
  // Only horizontal headers with a model are checked, and hidden or zero-width sections are
  // skipped. A section is cut when it is narrower than its text plus a header margin on each side.
  // The entry is named after the view that owns the header.
  QStringList cut;
  const QAbstractItemModel* model = header.model();
  if (!model || header.orientation() != Qt::Horizontal) return cut;
  const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
  for (int i = 0; i < header.count(); ++i) {
    if (header.isSectionHidden(i) || header.sectionSize(i) <= 0) continue;
    const QString text = model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    if (text.isEmpty()) continue;
    const int need = header.fontMetrics().horizontalAdvance(text) + 2 * margin;
    if (header.sectionSize(i) < need) {
      const QWidget* view = header.parentWidget();
      cut << (view ? nameOf(*view) : nameOf(header)) + " column \"" + text + "\"";
    }
  }
  return cut;
}

bool isViewport(const QWidget& w) {
  auto* area = qobject_cast<const QAbstractScrollArea*>(w.parentWidget());
  return area && area->viewport() == &w;
}

// A named control that an edge of its window or of a parent cuts (a scrolled view's viewport
// only hides what scrolls).
bool clipped(const QWidget& w, const QWidget& window) {
  // Maps w's rectangle into each ancestor in turn and reports a cut as soon as it leaves one. For
  // example, a 100-wide child at x=250 in a 300-wide parent spans 250..349 but keeps only
  // 250..299. The walk stops without a cut once the parent is a scroll area's viewport.
  QRect r(QPoint(0, 0), w.size());
  const QWidget* at = &w;
  while (at != &window && at->parentWidget()) {
    if (isViewport(*at->parentWidget())) return false;
    r.translate(at->pos());
    at = at->parentWidget();
    const QRect inside = r.intersected(at->rect());
    if (inside != r) return true;
  }
  return false;
}

// Names starting with "qt_" belong to Qt's own internal widgets, and those are not counted as the
// program's controls.
bool ownControl(const QWidget& w) {
  const QString name = w.objectName();
  return !name.isEmpty() && !name.startsWith(QStringLiteral("qt_"));
}

QString shownText(const QWidget& w) {
  if (auto* b = qobject_cast<const QAbstractButton*>(&w)) return b->text();
  if (auto* l = qobject_cast<const QLabel*>(&w)) return l->text();
  if (auto* g = qobject_cast<const QGroupBox*>(&w)) return g->title();
  return {};
}

// findChildren walks every descendant; hidden widgets and separate windows are skipped. Tab bars
// and headers add their own entries. The edge check applies only to named controls or ones that
// show text, and its entries end in " at an edge".
QStringList cutControls(QWidget& window) {
  QStringList cut;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisible() || w->isWindow()) continue;
    bool textCut = false;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) textCut = buttonCut(*b);
    if (auto* l = qobject_cast<QLabel*>(w)) textCut = labelCut(*l);
    if (auto* g = qobject_cast<QGroupBox*>(w)) textCut = groupTitleCut(*g);
    if (auto* bar = qobject_cast<QTabBar*>(w)) cut << cutTabs(*bar);
    if (auto* header = qobject_cast<QHeaderView*>(w)) cut << cutHeaders(*header);
    const bool edgeCut = (ownControl(*w) || !shownText(*w).isEmpty()) && clipped(*w, window);
    if (textCut || edgeCut)
      cut << nameOf(*w) + " \"" + drawnText(shownText(*w)) + "\"" +
                 (edgeCut ? QStringLiteral(" at an edge") : QString());
  }
  return cut;
}

// A view whose content runs sideways by its nature: a text without word wrap, a list that
// fills its columns top to bottom and then goes on to the right.
bool scrollsSidewaysByNature(const QAbstractScrollArea& area) {
  // With wrapping on, none of these views runs sideways by nature, and any other kind of view
  // never does.
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(&area))
    return plain->lineWrapMode() == QPlainTextEdit::NoWrap;
  if (auto* rich = qobject_cast<const QTextEdit*>(&area))
    return rich->lineWrapMode() == QTextEdit::NoWrap;
  if (auto* list = qobject_cast<const QListView*>(&area))
    return list->flow() == QListView::TopToBottom && list->isWrapping();
  return false;
}

// A horizontal bar counts unless the view runs sideways by nature, and a vertical bar counts only
// on a QScrollArea. A tab bar is reported once as soon as one of its arrow buttons is visible.
QStringList shownScrollBars(QWidget& window) {
  QStringList shown;
  for (QAbstractScrollArea* area : window.findChildren<QAbstractScrollArea*>()) {
    if (!area->isVisible()) continue;
    if (area->horizontalScrollBar()->isVisible() && !scrollsSidewaysByNature(*area))
      shown << nameOf(*area) + " sideways";
    if (qobject_cast<QScrollArea*>(area) && area->verticalScrollBar()->isVisible())
      shown << nameOf(*area) + " up and down";
  }
  for (QTabBar* bar : window.findChildren<QTabBar*>()) {
    if (!bar->isVisible()) continue;
    for (QToolButton* arrow : bar->findChildren<QToolButton*>())
      if (arrow->isVisible()) {
        shown << nameOf(*bar->parentWidget()) + " tab arrows";
        break;
      }
  }
  return shown;
}

// The page of a tab row that holds w (w itself or a parent), with its tab widget.
QTabWidget* tabsOfPage(QWidget& page) {
  // A QTabWidget keeps its pages in a QStackedWidget. This gives the tab widget when page sits
  // directly in such a stack, and null otherwise.
  auto* stack = qobject_cast<QStackedWidget*>(page.parentWidget());
  return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

// A scroll area used as a page is named after the widget it scrolls. Otherwise the tab text is
// used, with every '&' removed and then trimmed.
QString pageName(QTabWidget& tabs, QWidget& page) {
  QWidget* named = &page;
  if (auto* area = qobject_cast<QScrollArea*>(&page); area && area->widget())
    named = area->widget();
  if (!named->objectName().isEmpty()) return named->objectName();
  return tabs.tabText(tabs.indexOf(&page)).remove(QLatin1Char('&')).trimmed();
}

}  // namespace

// Every ancestor up to the window that is itself a tab page is made current, so nested tab rows
// all switch to the path holding control.
void bringToFront(QWidget& control, QWidget& window) {
  for (QWidget* w = &control; w && w != &window; w = w->parentWidget())
    if (QTabWidget* tabs = tabsOfPage(*w)) tabs->setCurrentWidget(w);
}

// qWait processes events between 20 ms polls, and any change of geometry restarts the quiet
// period. A window that never moves returns after about 250 ms, and one that keeps moving returns
// after 4000 ms.
void settleWindow(QWidget& window) {
  QElapsedTimer clock;
  clock.start();
  QRect last = window.geometry();
  qint64 stableSince = 0;
  while (clock.elapsed() < kSettleLimitMs) {
    QTest::qWait(20);
    if (window.geometry() != last) {
      last = window.geometry();
      stableSince = clock.elapsed();
    } else if (clock.elapsed() - stableSince >= kSettledMs) {
      break;
    }
  }
}

// The check is false without a screen or at any scale but 1, and otherwise needs an available area
// of at least 1280x900.
bool screenHasRoom(const QWidget& window) {
  const QScreen* screen = window.screen();
  if (!screen || screen->devicePixelRatio() != 1) return false;
  const QSize area = screen->availableGeometry().size();
  return area.width() >= 1280 && area.height() >= 900;
}

// Without a screen only Placement is filled, and Fits stays false. Otherwise the client rectangle
// is grown by the frame margins from WindowFrame. Fits holds when the available area contains the
// whole framed rectangle.
WindowMeasure measureWindow(QWidget& window) {
  WindowMeasure m;
  m.Width = window.width();
  m.Height = window.height();
  const QScreen* screen = window.screen();
  if (!screen) {
    m.Placement = QStringLiteral("no screen");
    return m;
  }
  m.Scale = screen->devicePixelRatio();
  // The frame as drawn, but at least a desktop's.
  const QRect client = window.geometry();
  const QRect told = window.frameGeometry();
  const TFrameMargins frame =
      WindowFrame({client.x(), client.y(), client.width(), client.height()},
                  {told.x(), told.y(), told.width(), told.height()}, m.Scale);
  const QRect framed =
      client.marginsAdded(QMargins(frame.Left, frame.Top, frame.Right, frame.Bottom));
  const QRect area = screen->availableGeometry();
  m.Fits = area.contains(framed);
  std::ostringstream placement;
  placement << "window with frame " << framed.x() << "," << framed.y() << " " << framed.width()
            << "x" << framed.height() << " on " << area.x() << "," << area.y() << " "
            << area.width() << "x" << area.height() << " at scale " << m.Scale;
  m.Placement = QString::fromStdString(placement.str());
  m.ScrollBars = shownScrollBars(window);
  m.CutControls = cutControls(window);
  return m;
}

// A page that holds another QTabWidget is skipped, so only the innermost pages become views. Each
// Show captures the page pointer, so a view is usable only while its window lives.
std::vector<WindowView> pagesOf(QWidget& window) {
  std::vector<WindowView> views;
  for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
    for (int i = 0; i < tabs->count(); ++i) {
      QWidget* page = tabs->widget(i);
      if (!page->findChildren<QTabWidget*>().isEmpty()) continue;
      views.push_back(
          {pageName(*tabs, *page).toStdString(), [page](QWidget& w) { bringToFront(*page, w); }});
    }
  }
  if (views.empty()) views.push_back({std::string(), [](QWidget&) {}});
  return views;
}

// A window named Options at scale 2, 640x480, fitting with no bars and no cuts gives
// "Options\t2\t640\t480\tyes\tno\t0".
std::string fitRow(const std::string& window, const WindowMeasure& m) {
  std::ostringstream row;
  row << window << '\t' << m.Scale << '\t' << m.Width << '\t' << m.Height << '\t'
      << (m.Fits ? "yes" : "no") << '\t' << (m.ScrollBars.isEmpty() ? "no" : "yes") << '\t'
      << m.CutControls.size();
  return row.str();
}

// Failure to fit and each cut control always fail. Scroll bars fail only where screenHasRoom
// holds.
QStringList fitFailures(const QWidget& window, const WindowMeasure& m) {
  QStringList failures;
  if (!m.Fits) failures << QStringLiteral("does not fit: ") + m.Placement;
  for (const QString& c : m.CutControls) failures << QStringLiteral("cut: ") + c;
  if (screenHasRoom(window))
    for (const QString& s : m.ScrollBars) failures << QStringLiteral("scroll bar: ") + s;
  return failures;
}

}  // namespace vel::test
