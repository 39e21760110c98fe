// The filter tester ("Check Filters for this message", TFExpressionTester, edition-neutral):
// runs every rule of the data folder's filter.dat against one message (inactive rules too)
// and shows per rule its result, score and status codes; the user reorders and deletes rules
// (the Outlook edition TFOLExpressionTester also edits and adds them in the filter builder),
// marks rules by their identifiers in the mask field, and saves the list with "OK".
//
// "OK" closes the dialog (mrOk) only after filter.dat was written; a failed save shows its
// error and keeps the dialog open with the edited list, so a caller that reloads the worker on
// mrOk does so only after a successful save. Nothing reaches filter.dat before "OK".
// Rows stand for rules: grid row r is rule r - 1; the single row of an empty list is a
// placeholder that no button acts on. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "controls/uicolors.h"
#include "dialogs/base/parentedwnd.h"

class QLineEdit;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;

namespace vel {

class TBaseFilterProcessor;
class TFilterlist;
class TStringAlignGrid;

constexpr int kFilterTesterFormId = 1400;

class TFExpressionTester : public TParentedFormBase {
  Q_OBJECT

 public:
  // Writes the list to the file; false (after its log line) when that failed.
  using TFilterWriter = std::function<bool(TFilterlist& List, const std::string& FileName)>;

  // Grid columns.
  enum Column { colGroup, colName, colID, colResult, colScore, colStatus, colCount };
  // Cell colours.
  static constexpr TColor kSelectedColor = RGB(240, 240, 240);
  static constexpr TColor kActiveColor = RGB(210, 255, 210);
  static constexpr TColor kMarkedColor = clRed;
  // Narrowest client width when the grid is fitted.
  static constexpr int kMinClientWidth = 470;

  explicit TFExpressionTester(std::uintptr_t parentWindow);
  ~TFExpressionTester() override;

  // The writer "OK" saves with (TFilterlist::savetofile unless replaced).
  TFilterWriter Writer;
  // The file the list is loaded from and saved to (the data folder's filter.dat).
  const std::string& FileName() const { return m_fileName; }
  // The rule processor (null until the dialog is shown).
  TBaseFilterProcessor* Processor() const { return m_processor.get(); }

  // The mask field (upper case).
  void SetFilterMask(const std::string& Mask);
  std::string FilterMask() const;

  // Rebuilds the grid from the rule list.
  void FillGrid();
  // Shows the result of rule Index (the processor's OnFilterDone).
  void UpdateRow(int Index);
  // "Check again": runs every rule and fits the cells.
  void CheckAgain();
  // Sizes the columns to their cells (the window once, after the first check).
  void fitColumns();
  // The colour of a cell as the grid draws it (Selected: its row is the selected one).
  TColor CellColor(int Col, int Row, bool Selected) const;
  // The rule index of the selected row; -1 for the header, the placeholder or no selection.
  int SelectedRule() const;

 protected:
  // Makes the processor over the list to test (when the dialog is shown).
  virtual std::unique_ptr<TBaseFilterProcessor> CreateProcessor() = 0;
  // Editing in the filter builder (the Outlook edition): the rule at Index, a new rule.
  virtual void EditRule(int /*Index*/) {}
  virtual void AddRule() {}
  // Selects grid row Row.
  void SelectRow(int Row);
  TStringAlignGrid* Grid() const { return m_grid; }

  void CreateControls() override;
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;

 private:
  void LocalizeForm();
  void ConnectHandlers();
  void MoveRule(int Target);
  void DeleteClick();
  void RowClicked(int Row);
  void MaskEdited(const QString& Text);
  void OkClick();
  void ShowError(const std::string& Text);

  std::unique_ptr<TBaseFilterProcessor> m_processor;
  std::set<int> m_activeRules;  // indexes of the rules that are active
  std::string m_fileName;
  bool m_widthFitted = false;

  TStringAlignGrid* m_grid = nullptr;
  QToolButton* m_moveFirst = nullptr;
  QToolButton* m_moveUp = nullptr;
  QToolButton* m_moveDown = nullptr;
  QToolButton* m_moveLast = nullptr;
  QPushButton* m_checkAgain = nullptr;
  QPushButton* m_add = nullptr;
  QPushButton* m_delete = nullptr;
  QLineEdit* m_mask = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  QStatusBar* m_statusBar = nullptr;
  QTimer* m_startTimer = nullptr;
};

}  // namespace vel
