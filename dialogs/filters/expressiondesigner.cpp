/*
 * Implements a Qt dialog that edits one filter rule: its name and group, a main expression plus
 * named sub-rule expressions on tabs, a spam/pass/score mark, option flags, an expiration date and
 * a comment, with a preview panel below. SetFilter clones the given rule into m_rule and fills the
 * widgets. One shared expression area is moved onto whichever tab is shown. On a tab change,
 * StoreTab writes the widgets into the rule of the tab being left and LoadTab fills them from the
 * new one, with TabRule mapping tab 0 to the main rule and tab i to sub-filter i-1. Edits run
 * CheckInput, which enables OK only when every tab has its required fields and then calls
 * UpdatePreview, which rebuilds m_rule through GetFilter. CreateControls must run before any other
 * member, since every handler and loader uses the widgets it creates.
 */
#include "dialogs/filters/expressiondesigner.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <limits>

#include "controls/DtCal97.h"
#include "controls/betterspin.h"
#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "core/base/ansitext.h"
#include "core/base/clock.h"
#include "core/base/loggingTS.h"
#include "core/base/translate.h"
#include "core/engines/filter.h"
#include "core/engines/filterclipboard.h"
#include "core/engines/filterlist.h"
#include "core/engines/filterprocessorbase.h"
#include "core/engines/localeformat.h"
#include "dialogs/base/inputquery.h"
#include "dialogs/base/windowkit.h"
#include "dialogs/filters/expressionassi.h"
#include "dialogs/filters/expressionequation.h"
#include "dialogs/filters/filterui.h"

namespace vel {

namespace {

using F = TFilterFlag;

// Starting size of the dialog, applied once by resize at the end of CreateControls.
constexpr int kDesignWidth = 660;
constexpr int kDesignHeight = 610;
// The square at the top left of a tab (its image) whose click deletes the sub-rule.
constexpr int kDeleteSquare = 20;
// Delay of the single-shot timer that runs DeleteMarkedTab, so the tab is removed from a timer
// callback after the tab bar's release event has returned, not from inside eventFilter.
constexpr int kDeleteDelayMs = 40;
// Number of rows the group combo shows in its drop-down before it scrolls.
constexpr int kComboRows = 20;
// Prefix of the names passed to Guarded, so a handler is reported as, for example,
// "TFExpressionDesigner.CheckInput".
constexpr const char* kWhere = "TFExpressionDesigner.";

// Texts built at run time (form kFilterBuilderFormId).
constexpr int kIdMatchMode = 220;
// Text ids for strings built at run time, looked up through translated(); the mode label uses
// kIdMatchMode and the chain prompt uses kIdAddExpression and kIdAddName.
constexpr int kIdSingleLine = 222;
constexpr int kIdMultiLine = 224;
constexpr int kIdNumerical = 226;
constexpr int kIdAddExpression = 230;
constexpr int kIdAddName = 232;

// The result words of a test: the member, its word and its text id.
struct TResultWord {
  // Flag tested in the result of Processor.Execute; when present, the word is appended to the
  // result text.
  F Flag;
  // Fallback text handed to Translate together with Id.
  const char* Word;
  int Id;
};
// Joined with a blank.
constexpr std::array<TResultWord, 6> kResultWords = {{{F::ResultNOHIT, "Miss", 2002},
                                                      {F::HitIsSpam, "Spam", 2004},
                                                      {F::HitIsScore, "Score", 2006},
                                                      {F::MarkWhite, "White", 2008},
                                                      {F::Stopp, "Stop", 2010},
                                                      {F::Negate, "Negate", 2012}}};
// Joined with a comma and a blank.
constexpr std::array<TResultWord, 7> kResultOptions = {{{F::RemoveWhite, "RemWhite", 2014},
                                                        {F::ResetScore, "ResetScore", 2016},
                                                        {F::NegateScore, "NegateScore", 2018},
                                                        {F::MIME, "MimeDecode", 2020},
                                                        {F::IgnoreCase, "IgnCase", 2022},
                                                        {F::InstantDel, "InstDelete", 2024},
                                                        {F::Secure, "SecMail", 2026}}};
// Ids of the leading "Hit" or "no Hit" word that opens every test result text.
constexpr int kIdHit = 2000;
constexpr int kIdNoHit = 2001;

// Head items the processor computes.
constexpr std::array<const char*, 9> kPseudoHeaders = {"Head",     "Any-Sender", "Any-Recipient",
                                                       "FromName", "FromAddr",   "Body",
                                                       "HTMLBody", "TextBody",   "Line"};
// Size pseudo-headers, listed in their own submenu by FillHeadItemMenu.
constexpr std::array<const char*, 6> kSizeHeaders = {"HeadSize",     "FullBodySize", "TextBodySize",
                                                     "HTMLBodySize", "AttachSize",   "EntireSize"};

// Looks the text up under this dialog's form id with the given id; every run-time string in this
// file goes through here.
std::string translated(const char* text, int id) {
  return Translate(text, kFilterBuilderFormId, id);
}

// Includes or excludes one flag, so an unticked box also clears a flag that the loaded rule
// carried.
void setFlag(TFilterFlags& flags, F flag, bool on) {
  if (on)
    flags.include(flag);
  else
    flags.exclude(flag);
}

// Each expression tab page is empty except for a vertical layout; MoveExpressionArea needs that
// layout, because it calls page->layout()->addWidget to move the shared area in.
QWidget* emptyTabPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(4, 4, 4, 4);
  return page;
}

// Returns the edit's text converted to an ANSI std::string, the form the rule fields use.
std::string editText(const QLineEdit& edit) {
  return qStringToAnsi(edit.text());
}

}  // namespace

// m_rule starts as a default rule, so TabRule, CheckInput and GetFilter always have a rule to read
// even before SetFilter runs.
TBaseExpressionDesigner::TBaseExpressionDesigner(std::uintptr_t parentWindow)
    : TParentedFormBase(parentWindow), m_rule(std::make_unique<TFilter>()) {}

TBaseExpressionDesigner::~TBaseExpressionDesigner() = default;

// ---- creation ------------------------------------------------------------------------------

