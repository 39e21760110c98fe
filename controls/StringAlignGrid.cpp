/*
 * Shows a string grid as a QTableView over a StringGridModel. Fixed cells are painted by two
 * FixedCellHeader views and data cells by GridDelegate, and both route through drawCell, so
 * colours, alignment and OnGetCellColor treat them alike. Column widths and row heights are stored
 * per grid cell, fixed ones included, and without the grid line; applySizes pushes them into the
 * headers, and sectionResized carries user resizes back. Opening an editor goes through edit and
 * then CanEditShow, which can show an external replace editor instead of the built-in one.
 * Sorting, text and HTML export, and auto-sizing work on the model and the stored sizes directly.
 */
#include "controls/StringAlignGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <functional>

#include "controls/frame3d.h"
#include "controls/inplaceeditex.h"
#include "controls/uitext.h"

namespace vel {

namespace {

// The fixed row and column, drawn by the grid like any other cell.
class FixedCellHeader final : public QHeaderView {
 public:
  FixedCellHeader(Qt::Orientation o, TStringAlignGrid* grid) : QHeaderView(o, grid), m_grid(grid) {
    setSectionsClickable(true);
    setHighlightSections(false);
  }

 protected:
  void paintSection(QPainter* p, const QRect& rect, int logical) const override {
    if (!rect.isValid()) return;
    const StringGridModel& m = m_grid->model();
    // Header section n stands for grid column n + FixedCols (or row n + FixedRows). The header
    // cell itself is drawn as grid row 0 or grid column 0.
    const int col = orientation() == Qt::Horizontal ? logical + m.FixedCols() : 0;
    const int row = orientation() == Qt::Horizontal ? 0 : logical + m.FixedRows();
    // drawCell changes the clip, font and pen; restoring keeps them from reaching the next section
    // the header paints.
    p->save();
    m_grid->drawCell(*p, rect, col, row, gdFixed);
    p->restore();
  }

 private:
  TStringAlignGrid* m_grid;
};

// Draws the data cells through the grid and makes its in-place editors.
class GridDelegate final : public QStyledItemDelegate {
 public:
  explicit GridDelegate(TStringAlignGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    TGridDrawState state = 0;
    if (option.state & QStyle::State_Selected) state |= gdSelected;
    // The focus state is given only to the current cell, and only while the grid itself has focus.
    if (index == m_grid->currentIndex() && m_grid->hasFocus()) state |= gdFocused;
    const StringGridModel& m = m_grid->model();
    p->save();
    m_grid->drawCell(*p, option.rect, m.gridCol(index), m.gridRow(index), state);
    p->restore();
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex&) const override {
    if (m_grid->ExtEdit()) {
      auto* ed =
          new TInplaceEditEx(parent, [g = m_grid] { return g->Options() & goAlwaysShowEditor; });
      QObject::connect(ed, &TInplaceEditEx::EditEnded, ed, [this, ed](bool accept) {
        // commitData and closeEditor are signals and so not const, while createEditor is const.
        auto* self = const_cast<GridDelegate*>(this);
        if (accept) emit self->commitData(ed);
        // A cancelled edit closes with RevertModelCache and commits nothing.
        emit self->closeEditor(ed, accept ? NoHint : RevertModelCache);
      });
      QObject::connect(ed, &TInplaceEditEx::FocusEntered, m_grid, [g = m_grid] {
        // Once the in-place editor has focus, a visible replace editor would cover the same cell,
        // so it is hidden.
        if (g->ReplaceEditor()) g->ReplaceEditor()->hide();
      });
      return ed;
    }
    auto* ed = new QLineEdit(parent);
    ed->setFrame(false);
    return ed;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const StringGridModel& m = m_grid->model();
    QString text = m.cell(m.gridCol(index), m.gridRow(index));
    // OnGetEditText can rewrite the text before the editor shows it.
    if (m_grid->OnGetEditText)
      m_grid->OnGetEditText(m_grid, m.gridCol(index), m.gridRow(index), text);
    if (auto* ex = qobject_cast<TInplaceEditEx*>(editor)) {
      ex->UpdateContents(text);
    } else if (auto* le = qobject_cast<QLineEdit*>(editor)) {
      le->setText(text);
    }
  }

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    const StringGridModel& m = m_grid->model();
    auto* le = qobject_cast<QLineEdit*>(editor);
    // Only line-edit editors are written back. A TInplaceEditEx that reports no Accept writes
    // nothing.
    if (!le) return;
    if (auto* ex = qobject_cast<TInplaceEditEx*>(editor); ex && !ex->Accept()) return;
    // The write goes through SetEditText rather than the model, so a visible replace editor is
    // hidden too.
    m_grid->SetEditText(m.gridCol(index), m.gridRow(index), le->text());
  }

