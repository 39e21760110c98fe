// The Filter Builder (TBaseExpressionDesigner, edition-neutral): edits one rule with its
// sub-rules: name, group, active flag, head item, expression, match mode, regular-expression
// and ignore-case flags, the mark (spam, let pass, score), the options, expiry and comment.
// The expression area shows the rule of the active expression tab (tab 0 the main rule, tab i
// sub-rule i - 1); the rules of the other tabs keep what was stored when their tab was left.
// The Outlook edition (TOLExpressiondesigner) adds the message: its header names in the
// head-item menu and the live preview of the head item's value and of the rule's result.
//
// Use: CreateForm<T>(owner window); optionally set the expiry text (and, in the Outlook
// edition, Item); ClearForm or SetFilter; SetGroupList; ShowModal; on mrOk GetFilter.
//
// "OK" is enabled exactly when name, group, head item and expression are filled in, and every
// sub-rule (and the main rule, while a sub-rule tab is active) has a head item and an
// expression, whichever tab is active. GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/uicolors.h"
#include "core/engines/filter.h"
#include "dialogs/base/parentedwnd.h"
#include "dialogs/filters/expressionassi.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QToolButton;

namespace vel {

class TBaseFilterProcessor;
class TBetterSpinEdit;
class TCalendar97;
class TFilter;
class TFilterlist;

constexpr int kFilterBuilderFormId = 1900;

class TBaseExpressionDesigner : public TParentedFormBase {
  Q_OBJECT

 public:
  // Colours of the result label: a hit, and no hit.
  static constexpr TColor kHitColor = clLime;
  static constexpr TColor kNoHitColor = RGB(255, 255, 231);
  // Tags of the expiry buttons (days; -1: no expiry).
  static constexpr int kNoExpiration = -1;

  explicit TBaseExpressionDesigner(std::uintptr_t parentWindow);
  ~TBaseExpressionDesigner() override;

  // Loads a copy of Rule (Rule itself is not changed), one tab per sub-rule.
  void SetFilter(const TFilter& Rule);
  // The edited rule: a new one, the caller's.
  std::unique_ptr<TFilter> GetFilter();
  // An empty, active spam rule that stops processing.
  void ClearForm();
  // The group box's choices: the distinct non-empty group names of List (sorted).
  void SetGroupList(const TFilterlist& List);
  void SetGroupList(const std::vector<std::string>& Groups);
  // The group edit's text.
  void SetGroupName(const std::string& Group);
  // The expiry field (a date in the user's short date format, or empty).
  void SetExpirationText(const std::string& Text);
  std::string ExpirationText() const;

  // State, for callers and tests.
  TMatchMode MatchMode() const { return m_matchMode; }
  int ActiveTab() const { return m_activeTab; }
  bool OkEnabled() const;
  QMenu* HeadItemMenu() const { return m_headItemMenu; }
  Tfexpressionassi* ExpressionAssistant() const { return m_assistant.get(); }
  // The result label's text and colour (clNone before the first test result).
  std::string ResultText() const;
  TColor ResultColor() const { return m_resultColor; }

 protected:
  // Fills the head-item menu (when the dialog is shown).
  virtual void FillHeadItemMenu();
  // Takes the edits into the working rule and refreshes what shows it.
  virtual void UpdatePreview();
  // Runs the processor's rules against its message and shows the result words.
  virtual void ShowTestResult(TBaseFilterProcessor& Processor);

  void CreateControls() override;
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;

  // The options of the dialog applied to Rule (expiry, mark and option boxes).
  void ApplyOptions(TFilter& Rule) const;
  // A new rule made of the active tab's expression fields, active, with the options.
  std::unique_ptr<TFilter> ActiveTabRule() const;
  // Adds a menu entry under a group of the head-item menu that writes Name into the
  // head-item edit.
  void AddHeadItemEntry(QMenu* Group, const std::string& Name);
  bool Busy() const { return m_loading || m_tabChanging; }

  // Head-item menu groups.
  QMenu* m_headItemMenu = nullptr;
  QMenu* m_pseudoHeaders = nullptr;
  QMenu* m_sizeHeaders = nullptr;
  QMenu* m_headersAM = nullptr;
  QMenu* m_headersNZ = nullptr;
  QMenu* m_xHeaders = nullptr;

