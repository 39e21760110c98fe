// The settings dialog's bindings: which control shows which user.ini key, and how. A page
// binds each control of a plain key where it creates it (the bound makers of the page kit);
// loading and saving the plain keys are two loops over the bindings, in key-table order. A key
// without a control is carried by the dialog's data unchanged (loaded value or dialog default).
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

// How a control shows a key.
struct TKeyBinding {
  const TUserIniKey* Key;
  TBindKind Kind;
  int Arg = 0;
};

// The bindings of one dialog's controls.
class TKeyBinder {
 public:
  struct TBoundControl {
    QWidget* Control;
    TKeyBinding Binding;
  };

  // Binds Control to Binding.Key; it is loaded and saved with the others in key-table order
  // (the bits of one key by bit). A control deleted since is skipped.
  void Bind(QWidget& Control, const TKeyBinding& Binding);
  // The bound controls that still live, in that order.
  std::vector<TBoundControl> Bindings() const;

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