 protected:
  // TInplaceEditEx handles Tab, Enter and Esc itself.
  bool eventFilter(QObject* object, QEvent* event) override {
    // Returning false leaves Tab, Enter and Esc to the editor; the base filter would commit or
    // close the editor on them.
    if (event->type() == QEvent::KeyPress && qobject_cast<TInplaceEditEx*>(object)) return false;
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  TStringAlignGrid* m_grid;
};

// Escapes the five HTML-special characters, so a cell a<b becomes a&lt;b.
QString escapeHtml(const QString& text) {
  QString r;
  r.reserve(text.size());
  for (QChar c : text) {
    switch (c.unicode()) {
      case '&':
        r += QStringLiteral("&amp;");
        break;
      case '<':
        r += QStringLiteral("&lt;");
        break;
      case '>':
        r += QStringLiteral("&gt;");
        break;
      case '"':
        r += QStringLiteral("&quot;");
        break;
      case '\'':
        r += QStringLiteral("&#39;");
        break;
      default:
        r += c;
    }
  }
  return r;
}

QString hex2(int v) {
  // Gives two upper-case hex digits of the low byte: 10 gives 0A, and 300 gives 2C.
  return QString::number(v & 0xFF, 16).toUpper().rightJustified(2, '0');
}

// Restores redrawing and the cursor also when a comparison throws.
class SortGuard {
 public:
  explicit SortGuard(QWidget* w) : m_widget(w) {
    // Each override is pushed here and popped exactly once by the destructor, so nested guards
    // balance.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_widget->setUpdatesEnabled(false);
  }
  ~SortGuard() {
    m_widget->setUpdatesEnabled(true);
    if (m_widget->isVisible()) m_widget->update();
    QApplication::restoreOverrideCursor();
  }
  SortGuard(const SortGuard&) = delete;
  SortGuard& operator=(const SortGuard&) = delete;

 private:
  QWidget* m_widget;
};

// Announces a change of the rows' order to the view, also when a comparison throws.
class RowOrderGuard {
 public:
  // Announcing the change before rows are exchanged lets the view keep its selection and current
  // index across the new order.
  explicit RowOrderGuard(StringGridModel& m) : m_model(m) { emit m_model.layoutAboutToBeChanged(); }
  ~RowOrderGuard() { emit m_model.layoutChanged(); }
  RowOrderGuard(const RowOrderGuard&) = delete;
  RowOrderGuard& operator=(const RowOrderGuard&) = delete;

 private:
  StringGridModel& m_model;
};

}  // namespace

TStringAlignGrid::TStringAlignGrid(QWidget* parent) : QTableView(parent) {
  setHorizontalHeader(new FixedCellHeader(Qt::Horizontal, this));
  setVerticalHeader(new FixedCellHeader(Qt::Vertical, this));
  // A header click is the grid's own business, not a column selection.
  disconnect(horizontalHeader(), SIGNAL(sectionPressed(int)), this, SLOT(selectColumn(int)));
  disconnect(horizontalHeader(), SIGNAL(sectionEntered(int)), this, SLOT(_q_selectColumn(int)));
  disconnect(verticalHeader(), SIGNAL(sectionPressed(int)), this, SLOT(selectRow(int)));
  disconnect(verticalHeader(), SIGNAL(sectionEntered(int)), this, SLOT(_q_selectRow(int)));
  for (QHeaderView* h : {horizontalHeader(), verticalHeader()}) {
    // A minimum of 1 lets stored widths as small as 1 pixel show; widths of 0 or less hide the
    // section instead.
    h->setMinimumSectionSize(1);
    h->setDefaultSectionSize(kDefaultRowHeight);
  }
  setModel(&m_model);
  setItemDelegate(new GridDelegate(this));
  setWordWrap(false);
  // The default grid has 5 × 5 cells with one fixed row and column; the size vectors must match
  // the model's counts before applySizes indexes them.
  m_model.resize(5, 5);
  m_colWidths.assign(5, kDefaultColWidth);
  m_rowHeights.assign(5, kDefaultRowHeight);
  m_model.setFixed(1, 1);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TStringAlignGrid::headerClicked);
  connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &TStringAlignGrid::columnMoved);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int l, int, int n) { sectionResized(Qt::Horizontal, l, n); });
  connect(verticalHeader(), &QHeaderView::sectionResized, this,
          [this](int l, int, int n) { sectionResized(Qt::Vertical, l, n); });
  // Applies the default options to the view and pushes the default sizes into the headers.
  setOptions(m_options);
  applySizes();
}

