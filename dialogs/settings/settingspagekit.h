// Building blocks of the settings pages over the window kit: spin edits with the range of their
// user.ini key, radio groups, the makers of controls bound to a key, check lists, and the
// settings dialog's guarded handlers. GUI thread only.
#pragma once

#include <QString>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "dialogs/base/windowkit.h"
#include "dialogs/settings/settingsbindings.h"
#include "dialogs/settings/settingsdata.h"

class QAbstractButton;
class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;

namespace vel {

class TBetterSpinEdit;
struct TUserIniKey;

namespace pagekit {

using uikit::button;
using uikit::checkBox;
using uikit::label;
using uikit::radioButton;
using uikit::text;

// A spin edit with the key's range (none for a free key).
TBetterSpinEdit* spinEdit(QWidget* parent, const char* name, const TUserIniKey& key,
                          int width = 70);
// A group box of radio buttons (named name + index), laid out in columns.
QGroupBox* radioGroup(QWidget* parent, const char* name, const char* title,
                      std::initializer_list<const char*> items, int columns = 1);
// The radio buttons of a group, in creation order.
std::vector<QRadioButton*> radios(QGroupBox* group);
// A group box with a vertical layout.
QGroupBox* groupBox(QWidget* parent, const char* name, const char* title);

// Makers of the controls of plain keys: each makes its control as the maker of the same name
// above (the key, and a bit, follow the name) and binds it to the key in the dialog's binder,
// which loads and saves it. bind() binds a control made otherwise.
class TBoundMakers {
 public:
  explicit TBoundMakers(TKeyBinder& binder) : m_binder(binder) {}

  // Ticked = "1".
  QCheckBox* checkBox(QWidget* parent, const char* name, const TUserIniKey& key,
                      const char* caption) const;
  QRadioButton* radioButton(QWidget* parent, const char* name, const TUserIniKey& key,
                            const char* caption) const;
  // Ticked = bit set in the key's number.
  QCheckBox* bitBox(QWidget* parent, const char* name, const TUserIniKey& key, int bit,
                    const char* caption) const;
  TBetterSpinEdit* spinEdit(QWidget* parent, const char* name, const TUserIniKey& key,
                            int width = 70) const;
  // The value is the index of the ticked radio button.
  QGroupBox* radioGroup(QWidget* parent, const char* name, const TUserIniKey& key,
                        const char* title, std::initializer_list<const char*> items,
                        int columns = 1) const;
  // A line edit showing the value as text.
  QLineEdit* lineEdit(QWidget* parent, const char* name, const TUserIniKey& key,
                      TBindKind kind = TBindKind::Text) const;

  template <typename Control>
  Control* bind(Control* control, const TUserIniKey& key, TBindKind kind, int arg = 0) const {
    m_binder.Bind(*control, {&key, kind, arg});
    return control;
  }

 private:
  TKeyBinder& m_binder;
};

// A horizontal row of widgets (nullptr: a stretch) added to layout.
QHBoxLayout* row(QBoxLayout* layout, std::initializer_list<QWidget*> widgets);

// Check lists: the entries with their ticks, and back.
void fillCheckList(QListWidget& list, const TCheckList& entries);
TCheckList readCheckList(const QListWidget& list);
// Plain lists.
void fillList(QListWidget& list, const std::vector<std::string>& entries);
std::vector<std::string> readList(const QListWidget& list);
// Row indexes of the selected items, ascending.
std::vector<int> selectedRows(const QListWidget& list);

// Runs a handler; an exception is logged with "TFormSettings.<name> Exception <what>".
inline constexpr TSlotGuard guarded{"TFormSettings"};
// Connects a button's click to a guarded handler.
void onClick(QAbstractButton* button, const char* name, std::function<void()> handler);

}  // namespace pagekit
}  // namespace vel
