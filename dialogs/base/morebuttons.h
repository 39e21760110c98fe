// The Commands dialog (opened by "More..."): every command with its face, whether it is in
// the pop-up menu, has a separator before it and is on the tool bar. In command mode a click
// on a name picks that command (Chosen; a double click runs it at once). "Edit" switches to
// edit mode after a question: clicks on the other columns toggle them and the move buttons
// reorder the commands. Whatever closes the dialog, changes are written to [buttons] of
// user.ini when it is freed. GUI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <array>
#include <string>
#include <vector>

#include "dialogs/base/commandbuttons.h"
#include "dialogs/base/parentedwnd.h"

class QPushButton;
class QTreeView;

namespace vel {

constexpr int kCommandsFormId = 1600;
// The question before edit mode.
constexpr int kEditModeQuestion = 7000;

// The command list of the dialog: one row per entry of CommandOrder, four columns.
class TCommandListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { colName = 0, colPulldown = 1, colSep = 2, colToolbar = 3, colCount = 4 };

  explicit TCommandListModel(TCommandTable& table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                     int role) override;

  // The words of the flag columns.
  void SetWords(const QString& yes, const QString& no, const QString& always);
  // Rebuilds rows and faces from the table (after a move).
  void Refill();
  // Repaints one row (after a toggle).
  void RowChanged(int row);
  QSize FaceSize() const { return m_faceSize; }

 private:
  QString flagText(bool on) const { return on ? m_yes : m_no; }

  TCommandTable& m_table;
  std::array<QString, colCount> m_headers;
  QString m_yes = QStringLiteral("Yes");
  QString m_no = QStringLiteral("No");
  QString m_always = QStringLiteral("Always");
  std::vector<QPixmap> m_faces;  // one per row
  QSize m_faceSize;
};

class Tfmorebuttons : public TParentedFormBase {
  Q_OBJECT

 public:
  explicit Tfmorebuttons(std::uintptr_t parentWindow, TCommandTable& table = CommandButtons());
  // Writes [buttons] of user.ini when something was changed.
  ~Tfmorebuttons() override;

  // The caption of the picked command (empty: none).
  const std::string& Chosen() const { return m_chosen; }
  bool EditMode() const { return m_editMode; }
  bool Changed() const { return m_changed; }

 protected:
  void CreateControls() override;
  void FormCreate() override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void CellClicked(int row, int column);
  void CellDoubleClicked(int row, int column);
  void EnterEditMode();
  // Sizes the list to its columns and the window to the list (and the move panel when shown).
  void fitWidth();
  void Move(int direction);
  void OkClicked();

  TCommandTable& m_table;
  TCommandListModel* m_model = nullptr;
  QTreeView* m_list = nullptr;
  QWidget* m_editPanel = nullptr;
  QWidget* m_movePanel = nullptr;
  QPushButton* m_edit = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  std::string m_chosen;
  bool m_editMode = false;
  bool m_changed = false;
};

}  // namespace vel