TStringAlignGrid::~TStringAlignGrid() = default;

// ---- sizes

void TStringAlignGrid::applySizes() {
  // Raised while the headers are resized from the vectors, so sectionResized does not write those
  // same resizes back.
  m_applyingSizes = true;
  const int fc = FixedCols(), fr = FixedRows();
  horizontalHeader()->setVisible(fr > 0);
  verticalHeader()->setVisible(fc > 0);
  for (int c = 0; c < ColCount(); ++c) {
    const int w = m_colWidths[static_cast<size_t>(c)];
    if (c < fc) {
      // Every fixed column sets the same header width, so the last fixed column's width wins.
      verticalHeader()->setFixedWidth(std::max(0, w));
      continue;
    }
    const int section = c - fc;
    if (w <= 0) {
      horizontalHeader()->hideSection(section);
    } else {
      horizontalHeader()->showSection(section);
      // A header section is the stored width plus kGridLineWidth; sectionResized subtracts it
      // again.
      horizontalHeader()->resizeSection(section, w + kGridLineWidth);
    }
  }
  for (int r = 0; r < Rowcount(); ++r) {
    const int h = m_rowHeights[static_cast<size_t>(r)];
    if (r < fr) {
      horizontalHeader()->setFixedHeight(std::max(0, h + kGridLineWidth));
      continue;
    }
    // Rows are never hidden here: a stored height of 0 or less still gives a 1-pixel section.
    verticalHeader()->resizeSection(r - fr, std::max(1, h + kGridLineWidth));
  }
  m_applyingSizes = false;
  // Sizes decide where the replace editor's cell now lies.
  placeReplaceEditor();
}

void TStringAlignGrid::sectionResized(Qt::Orientation o, int logical, int newSize) {
  if (m_applyingSizes) return;
  if (o == Qt::Horizontal) {
    const size_t c = static_cast<size_t>(logical + FixedCols());
    // A size of 0 comes from hiding a section; it is ignored, so the stored width survives a later
    // showSection.
    if (c < m_colWidths.size() && newSize > 0) m_colWidths[c] = newSize - kGridLineWidth;
  } else {
    const size_t r = static_cast<size_t>(logical + FixedRows());
    if (r < m_rowHeights.size() && newSize > 0) m_rowHeights[r] = newSize - kGridLineWidth;
  }
  placeReplaceEditor();
}

void TStringAlignGrid::setColCount(int n) {
  // A grid keeps at least one column, while rows may drop to zero. New entries get the default
  // size.
  n = std::max(1, n);
  if (n == ColCount()) return;
  m_model.resize(n, Rowcount());
  m_colWidths.resize(static_cast<size_t>(n), kDefaultColWidth);
  applySizes();
}

void TStringAlignGrid::setRowcount(int n) {
  n = std::max(0, n);
  if (n == Rowcount()) return;
  m_model.resize(ColCount(), n);
  m_rowHeights.resize(static_cast<size_t>(n), kDefaultRowHeight);
  applySizes();
  // Raised only when the count really changed, after sizes are applied.
  emit OnRowCountChange();
}

void TStringAlignGrid::setFixedRows(int n) {
  m_model.setFixed(FixedCols(), n);
  applySizes();
}

void TStringAlignGrid::setFixedCols(int n) {
  m_model.setFixed(n, FixedRows());
  applySizes();
}

