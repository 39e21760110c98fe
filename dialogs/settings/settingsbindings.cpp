/*
 * Keeps a dialog's bound controls sorted by key-table position and bit. Each control is loaded
 * from TSettingsData into its widget according to its binding kind. Saving writes back only
 * controls whose state differs from the snapshot taken right after loading. state reads a widget's
 * current state as a QVariant, used both for that snapshot and for the comparison in save. setText
 * writes text into whichever of line edit, combo box or label the widget is.
 */
#include "dialogs/settings/settingsbindings.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "controls/uitext.h"
#include "core/base/ansitext.h"
#include "dialogs/settings/settingsdata.h"

namespace vel {

namespace {

using K = TBindKind;

// Key-table position, then bit: the order the bindings are loaded and saved in.
std::pair<size_t, int> bindingOrder(const TKeyBinding& b) {
  const auto& keys = AllUserIniKeys();
  const auto it = std::find(keys.begin(), keys.end(), b.Key);
  // A key missing from the key table gets position keys.size(), so it sorts after every known key.
  return {static_cast<size_t>(it - keys.begin()), b.Arg};
}

QList<QRadioButton*> radios(QWidget* w) {
  // The search is recursive, so radio buttons inside nested containers count in the index too.
  return w->findChildren<QRadioButton*>();
}

// The control's state as the user left it (compared with the state after loading).
QVariant state(QWidget* w, TBindKind kind) {
  switch (kind) {
    case K::Check:
    case K::Bit:
      if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->isChecked();
      break;
    case K::ComboIndex:
    case K::ComboText:
      if (auto* c = qobject_cast<QComboBox*>(w))
        return c->isEditable() ? QVariant(c->currentText()) : QVariant(c->currentIndex());
      break;
    case K::RadioIndex: {
      const auto list = radios(w);
      for (int i = 0; i < list.size(); ++i)
        if (list[i]->isChecked()) return i;
      // No ticked button gives -1, which save then skips.
      return -1;
    }
    case K::Lines:
      if (auto* l = qobject_cast<QListWidget*>(w)) {
        QStringList items;
        for (int i = 0; i < l->count(); ++i) items << l->item(i)->text();
        return items;
      }
      break;
    case K::Number:
    case K::Text:
    case K::Float:
      // A spin box yields an int and the text widgets a string; save parses the string for Number.
      if (auto* s = qobject_cast<QSpinBox*>(w)) return s->value();
      if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
      if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
      if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
      break;
  }
  return {};
}

void setText(QWidget* w, const QString& text) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(text);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (c->isEditable()) {
      c->setEditText(text);
    } else if (const int i = c->findText(text, Qt::MatchExactly); i >= 0) {
      c->setCurrentIndex(i);
    }
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(text);
  }
}

}  // namespace

void TKeyBinder::Bind(QWidget& Control, const TKeyBinding& Binding) {
  const auto order = bindingOrder(Binding);
  // upper_bound puts a binding after those with equal order, so two controls of one key and bit
  // keep their bind order. m_bound stays sorted without a separate sort.
  auto it = std::upper_bound(m_bound.begin(), m_bound.end(), order,
                             [](const auto& o, const Bound& other) {
                               return o < bindingOrder(other.binding);
                             });
  m_bound.insert(it, {Binding, &Control, {}});
}

std::vector<TKeyBinder::TBoundControl> TKeyBinder::Bindings() const {
  std::vector<TBoundControl> list;
  // A deleted widget leaves the QPointer null, which drops it here and makes load and save skip
  // it.
  for (const Bound& b : m_bound)
    if (b.control) list.push_back({b.control, b.binding});
  return list;
}

void TKeyBinder::Load(const TSettingsData& Data) {
  for (Bound& b : m_bound) load(b, Data);
}

void TKeyBinder::Save(TSettingsData& Data) const {
  for (const Bound& b : m_bound) save(b, Data);
}

void TKeyBinder::Show(const TSettingsData& Data, const TUserIniKey& Key) {
  // Keys are matched by address, so Key must be the very table object that the binding holds.
  for (Bound& b : m_bound)
    if (b.binding.Key == &Key) load(b, Data);
}

