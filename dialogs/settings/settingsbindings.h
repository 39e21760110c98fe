// The settings dialog's binding table: which control shows which user.ini key, and how.
// Loading and saving the plain keys are two loops over this table: a page only has to create
// its controls with these object names. A key whose control is missing is carried by the
// dialog's data unchanged (loaded value or dialog default).
//
// Kinds of control, by the widget the page creates:
//   Check      a check box or radio button: ticked = "1"
//   Number     a spin edit (QSpinBox, or a line edit holding the number); clamped to the
//              key's range
//   Text       a line edit, an editable combo box, or a label
//   Float      a line edit holding a number; saved as it reads (with '.' or ','), written
//              with '.'; out of the key's range: the dialog's default
//   ComboIndex a drop-down list: item index = value - Arg
//   ComboText  a drop-down list: the item whose text equals the value (none: unchanged)
//   RadioIndex a container of radio buttons: the index of the ticked one, in creation order
//   Bit        a check box standing for bit Arg of an integer key
//   Lines      a list widget: one item per part of the value split at "#"
// A control left as loaded gives back the value it was loaded from, so a value the control
// cannot show (a language that is no longer installed) is kept. GUI thread only.
#pragma once

#include <QPointer>
#include <QVariant>
#include <vector>

#include "pipeline/userinikeys.h"

class QWidget;

namespace vel {

struct TSettingsData;

enum class TBindKind { Check, Number, Text, Float, ComboIndex, ComboText, RadioIndex, Bit, Lines };

struct TKeyBinding {
  const TUserIniKey* Key;
  const char* Control;  // the control's object name
  TBindKind Kind;
  int Arg = 0;
};

// Every binding of the dialog, in key-table order.
const std::vector<TKeyBinding>& SettingsBindings();

// The bindings attached to the controls of one dialog.
class TKeyBinder {
 public:
  // Finds the controls of every binding below root (missing ones stay unbound).
  void Attach(QWidget* Root, const std::vector<TKeyBinding>& Bindings = SettingsBindings());
  // Control of a key (the first binding's), null when unbound.
  QWidget* Control(const TUserIniKey& Key) const;
  int BoundCount() const;

  // Shows every bound value.
  void Load(const TSettingsData& Data);
  // Stores the value of every control the user changed since Load.
  void Save(TSettingsData& Data) const;
  // Shows one key's value (and takes it as loaded).
  void Show(const TSettingsData& Data, const TUserIniKey& Key);
  // Stores one key's value from its control(s) when changed.
  void Store(TSettingsData& Data, const TUserIniKey& Key) const;

 private:
  struct Bound {
    TKeyBinding binding;
    QPointer<QWidget> control;
    QVariant loaded;  // the control's state right after Load
  };
  void load(Bound& b, const TSettingsData& data);
  void save(const Bound& b, TSettingsData& data) const;

  std::vector<Bound> m_bound;
};

}  // namespace vel