int TStringAlignGrid::ColWidths(int col) const {
  return col >= 0 && col < ColCount() ? m_colWidths[static_cast<size_t>(col)] : 0;
}

void TStringAlignGrid::setColWidths(int col, int width) {
  if (col < 0 || col >= ColCount()) return;
  m_colWidths[static_cast<size_t>(col)] = width;
  applySizes();
}

int TStringAlignGrid::RowHeights(int row) const {
  return row >= 0 && row < Rowcount() ? m_rowHeights[static_cast<size_t>(row)] : 0;
}

void TStringAlignGrid::setRowHeights(int row, int height) {
  if (row < 0 || row >= Rowcount()) return;
  m_rowHeights[static_cast<size_t>(row)] = height;
  applySizes();
}

int TStringAlignGrid::Col() const {
  const QModelIndex i = currentIndex();
  // With no current index these report the first non-fixed column or row.
  return i.isValid() ? m_model.gridCol(i) : FixedCols();
}

int TStringAlignGrid::Row() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? m_model.gridRow(i) : FixedRows();
}

void TStringAlignGrid::setCurrentCell(int col, int row) {
  setCurrentIndex(m_model.indexOf(col, row));
}

void TStringAlignGrid::setOptions(TGridOptions o) {
  m_options = o;
  setSelectionBehavior(o & goRowSelect ? SelectRows : SelectItems);
  setSelectionMode(o & goRangeSelect ? ExtendedSelection : SingleSelection);
  EditTriggers triggers = NoEditTriggers;
  if (o & goEditing) triggers = DoubleClicked | EditKeyPressed | AnyKeyPressed;
  // With editing and goAlwaysShowEditor set, moving to a cell opens its editor at once.
  if ((o & goEditing) && (o & goAlwaysShowEditor)) triggers |= CurrentChanged;
  setEditTriggers(triggers);
  m_model.setEditable(o & goEditing);
  setTabKeyNavigation(o & goTabs);
  horizontalHeader()->setSectionsMovable(o & goColMoving);
  horizontalHeader()->setSectionResizeMode(o & goColSizing ? QHeaderView::Interactive
                                                           : QHeaderView::Fixed);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void TStringAlignGrid::setColor(TColor c) {
  m_color = c;
  viewport()->update();
}

// ---- alignment

void TStringAlignGrid::setAlignment(TMyAlign a) {
  m_alignment = a;
  viewport()->update();
  horizontalHeader()->viewport()->update();
}

TMyAlign TStringAlignGrid::GetColAlignment(int col) const {
  // A column without its own alignment, or beyond the vector, uses the grid's alignment.
  if (col >= 0 && static_cast<size_t>(col) < m_colAlignments.size() &&
      m_colAlignments[static_cast<size_t>(col)])
    return *m_colAlignments[static_cast<size_t>(col)];
  return m_alignment;
}

void TStringAlignGrid::SetColAlignment(int col, TMyAlign a) {
  if (col < 0) return;
  // Growing the vector leaves the columns in between unset, so they keep following the grid's
  // alignment.
  if (static_cast<size_t>(col) >= m_colAlignments.size())
    m_colAlignments.resize(static_cast<size_t>(col) + 1);
  m_colAlignments[static_cast<size_t>(col)] = a;
  viewport()->update();
}

// ---- drawing

void TStringAlignGrid::drawCell(QPainter& p, const QRect& rect, int col, int row,
                                TGridDrawState state) {
  const bool fixed = state & gdFixed;
  TColor brush = m_color;
  TColor ink = clWindowText;
  if (fixed) {
    brush = clBtnFace;
    ink = clBtnText;
  } else if ((state & gdSelected) &&
             (!(state & gdFocused) || (m_options & (goDrawFocusSelected | goRowSelect)))) {
    brush = clHighlight;
    ink = clHighlightText;
  }
  // A font colour present after the handler has run applies to this cell only. Clearing it on both
  // sides keeps one cell's colour from reaching the next.
  m_cellFontColor.reset();
  if (OnGetCellColor) OnGetCellColor(this, col, row, brush, state);
  if (m_cellFontColor) ink = *m_cellFontColor;
  m_cellFontColor.reset();

  const QString text = m_model.cell(col, row);
  p.setClipRect(rect);
  p.setFont(font());
  p.setPen(toQColor(ink));
  const TMyAlign align = fixed ? m_alignment : GetColAlignment(col);
  if (m_defaultDrawing && (m_options2 & gomultiline)) {
    p.fillRect(rect, toQColor(brush));
    if (!text.isEmpty()) {
      QString lines = text;
      // CR LF and lone CR both become line breaks; the text wraps and is inset 2 pixels on its
      // aligned side.
      lines.replace("\r\n", "\n").replace('\r', '\n');
      QRect r = rect;
      int flags = Qt::TextWordWrap | Qt::AlignTop;
      if (align == almLeft) {
        r.setLeft(r.left() + 2);
        flags |= Qt::AlignLeft;
      } else if (align == almRight) {
        r.setRight(r.right() - 2);
        flags |= Qt::AlignRight;
      } else {
        flags |= Qt::AlignHCenter;
      }
      p.drawText(r, flags, lines);
    }
  } else {
    p.fillRect(rect, toQColor(brush));
    const int tw = textWidth(text);
    int x = rect.left() + 2;
    // Without default drawing the text always starts 2 pixels in. Centre example: in a 100-pixel
    // cell, 40 pixels of text start at left + 1 + 30.
    if (m_defaultDrawing && align == almRight) x = rect.left() + rect.width() - tw - 2;
    if (m_defaultDrawing && align == almCenter) x = rect.left() + 1 + (rect.width() - tw) / 2;
    // The box is at least as wide as the text, so a long text is not wrapped or elided; the clip
    // rectangle cuts it at the cell edge.
    p.drawText(QRect(x, rect.top() + 2, std::max(tw, rect.width()) + 2, rect.height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  }
  if (fixed) {
    // Fixed cells get a raised frame one pixel inside the cell.
    drawFrame3D(p, rect.adjusted(0, 0, -1, -1), toQColor(clBtnHighlight), toQColor(clBtnShadow));
  }
}

int TStringAlignGrid::textWidth(const QString& text) const {
  const QFontMetrics fm(font());
  if (!(m_options2 & gomultiline)) return fm.horizontalAdvance(text);
  int w = 0;
  QString lines = text;
  lines.replace("\r\n", "\r");
  // In multiline mode the width is the widest CR-separated line, with CR LF counted as one break.
  for (const QString& line : lines.split('\r')) w = std::max(w, fm.horizontalAdvance(line));
  return w;
}

int TStringAlignGrid::textHeight(const QString& text) const {
  const QFontMetrics fm(font());
  if (!(m_options2 & gomultiline)) return fm.height();
  // The line count is the number of CRs plus one, so a\r\nb is two lines high.
  return fm.height() * (static_cast<int>(text.count('\r')) + 1);
}

// ---- editing

bool TStringAlignGrid::CanEditCell() {
  bool can = true;
  // Cells are editable unless OnCanEditCell clears the flag for the current cell.
  if (OnCanEditCell) OnCanEditCell(this, Col(), Row(), can);
  return can;
}

bool TStringAlignGrid::CanEditShow() {
  const int col = Col(), row = Row();
  // The built-in editor is allowed only with goEditing on a non-fixed cell, and OnCanEditCell may
  // veto it.
  bool allowed = (m_options & goEditing) && col >= FixedCols() && row >= FixedRows();
  if (allowed && OnCanEditCell) OnCanEditCell(this, col, row, allowed);
  QWidget* re = m_replaceEditor;
  if (!re) return allowed;
  if (allowed) {
    // A disabled replace editor lets the built-in editor open instead.
    if (!re->isEnabled()) return true;
    if (auto* combo = qobject_cast<QComboBox*>(re)) {
      const QString text = Cells(col, row);
      // The search runs from the end, so with duplicate items the last matching one is selected.
      for (int i = combo->count() - 1; i >= 0; --i) {
        if (combo->itemText(i) == text) {
          combo->setCurrentIndex(i);
          break;
        }
      }
    }
    m_replaceCol = col;
    m_replaceRow = row;
    re->show();
    re->raise();
    placeReplaceEditor();
    // The replace editor is shown over the cell instead, so the built-in editor must not open.
    return false;
  }
  hideReplaceEditor();
  return false;
}

void TStringAlignGrid::hideReplaceEditor() {
  QWidget* re = m_replaceEditor;
  if (!re || !re->isVisible()) return;
  re->hide();
  if (auto* combo = qobject_cast<QComboBox*>(re)) {
    QString value = combo->currentText();
    if (OnGetEditText) OnGetEditText(this, m_replaceCol, m_replaceRow, value);
    // Only a combo box hands its value back: the text passes through OnGetEditText and is written
    // to the cell it was opened on.
    SetEditText(m_replaceCol, m_replaceRow, value);
  }
}

void TStringAlignGrid::SetEditText(int col, int row, const QString& text) {
  if (m_replaceEditor) m_replaceEditor->hide();
  setCells(col, row, text);
}

void TStringAlignGrid::placeReplaceEditor() {
  QWidget* re = m_replaceEditor;
  if (!re || !re->isVisible() || m_replaceCol < 0) return;
  const QRect cell = visualRect(m_model.indexOf(m_replaceCol, m_replaceRow));
  if (!cell.isValid()) return;
  QWidget* parent = re->parentWidget();
  // The cell's viewport position is taken through global coordinates into the editor's own parent,
  // or kept global if it has none.
  QPoint topLeft = parent ? parent->mapFromGlobal(viewport()->mapToGlobal(cell.topLeft()))
                          : viewport()->mapToGlobal(cell.topLeft());
  int width = cell.width() - kGridLineWidth;
  if (qobject_cast<QComboBox*>(re)) width += 2;
  if (qobject_cast<QCheckBox*>(re)) topLeft += QPoint(2, 3);
  // The editor keeps its own height; only its position and width follow the cell.
  re->setGeometry(topLeft.x(), topLeft.y(), width, re->height());
}

void TStringAlignGrid::setExtEdit(bool on) {
  if (on == m_extEdit) return;
  m_extEdit = on;
  // Editors are made per edit; the next edit takes the chosen kind.
}

void TStringAlignGrid::setReplaceEditor(QWidget* w) {
  if (w == m_replaceEditor) return;
  m_replaceEditor = w;
  // Setting a replace editor turns ExtEdit on and clearing it turns it off. It stays hidden until
  // CanEditShow shows it.
  m_extEdit = w != nullptr;
  if (w) w->hide();
}

bool TStringAlignGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  const bool wouldOpen = trigger == AllEditTriggers || (editTriggers() & trigger);
  // Only calls that would open a new editor are checked; all others pass straight through.
  if (!wouldOpen || !index.isValid() || state() == EditingState)
    return QTableView::edit(index, trigger, event);
  // The cell is made current first, because CanEditShow reads Col and Row.
  if (index != currentIndex()) setCurrentIndex(index);
  if (!CanEditShow()) return false;
  return QTableView::edit(index, trigger, event);
}

void TStringAlignGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QWidget* re = m_replaceEditor;
  // Leaving the cell writes a combo value back before the current cell changes.
  if (re && re->isVisible() && current != previous) hideReplaceEditor();
  QTableView::currentChanged(current, previous);
}

void TStringAlignGrid::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  // The editor is a separate widget, so it is moved by hand to follow scrolling and resizing.
  placeReplaceEditor();
}

