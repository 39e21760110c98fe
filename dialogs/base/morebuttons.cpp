/*
 * Shows the command table in a four-column list and lets the user pick a command or, in edit mode,
 * change and reorder its entries. TCommandListModel reads every row from the shared TCommandTable
 * and keeps one face pixmap per row. Tfmorebuttons catches left clicks on the list's viewport and
 * turns them into picks, flag toggles or closing the dialog. Edits go straight into the table and
 * set m_changed, and the destructor saves the table only when that flag is set. fitWidth must run
 * after the column texts are final, because the window width follows the column widths.
 */
#include "dialogs/base/morebuttons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "controls/columnfitter.h"
#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "core/base/loggingTS.h"
#include "dialogs/base/resources.h"
#include "dialogs/base/windowkit.h"
#include "dialogs/base/yesnodialog.h"

namespace vel {

namespace {

// Used as the move panel's fixed width and again in fitWidth's client width, so the two always
// agree.
constexpr int kMovePanelWidth = 96;
// Only the starting height; fitWidth fixes the width later and leaves the height free.
constexpr int kDesignHeight = 420;
constexpr QSize kDefaultFaceSize(16, 16);

const char* const kEditModeText =
    "Clicking YES will cancel the \"Command Mode\" and switch into \"Edit Mode\".\\nTo "
    "activate the changes it is needed to restart Outlook after modifying the menu.\\nDo you "
    "want to proceed?";

// The face of a command: pixels of the top-left pixel's colour take the button colour.
QImage commandFace(const std::string& icon, QSize size) {
  // A missing icon or one that fails to load still yields a face of the row size, filled with the
  // button colour, so every row has an icon.
  const QRgb button = QApplication::palette().button().color().rgb();
  QImage face = icon.empty() ? QImage() : LoadCommandFace(icon, button);
  if (face.isNull()) {
    face = QImage(size.isValid() ? size : kDefaultFaceSize, QImage::Format_RGB32);
    face.fill(button);
    return face;
  }
  // Stretches without keeping the aspect ratio: a 32x24 face becomes 16x16 when the first row's
  // face is 16x16.
  if (size.isValid() && face.size() != size) face = face.scaled(size);
  return face;
}

}  // namespace

// ---- TCommandListModel -------------------------------------------------------------------

TCommandListModel::TCommandListModel(TCommandTable& table, QObject* parent)
    : QAbstractTableModel(parent),
      m_table(table),
      m_headers{QStringLiteral("Name"), QStringLiteral("Pulldown"), QStringLiteral("Sep"),
                QStringLiteral("Toolbar")} {
  // Fills the faces now because CreateControls reads FaceSize right after creating the model.
  Refill();
}

int TCommandListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: valid parents have no children, and the row count is kCommandCount rather than
  // anything read from the table.
  return parent.isValid() ? 0 : kCommandCount;
}

int TCommandListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : colCount;
}

QVariant TCommandListModel::data(const QModelIndex& index, int role) const {
  // Rows at or past kCommandCount get nothing; m_faces, indexed by row, holds exactly
  // kCommandCount entries after Refill.
  if (!index.isValid() || index.row() >= kCommandCount) return {};
  const TCommandButton& b = m_table.Button(m_table.CommandAt(index.row()));
  if (role == Qt::DecorationRole && index.column() == colName)
    return m_faces[static_cast<size_t>(index.row())];
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case colName:
      return ansiToQString(b.Caption);
    case colPulldown:
      // A command that is not optional is always in the pop-up menu, so its cell shows the
      // "always" word instead of yes or no.
      return b.Optional ? flagText(b.Visible) : m_always;
    case colSep:
      return flagText(b.Sep);
    case colToolbar:
      return flagText(b.Bar);
    default:
      return {};
  }
}

QVariant TCommandListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < colCount)
    return m_headers[static_cast<size_t>(section)];
  return QAbstractTableModel::headerData(section, orientation, role);
}

// Accepts only horizontal EditRole titles for existing columns; it signals only the changed
// section so the view repaints that one title.
bool TCommandListModel::setHeaderData(int section, Qt::Orientation orientation,
                                      const QVariant& value, int role) {
  if (orientation != Qt::Horizontal || role != Qt::EditRole || section < 0 || section >= colCount)
    return false;
  m_headers[static_cast<size_t>(section)] = value.toString();
  emit headerDataChanged(orientation, section, section);
  return true;
}

// Only the three flag columns show these words, so the name column is not signalled.
void TCommandListModel::SetWords(const QString& yes, const QString& no, const QString& always) {
  m_yes = yes;
  m_no = no;
  m_always = always;
  emit dataChanged(index(0, colPulldown), index(kCommandCount - 1, colToolbar));
}