void TBaseExpressionDesigner::CreateControls() {
  // Builds every widget and layout of the dialog, the hidden calendar, the delete timer and the
  // head-item menu, then connects the handlers last, because ConnectHandlers refers to all of
  // these members.
  setObjectName("FExpressionDesigner");
  setWindowTitle(QStringLiteral("Filter Builder"));
  SetHelpContext(this, kFilterBuilderFormId);

  // Three pages: General and Options sit in scroll areas, while Comments holds only the plain-text
  // comment edit.
  m_pages = new QTabWidget(this);
  m_pages->setObjectName("pcmain");
  auto* general = new QWidget;
  general->setObjectName("tsgeneral");
  auto* options = new QWidget;
  options->setObjectName("tsoptions");
  auto* comments = new QWidget;
  comments->setObjectName("tscomments");
  // The page builders create m_expressions, m_mark, the option boxes and the other members that
  // later steps use, so they must run before the tabs are added.
  CreateGeneralPage(general);
  CreateOptionsPage(options);
  // Pages larger than the window scroll, so that OK and Cancel stay on a small screen.
  m_pages->addTab(uikit::scrolling(general, m_pages), QStringLiteral(" General "));
  m_pages->addTab(uikit::scrolling(options, m_pages), QStringLiteral(" Options "));
  m_pages->addTab(comments, QStringLiteral(" Comments "));
  m_comment = new QPlainTextEdit(comments);
  m_comment->setObjectName("mcomment");
  (new QVBoxLayout(comments))->addWidget(m_comment);

  // The preview panel sits below the tabs with stretch 1, so extra dialog height goes to the
  // mail-item preview.
  auto* preview = new QWidget(this);
  preview->setObjectName("ppreview");
  CreatePreview(preview);

  // Copy and paste exchange the whole rule as clipboard text through FilterToClipboardText and
  // FilterFromClipboardText.
  m_copy =
      FaceButton(this, "bsavetoclipboard", TFilterFace::Copy, "Copy current filter into clipboard");
  m_paste = FaceButton(this, "bloadfromclipboard", TFilterFace::Paste,
                       "Copy clipboard content into this filter");
  // OK is enabled and disabled by CheckInput; Cancel closes with mrCancel without reading the
  // widgets.
  const uikit::TOkCancelRow row = uikit::okCancelRow(this);
  m_ok = row.Ok;
  m_cancel = row.Cancel;
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_copy);
  bottom->addWidget(m_paste);
  bottom->addStretch();
  bottom->addWidget(row.Box);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pages);
  layout->addWidget(preview, 1);
  layout->addLayout(bottom);

  // The calendar lies over the dialog, hidden until its button shows it.
  m_calendar = new TCalendar97(this);
  m_calendar->setObjectName("calExpiration");
  m_calendar->hide();

  // Single-shot timer started by eventFilter when a release lands in a delete square; its timeout
  // runs DeleteMarkedTab.
  m_deleteTimer = new QTimer(this);
  m_deleteTimer->setObjectName("ttabdelete");
  m_deleteTimer->setSingleShot(true);
  m_deleteTimer->setInterval(kDeleteDelayMs);

  // The head-item menu stays empty until the first showEvent fills it through FillHeadItemMenu.
  m_headItemMenu = new QMenu(this);
  m_headItemMenu->setObjectName("pmheaditems");

  // The size is set before the handlers are connected, so resizing triggers none of them.
  resize(kDesignWidth, kDesignHeight);
  ConnectHandlers();
}

void TBaseExpressionDesigner::CreateGeneralPage(QWidget* Page) {
  // The object names set here ("lbname", "lbgroupname", ...) are what LocalizeForm finds with
  // findChild, so renaming one breaks its translation.
  auto* lbname = uikit::label(Page, "lbname", "Name:");
  m_name = new QLineEdit(Page);
  m_name->setObjectName("edname");
  lbname->setBuddy(m_name);
  auto* lbgroup = uikit::label(Page, "lbgroupname", "Group:");
  m_group = new QComboBox(Page);
  m_group->setObjectName("edgroupname");
  // Editable with NoInsert: a typed group name is kept as edit text but never added to the list,
  // which only SetGroupList fills.
  m_group->setEditable(true);
  m_group->setInsertPolicy(QComboBox::NoInsert);
  m_group->setMaxVisibleItems(kComboRows);
  m_group->setMinimumWidth(160);
  lbgroup->setBuddy(m_group);
  m_active = uikit::checkBox(Page, "cbexpressionactiv", "Filter is active");

  // Tab 0 edits the main rule; tab i (i ≥ 1) edits sub-filter i-1, the mapping TabRule applies.
  m_expressions = new QTabWidget(Page);
  m_expressions->setObjectName("pcexpressions");
  // Every tab carries the delete face as its icon; a click into the top-left kDeleteSquare square
  // of a tab is what eventFilter treats as a delete request.
  m_expressions->addTab(emptyTabPage(), FilterFace(TFilterFace::Delete),
                        QStringLiteral(" Expression "));
  // The dialog watches the tab bar's mouse presses and releases in eventFilter to detect delete
  // clicks.
  m_expressions->tabBar()->installEventFilter(this);
  m_expressions->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
  m_subRuleMenu = new QMenu(this);
  m_subRuleMenu->setObjectName("pmexpsub");
  // The action group keeps "and" and "or" mutually exclusive within the sub-rule context menu.
  auto* logical = new QActionGroup(m_subRuleMenu);
  QAction* andItem = m_subRuleMenu->addAction(QStringLiteral("and"));
  QAction* orItem = m_subRuleMenu->addAction(QStringLiteral("or"));
  for (QAction* a : {andItem, orItem}) {
    a->setCheckable(true);
    logical->addAction(a);
    // The choice has no effect: "and" stays ticked.
    connect(a, &QAction::triggered, andItem, [andItem] { andItem->setChecked(true); });
  }
  // Ticked once at creation; each trigger ticks it again, so "or" can never stay selected.
  andItem->setChecked(true);
  // The context menu opens only over sub-rule tabs: tabAt gives 0 for the main tab and -1 outside
  // any tab, and both are ignored.
  connect(m_expressions->tabBar(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) {
            QTabBar* bar = m_expressions->tabBar();
            if (bar->tabAt(pos) > 0) m_subRuleMenu->popup(bar->mapToGlobal(pos));
          });
  // The expression area is built once and placed on tab 0; later tab changes move this same widget
  // rather than creating copies.
  CreateExpressionArea();
  MoveExpressionArea(0);

  auto* bottom = new QHBoxLayout;
  // Must run before m_mark and m_expire are added to the bottom row, since it creates them.
  CreateMarkAndExpiry(Page);
  bottom->addWidget(m_mark, 1);
  bottom->addWidget(m_expire, 1);

  auto* top = new QHBoxLayout;
  top->addWidget(lbname);
  top->addWidget(m_name, 2);
  top->addSpacing(8);
  top->addWidget(lbgroup);
  top->addWidget(m_group, 2);
  top->addSpacing(8);
  top->addWidget(m_active);

  auto* layout = new QVBoxLayout(Page);
  layout->addLayout(top);
  layout->addWidget(m_expressions);
  layout->addLayout(bottom);
  layout->addStretch();
}