void TStringAlignGrid::resizeEvent(QResizeEvent* e) {
  QTableView::resizeEvent(e);
  placeReplaceEditor();
}

// ---- header row

void TStringAlignGrid::headerClicked(int logical) {
  const int col = logical + FixedCols();
  // Header clicks count only with exactly one fixed row and on a real column.
  if (FixedRows() != 1 || col < 0 || col >= ColCount()) return;
  if (m_options2 & goSortColumnClick) {
    if (col == m_sortedCol) {
      // Clicking the sorted column again flips the direction; a new column starts ascending.
      m_sortedAscending = !m_sortedAscending;
    } else {
      m_sortedCol = col;
      m_sortedAscending = true;
    }
    SortByColumn(col, m_sortedAscending, false);
    return;
  }
  TopRowClick(col);
}

void TStringAlignGrid::TopRowClick(int col) {
  // Repeated clicks on one column alternate isOdd: true, false, true. Clicking column 2 and then
  // column 3 gives true both times.
  bool isOdd = true;
  if (m_headerClickCol == col) {
    m_headerClickCol = -1;
    isOdd = false;
  } else {
    m_headerClickCol = col;
  }
  emit OnTopRowClick(col, isOdd);
}

void TStringAlignGrid::columnMoved(int, int oldVisual, int newVisual) {
  // The data moves; the header goes back to showing logical order.
  QHeaderView* h = horizontalHeader();
  {
    // Blocking the header stops the moveSection call from raising sectionMoved again.
    const QSignalBlocker block(h);
    h->moveSection(newVisual, oldVisual);
  }
  const int from = oldVisual + FixedCols(), to = newVisual + FixedCols();
  m_model.moveColumn(from, to);
  auto moveEntry = [from, to](auto& v) {
    // The vector grows to cover both positions, since alignments may be shorter than the column
    // count.
    if (static_cast<size_t>(std::max(from, to)) >= v.size()) v.resize(std::max(from, to) + 1);
    auto moved = v[static_cast<size_t>(from)];
    v.erase(v.begin() + from);
    // Example: moving from 1 to 3 removes entry 1 and inserts it at 3, so entries 2 and 3 shift
    // one place left.
    v.insert(v.begin() + to, moved);
  };
  moveEntry(m_colWidths);
  moveEntry(m_colAlignments);
  applySizes();
}

