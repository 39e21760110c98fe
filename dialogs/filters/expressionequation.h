// The Condition Assistant of the filter builder: the value of a plain rule, one of the nine
// match modes and the ignore-case option. "OK" and "Cancel" only set the modal result; the
// builder reads the three back. GUI thread only.
#pragma once

#include <optional>
#include <string>

#include "core/engines/filter.h"
#include "dialogs/base/parentedwnd.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;

namespace vel {

constexpr int kConditionAssistantFormId = 1800;
// The match modes' names: form 2600, text id 10, the mode as index.
constexpr int kMatchModeFormId = 2600;
constexpr int kMatchModeTextId = 10;

// The translated name of match mode Mode; empty for a number outside the modes.
std::string MatchModeName(TMatchMode Mode);

class Texpressionequation : public TParentedFormBase {
  Q_OBJECT

 public:
  explicit Texpressionequation(std::uintptr_t parentWindow);

  void SetValue(const std::string& Value);
  std::string Value() const;
  // The selected item of cbconditioncase (= the match mode); none when no item is selected.
  void SetMatchMode(TMatchMode Mode);
  std::optional<TMatchMode> MatchMode() const;
  void SetIgnoreCase(bool On);
  bool IgnoreCase() const;

 protected:
  void CreateControls() override;

 private:
  QGroupBox* m_conditions = nullptr;
  QButtonGroup* m_modes = nullptr;
  QLineEdit* m_value = nullptr;
  QCheckBox* m_ignoreCase = nullptr;
};

}  // namespace vel
