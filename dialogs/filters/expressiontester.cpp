/*
 * Shows how each rule of a filter processor fares on the current message, in a grid with one row
 * per rule under a header row, and lets the user reorder, delete, add and edit rules before saving
 * the list. showEvent creates the processor once, hooks its per-rule callback to UpdateRow, fills
 * the grid and starts a short single-shot timer whose timeout runs CheckAgain, so the first
 * evaluation follows the window's display. Grid row r stands for rule r-1 because of the one fixed
 * row, and every list change refills the grid. OK writes the list to the data folder's filter
 * file; Cancel only ends the dialog.
 */
#include "dialogs/filters/expressiontester.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <sstream>

#include "controls/StringAlignGrid.h"
#include "controls/columnfitter.h"
#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "controls/windowfit.h"
#include "core/base/ansitext.h"
#include "core/base/folders.h"
#include "core/base/loggingTS.h"
#include "core/base/translate.h"
#include "core/engines/filter.h"
#include "core/engines/filterlist.h"
#include "core/engines/filterprocessorbase.h"
#include "dialogs/base/messagebox.h"
#include "dialogs/base/windowkit.h"
#include "dialogs/base/yesnodialog.h"
#include "dialogs/filters/filterui.h"

namespace vel {

namespace {

using F = TFilterFlag;

constexpr int kDesignWidth = 600;
constexpr int kDesignHeight = 380;
// Delay between showing the window and the first CheckAgain, run by m_startTimer.
constexpr int kStartDelayMs = 100;
constexpr int kDeleteQuestion = 4000;
// Text id of the column headers; column c uses index 2*c in FillGrid.
constexpr int kIdHeaders = 70;
constexpr int kIdSaveFailed = 80;
// Prefix of the handler names passed to Guarded, giving names such as TFExpressionTester.bokClick.
constexpr const char* kWhere = "TFExpressionTester.";

constexpr std::array<const char*, TFExpressionTester::colCount> kHeaders = {
    "Groupname", "Filtername", "ID", "Result", "Score", "Status"};

// Status codes of column 5: from the last result, then from the actions.
struct TStatusCode {
  F Flag;
  const char* Code;
};
// Each code ends in a space, so RowClicked can split the status text into words and CellColor can
// search for "Hit ".
constexpr std::array<TStatusCode, 4> kResultCodes = {{{F::ResultHIT, "Hit "},
                                                      {F::ResultNOHIT, "NoH "},
                                                      {F::Error, "ExE "},
                                                      {F::UnknownHeader, "UHE "}}};
// The order here sets the order of the action codes in the status column, after the result codes;
// statusText appends each code whose flag is in the rule's Actions.
constexpr std::array<TStatusCode, 15> kActionCodes = {{{F::HitIsSpam, "SP "},
                                                       {F::HitIsScore, "HS "},
                                                       {F::MarkWhite, "MW "},
                                                       {F::Stopp, "ST "},
                                                       {F::Negate, "NE "},
                                                       {F::And, "AN "},
                                                       {F::RemoveWhite, "RW "},
                                                       {F::ResetScore, "RS "},
                                                       {F::NegateScore, "NS "},
                                                       {F::MIME, "MD "},
                                                       {F::IgnoreCase, "IC "},
                                                       {F::InstantDel, "ID "},
                                                       {F::Secure, "SM "},
                                                       {F::SubOr, "SO "},
                                                       {F::SubExpire, "SE "}}};
// The status bar's words for the action codes, in the bar's order.
constexpr std::array<std::pair<const char*, const char*>, 15> kActionWords = {{
    {"SP", "spam/"},
    {"HS", "scored/"},
    {"ST", "stop/"},
    {"MW", "white/"},
    {"NE", "negate/"},
    {"AN", "and next/"},
    {"RW", "remove white/"},
    {"RS", "reset score/"},
    {"NS", "negate score/"},
    {"MD", "MIME/"},
    {"IC", "ignore case/"},
    {"ID", "instant delete/"},
    {"SM", "secure/"},
    {"SO", "or subs/"},
    {"SE", "expire subs/"},
}};

// The result text of a rule's last evaluation.
std::string resultText(const TFilter& Rule) {
  // Checked in priority order: an error wins, then a hit with HitIsSpam, then a hit with
  // MarkWhite, all read from LastResult; a hit with neither flag is "neutral but true".
  const TFilterFlags r = Rule.LastResult;
  if (r.contains(F::Error)) return "ExpError";
  if (r.contains(F::HitIsSpam) && r.contains(F::ResultHIT)) return "SPAM";
  if (r.contains(F::MarkWhite) && r.contains(F::ResultHIT)) return "White";
  if (!r.contains(F::ResultHIT)) return "false";
  return "neutral but true";
}

std::string statusText(const TFilter& Rule) {
  // For LastResult holding ResultHIT and Actions holding HitIsSpam and Stopp, the text is "Hit SP
  // ST ": result codes first, each with its trailing space.
  std::string codes;
  for (const TStatusCode& c : kResultCodes)
    if (Rule.LastResult.contains(c.Flag)) codes += c.Code;
  for (const TStatusCode& c : kActionCodes)
    if (Rule.Actions.contains(c.Flag)) codes += c.Code;
  return codes;
}

}  // namespace

TFExpressionTester::TFExpressionTester(std::uintptr_t parentWindow)
    : TParentedFormBase(parentWindow) {}

TFExpressionTester::~TFExpressionTester() = default;

void TFExpressionTester::CreateControls() {
  setObjectName("FExpressionTester");
  setWindowTitle(QStringLiteral("Check Filters for this message"));
  SetHelpContext(this, kFilterTesterFormId);

  m_grid = new TStringAlignGrid(this);
  m_grid->setObjectName("sgresults");
  m_grid->setColCount(colCount);
  m_grid->setFixedCols(0);
  // One fixed row holds the headers, so rule i sits in grid row i+1 throughout.
  m_grid->setFixedRows(1);
  // Two rows before any filling, so the grid shows one blank body row even without rules.
  m_grid->setRowcount(2);
  m_grid->setOptions(goRowSelect | goColSizing | goDrawFocusSelected);
  m_grid->setTextsepchar('\t');
  m_grid->SetColAlignment(colResult, almCenter);
  m_grid->SetColAlignment(colScore, almCenter);
  // Installs a column fitter on the header with colStatus as its column; fitColumns later finds it
  // again through that header.
  TColumnFitter::Install(*m_grid, *m_grid->horizontalHeader(), colStatus);

  m_moveFirst = FaceButton(this, "bmovefirst", TFilterFace::Top, "Move to beginning");
  m_moveUp = FaceButton(this, "bmoveup", TFilterFace::Up, nullptr);
  m_moveDown = FaceButton(this, "bmovedown", TFilterFace::Down, nullptr);
  m_moveLast = FaceButton(this, "bmovelast", TFilterFace::Bottom, "Move to end");
  m_checkAgain = uikit::button(this, "bcheckagain", "Check again");
  m_add = uikit::button(this, "baddfilter", "Add a new filter");
  m_delete = uikit::button(this, "bdelete", "Delete");
  m_mask = new QLineEdit(this);
  m_mask->setObjectName("edfilmask");
  m_mask->setToolTip(QStringLiteral("Enter Filtercode to identify filter."));
  const uikit::TOkCancelRow row = uikit::okCancelRow(this);
  m_ok = row.Ok;
  m_ok->setAutoDefault(false);
  m_cancel = row.Cancel;
  m_statusBar = new QStatusBar(this);
  m_statusBar->setObjectName("sbstatus");
  m_statusBar->setSizeGripEnabled(false);

  m_startTimer = new QTimer(this);
  m_startTimer->setObjectName("tstart");
  // Single-shot: it fires once per start, and showEvent starts it only when it creates the
  // processor.
  m_startTimer->setSingleShot(true);
  m_startTimer->setInterval(kStartDelayMs);

  auto* rules = new QHBoxLayout;
  for (QToolButton* b : {m_moveFirst, m_moveUp, m_moveDown, m_moveLast}) rules->addWidget(b);
  rules->addSpacing(8);
  rules->addWidget(m_checkAgain);
  rules->addWidget(m_add);
  rules->addWidget(m_delete);
  rules->addStretch();
  auto* closing = new QHBoxLayout;
  closing->addWidget(m_mask);
  closing->addStretch();
  closing->addWidget(row.Box);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 0);
  layout->addWidget(m_grid, 1);
  layout->addLayout(rules);
  layout->addLayout(closing);
  layout->addWidget(m_statusBar);
  resize(kDesignWidth, kDesignHeight);

