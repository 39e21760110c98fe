/*
 * Builds the Condition Assistant dialog and maps its controls to a rule's value, match mode and
 * ignore-case flag. CreateControls makes one radio button per match mode in an exclusive button
 * group whose button ids equal the mode numbers, so SetMatchMode and MatchMode convert between
 * mode and id with a plain cast. OK and Cancel only end the dialog with mrOk or mrCancel, and the
 * getters read the widgets afterwards. The setters and getters dereference the widget pointers, so
 * CreateControls must have run before any of them.
 */
#include "dialogs/filters/expressionequation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "core/base/translate.h"
#include "dialogs/base/windowkit.h"

namespace vel {

namespace {

// Indexed by the mode's number; each entry is the English text handed to Translate together with
// that index.
constexpr std::array<const char*, kMatchModeCount> kMatchModeNames = {
    "is equal",     "contains", "starts with",         "ends with",        "is lesss than",
    "is more than", "has not",  "does not start with", "does not end with"};

constexpr int kDesignWidth = 330;

}  // namespace

std::string MatchModeName(TMatchMode Mode) {
  const auto index = static_cast<int32_t>(Mode);
  // Guards the array index: a value cast from outside the enum's range gives an empty string
  // instead of reading past kMatchModeNames.
  if (index < 0 || index >= kMatchModeCount) return {};
  return Translate(kMatchModeNames[static_cast<size_t>(index)], kMatchModeFormId, kMatchModeTextId,
                   index);
}

Texpressionequation::Texpressionequation(std::uintptr_t parentWindow)
    : TParentedFormBase(parentWindow) {}

void Texpressionequation::CreateControls() {
  setObjectName("expressionequation");
  setWindowTitle(QStringLiteral("Condition Assistant"));
  SetHelpContext(this, kConditionAssistantFormId);

  m_conditions = new QGroupBox(QStringLiteral(" Condition: "), this);
  m_conditions->setObjectName("cbconditioncase");
  m_modes = new QButtonGroup(this);
  auto* modeLayout = new QVBoxLayout(m_conditions);
  // Button ids run from 0 to kMatchModeCount-1 and equal the mode numbers, which SetMatchMode and
  // MatchMode rely on.
  for (int i = 0; i < kMatchModeCount; ++i) {
    auto* item =
        new QRadioButton(ansiToQString(MatchModeName(static_cast<TMatchMode>(i))), m_conditions);
    item->setObjectName(QStringLiteral("cbconditioncase%1").arg(i));
    m_modes->addButton(item, i);
    modeLayout->addWidget(item);
  }

  auto* lbvalue = new QLabel(QStringLiteral("Value:"), this);
  lbvalue->setObjectName("lbvalue");
  m_value = new QLineEdit(this);
  m_value->setObjectName("edvalue");
  // Makes the label's shortcut key, if its text has one, move focus to the value field.
  lbvalue->setBuddy(m_value);
  m_ignoreCase = uikit::checkBox(this, "cbexignorecase", "ignore case");

  const uikit::TOkCancelRow row = uikit::okCancelRow(this);
  auto* ok = row.Ok;
  auto* cancel = row.Cancel;
  // done only ends the modal loop with the result; nothing is read out of the controls here.
  connect(ok, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(row.Box);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_conditions);
  layout->addWidget(lbvalue);
  layout->addWidget(m_value);
  layout->addWidget(m_ignoreCase);
  layout->addStretch();
  layout->addLayout(buttons);
  setFixedWidth(kDesignWidth);

  // Pairs each control with its text id in the form's translations; the radio buttons are not
  // listed because their captions already come translated from MatchModeName.
  Localize(kConditionAssistantFormId,
           {{this, 10}, {lbvalue, 20}, {ok, 30}, {cancel, 40}, {m_ignoreCase, 50}});
}

void Texpressionequation::SetValue(const std::string& Value) {
  m_value->setText(ansiToQString(Value));
}

std::string Texpressionequation::Value() const {
  return qStringToAnsi(m_value->text());
}

void Texpressionequation::SetMatchMode(TMatchMode Mode) {
  // button returns null for an id not in the group, and that case falls through to clearing every
  // button.
  if (QAbstractButton* item = m_modes->button(static_cast<int32_t>(Mode))) {
    item->setChecked(true);
    return;
  }
  // A mode without an item: none is selected.
  m_modes->setExclusive(false);
  // An exclusive group does not let its checked button be unchecked, so exclusivity is switched
  // off while all are cleared and restored afterwards.
  for (QAbstractButton* b : m_modes->buttons()) b->setChecked(false);
  m_modes->setExclusive(true);
}

std::optional<TMatchMode> Texpressionequation::MatchMode() const {
  const int id = m_modes->checkedId();
  // checkedId is -1 while no button is checked, for example after SetMatchMode with a mode that
  // has no button.
  if (id < 0) return std::nullopt;
  return static_cast<TMatchMode>(id);
}

void Texpressionequation::SetIgnoreCase(bool On) {
  m_ignoreCase->setChecked(On);
}

bool Texpressionequation::IgnoreCase() const {
  return m_ignoreCase->isChecked();
}

}  // namespace vel
