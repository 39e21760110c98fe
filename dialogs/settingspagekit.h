// Building blocks of the settings pages: controls created with their object name and design
// text, spin edits with the range of their user.ini key, radio groups, check lists, and
// guarded handlers (a slot never lets an exception reach the event loop). GUI thread only.
#pragma once

#include <QString>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "dialogs/settingsdata.h"

class QAbstractButton;
class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QListWidget;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;

namespace vel {

class TBetterSpinEdit;
struct TUserIniKey;

namespace pagekit {

// The design text as shown (Windows-1252 source text).
QString text(const char* designText);

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption);
QRadioButton* radioButton(QWidget* parent, const char* name, const char* caption);
QLabel* label(QWidget* parent, const char* name, const char* caption);
QPushButton* button(QWidget* parent, const char* name, const char* caption);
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
void guarded(const char* name, const std::function<void()>& handler);
// Connects a button's click to a guarded handler.
void onClick(QAbstractButton* button, const char* name, std::function<void()> handler);

}  // namespace pagekit
}  // namespace vel