  ConnectHandlers();
}

void TFExpressionTester::ConnectHandlers() {
  // Runs each button's handler inside Guarded under the name kWhere plus name; the handler is
  // moved into the connected lambda, which then owns it.
  const auto wire = [this](QAbstractButton* b, const char* name, std::function<void()> handler) {
    connect(b, &QAbstractButton::clicked, this,
            [name, handler = std::move(handler)] { Guarded(std::string(kWhere) + name, handler); });
  };
  wire(m_moveFirst, "bmovefirstClick", [this] { MoveRule(0); });
  // Without a selection SelectedRule is -1 and Target -2; MoveRule returns at once because it
  // checks the selection itself, and for the last rule moving down the target equals the count and
  // fails its range check.
  wire(m_moveUp, "bmoveupClick", [this] { MoveRule(SelectedRule() - 1); });
  wire(m_moveDown, "bmovedownClick", [this] { MoveRule(SelectedRule() + 1); });
  wire(m_moveLast, "bmovelastClick", [this] {
    // The processor check is needed here because Count is read before MoveRule's own checks run.
    if (m_processor) MoveRule(m_processor->Filters.Count() - 1);
  });
  wire(m_checkAgain, "bcheckagainClick", [this] { CheckAgain(); });
  wire(m_add, "baddfilterClick", [this] { AddRule(); });
  wire(m_delete, "bdeleteClick", [this] { DeleteClick(); });
  wire(m_ok, "bokClick", [this] { OkClick(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(m_grid, &QAbstractItemView::clicked, this, [this] {
    Guarded(std::string(kWhere) + "sgresultsClick", [this] { RowClicked(m_grid->Row()); });
  });
  connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] {
    Guarded(std::string(kWhere) + "sgresultsDblClick", [this] {
      const int rule = SelectedRule();
      if (rule >= 0) EditRule(rule);
    });
  });
  connect(m_mask, &QLineEdit::textEdited, this, [this](const QString& text) { MaskEdited(text); });
  connect(m_startTimer, &QTimer::timeout, this,
          [this] { Guarded(std::string(kWhere) + "tstartTimer", [this] { CheckAgain(); }); });
  // Fixed header cells keep the grid's own colour; a selected cell gets black text on
  // kSelectedColor.
  m_grid->OnGetCellColor = [this](TStringAlignGrid* Sender, int ACol, int ARow, TColor& AColor,
                                  TGridDrawState AState) {
    if (AState & gdFixed) return;
    const bool selected = AState & gdSelected;
    if (selected) Sender->setCellFontColor(clBlack);
    AColor = CellColor(ACol, ARow, selected);
  };
}

void TFExpressionTester::LocalizeForm() {
  Localize(
      kFilterTesterFormId,
      {{this, 10}, {m_checkAgain, 20}, {m_add, 30}, {m_delete, 40}, {m_ok, 50}, {m_cancel, 60}});
}

void TFExpressionTester::FormCreate() {
  // Sets the file that OK writes to and clears the active set and the mask left from any earlier
  // use.
  CopyDefaultFilterFile();
  m_fileName = GetDataFolder() + kFilterDat;
  m_activeRules.clear();
  m_mask->clear();
  LocalizeForm();
}

void TFExpressionTester::showEvent(QShowEvent* e) {
  TParentedFormBase::showEvent(e);
  // The processor is created only on the first show; later shows keep it with its list and
  // results.
  if (m_processor) return;
  Guarded(std::string(kWhere) + "FormShow", [this] {
    m_processor = CreateProcessor();
    // If CreateProcessor gives null, the grid stays as created and each handler that needs the
    // processor returns early.
    if (!m_processor) return;
    // The processor reports each rule it evaluates by index, so the rows fill in while Execute
    // runs.
    m_processor->OnFilterDone = [this](TBaseFilterProcessor&, int Index) { UpdateRow(Index); };
    FillGrid();
    m_startTimer->start();
  });
}

// ---- the grid -------------------------------------------------------------------------------

void TFExpressionTester::FillGrid() {
  if (!m_processor) return;
  const TFilterlist& rules = m_processor->Filters;
  const int count = rules.Count();
  // At least two rows: with no rules the grid keeps one blank body row, which SelectedRule maps to
  // no rule; with 3 rules it has 4 rows.
  m_grid->setRowcount(std::max(count + 1, 2));
  // Every cell is blanked first, so results of an earlier check vanish and an empty status cell
  // means not yet checked to fitColumns.
  for (int r = 0; r < m_grid->Rowcount(); ++r)
    for (int c = 0; c < colCount; ++c) m_grid->setCells(c, r, QString());
  // The header of column c is translated with index 2*c, for example "Result" in column 3 with
  // index 6.
  for (int c = 0; c < colCount; ++c)
    m_grid->setCells(
        c, 0,
        TranslateText(kHeaders[static_cast<size_t>(c)], kFilterTesterFormId, kIdHeaders, 2 * c));
  m_activeRules.clear();
  for (int i = 0; i < count; ++i) {
    const TFilter& rule = *rules[i];
    m_grid->setCells(colGroup, i + 1, ansiToQString(rule.GroupName));
    m_grid->setCells(colName, i + 1, ansiToQString(rule.FilterName));
    m_grid->setCells(colID, i + 1, ansiToQString(rule.GetFilterID()));
    // m_activeRules holds list indexes, not grid rows; CellColor subtracts the fixed row.
    if (rule.Active) m_activeRules.insert(i);
  }
  fitColumns();
}

void TFExpressionTester::fitColumns() {
  m_grid->AutoSizeCells(true, true, -1);
  const int total = m_grid->GetTotalWidth();
  // The fitter takes these widths before the window resizes: a resize shares out the widths
  // the fitter holds.
  if (TColumnFitter* fitter = TColumnFitter::Find(*m_grid->horizontalHeader())) fitter->Adopt();
  // The window takes the columns' width once a check has filled every column.
  const bool checked = !m_grid->Cells(colStatus, 1).isEmpty();
  // m_widthFitted makes this a one-time resize, triggered when the first rule's status cell is
  // filled; the width is the columns' total plus the layout's left and right margins, never below
  // kMinClientWidth.
  if (!m_widthFitted && checked && m_processor && m_processor->Filters.Count() >= 1) {
    m_widthFitted = true;
    const QMargins m = layout()->contentsMargins();
    resize(std::max(total + m.left() + m.right(), kMinClientWidth), height());
    // Wider than the screen, the grid scrolls inside a window that stays on it.
    uikit::fitIntoScreen(*this);
  }
  // Repaints so the cell colours follow the new contents and mask.
  m_grid->viewport()->update();
}

void TFExpressionTester::UpdateRow(int Index) {
  // Indexes outside the current list are ignored.
  if (!m_processor || Index < 0 || Index >= m_processor->Filters.Count()) return;
  const TFilter& rule = *m_processor->Filters[Index];
  m_grid->setCells(colResult, Index + 1, ansiToQString(resultText(rule)));
  m_grid->setCells(colScore, Index + 1, QString::number(rule.Score));
  m_grid->setCells(colStatus, Index + 1, ansiToQString(statusText(rule)));
}

void TFExpressionTester::CheckAgain() {
  if (!m_processor) return;
  // Execute reports each rule through OnFilterDone, which fills the result columns; fitColumns
  // then adjusts to the new texts.
  m_processor->Execute(true);
  fitColumns();
}

TColor TFExpressionTester::CellColor(int Col, int Row, bool Selected) const {
  TColor color = Selected ? kSelectedColor : clWindow;
  // Header rows keep the plain or selected colour.
  if (Row < m_grid->FixedRows()) return color;
  // Row minus one turns the grid row into the list index stored in m_activeRules.
  if (Col == colResult && m_activeRules.count(Row - 1) != 0) color = kActiveColor;
  // The status text holds "Hit " when the rule's last result contained ResultHIT.
  if (Col == colStatus && m_grid->Cells(colStatus, Row).contains(QStringLiteral("Hit ")))
    color = kActiveColor;
  const QString mask = m_mask->text();
  const QString id = m_grid->Cells(colID, Row);
  // Marks the group and name cells of a rule whose ID occurs anywhere in the mask, so a mask
  // holding several IDs marks all those rules; rows with an empty ID are never marked.
  if (!mask.isEmpty() && (Col == colGroup || Col == colName) && !id.isEmpty() && mask.contains(id))
    color = kMarkedColor;
  return color;
}

int TFExpressionTester::SelectedRule() const {
  const int row = m_grid->Row();
  if (!m_processor || row < m_grid->FixedRows()) return -1;
  // Grid row 1 is rule 0.
  const int rule = row - m_grid->FixedRows();
  // The only row of an empty list stands for no rule.
  return rule < m_processor->Filters.Count() ? rule : -1;
}

void TFExpressionTester::SelectRow(int Row) {
  // Column 0 is made current because rows are selected whole; a row out of range leaves the
  // selection as it is.
  if (Row >= m_grid->FixedRows() && Row < m_grid->Rowcount()) m_grid->setCurrentCell(0, Row);
}

void TFExpressionTester::RowClicked(int Row) {
  // Cleared first, so clicking the header or a row without action codes leaves the bar empty.
  m_statusBar->clearMessage();
  if (Row < m_grid->FixedRows() || Row >= m_grid->Rowcount()) return;
  std::istringstream codes(qStringToAnsi(m_grid->Cells(colStatus, Row)));
  std::vector<std::string> present;
  // Splits the status text on whitespace: "Hit SP ST " gives Hit, SP and ST; result codes such as
  // Hit have no word and are dropped.
  for (std::string code; codes >> code;) present.push_back(code);
  std::string words;
  // Words follow kActionWords' order, not the status text's: MW before ST in the status becomes
  // "stop/white".
  for (const auto& [code, word] : kActionWords)
    if (std::find(present.begin(), present.end(), code) != present.end()) words += word;
  if (!words.empty()) words.pop_back();  // "spam/stop", not "spam/stop/"
  m_statusBar->showMessage(ansiToQString(words));
}

// ---- editing the list ----------------------------------------------------------------------

void TFExpressionTester::MoveRule(int Target) {
  const int rule = SelectedRule();
  if (rule < 0) return;
  TFilterlist& rules = m_processor->Filters;
  // Out-of-range targets and a target equal to the rule leave the list and the grid untouched.
  if (Target < 0 || Target >= rules.Count() || Target == rule) return;
  // Neighbours swap places with Exchange; a farther target goes through Move.
  if (Target == rule - 1 || Target == rule + 1)
    rules.Exchange(rule, Target);
  else
    rules.Move(rule, Target);
  // The old results belong to the old order, so they are cleared and the grid is refilled without
  // them.
  rules.ClearResults();
  FillGrid();
  // Keeps the moved rule selected at its new row, so repeated clicks move it further.
  SelectRow(Target + m_grid->FixedRows());
}

void TFExpressionTester::DeleteClick() {
  if (SelectedRule() < 0) return;
  if (AskYesNo(kDeleteQuestion, "Delete filter", "Do you really want to delete this filter?",
               true) != mrYes)
    return;
  // The selection is read again after the question, and nothing is deleted if no rule is selected
  // by then.
  const int rule = SelectedRule();
  if (rule < 0) return;
  m_processor->Filters.Delete(rule);
  FillGrid();
  // Reruns the check so the remaining rules get fresh results, since FillGrid alone blanks them.
  CheckAgain();
}

void TFExpressionTester::SetFilterMask(const std::string& Mask) {
  // Stored upper-cased, as MaskEdited does for typed text.
  m_mask->setText(ansiToQString(Mask).toUpper());
  m_grid->viewport()->update();
}

std::string TFExpressionTester::FilterMask() const {
  return qStringToAnsi(m_mask->text());
}

void TFExpressionTester::MaskEdited(const QString& Text) {
  // setText moves the cursor to the end, so the position is saved and put back; setText does not
  // emit textEdited, so this handler does not run again.
  const int cursor = m_mask->cursorPosition();
  m_mask->setText(Text.toUpper());
  m_mask->setCursorPosition(cursor);
  m_grid->viewport()->update();
}

void TFExpressionTester::OkClick() {
  if (!m_processor) return;
  TFilterlist& rules = m_processor->Filters;
  // Writer, when set, replaces the file write; either way the result says whether the list was
  // saved.
  const bool saved = Writer ? Writer(rules, m_fileName) : rules.savetofile(m_fileName);
  if (!saved) {
    // The list stays as edited; the user may try again or cancel.
    ShowError(Translate("The filters could not be saved to this file:", kFilterTesterFormId,
                        kIdSaveFailed) +
              "\r\n" + m_fileName);
    return;
  }
  // Only a successful save ends the dialog with mrOk.
  done(mrOk);
}

void TFExpressionTester::ShowError(const std::string& Text) {
  ShowWarning(this, QString::fromLatin1(kMessageCaption), DisplayText(Text), "msgsavefailed");
}

}  // namespace vel