  QToolButton* m_grab = nullptr;
  QCheckBox* m_analyseComplete = nullptr;
  QLabel* m_lineState = nullptr;
  QPlainTextEdit* m_mailItem = nullptr;
  QLabel* m_matchModeLabel = nullptr;

 private:
  void CreateGeneralPage(QWidget* Page);
  void CreateExpressionArea();
  void CreateMarkAndExpiry(QWidget* Page);
  void CreateOptionsPage(QWidget* Page);
  void CreatePreview(QWidget* Panel);
  void ConnectHandlers();
  void LocalizeForm();

  // The rule of expression tab Index in Rule (Index 0: Rule itself).
  static TFilter& TabRule(TFilter& Rule, int Index);
  void StoreTab(TFilter& Rule) const;
  void LoadTab(const TFilter& Rule);
  void MoveExpressionArea(int Index);
  void AddSubRuleTab(const std::string& Name);

  void CheckInput();
  void RegExprSwitch();
  void FollowRegExpr();
  void ExpressionTabChanged(int Index);
  void CreateExpressionChain();
  void DeleteMarkedTab();
  void ExpireButtonClick(int Days);
  void ToggleCalendar();
  void CalendarPicked();
  // Esc on the calendar: it closes, the expiry stays as it was.
  void CalendarCancelled();
  void GrabContent();
  void ExpressionAssistantClick();
  void ConditionAssistantClick();
  void CopyToClipboard();
  void PasteFromClipboard();
  void OkClick();
  void SetResult(const std::string& Text, TColor Color);
  bool eventFilter(QObject* Watched, QEvent* E) override;

  std::unique_ptr<TFilter> m_rule;  // the working rule
  TFormPtr<Tfexpressionassi> m_assistant;
  TMatchMode m_matchMode = TMatchMode::Equal;
  int m_activeTab = 0;
  bool m_loading = false;
  bool m_tabChanging = false;
  bool m_deletingTab = false;
  int m_markedTab = -1;
  bool m_menuFilled = false;
  TColor m_resultColor = clNone;

  QTabWidget* m_pages = nullptr;
  QLineEdit* m_name = nullptr;
  QComboBox* m_group = nullptr;
  QCheckBox* m_active = nullptr;
  QTabWidget* m_expressions = nullptr;
  QWidget* m_expressionArea = nullptr;
  QLineEdit* m_headItem = nullptr;
  QToolButton* m_headItemButton = nullptr;
  QLineEdit* m_expression = nullptr;
  QCheckBox* m_isRegExpr = nullptr;
  QCheckBox* m_ignoreCase = nullptr;
  QToolButton* m_conditionAssistant = nullptr;
  QToolButton* m_expressionAssistant = nullptr;
  QToolButton* m_chain = nullptr;
  QMenu* m_subRuleMenu = nullptr;
  QGroupBox* m_mark = nullptr;
  QButtonGroup* m_markGroup = nullptr;
  QRadioButton* m_isSpam = nullptr;
  QRadioButton* m_letPass = nullptr;
  QRadioButton* m_scoreMark = nullptr;
  TBetterSpinEdit* m_score = nullptr;
  QGroupBox* m_expire = nullptr;
  QLineEdit* m_expiration = nullptr;
  QToolButton* m_calendarButton = nullptr;
  std::vector<QPushButton*> m_expireButtons;
  TCalendar97* m_calendar = nullptr;
  // Option boxes: stop, negate, remove white, reset score, combine, invert score, instant
  // delete, secure.
  QCheckBox* m_stop = nullptr;
  QCheckBox* m_negate = nullptr;
  QCheckBox* m_removeWhite = nullptr;
  QCheckBox* m_resetScore = nullptr;
  QCheckBox* m_combine = nullptr;
  QCheckBox* m_negateScore = nullptr;
  QCheckBox* m_instantDelete = nullptr;
  QCheckBox* m_secure = nullptr;
  QPlainTextEdit* m_comment = nullptr;
  QToolButton* m_copy = nullptr;
  QToolButton* m_paste = nullptr;
  QLabel* m_result = nullptr;
  QLabel* m_previewLabel = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  QTimer* m_deleteTimer = nullptr;
};

}  // namespace vel