void TBaseExpressionDesigner::CreateExpressionArea() {
  // Created without a parent; MoveExpressionArea's addWidget reparents it onto the current tab
  // page.
  m_expressionArea = new QWidget;
  m_expressionArea->setObjectName("pexpression");
  QWidget* area = m_expressionArea;
  auto* lbhead = uikit::label(area, "lbheaderitem", "Messageritem:");
  m_headItem = new QLineEdit(area);
  m_headItem->setObjectName("edheaderitem");
  lbhead->setBuddy(m_headItem);
  // Menu button that pops up m_headItemMenu below the head-item edit; FillHeadItemMenu hides the
  // grab button.
  m_headItemButton = FaceButton(area, "bheaditems", TFilterFace::Menu, nullptr);
  m_grab = FaceButton(area, "btgrabcontent", TFilterFace::Grab, "Get IP-Number as range.");

  auto* lbrule = uikit::label(area, "lbrule", "Expression:");
  m_expression = new QLineEdit(area);
  m_expression->setObjectName("edrule");
  lbrule->setBuddy(m_expression);
  m_conditionAssistant =
      FaceButton(area, "bbexprassi", TFilterFace::Assistant, "Condition Assistant");
  m_expressionAssistant =
      FaceButton(area, "bbexpressionassi", TFilterFace::Assistant, "Expression Assistant");
  m_chain = FaceButton(area, "btcreatexprchain", TFilterFace::Chain,
                       "Create more expressions, logical AND");

  m_isRegExpr = uikit::checkBox(area, "cbisregexp",
                                "is a regular expression (otherwise a simple match filter)");
  m_ignoreCase = uikit::checkBox(area, "cbignorecase", "ignore case");
  // Empty here; UpdatePreview sets its text to the current match mode, or clears it for a regular
  // expression.
  m_matchModeLabel = uikit::label(area, "lblogicalexpression", "");
  // The area keeps its height when a regular expression hides the label.
  QSizePolicy keep = m_matchModeLabel->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  m_matchModeLabel->setSizePolicy(keep);

  auto* grid = new QGridLayout(area);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(lbhead, 0, 0);
  auto* headRow = new QHBoxLayout;
  headRow->addWidget(m_headItem, 1);
  headRow->addWidget(m_headItemButton);
  headRow->addWidget(m_grab);
  grid->addLayout(headRow, 0, 1);
  grid->addWidget(lbrule, 1, 0);
  auto* ruleRow = new QHBoxLayout;
  ruleRow->addWidget(m_expression, 1);
  ruleRow->addWidget(m_conditionAssistant);
  ruleRow->addWidget(m_expressionAssistant);
  ruleRow->addWidget(m_chain);
  grid->addLayout(ruleRow, 1, 1);
  auto* flags = new QHBoxLayout;
  flags->addWidget(m_isRegExpr);
  flags->addSpacing(12);
  flags->addWidget(m_ignoreCase);
  flags->addStretch();
  grid->addLayout(flags, 2, 1);
  grid->addWidget(m_matchModeLabel, 3, 1);
}

void TBaseExpressionDesigner::CreateMarkAndExpiry(QWidget* Page) {
  // Groups the three exclusive mark choices with the score spin that belongs to "Score with
  // points".
  m_mark = new QGroupBox(QStringLiteral(" Mark message "), Page);
  m_mark->setObjectName("gbmarkmessage");
  m_isSpam = new QRadioButton(QStringLiteral("Is Spam"), m_mark);
  m_isSpam->setObjectName("cbisspam");
  m_letPass = new QRadioButton(QStringLiteral("Let always pass"), m_mark);
  m_letPass->setObjectName("cbletpass");
  m_scoreMark = new QRadioButton(QStringLiteral("Score with points:"), m_mark);
  m_scoreMark->setObjectName("cbscore");
  // The button group is exclusive by default; SetFilter switches exclusivity off and on again to
  // be able to clear all three buttons.
  m_markGroup = new QButtonGroup(m_mark);
  for (QRadioButton* r : {m_isSpam, m_letPass, m_scoreMark}) m_markGroup->addButton(r);
  m_score = new TBetterSpinEdit(m_mark);
  m_score->setObjectName("sescorelimit");
  m_score->setMaximumWidth(90);
  auto* markLayout = new QGridLayout(m_mark);
  markLayout->addWidget(m_isSpam, 0, 0, 1, 2);
  markLayout->addWidget(m_letPass, 1, 0, 1, 2);
  markLayout->addWidget(m_scoreMark, 2, 0);
  markLayout->addWidget(m_score, 2, 1);

  m_expire = new QGroupBox(QStringLiteral(" Expiration "), Page);
  m_expire->setObjectName("gbexpire");
  auto* lbexpire = uikit::label(m_expire, "lbexpiration", "Expires:");
  m_expiration = new QLineEdit(m_expire);
  m_expiration->setObjectName("edexpiration");
  lbexpire->setBuddy(m_expiration);
  m_calendarButton = FaceButton(m_expire, "sbmakecalvis", TFilterFace::Calendar, nullptr);
  auto* expireRow = new QHBoxLayout;
  expireRow->addWidget(lbexpire);
  expireRow->addWidget(m_expiration, 1);
  expireRow->addWidget(m_calendarButton);
  auto* buttonRow = new QHBoxLayout;
  // Each expiry button stores its day count in its "tag" property; kNoExpiration marks the button
  // that clears the date.
  const struct {
    const char* Name;
    const char* Text;
    int Tag;
  } buttons[] = {{"bexpire30", "+30d", 30},
                 {"bexpire90", "+90d", 90},
                 {"bexpire180", "+180d", 180},
                 {"bexpire365", "+1y", 365},
                 {"bnoexpiration", "no Expiration", kNoExpiration}};
  for (const auto& b : buttons) {
    auto* button = uikit::button(m_expire, b.Name, b.Text);
    // ConnectHandlers reads this tag back to bind each button to its day count.
    button->setProperty("tag", b.Tag);
    buttonRow->addWidget(button);
    // The order pushed here must match expireIds in LocalizeForm, which pairs the buttons by
    // index.
    m_expireButtons.push_back(button);
  }
  auto* expireLayout = new QVBoxLayout(m_expire);
  expireLayout->addLayout(expireRow);
  expireLayout->addLayout(buttonRow);
  expireLayout->addStretch();
}

void TBaseExpressionDesigner::CreateOptionsPage(QWidget* Page) {
  // Each option box maps to one action flag in ApplyOptions and SetFilter, for example m_stop to
  // Stopp and m_negate to Negate.
  m_stop = uikit::checkBox(Page, "cbstopprocessing", "stop processing if hit");
  m_negate = uikit::checkBox(Page, "cbinvertspamnospam", "invert SPAM/NOSPAM state");
  m_removeWhite = uikit::checkBox(Page, "cbremoveletpass", "remove \"Let Pass\"");
  m_resetScore = uikit::checkBox(Page, "cbresetscore", "set score to zero");
  m_combine = uikit::checkBox(Page, "cbcombinelogical", "combine logically with next rule");
  // Hidden but still loaded from and written to the And flag, so a rule's And flag survives
  // editing.
  m_combine->hide();
  m_negateScore = uikit::checkBox(Page, "cbinvertscore", "invert score");
  m_instantDelete = uikit::checkBox(Page, "cbinstantdelete", "instantly delete this message");
  m_secure = uikit::checkBox(Page, "cbsecuremessage", "secure message");
  auto* layout = new QVBoxLayout(Page);
  for (QCheckBox* box : {m_stop, m_negate, m_removeWhite, m_resetScore, m_combine, m_negateScore,
                         m_instantDelete, m_secure})
    layout->addWidget(box);
  layout->addStretch();
}