// Resetting the model is needed because a move changes several rows. The face size is cleared and
// then taken from row 0's face, so every later face is scaled to it: a 20x20 first icon makes all
// faces 20x20, and a missing first icon makes all 16x16.
void TCommandListModel::Refill() {
  beginResetModel();
  m_faces.clear();
  m_faceSize = QSize();
  for (int row = 0; row < kCommandCount; ++row) {
    const QImage face = commandFace(m_table.Button(m_table.CommandAt(row)).Icon, m_faceSize);
    if (!m_faceSize.isValid()) m_faceSize = face.size();
    m_faces.push_back(QPixmap::fromImage(face));
  }
  endResetModel();
}

// Repaints every column of the row, although a toggle changes only one.
void TCommandListModel::RowChanged(int row) {
  emit dataChanged(index(row, 0), index(row, colCount - 1));
}

// ---- Tfmorebuttons -----------------------------------------------------------------------

Tfmorebuttons::Tfmorebuttons(std::uintptr_t parentWindow, TCommandTable& table)
    : TParentedFormBase(parentWindow), m_table(table) {}

// Only std::exception is caught and logged, so a failed save of this kind does not escape the
// destructor.
Tfmorebuttons::~Tfmorebuttons() {
  if (!m_changed) return;
  try {
    m_table.SaveButtonSettings();
  } catch (const std::exception&) {
    Log("Tfmorebuttons.FormDestroy Exception");
  }
}

