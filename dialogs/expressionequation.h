// The Condition Assistant of the filter builder: the value of a plain rule, one of the nine
// match modes and the ignore-case option. "OK" and "Cancel" only set the modal result; the
// builder reads the three back. GUI thread only.
#pragma once

#include <string>

#include "dialogs/parentedwnd.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;

namespace vel {

constexpr int kConditionAssistantFormId = 1800;
// The match modes' names: form 2600, text id 10, the mode as index.
constexpr int kMatchModeFormId = 2600;
constexpr int kMatchModeTextId = 10;
constexpr int kMatchModeCount = 9;

// The translated name of match mode Mode (0 to 8); empty for any other mode.
std::string MatchModeName(int Mode);

class Texpressionequation : public TParentedFormBase {
  Q_OBJECT

 public:
  explicit Texpressionequation(std::uintptr_t parentWindow);

  void SetValue(const std::string& Value);
  std::string Value() const;
  // The selected item of cbconditioncase (= the match mode); -1 when none.
  void SetMatchMode(int Mode);
  int MatchMode() const;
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