// ---- sorting

QString TStringAlignGrid::sortKey(int col, int row, int maxLen, bool padded) const {
  QString content = m_model.cell(col, row);
  // A key from OnCompareItem is used as given, and no padding applies.
  if (OnCompareItem) {
    OnCompareItem(const_cast<TStringAlignGrid*>(this), col, row, maxLen, content);
  } else if (padded && content.size() < maxLen) {
    // Left padding makes lengths line up: with pad '0' and maxLen 4, "7" and "12" become "0007"
    // and "0012" and compare as numbers.
    content = QString(maxLen - content.size(), m_paddingChar) + content;
  }
  return content;
}

void TStringAlignGrid::SortByColumn(int col, bool ascending, bool padded) {
  if (col < 0 || col >= ColCount()) return;
  // The guard is made before the early returns, so the cursor and redrawing are restored on every
  // path.
  SortGuard guard(this);
  // Only rows below the fixed rows are sorted. With fewer than two such rows there is nothing to
  // do.
  const int first = FixedRows(), last = Rowcount() - 1;
  if (last <= first) return;
  int maxLen = 0;
  for (int r = first; r <= last; ++r)
    maxLen = std::max(maxLen, static_cast<int>(m_model.cell(col, r).size()));
  maxLen += 2;
  // Byte order of the code page with 255 appended, so a text sorts after longer texts that
  // begin with it.
  auto key = [&](int row) {
    // Each comparison rebuilds the key, including any OnCompareItem call.
    std::string k = qStringToAnsi(sortKey(col, row, maxLen, padded));
    k += '\xFF';
    return k;
  };
  auto less = [](const std::string& a, const std::string& b) {
    // Bytes compare unsigned, so bytes from 0x80 up sort after plain ASCII.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  };
  const RowOrderGuard order(m_model);
  // Quicksort: recursive on the left part, iterative on the right.
  std::function<void(int, int)> quickSort = [&](int L, int R) {
    int I = L;
    do {
      I = L;
      int J = R;
      // The pivot is copied as a key before any exchange, so moving its row does not change it.
      const std::string pivot = key((L + R) >> 1);
      do {
        while (less(key(I), pivot)) ++I;
        while (less(pivot, key(J))) --J;
        if (I <= J) {
          if (I != J) m_model.exchangeRows(I, J);
          ++I;
          --J;
        }
      } while (I <= J);
      if (L < J) quickSort(L, J);
      L = I;
    } while (I < R);
  };
  quickSort(first, last);
  if (!ascending) {
    // Descending order is the ascending result reversed; the sort is not stable, so equal keys
    // have no fixed order either way.
    for (int a = first, b = last; a < b; ++a, --b) m_model.exchangeRows(a, b);
  }
}

// ---- export

QString TStringAlignGrid::Text() const {
  // A null separator, as opposed to an empty one, pads each column with spaces to its longest cell
  // plus one. Example: a longest cell of 5 and a cell "abc" add 3 spaces.
  const bool padToWidth = m_textSep.isNull();
  std::vector<qsizetype> longest(static_cast<size_t>(ColCount()), 0);
  if (padToWidth) {
    for (int r = 0; r < Rowcount(); ++r)
      for (int c = 0; c < ColCount(); ++c)
        longest[static_cast<size_t>(c)] =
            std::max(longest[static_cast<size_t>(c)], m_model.cell(c, r).size());
  }
  QString out;
  for (int r = 0; r < Rowcount(); ++r) {
    for (int c = 0; c < ColCount(); ++c) {
      // Columns of width 0 or less are left out, although they still count toward the longest
      // cell.
      if (ColWidths(c) <= 0) continue;
      const QString cell = m_model.cell(c, r);
      out += cell;
      // No padding or separator follows the last column.
      if (c == ColCount() - 1) continue;
      if (padToWidth) {
        out += QString(longest[static_cast<size_t>(c)] + 1 - cell.size(), ' ');
      } else {
        out += m_textSep;
      }
    }
    out += "\r\n";
  }
  return out;
}

QString TStringAlignGrid::HTML() const {
  // m_htmlBorderStyle goes inside the table tag as given.
  QString out = "<table " + m_htmlBorderStyle + ">\r\n";
  for (int r = 0; r < Rowcount(); ++r) {
    out += " <tr>\r\n";
    for (int c = 0; c < ColCount(); ++c) {
      const QString cell = m_model.cell(c, r);
      if (cell.isEmpty()) {
        out += "  <td>&nbsp;</td>\r\n";
        continue;
      }
      // Escaping comes first, so the inserted <br> tags are not escaped themselves.
      const QString text = escapeHtml(cell).replace("\r\n", "<br>");
      TColor color = -1;
      // The handler gets −1 and state 0; only a colour it changes adds bgcolor, built from the
      // colour's R, G and B bytes in that order.
      if (OnGetCellColor) OnGetCellColor(const_cast<TStringAlignGrid*>(this), c, r, color, 0);
      if (color != -1) {
        out += "  <td bgcolor=\"#" + hex2(GetRValue(color)) + hex2(GetGValue(color)) +
               hex2(GetBValue(color)) + "\">" + text + "</td>\r\n";
      } else {
        out += "  <td>" + text + "</td>\r\n";
      }
    }
    out += " </tr>\r\n";
  }
  out += "</table>\r\n";
  return out;
}

int TStringAlignGrid::GetTotalWidth() const {
  int sum = 0;
  for (int c = 0; c < ColCount(); ++c) sum += ColWidths(c);
  // The sum of stored widths, with one grid line per column, plus the style's scroll-bar width and
  // 2.
  return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) +
         kGridLineWidth * ColCount() + 2 + sum;
}