void TKeyBinder::Store(TSettingsData& Data, const TUserIniKey& Key) const {
  for (const Bound& b : m_bound)
    if (b.binding.Key == &Key) save(b, Data);
}

void TKeyBinder::load(Bound& b, const TSettingsData& data) {
  QWidget* w = b.control;
  if (!w) return;
  const TUserIniKey& key = *b.binding.Key;
  const std::string value = data.Value(key);
  switch (b.binding.Kind) {
    case K::Check:
      if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setChecked(data.Bool(key));
      break;
    case K::Bit:
      if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setChecked((data.Int(key) & b.binding.Arg) != 0);
      break;
    case K::ComboIndex:
      if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // Example: Arg 1 and a stored 3 select item 2. An index outside the list leaves the combo
        // as it was.
        const int index = data.Int(key) - b.binding.Arg;
        if (index >= 0 && index < combo->count()) combo->setCurrentIndex(index);
      }
      break;
    case K::RadioIndex: {
      const auto list = radios(w);
      const int index = data.Int(key);
      if (index >= 0 && index < list.size()) list[index]->setChecked(true);
      break;
    }
    case K::Lines:
      if (auto* list = qobject_cast<QListWidget*>(w)) {
        list->clear();
        // "a#b##c" gives the three items a, b and c, because empty parts are dropped.
        for (const auto& part : SplitString(value, '#'))
          if (!part.empty()) list->addItem(ansiToQString(part));
      }
      break;
    case K::Number:
      if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        spin->setValue(data.Int(key));
        break;
      }
      // A Number bound to a widget other than a spin box is shown as text.
      [[fallthrough]];
    case K::Text:
    case K::Float:
    case K::ComboText:
      setText(w, ansiToQString(value));
      break;
  }
  // The snapshot is what the control shows now. A value it could not show is therefore not written
  // back unless the user changes the control.
  b.loaded = state(w, b.binding.Kind);
}

void TKeyBinder::save(const Bound& b, TSettingsData& data) const {
  QWidget* w = b.control;
  if (!w) return;
  const QVariant now = state(w, b.binding.Kind);
  if (now == b.loaded) return;
  const TUserIniKey& key = *b.binding.Key;
  switch (b.binding.Kind) {
    case K::Check:
      data.SetBool(key, now.toBool());
      break;
    case K::Bit: {
      // Read-modify-write on the current integer, so each Bit control touches only its own bit. A
      // stored 5 with Arg 2 ticked gives 7, and with Arg 4 unticked gives 1.
      const int32_t bits = data.Int(key);
      data.SetInt(key, now.toBool() ? (bits | b.binding.Arg) : (bits & ~b.binding.Arg));
      break;
    }
    case K::ComboIndex:
      // -1 (nothing selected) writes nothing; otherwise the stored value is index + Arg.
      if (now.toInt() >= 0) data.SetInt(key, now.toInt() + b.binding.Arg);
      break;
    case K::RadioIndex:
      if (now.toInt() >= 0) data.SetInt(key, now.toInt());
      break;
    case K::Lines: {
      std::vector<std::string> parts;
      for (const QString& item : now.toStringList()) parts.push_back(qStringToAnsi(item));
      data.SetValue(key, JoinStrings(parts, "#"));
      break;
    }
    case K::ComboText:
      // Read from the combo itself, since state gives a non-editable combo's index rather than its
      // text.
      if (auto* combo = qobject_cast<QComboBox*>(w))
        data.SetValue(key, qStringToAnsi(combo->currentText()));
      break;
    case K::Number:
      // An int from a spin box is used as it is. Text is parsed, and text that does not parse
      // keeps the current value.
      data.SetInt(key, now.typeId() == QMetaType::Int
                           ? now.toInt()
                           : StrToInt64Def(qStringToAnsi(now.toString()), data.Int(key)));
      break;
    case K::Text:
    case K::Float:
      data.SetValue(key, qStringToAnsi(now.toString()));
      break;
  }
}

}  // namespace vel