// The order matters: the model exists before the view takes FaceSize as its icon size, and the
// move panel stays hidden until edit mode.
void Tfmorebuttons::CreateControls() {
  setObjectName("fmorebuttons");
  setWindowTitle(QStringLiteral("Commands"));
  SetHelpContext(this, kCommandsFormId);
  setWindowFlags(windowFlags() & ~Qt::WindowMinMaxButtonsHint);

  m_model = new TCommandListModel(m_table, this);
  m_list = new QTreeView(this);
  m_list->setObjectName("vtbuttons");
  m_list->setModel(m_model);
  m_list->setRootIsDecorated(false);
  m_list->setItemsExpandable(false);
  m_list->setUniformRowHeights(true);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setIconSize(m_model->FaceSize());
  m_list->header()->setSectionsMovable(false);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets eventFilter see clicks on cells before the view handles them.
  m_list->viewport()->installEventFilter(this);
  TColumnFitter::Install(*m_list, *m_list->header(), TCommandListModel::colName);

  m_movePanel = new QWidget(this);
  m_movePanel->setObjectName("pupdown");
  m_movePanel->setFixedWidth(kMovePanelWidth);
  auto* up = uikit::button(m_movePanel, "bmoveup", "Move up");
  up->setProperty("tag", -1);
  auto* down = uikit::button(m_movePanel, "bmovedown", "Move down");
  down->setProperty("tag", 1);
  auto* moveLayout = new QVBoxLayout(m_movePanel);
  moveLayout->setContentsMargins(6, 0, 0, 0);
  moveLayout->addWidget(up);
  moveLayout->addWidget(down);
  moveLayout->addStretch();
  m_movePanel->hide();
  connect(up, &QPushButton::clicked, this, [this] { Move(-1); });
  connect(down, &QPushButton::clicked, this, [this] { Move(1); });

  m_editPanel = new QWidget(this);
  m_editPanel->setObjectName("peditbutton");
  m_edit = uikit::button(m_editPanel, "bsettoeditmode", "Edit");
  auto* editLayout = new QHBoxLayout(m_editPanel);
  editLayout->setContentsMargins(0, 0, 0, 0);
  editLayout->addWidget(m_edit);
  connect(m_edit, &QPushButton::clicked, this, [this] { EnterEditMode(); });

  const uikit::TOkCancelRow row = uikit::okCancelRow(this);
  m_ok = row.Ok;
  m_cancel = row.Cancel;
  connect(m_ok, &QPushButton::clicked, this, [this] { OkClicked(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  top->addWidget(m_list);
  top->addWidget(m_movePanel);
  auto* bottom = new QHBoxLayout;
  bottom->setObjectName("pbottom");
  bottom->addWidget(m_editPanel);
  bottom->addStretch();
  bottom->addWidget(row.Box);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);

  // Keeps the current width; fitWidth sets the real width once the texts are translated.
  resize(width(), kDesignHeight);
}

// The list becomes as wide as its columns, plus both frames, plus a vertical scroll bar (the
// horizontal one is off). With content 300, frame 1, scroll bar 17 and margins 9+9, the list is
// 319 and the window 337, or 433 in edit mode. Setting min = max width leaves only the height
// resizable. Nothing happens when no fitter is installed.
void Tfmorebuttons::fitWidth() {
  TColumnFitter* fitter = TColumnFitter::Find(*m_list->header());
  if (!fitter) return;
  fitter->Fit();
  m_list->setFixedWidth(fitter->ContentWidth() + 2 * m_list->frameWidth() +
                        m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  // Client width: the columns, and the move panel while it shows; only the height can change.
  const QMargins m = layout()->contentsMargins();
  const int clientWidth = m_list->width() + (m_editMode ? kMovePanelWidth : 0) + m.left() + m.right();
  setMinimumWidth(clientWidth);
  setMaximumWidth(clientWidth);
  resize(clientWidth, height());
}

void Tfmorebuttons::FormCreate() {
  Localize(kCommandsFormId, {{this, 10},
                             {m_ok, 20},
                             {m_cancel, 30},
                             {m_list, 60, TCommandListModel::colName},
                             {m_list, 70, TCommandListModel::colPulldown},
                             {m_list, 80, TCommandListModel::colSep},
                             {m_list, 90, TCommandListModel::colToolbar}});
  m_model->SetWords(TranslateText("Yes", kCommandsFormId, 100, 0),
                    TranslateText("No", kCommandsFormId, 100, 2),
                    TranslateText("Always", kCommandsFormId, 100, 4));
  // Runs last because the translated titles and words change the column widths.
  fitWidth();
}

// Left presses and double clicks outside any row pass row -1. The event still reaches the view so
// it selects the row, unless the handler closed the dialog.
bool Tfmorebuttons::eventFilter(QObject* watched, QEvent* e) {
  if (m_list && watched == m_list->viewport()) {
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
      const auto* mouse = static_cast<QMouseEvent*>(e);
      if (mouse->button() == Qt::LeftButton) {
        const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
        if (e->type() == QEvent::MouseButtonPress)
          CellClicked(index.isValid() ? index.row() : -1, index.column());
        else
          CellDoubleClicked(index.isValid() ? index.row() : -1, index.column());
        if (!isVisible()) return true;  // closed by the click
      }
    }
    return false;
  }
  return TParentedFormBase::eventFilter(watched, e);
}

// A name click records the pick in either mode, but OkClicked clears it in edit mode. The flag
// columns toggle only in edit mode, and the pull-down flag of a non-optional command cannot
// change. Each toggle marks the table changed and repaints the row.
void Tfmorebuttons::CellClicked(int row, int column) {
  if (row < 0) {
    m_chosen.clear();
    return;
  }
  const int command = m_table.CommandAt(row);
  TCommandButton& b = m_table.Button(command);
  if (column == TCommandListModel::colName) {
    m_chosen = b.Caption;
    return;
  }
  if (!m_editMode) return;
  switch (column) {
    case TCommandListModel::colPulldown:
      if (!b.Optional) return;
      b.Visible = !b.Visible;
      break;
    case TCommandListModel::colSep:
      b.Sep = !b.Sep;
      break;
    case TCommandListModel::colToolbar:
      b.Bar = !b.Bar;
      break;
    default:
      return;
  }
  m_changed = true;
  m_model->RowChanged(row);
}

void Tfmorebuttons::CellDoubleClicked(int row, int column) {
  if (row < 0 || column != TCommandListModel::colName) return;
  // The first click of the pair picked the name already; a double click alone does too.
  m_chosen = m_table.Button(m_table.CommandAt(row)).Caption;
  // Closing here hides the dialog, so eventFilter swallows the rest of the double click.
  done(mrOk);
}

// Any answer except yes leaves command mode on. Showing the move panel widens the window by
// kMovePanelWidth through fitWidth.
void Tfmorebuttons::EnterEditMode() {
  if (AskYesNo(kEditModeQuestion, "Modify Velmorant Menu", kEditModeText, true) != mrYes) return;
  m_editMode = true;
  m_movePanel->show();
  m_editPanel->hide();
  fitWidth();
}

// Moves past either end are ignored: the top row moving up gives target -1. Refill resets the
// model and loses the current row, so the moved command is selected again at its new place, and
// repeated clicks keep moving it.
void Tfmorebuttons::Move(int direction) {
  const QModelIndex current = m_list->currentIndex();
  if (!current.isValid()) return;
  const int row = current.row();
  const int target = row + direction;
  if (target < 0 || target >= kCommandCount) return;
  m_changed = true;
  m_table.MoveCommand(row, direction);
  m_model->Refill();
  m_list->setCurrentIndex(m_model->index(target, 0));
}

// In edit mode OK closes with mrOk but picks no command; the edits are still saved by the
// destructor.
void Tfmorebuttons::OkClicked() {
  if (m_editMode) m_chosen.clear();
  done(mrOk);
}

}  // namespace vel