void TStringAlignGrid::AutoSizeCells(bool sizeCols, bool sizeRows, int maxColWidth) {
  if (sizeCols) {
    for (int c = 0; c < ColCount(); ++c) {
      // Only negative widths are skipped; a zero-width column is measured again.
      if (ColWidths(c) < 0) continue;
      int w = 2;
      for (int r = 0; r < Rowcount(); ++r) {
        const int tw = textWidth(m_model.cell(c, r));
        if (w < tw + 2) w = tw + 2;
      }
      // A column whose cells are all empty measures 2 and becomes 0, which hides it. Otherwise 7
      // is added: longest text 40 gives 42 + 7 = 49, capped by maxColWidth unless it is −1.
      w = w < 3 ? 0 : w + 7;
      if (w != ColWidths(c))
        m_colWidths[static_cast<size_t>(c)] =
            (maxColWidth != -1 && maxColWidth < w) ? maxColWidth : w;
    }
  }
  if (sizeRows) {
    for (int r = 0; r < Rowcount(); ++r) {
      int h = 1;
      for (int c = 0; c < ColCount(); ++c) {
        const int t = textHeight(m_model.cell(c, r) + ' ');
        if (h < t + 2) h = t + 2;
      }
      // The stored height is the tallest cell's text height plus 4: a one-line height of 13 gives
      // 17.
      if (h + 2 != RowHeights(r)) m_rowHeights[static_cast<size_t>(r)] = h + 2;
    }
  }
  applySizes();
}

}  // namespace vel
