// Helpers for the settings dialog's tests only: the bindings the dialog's pages make, a page
// that holds a plain control for each of them, an edition of the dialog that shows it, and
// reading and setting a binding's control by the kind of the binding. Header-only; not part
// of the library.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <climits>
#include <string>
#include <vector>

#include "controls/uitext.h"
#include "core/base/ansitext.h"
#include "dialogs/settings/fOLsettings.h"
#include "dialogs/settings/settingsbindings.h"
#include "dialogs/settings/settingspage.h"

namespace vel::test {

// Items of the test page's drop-down lists.
inline const QStringList kUiLanguageItems = {"Default", "English", "XX | Test"};
inline const QStringList kPriorityItems = {"Lowest", "Lower", "Normal", "Higher", "Highest"};

// A binding that a page of the dialog makes, with its control's name.
struct TNamedBinding {
  std::string Name;
  TKeyBinding Binding;
};

// Every binding the pages of the Outlook edition make, in key-table order (read once, from a
// dialog over the folders of the test that asks first).
inline const std::vector<TNamedBinding>& pageBindings() {
  static const std::vector<TNamedBinding> bindings = [] {
    auto form = CreateForm<TFormOLSettings>(0);
    std::vector<TNamedBinding> list;
    for (const TKeyBinder::TBoundControl& b : form->Binder().Bindings())
      list.push_back({b.Control->objectName().toStdString(), b.Binding});
    return list;
  }();
  return bindings;
}

// One plain control per binding of the pages, bound as a page binds it (same name, key,
// kind).
class TAllControlsPage : public TSettingsPage {
 public:
  explicit TAllControlsPage(TSettingsPageContext& context) : TSettingsPage(context) {
    // Not laid out: only the bindings matter, not the looks.
    for (const TNamedBinding& b : pageBindings()) {
      QWidget* control = make(b.Binding);
      control->setObjectName(QString::fromStdString(b.Name));
      context.Binder().Bind(*control, b.Binding);
    }
  }
  int LoadCount = 0;
  int SaveCount = 0;
  void LoadPage(const TSettingsData&) override { ++LoadCount; }
  void SavePage(TSettingsData&) override { ++SaveCount; }

 private:
  QWidget* make(const TKeyBinding& b) {
    const TUserIniKey& key = *b.Key;
    switch (b.Kind) {
      case TBindKind::Check:
      case TBindKind::Bit:
        return new QCheckBox(this);
      case TBindKind::Number: {
        auto* spin = new QSpinBox(this);
        spin->setRange(key.HasRange() ? key.Min : INT_MIN, key.HasRange() ? key.Max : INT_MAX);
        return spin;
      }
      case TBindKind::ComboIndex: {
        auto* combo = new QComboBox(this);
        combo->addItems(kPriorityItems);
        return combo;
      }
      case TBindKind::ComboText: {
        auto* combo = new QComboBox(this);
        combo->addItems(kUiLanguageItems);
        return combo;
      }
      case TBindKind::RadioIndex: {
        auto* group = new QGroupBox(this);
        for (int i = key.Min; i <= key.Max; ++i) new QRadioButton(group);
        return group;
      }
      case TBindKind::Lines:
        return new QListWidget(this);
      case TBindKind::Text:
      case TBindKind::Float:
        break;
    }
    return new QLineEdit(this);
  }
};

// The Outlook edition with the all-controls page on " General " and no other page.
class TTestSettings : public TFormOLSettings {
 public:
  using TFormOLSettings::TFormOLSettings;
  TAllControlsPage* AllControls() const {
    return static_cast<TAllControlsPage*>(Page("tsgeneral"));
  }

 protected:
  const std::vector<TSettingsPageSlot>& PageSlots() const override {
    static const std::vector<TSettingsPageSlot> table = [] {
      std::vector<TSettingsPageSlot> s = SettingsPageSlots();
      // Only the all-controls page holds the bound controls.
      for (auto& slot : s)
        slot.Factory = std::string(slot.Name) == "tsgeneral"
                           ? TSettingsPageFactory([](TSettingsPageContext& f) {
                               return std::make_unique<TAllControlsPage>(f);
                             })
                           : TSettingsPageFactory();
      return s;
    }();
    return table;
  }
};

inline QList<QRadioButton*> radiosOf(QWidget* w) {
  return w->findChildren<QRadioButton*>();
}

// The value a binding's control shows, in the ini's form.
inline std::string shownValue(QWidget* w, const TKeyBinding& b, const std::string& current) {
  switch (b.Kind) {
    case TBindKind::Check:
      return static_cast<QCheckBox*>(w)->isChecked() ? "1" : "0";
    case TBindKind::Bit:
      return IntToStr((StrToIntDef(current, 0) & ~b.Arg) |
                      (static_cast<QCheckBox*>(w)->isChecked() ? b.Arg : 0));
    case TBindKind::Number:
      return IntToStr(static_cast<QSpinBox*>(w)->value());
    case TBindKind::ComboIndex:
      return IntToStr(static_cast<QComboBox*>(w)->currentIndex() + b.Arg);
    case TBindKind::ComboText:
      return qStringToAnsi(static_cast<QComboBox*>(w)->currentText());
    case TBindKind::RadioIndex: {
      const auto radios = radiosOf(w);
      for (int i = 0; i < radios.size(); ++i)
        if (radios[i]->isChecked()) return IntToStr(i);
      return "-1";
    }
    case TBindKind::Lines: {
      auto* list = static_cast<QListWidget*>(w);
      std::vector<std::string> parts;
      for (int i = 0; i < list->count(); ++i) parts.push_back(qStringToAnsi(list->item(i)->text()));
      return JoinStrings(parts, "#");
    }
    case TBindKind::Text:
    case TBindKind::Float:
      break;
  }
  return qStringToAnsi(static_cast<QLineEdit*>(w)->text());
}

// Makes a binding's control show value (as the user would set it).
inline void setShown(QWidget* w, const TKeyBinding& b, const std::string& value) {
  switch (b.Kind) {
    case TBindKind::Check:
      static_cast<QCheckBox*>(w)->setChecked(value == "1");
      return;
    case TBindKind::Bit:
      static_cast<QCheckBox*>(w)->setChecked((StrToIntDef(value, 0) & b.Arg) != 0);
      return;
    case TBindKind::Number:
      static_cast<QSpinBox*>(w)->setValue(StrToIntDef(value, 0));
      return;
    case TBindKind::ComboIndex:
      static_cast<QComboBox*>(w)->setCurrentIndex(StrToIntDef(value, 0) - b.Arg);
      return;
    case TBindKind::ComboText:
      static_cast<QComboBox*>(w)->setCurrentText(ansiToQString(value));
      return;
    case TBindKind::RadioIndex:
      radiosOf(w)[StrToIntDef(value, 0)]->setChecked(true);
      return;
    case TBindKind::Lines: {
      auto* list = static_cast<QListWidget*>(w);
      list->clear();
      for (const auto& part : SplitString(value, '#')) list->addItem(ansiToQString(part));
      return;
    }
    case TBindKind::Text:
    case TBindKind::Float:
      break;
  }
  static_cast<QLineEdit*>(w)->setText(ansiToQString(value));
}

}  // namespace vel::test
