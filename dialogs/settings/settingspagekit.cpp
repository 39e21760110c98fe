/*
 * Helpers the settings pages use to build and wire controls. The free makers create named,
 * parented widgets: spin edits limited to a key's range, radio groups laid out in a grid, group
 * boxes with a vertical layout, and rows where nullptr means a stretch. TBoundMakers wraps the
 * same makers and registers each control with the key binder under a bind kind. The list helpers
 * move entries between vectors and a QListWidget, holding signals while filling, and onClick
 * routes each click through the shared guard under the given name.
 */
#include "dialogs/settings/settingspagekit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/betterspin.h"
#include "controls/uitext.h"
#include "core/base/ansitext.h"
#include "pipeline/userinikeys.h"

namespace vel::pagekit {

TBetterSpinEdit* spinEdit(QWidget* parent, const char* name, const TUserIniKey& key, int width) {
  auto* spin = new TBetterSpinEdit(parent);
  spin->setObjectName(name);
  // A key without a range leaves the spin edit's own limits in place.
  if (key.HasRange()) {
    spin->setMinValue(key.Min);
    spin->setMaxValue(key.Max);
  }
  spin->setFixedWidth(width);
  return spin;
}

QGroupBox* radioGroup(QWidget* parent, const char* name, const char* title,
                      std::initializer_list<const char*> items, int columns) {
  auto* group = new QGroupBox(text(title), parent);
  group->setObjectName(name);
  auto* grid = new QGridLayout(group);
  const int count = static_cast<int>(items.size());
  // Rows per column, rounded up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows.
  const int rows = (count + columns - 1) / std::max(columns, 1);
  int i = 0;
  for (const char* item : items) {
    auto* radio = new QRadioButton(text(item), group);
    // Each button is named after the group plus its index, as name0, name1 and so on.
    radio->setObjectName(QString::fromLatin1(name) + QString::number(i));
    // Filled column by column: with 3 rows, item 4 lands at row 4 % 3 = 1, column 4 / 3 = 1.
    grid->addWidget(radio, i % rows, i / rows);
    ++i;
  }
  return group;
}

std::vector<QRadioButton*> radios(QGroupBox* group) {
  std::vector<QRadioButton*> list;
  // Only direct children of the group are collected, which radioGroup's buttons are, since it
  // parents them to the group.
  for (QRadioButton* r : group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
    list.push_back(r);
  return list;
}

QGroupBox* groupBox(QWidget* parent, const char* name, const char* title) {
  auto* group = new QGroupBox(text(title), parent);
  group->setObjectName(name);
  // The layout installs itself on the group through its constructor, which is how callers reach it
  // through layout().
  new QVBoxLayout(group);
  return group;
}

QCheckBox* TBoundMakers::checkBox(QWidget* parent, const char* name, const TUserIniKey& key,
                                  const char* caption) const {
  // The Check kind has the binder move the tick to and from the key.
  return bind(uikit::checkBox(parent, name, caption), key, TBindKind::Check);
}

QRadioButton* TBoundMakers::radioButton(QWidget* parent, const char* name, const TUserIniKey& key,
                                        const char* caption) const {
  return bind(uikit::radioButton(parent, name, caption), key, TBindKind::Check);
}

QCheckBox* TBoundMakers::bitBox(QWidget* parent, const char* name, const TUserIniKey& key, int bit,
                                const char* caption) const {
  // The bit number travels in the binding's extra argument.
  return bind(uikit::checkBox(parent, name, caption), key, TBindKind::Bit, bit);
}

TBetterSpinEdit* TBoundMakers::spinEdit(QWidget* parent, const char* name, const TUserIniKey& key,
                                        int width) const {
  // The unbound maker sets the range from the key; the binding adds loading and saving as a
  // number.
  return bind(pagekit::spinEdit(parent, name, key, width), key, TBindKind::Number);
}

QGroupBox* TBoundMakers::radioGroup(QWidget* parent, const char* name, const TUserIniKey& key,
                                    const char* title, std::initializer_list<const char*> items,
                                    int columns) const {
  // The group box itself is bound, not its buttons; the value is the index of the ticked button.
  return bind(pagekit::radioGroup(parent, name, title, items, columns), key, TBindKind::RadioIndex);
}

QLineEdit* TBoundMakers::lineEdit(QWidget* parent, const char* name, const TUserIniKey& key,
                                  TBindKind kind) const {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return bind(edit, key, kind);
}

QHBoxLayout* row(QBoxLayout* layout, std::initializer_list<QWidget*> widgets) {
  auto* h = new QHBoxLayout;
  for (QWidget* w : widgets) {
    // Each nullptr becomes a stretch of factor 1, so several stretches share the free space
    // equally.
    if (w)
      h->addWidget(w);
    else
      h->addStretch(1);
  }
  layout->addLayout(h);
  return h;
}

void fillCheckList(QListWidget& list, const TCheckList& entries) {
  // Signals are held so that clearing the list and adding the new items report no item changes.
  QSignalBlocker block(&list);
  list.clear();
  for (const TCheckEntry& e : entries) {
    auto* item = new QListWidgetItem(ansiToQString(e.Text), &list);
    // The flag is added to the item's existing flags so the user can tick it.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(e.Checked ? Qt::Checked : Qt::Unchecked);
  }
}

TCheckList readCheckList(const QListWidget& list) {
  TCheckList entries;
  for (int i = 0; i < list.count(); ++i)
    entries.push_back(
        {qStringToAnsi(list.item(i)->text()), list.item(i)->checkState() == Qt::Checked});
  return entries;
}

void fillList(QListWidget& list, const std::vector<std::string>& entries) {
  QSignalBlocker block(&list);
  list.clear();
  for (const std::string& e : entries) list.addItem(ansiToQString(e));
}

std::vector<std::string> readList(const QListWidget& list) {
  std::vector<std::string> entries;
  for (int i = 0; i < list.count(); ++i) entries.push_back(qStringToAnsi(list.item(i)->text()));
  return entries;
}

std::vector<int> selectedRows(const QListWidget& list) {
  std::vector<int> rows;
  for (int i = 0; i < list.count(); ++i)
    if (list.item(i)->isSelected()) rows.push_back(i);
  return rows;
}

void onClick(QAbstractButton* button, const char* name, std::function<void()> handler) {
  // The handler is moved into the guard's connection together with the name used when it reports
  // an exception.
  guarded.Connect(button, &QAbstractButton::clicked, button, name, std::move(handler));
}

}  // namespace vel::pagekit