void TBaseExpressionDesigner::CreatePreview(QWidget* Panel) {
  m_analyseComplete = uikit::checkBox(Panel, "cbanalysecomplete", "analyze entire filter");
  // Ticked by default; clicking it only runs the preview handler.
  m_analyseComplete->setChecked(true);
  m_lineState = uikit::label(Panel, "lbsinglemultilinestate", "");
  m_previewLabel = uikit::label(Panel, "lbmailitem", "Mail-item corresponding to headeritem:");
  m_mailItem = new QPlainTextEdit(Panel);
  m_mailItem->setObjectName("mmailitem");
  m_mailItem->setReadOnly(true);
  // Keeps room for four text lines plus 10 pixels, so the preview never collapses below a few
  // lines.
  m_mailItem->setMinimumHeight(4 * m_mailItem->fontMetrics().lineSpacing() + 10);
  m_result = uikit::label(Panel, "lbinfo2", "");
  // One text line plus 6 pixels of height, so the result row keeps its height while its text is
  // empty.
  m_result->setMinimumHeight(m_result->fontMetrics().height() + 6);
  auto* head = new QHBoxLayout;
  head->addWidget(m_previewLabel, 0, Qt::AlignTop);
  head->addStretch();
  head->addWidget(m_lineState, 0, Qt::AlignTop);
  head->addSpacing(12);
  head->addWidget(m_analyseComplete, 0, Qt::AlignTop);
  auto* layout = new QVBoxLayout(Panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(head);
  layout->addWidget(m_mailItem, 1);
  layout->addWidget(m_result);
}

void TBaseExpressionDesigner::ConnectHandlers() {
  // Edits and boxes whose change is checked (not while loading or changing tabs).
  const auto check = [this] {
    if (!Busy()) Guarded(std::string(kWhere) + "CheckInput", [this] { CheckInput(); });
  };
  // Only refreshes the preview, for controls that cannot change whether OK should be enabled.
  const auto preview = [this] {
    if (!Busy()) Guarded(std::string(kWhere) + "UpdatePreview", [this] { UpdatePreview(); });
  };
  // textChanged fires on every programmatic setText too, which is why these handlers check Busy().
  for (QLineEdit* edit : {m_name, m_expression, m_headItem})
    connect(edit, &QLineEdit::textChanged, this, check);
  connect(m_group, &QComboBox::editTextChanged, this, check);
  for (QCheckBox* box :
       {m_ignoreCase, m_stop, m_negate, m_removeWhite, m_resetScore, m_combine, m_negateScore})
    connect(box, &QCheckBox::clicked, this, check);
  for (QRadioButton* r : {m_isSpam, m_letPass, m_scoreMark})
    connect(r, &QRadioButton::clicked, this, preview);
  connect(m_score, &TBetterSpinEdit::OnChange, this, preview);
  connect(m_analyseComplete, &QCheckBox::clicked, this, preview);
  // Unticking the active box refreshes the preview; ticking it does nothing here.
  connect(m_active, &QCheckBox::clicked, this, [preview](bool on) {
    if (!on) preview();
  });
  // Not gated by Busy(): a regular-expression click always updates the visible assistants and the
  // mode label.
  connect(m_isRegExpr, &QCheckBox::clicked, this, [this] {
    Guarded(std::string(kWhere) + "cbisregexpClick", [this] { RegExprSwitch(); });
  });
  // The tab index goes to ExpressionTabChanged, which stores the old tab and loads the new one.
  connect(m_expressions, &QTabWidget::currentChanged, this, [this](int index) {
    Guarded(std::string(kWhere) + "pcexpressionsChange",
            [this, index] { ExpressionTabChanged(index); });
  });

  // Connects a button to a member handler, wrapped in Guarded under the given name.
  const auto wire = [this](QAbstractButton* button, const char* name,
                           void (TBaseExpressionDesigner::*handler)()) {
    connect(button, &QAbstractButton::clicked, this, [this, name, handler] {
      Guarded(std::string(kWhere) + name, [this, handler] { (this->*handler)(); });
    });
  };
  wire(m_chain, "btcreatexprchainClick", &TBaseExpressionDesigner::CreateExpressionChain);
  wire(m_calendarButton, "sbmakecalvisClick", &TBaseExpressionDesigner::ToggleCalendar);
  wire(m_grab, "btgrabcontentClick", &TBaseExpressionDesigner::GrabContent);
  wire(m_expressionAssistant, "bbexpressionassiClick",
       &TBaseExpressionDesigner::ExpressionAssistantClick);
  wire(m_conditionAssistant, "bbexprassiClick", &TBaseExpressionDesigner::ConditionAssistantClick);
  wire(m_copy, "bsavetoclipboardClick", &TBaseExpressionDesigner::CopyToClipboard);
  wire(m_paste, "bloadfromclipboardClick", &TBaseExpressionDesigner::PasteFromClipboard);
  wire(m_ok, "bokClick", &TBaseExpressionDesigner::OkClick);
  connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  for (QPushButton* b : m_expireButtons) {
    // The day count is read from the tag once, at connect time, and captured by value.
    const int days = b->property("tag").toInt();
    connect(b, &QPushButton::clicked, this, [this, days] {
      Guarded(std::string(kWhere) + "ExpireClick", [this, days] { ExpireButtonClick(days); });
    });
  }
  const auto picked = [this] {
    Guarded(std::string(kWhere) + "calExpirationClick", [this] { CalendarPicked(); });
  };
  // Both a date click and a focus loss take the shown date; CalendarPicked ignores calls while the
  // calendar is hidden, so a focus loss caused by hiding it picks nothing.
  connect(m_calendar, &TCalendar97::OnDateClick, this, picked);
  connect(m_calendar, &TCalendar97::OnKillFocus, this, picked);
  connect(m_calendar, &TCalendar97::OnKeyCancel, this, [this] {
    Guarded(std::string(kWhere) + "calExpirationKeyCancel", [this] { CalendarCancelled(); });
  });
  connect(m_headItemButton, &QToolButton::clicked, this, [this] {
    // Pops the menu up just below the left edge of the head-item edit.
    m_headItemMenu->popup(m_headItem->mapToGlobal(QPoint(0, m_headItem->height())));
  });
  connect(m_deleteTimer, &QTimer::timeout, this,
          [this] { Guarded(std::string(kWhere) + "DeleteTab", [this] { DeleteMarkedTab(); }); });
}

void TBaseExpressionDesigner::LocalizeForm() {
  // Pairs of widget and text id under kFilterBuilderFormId; the dialog itself (id 10) gets the
  // window title, and the page widgets get the tab captions.
  std::vector<TLocalizeItem> items = {{this, 10},
                                      {findChild<QLabel*>("lbname"), 12},
                                      {findChild<QLabel*>("lbgroupname"), 14},
                                      {findChild<QLabel*>("lbheaderitem"), 16},
                                      {findChild<QLabel*>("lbrule"), 18},
                                      {m_isRegExpr, 20},
                                      {findChild<QLabel*>("lbexpiration"), 22},
                                      {m_ok, 26},
                                      {m_cancel, 28},
                                      {m_mark, 30},
                                      {m_isSpam, 32},
                                      {m_letPass, 34},
                                      {m_scoreMark, 36},
                                      {m_stop, 40},
                                      {m_negate, 42},
                                      {m_removeWhite, 44},
                                      {m_resetScore, 46},
                                      {m_negateScore, 48},
                                      {m_ignoreCase, 50},
                                      {m_combine, 52},
                                      {m_previewLabel, 62},
                                      {m_active, 64},
                                      {m_pages->widget(0), 66},
                                      {m_pages->widget(1), 68},
                                      {m_pages->widget(2), 70},
                                      {m_analyseComplete, 72},
                                      {m_instantDelete, 76},
                                      {m_secure, 78},
                                      {m_expire, 80}};
  // Ids for the five expiry buttons in creation order: +30d, +90d, +180d, +1y and no expiration.
  const int expireIds[] = {54, 56, 58, 60, 74};
  for (size_t i = 0; i < m_expireButtons.size(); ++i)
    items.push_back({m_expireButtons[i], expireIds[i]});
  Localize(kFilterBuilderFormId, items);
}

void TBaseExpressionDesigner::FormCreate() {
  // Localizes, clears the expiry, previews, hides the calendar, shows the first page and the main
  // tab, and finally sets the OK state.
  LocalizeForm();
  m_expiration->clear();
  UpdatePreview();
  m_calendar->hide();
  m_pages->setCurrentIndex(0);
  m_expressions->setCurrentIndex(0);
  CheckInput();
}

void TBaseExpressionDesigner::showEvent(QShowEvent* e) {
  TParentedFormBase::showEvent(e);
  // m_menuFilled makes the head-item menu fill and the regular-expression switch run on the first
  // show only.
  if (m_menuFilled) return;
  m_menuFilled = true;
  Guarded(std::string(kWhere) + "FormShow", [this] {
    FillHeadItemMenu();
    RegExprSwitch();
  });
}

// ---- loading and reading the rule ---------------------------------------------------------

TFilter& TBaseExpressionDesigner::TabRule(TFilter& Rule, int Index) {
  // Tab 0, a negative index, a rule without sub-filters or an index past the list all fall back to
  // the main rule; for example, Index 2 with three sub-filters gives SubFilters[1], and Index 5
  // gives the main rule.
  if (Index <= 0 || !Rule.SubFilters || Index > Rule.SubFilters->Count()) return Rule;
  return *(*Rule.SubFilters)[Index - 1];
}

void TBaseExpressionDesigner::StoreTab(TFilter& Rule) const {
  // Writes only the per-tab fields; of the action flags, only IgnoreCase is touched, the rest
  // belong to the whole rule and are set by ApplyOptions.
  Rule.HeadItem = editText(*m_headItem);
  Rule.SetExpression(editText(*m_expression));
  Rule.SetIsRegExpr(m_isRegExpr->isChecked());
  Rule.MatchMode = m_matchMode;
  setFlag(Rule.Actions, F::IgnoreCase, m_ignoreCase->isChecked());
}

void TBaseExpressionDesigner::LoadTab(const TFilter& Rule) {
  // Fills the per-tab widgets from the rule and keeps m_matchMode in step, since the widgets do
  // not hold the match mode.
  m_headItem->setText(ansiToQString(Rule.HeadItem));
  m_expression->setText(ansiToQString(Rule.Expression));
  m_isRegExpr->setChecked(Rule.IsRegExpr);
  m_matchMode = Rule.MatchMode;
  m_ignoreCase->setChecked(Rule.Actions.contains(F::IgnoreCase));
  // The assistants and the mode label must follow the loaded regular-expression state.
  FollowRegExpr();
}

void TBaseExpressionDesigner::MoveExpressionArea(int Index) {
  QWidget* page = m_expressions->widget(Index);
  // Does nothing for an index without a page or when the area is already on that page.
  if (!page || m_expressionArea->parentWidget() == page) return;
  // addWidget reparents the area, taking it off its previous page; it is then shown explicitly.
  page->layout()->addWidget(m_expressionArea);
  m_expressionArea->show();
}

void TBaseExpressionDesigner::AddSubRuleTab(const std::string& Name) {
  // Appends a tab named after the sub-rule, with the same empty page layout and delete icon as tab
  // 0.
  m_expressions->addTab(emptyTabPage(), FilterFace(TFilterFace::Delete), ansiToQString(Name));
}

void TBaseExpressionDesigner::SetFilter(const TFilter& Rule) {
  // m_loading makes ExpressionTabChanged ignore the tab changes below; it is cleared again before
  // an exception is rethrown.
  m_loading = true;
  try {
    // The area goes back to tab 0 before the other pages are deleted; otherwise it would be
    // deleted together with the page that holds it.
    m_expressions->setCurrentIndex(0);
    MoveExpressionArea(0);
    // removeTab does not delete the page, so each page is deleted here.
    while (m_expressions->count() > 1) {
      QWidget* page = m_expressions->widget(1);
      m_expressions->removeTab(1);
      delete page;
    }
    m_activeTab = 0;
    // The dialog works on its own clone; the caller's rule is never changed.
    m_rule = Rule.Clone();
    m_name->setText(ansiToQString(m_rule->FilterName));
    m_group->setEditText(ansiToQString(m_rule->GroupName));
    m_comment->setPlainText(DisplayText(m_rule->Comment));
    LoadTab(*m_rule);
    m_score->setValue(m_rule->Score);
    m_active->setChecked(m_rule->Active);
    const TFilterFlags actions = m_rule->Actions;
    // In this order, so the last mark present stays selected.
    m_markGroup->setExclusive(false);
    m_isSpam->setChecked(actions.contains(F::HitIsSpam));
    m_letPass->setChecked(false);
    m_scoreMark->setChecked(false);
    m_markGroup->setExclusive(true);
    if (actions.contains(F::MarkWhite)) m_letPass->setChecked(true);
    if (actions.contains(F::HitIsScore)) m_scoreMark->setChecked(true);
    m_stop->setChecked(actions.contains(F::Stopp));
    m_negate->setChecked(actions.contains(F::Negate));
    m_removeWhite->setChecked(actions.contains(F::RemoveWhite));
    m_resetScore->setChecked(actions.contains(F::ResetScore));
    m_combine->setChecked(actions.contains(F::And));
    m_negateScore->setChecked(actions.contains(F::NegateScore));
    m_instantDelete->setChecked(actions.contains(F::InstantDel));
    m_secure->setChecked(actions.contains(F::Secure));
    // An expiration of 1.0 or less is shown as an empty field, meaning no expiry.
    m_expiration->setText(
        m_rule->Expiration > 1.0 ? ansiToQString(ShortDateText(m_rule->Expiration)) : QString());
    // One tab per sub-filter in list order, so tab i+1 shows SubFilters[i].
    if (m_rule->SubFilters)
      for (int i = 0; i < m_rule->SubFilters->Count(); ++i)
        AddSubRuleTab((*m_rule->SubFilters)[i]->FilterName);
  } catch (...) {
    m_loading = false;
    throw;
  }
  m_loading = false;
  // Run after m_loading is cleared, since CheckInput and the preview do nothing while loading.
  FollowRegExpr();
  CheckInput();
}

std::unique_ptr<TFilter> TBaseExpressionDesigner::GetFilter() {
  // Starts from a clone of m_rule, so sub-rules stored when their tabs were left carry over; the
  // shown tab's widgets are then stored into the rule that TabRule picks for m_activeTab.
  std::unique_ptr<TFilter> rule = m_rule ? m_rule->Clone() : std::make_unique<TFilter>();
  StoreTab(TabRule(*rule, m_activeTab));
  // Line breaks from the editor are turned into CR LF pairs in the stored comment.
  rule->Comment = StringReplace(qStringToAnsi(m_comment->toPlainText()), "\n", "\r\n");
  rule->FilterName = editText(*m_name);
  rule->GroupName = qStringToAnsi(m_group->currentText());
  // The spin value is clamped into 32 bits; for example, 3000000000 becomes 2147483647.
  rule->Score = static_cast<int32_t>(std::clamp<int64_t>(
      m_score->Value(), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  rule->Active = m_active->isChecked();
  // Options come last and overwrite the expiry and the mark and option flags of the clone.
  ApplyOptions(*rule);
  return rule;
}

void TBaseExpressionDesigner::ApplyOptions(TFilter& Rule) const {
  // Unset unless the text parses as a short date, so empty or unreadable text stores 0, which
  // SetFilter shows as no expiry.
  Rule.Expiration = 0;
  const std::string expiry = editText(*m_expiration);
  TDateTime date = 0;
  if (!expiry.empty() && TryShortDateToDate(expiry, date)) Rule.Expiration = date;
  TFilterFlags& a = Rule.Actions;
  // Each flag follows its widget; flags without a widget here, such as MIME, keep what the clone
  // held.
  setFlag(a, F::HitIsSpam, m_isSpam->isChecked());
  setFlag(a, F::MarkWhite, m_letPass->isChecked());
  setFlag(a, F::HitIsScore, m_scoreMark->isChecked());
  setFlag(a, F::Stopp, m_stop->isChecked());
  setFlag(a, F::Negate, m_negate->isChecked());
  setFlag(a, F::And, m_combine->isChecked());
  setFlag(a, F::RemoveWhite, m_removeWhite->isChecked());
  setFlag(a, F::ResetScore, m_resetScore->isChecked());
  setFlag(a, F::NegateScore, m_negateScore->isChecked());
  setFlag(a, F::InstantDel, m_instantDelete->isChecked());
  setFlag(a, F::Secure, m_secure->isChecked());
}

std::unique_ptr<TFilter> TBaseExpressionDesigner::ActiveTabRule() const {
  // A fresh rule built only from the shown tab and the options, always active, without name,
  // group, comment or sub-rules.
  auto rule = std::make_unique<TFilter>();
  StoreTab(*rule);
  rule->Active = true;
  ApplyOptions(*rule);
  return rule;
}

void TBaseExpressionDesigner::ClearForm() {
  // Resets the editable fields to their defaults: active, marked as spam, stop processing on,
  // regular expression off and match mode Equal.
  m_name->clear();
  m_expression->clear();
  m_group->setEditText(QString());
  m_headItem->clear();
  m_comment->clear();
  m_expiration->clear();
  m_isRegExpr->setChecked(false);
  m_score->setValue(0);
  m_active->setChecked(true);
  m_matchMode = TMatchMode::Equal;
  m_isSpam->setChecked(true);
  m_stop->setChecked(true);
  for (QCheckBox* box : {m_negate, m_removeWhite, m_resetScore, m_combine, m_negateScore,
                         m_instantDelete, m_secure, m_ignoreCase})
    box->setChecked(false);
  // Updates the assistants' visibility, then the OK state, which also refreshes the preview.
  RegExprSwitch();
  CheckInput();
}

void TBaseExpressionDesigner::SetGroupList(const TFilterlist& List) {
  // Collects every rule's group name; if reading the list throws, the combo is left unchanged and
  // only a log entry is written.
  std::vector<std::string> groups;
  try {
    for (int i = 0; i < List.Count(); ++i) groups.push_back(List[i]->GroupName);
  } catch (const std::exception&) {
    Log("TFExpressionDesigner.SetGroupList Exception");
    return;
  }
  SetGroupList(groups);
}

void TBaseExpressionDesigner::SetGroupList(const std::vector<std::string>& Groups) {
  try {
    // Skips empty names and drops case-insensitive duplicates, keeping the first spelling, then
    // sorts case-insensitively; for example, {"Spam", "spam", "", "Ads"} becomes {"Ads", "Spam"}.
    std::vector<std::string> names;
    for (const std::string& g : Groups)
      if (!g.empty() && std::none_of(names.begin(), names.end(),
                                     [&g](const std::string& n) { return AnsiSameText(n, g); }))
        names.push_back(g);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
    // The text being typed is saved first; the signal blocker keeps the clear and refill from
    // emitting editTextChanged into CheckInput.
    const QString text = m_group->currentText();
    const QSignalBlocker block(m_group);
    m_group->clear();
    for (const std::string& name : names) m_group->addItem(ansiToQString(name));
    // No item is selected, and the saved text is put back as plain edit text.
    m_group->setCurrentIndex(-1);
    m_group->setEditText(text);
  } catch (const std::exception&) {
    Log("TFExpressionDesigner.SetGroupList Exception");
  }
}

void TBaseExpressionDesigner::SetGroupName(const std::string& Group) {
  m_group->setEditText(ansiToQString(Group));
}

void TBaseExpressionDesigner::SetExpirationText(const std::string& Text) {
  m_expiration->setText(ansiToQString(Text));
}

std::string TBaseExpressionDesigner::ExpirationText() const {
  return editText(*m_expiration);
}

bool TBaseExpressionDesigner::OkEnabled() const {
  // True when CheckInput last found all required fields filled.
  return m_ok->isEnabled();
}

std::string TBaseExpressionDesigner::ResultText() const {
  // The preview's test result text, empty after each UpdatePreview.
  return qStringToAnsi(m_result->text());
}

// ---- checking and previewing ---------------------------------------------------------------

void TBaseExpressionDesigner::CheckInput() {
  // While Busy() reports true, neither the OK state nor the preview is touched.
  if (Busy()) return;
  // The shown tab needs name, group, expression and head item.
  bool ok = !m_name->text().isEmpty() && !m_group->currentText().isEmpty() &&
            !m_expression->text().isEmpty() && !m_headItem->text().isEmpty();
  // Every other tab's rule as it was stored when its tab was left.
  for (int i = 0; ok && i < m_expressions->count(); ++i) {
    if (i == m_activeTab) continue;
    const TFilter& r = TabRule(*m_rule, i);
    // For example, a sub-rule tab that is not shown and still has no expression keeps OK disabled.
    ok = !r.Expression.empty() && !r.HeadItem.empty();
  }
  m_ok->setEnabled(ok);
  // CheckInput always ends with a preview refresh, so callers get both.
  UpdatePreview();
}

void TBaseExpressionDesigner::FollowRegExpr() {
  // A regular expression hides the match-mode label and the condition assistant and shows the
  // expression assistant; a plain match shows the reverse.
  const bool regExpr = m_isRegExpr->isChecked();
  m_matchModeLabel->setVisible(!regExpr);
  m_conditionAssistant->setVisible(!regExpr);
  m_expressionAssistant->setVisible(regExpr);
}

void TBaseExpressionDesigner::RegExprSwitch() {
  FollowRegExpr();
  UpdatePreview();
}

void TBaseExpressionDesigner::UpdatePreview() {
  // Ensures a rule exists even when the preview is skipped below.
  if (!m_rule) m_rule = std::make_unique<TFilter>();
  if (Busy()) return;
  // m_rule is replaced by the current state of the whole form, including the shown tab's edits,
  // and the old result text is cleared.
  m_rule = GetFilter();
  SetResult(std::string(), clNone);
  // For a plain match, the label reads the translated "Condition match mode:" followed by the
  // mode's name.
  m_matchModeLabel->setText(m_isRegExpr->isChecked()
                                ? QString()
                                : ansiToQString(translated("Condition match mode:", kIdMatchMode) +
                                                " " + MatchModeName(m_matchMode)));
}

void TBaseExpressionDesigner::SetResult(const std::string& Text, TColor Color) {
  m_result->setText(ansiToQString(Text));
  // clNone switches the background fill off; any other color paints the label's background.
  m_resultColor = Color;
  if (Color == clNone)
    m_result->setAutoFillBackground(false);
  else
    SetBackgroundColor(m_result, Color);
}

void TBaseExpressionDesigner::ShowTestResult(TBaseFilterProcessor& Processor) {
  // Earlier results are cleared before the test runs, so the text reflects this run only.
  Processor.ClearResults();
  const TFilterFlags result = Processor.Execute(true);
  const bool hit = result.contains(F::ResultHIT);
  // Words follow the table order, not the order of the flags; for example, a result with
  // ResultHIT, HitIsSpam, Stopp and IgnoreCase reads " Hit Spam Stop, IgnCase" (translated).
  std::string text = " " + (hit ? translated("Hit", kIdHit) : translated("no Hit", kIdNoHit));
  for (const TResultWord& w : kResultWords)
    if (result.contains(w.Flag)) text += " " + translated(w.Word, w.Id);
  for (const TResultWord& w : kResultOptions)
    if (result.contains(w.Flag)) text += ", " + translated(w.Word, w.Id);
  // The result is painted with kHitColor for a hit and kNoHitColor otherwise.
  SetResult(text, hit ? kHitColor : kNoHitColor);
}

void TBaseExpressionDesigner::FillHeadItemMenu() {
  // Cleared first, then rebuilt as five submenus; the pseudo and size groups are filled from the
  // two tables.
  m_headItemMenu->clear();
  m_pseudoHeaders = m_headItemMenu->addMenu(QStringLiteral("pseudo headers"));
  m_sizeHeaders = m_headItemMenu->addMenu(QStringLiteral("pseudo size headers"));
  m_headersAM = m_headItemMenu->addMenu(QStringLiteral("header A..M"));
  m_headersNZ = m_headItemMenu->addMenu(QStringLiteral("header N..Z"));
  m_xHeaders = m_headItemMenu->addMenu(QStringLiteral("X-header"));
  for (const char* name : kPseudoHeaders) AddHeadItemEntry(m_pseudoHeaders, name);
  for (const char* name : kSizeHeaders) AddHeadItemEntry(m_sizeHeaders, name);
  // Hidden on the first show, which is when this method runs.
  m_grab->hide();
  UpdatePreview();
}

void TBaseExpressionDesigner::AddHeadItemEntry(QMenu* Group, const std::string& Name) {
  QString caption = ansiToQString(Name);
  // A '&' is doubled so the menu shows it instead of treating it as a mnemonic; the click puts the
  // undoubled caption into the head-item edit.
  QAction* entry = Group->addAction(QString(caption).replace('&', QStringLiteral("&&")));
  connect(entry, &QAction::triggered, this, [this, caption] { m_headItem->setText(caption); });
}

// ---- tabs -----------------------------------------------------------------------------------

void TBaseExpressionDesigner::ExpressionTabChanged(int Index) {
  // Ignored while SetFilter rebuilds the tabs; -1 is what QTabWidget reports when it has no tabs.
  if (m_loading || Index < 0) return;
  // The tab being left is stored unless it is about to be deleted, in which case its edits are
  // dropped.
  if (!m_deletingTab && Index != m_activeTab) StoreTab(TabRule(*m_rule, m_activeTab));
  // m_tabChanging is held while the widgets are refilled and reset before any exception is
  // rethrown.
  m_tabChanging = true;
  try {
    LoadTab(TabRule(*m_rule, Index));
    MoveExpressionArea(Index);
    // Set only after a successful load, so a failed load leaves the previous mapping in place.
    m_activeTab = Index;
  } catch (...) {
    m_tabChanging = false;
    throw;
  }
  m_tabChanging = false;
  CheckInput();
}

void TBaseExpressionDesigner::CreateExpressionChain() {
  std::string name;
  // Cancelling the prompt or entering an empty name adds nothing.
  if (!InputQueryTranslated(translated("Add additional expression", kIdAddExpression),
                            translated("Name:", kIdAddName), name) ||
      name.empty())
    return;
  auto sub = std::make_unique<TFilter>();
  sub->FilterName = name;
  // The sub-filter list is created on the first chain and appended to afterwards.
  if (!m_rule->SubFilters) m_rule->SubFilters = std::make_unique<TFilterlist>();
  m_rule->SubFilters->Add(std::move(sub));
  AddSubRuleTab(name);
  // The new tab's index equals the new sub-filter count, so selecting it stores the old tab and
  // loads the empty sub-rule; for example, the second chain opens tab 2, which maps to
  // SubFilters[1].
  m_expressions->setCurrentIndex(m_expressions->count() - 1);
  CheckInput();
}

bool TBaseExpressionDesigner::eventFilter(QObject* Watched, QEvent* E) {
  // Only left-button presses and releases on the tab bar are examined.
  if (m_expressions && Watched == m_expressions->tabBar() &&
      (E->type() == QEvent::MouseButtonPress || E->type() == QEvent::MouseButtonRelease)) {
    const auto* mouse = static_cast<QMouseEvent*>(E);
    if (mouse->button() == Qt::LeftButton) {
      QTabBar* bar = m_expressions->tabBar();
      // On the press, the tab bar has not yet switched tabs, so this is the tab shown before the
      // click; on the release, it is the tab the click selected.
      const int active = bar->currentIndex();
      if (E->type() == QEvent::MouseButtonPress) {
        // The tab active before the press, when it is a sub-rule's.
        m_markedTab = active > 0 ? active : -1;
      } else {
        const QPoint at = mouse->position().toPoint();
        bool inSquare = false;
        for (int i = 0; i < bar->count() && !inSquare; ++i)
          inSquare =
              QRect(bar->tabRect(i).topLeft(), QSize(kDeleteSquare, kDeleteSquare)).contains(at);
        // Deletion needs a release inside any tab's delete square while the sub-rule tab active
        // before the press is still active, so the first click on another tab's icon only selects
        // it.
        if (inSquare && m_markedTab > 0 && m_markedTab == active)
          m_deleteTimer->start();
        else
          m_markedTab = -1;
      }
    }
  }
  // The event is always passed on, so the tab bar still handles every click.
  return TParentedFormBase::eventFilter(Watched, E);
}

void TBaseExpressionDesigner::DeleteMarkedTab() {
  // The mark is read and cleared at once, so a late timer call cannot delete twice.
  const int tab = m_markedTab;
  m_markedTab = -1;
  // Tab 0, the main rule, is never deleted; an index that no longer exists is ignored.
  if (tab <= 0 || tab >= m_expressions->count()) return;
  m_deletingTab = true;
  try {
    // Switching to tab 0 with m_deletingTab set loads the main rule and moves the area off the
    // doomed page without storing its edits.
    m_expressions->setCurrentIndex(0);
  } catch (...) {
    m_deletingTab = false;
    throw;
  }
  m_deletingTab = false;
  QWidget* page = m_expressions->widget(tab);
  m_expressions->removeTab(tab);
  delete page;
  // Sub-filter tab-1 is removed, so later tabs shift down in step with TabRule's mapping; an
  // emptied list is reset to null.
  if (m_rule->SubFilters && tab - 1 < m_rule->SubFilters->Count()) {
    m_rule->SubFilters->Delete(tab - 1);
    if (m_rule->SubFilters->Count() == 0) m_rule->SubFilters.reset();
  }
  CheckInput();
}

// ---- buttons --------------------------------------------------------------------------------

void TBaseExpressionDesigner::ExpireButtonClick(int Days) {
  m_calendar->hide();
  // kNoExpiration clears the field; any other count sets the date that many days after now, for
  // example 30 gives the date 30 days ahead.
  if (Days == kNoExpiration)
    m_expiration->clear();
  else
    m_expiration->setText(ansiToQString(ShortDateText(IncDay(Now(), Days))));
}

void TBaseExpressionDesigner::ToggleCalendar() {
  // A second click on the calendar button hides the calendar again.
  if (m_calendar->isVisible()) {
    m_calendar->hide();
    return;
  }
  TDateTime date = Now();
  TDateTime shown = 0;
  // The calendar opens on the date in the field when it parses, otherwise on today.
  if (TryShortDateToDate(editText(*m_expiration), shown)) date = shown;
  m_calendar->setDate(date);
  m_calendar->updateLayout();
  // Below the calendar button, inside the dialog.
  QPoint at = m_calendarButton->mapTo(this, QPoint(0, m_calendarButton->height()));
  // The position is clamped so the calendar stays inside the dialog; for example, with a dialog
  // 660 wide, a calendar 220 wide and the button at x = 600, x becomes 440.
  at.setX(std::max(0, std::min(at.x(), width() - m_calendar->width())));
  at.setY(std::max(0, std::min(at.y(), height() - m_calendar->height())));
  m_calendar->move(at);
  m_calendar->show();
  m_calendar->raise();
  m_calendar->setFocus();
}

void TBaseExpressionDesigner::CalendarPicked() {
  // Only a visible calendar writes its date, so a focus loss after hiding it leaves the field as
  // it is.
  if (!m_calendar->isVisible()) return;
  m_expiration->setText(ansiToQString(ShortDateText(m_calendar->Date())));
  m_calendar->hide();
}

void TBaseExpressionDesigner::CalendarCancelled() {
  if (!m_calendar->isVisible()) return;
  // Hidden first, so that losing the focus picks nothing; the focus goes to the field it fills
  // (its button takes none), where a second Esc cancels the dialog.
  m_calendar->hide();
  m_expiration->setFocus();
}

void TBaseExpressionDesigner::GrabContent() {
  // Copies the preview text into the expression with every CR and LF removed; for example,
  // "a\r\nb" becomes "ab".
  std::string value = qStringToAnsi(m_mailItem->toPlainText());
  value.erase(
      std::remove_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }),
      value.end());
  m_expression->setText(ansiToQString(value));
}

void TBaseExpressionDesigner::ExpressionAssistantClick() {
  // The expression assistant is created once and reused on later clicks, parented to this dialog's
  // window.
  if (!m_assistant)
    m_assistant = CreateForm<Tfexpressionassi>(static_cast<std::uintptr_t>(winId()));
  m_assistant->SetExpression(editText(*m_expression));
  // The preview text is passed with its line breaks turned into CR LF pairs.
  m_assistant->SetTestContent(
      StringReplace(qStringToAnsi(m_mailItem->toPlainText()), "\n", "\r\n"));
  if (m_assistant->ShowModal() == mrOk && m_assistant)
    m_expression->setText(ansiToQString(m_assistant->Expression()));
}

void TBaseExpressionDesigner::ConditionAssistantClick() {
  // The condition assistant is created anew for each click and destroyed before the preview
  // refresh.
  auto assistant = CreateForm<Texpressionequation>(static_cast<std::uintptr_t>(winId()));
  assistant->SetValue(editText(*m_expression));
  assistant->SetIgnoreCase(m_ignoreCase->isChecked());
  assistant->SetMatchMode(m_matchMode);
  if (assistant->ShowModal() == mrOk && assistant) {
    m_expression->setText(ansiToQString(assistant->Value()));
    // The match mode changes only when the assistant returns one; accepting always switches
    // regular-expression mode off.
    if (const auto mode = assistant->MatchMode()) m_matchMode = *mode;
    m_ignoreCase->setChecked(assistant->IgnoreCase());
    m_isRegExpr->setChecked(false);
    FollowRegExpr();
  }
  assistant.reset();
  UpdatePreview();
}

void TBaseExpressionDesigner::CopyToClipboard() {
  // Serialises the rule as GetFilter builds it right now, so unsaved edits of the shown tab are
  // included.
  QApplication::clipboard()->setText(ansiToQString(FilterToClipboardText(*GetFilter())));
}

void TBaseExpressionDesigner::PasteFromClipboard() {
  // Clipboard text that does not yield a rule loads nothing, and the OK state is rechecked either
  // way.
  std::unique_ptr<TFilter> rule =
      FilterFromClipboardText(qStringToAnsi(QApplication::clipboard()->text()));
  if (rule) SetFilter(*rule);
  CheckInput();
}

void TBaseExpressionDesigner::OkClick() {
  // OK closes the dialog with mrOk only while CheckInput keeps the button enabled.
  if (m_ok->isEnabled()) done(mrOk);
}

}  // namespace vel
