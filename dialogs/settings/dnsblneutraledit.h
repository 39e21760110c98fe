// Tfneutralipseditor: the editor of the neutral addresses (dnsblneutrals.txt), addresses
// that no DNS blocklist check asks about. The settings dialog fills the memo, shows it and
// saves the lines after OK. GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/base/parentedwnd.h"

class QPlainTextEdit;

namespace vel {

constexpr int kNeutralIpsFormId = 3100;

class Tfneutralipseditor : public TParentedFormBase {
  Q_OBJECT

 public:
  explicit Tfneutralipseditor(std::uintptr_t parentWindow);

  QPlainTextEdit* fneutralips() const { return m_memo; }
  void SetLines(const std::vector<std::string>& Lines);
  std::vector<std::string> Lines() const;

 protected:
  void CreateControls() override;
  void FormCreate() override;

 private:
  QPlainTextEdit* m_memo = nullptr;
};

// The editor over the owner window with Lines; the edited lines after OK, nothing otherwise.
std::optional<std::vector<std::string>> EditNeutralIPs(std::uintptr_t Owner,
                                                       const std::vector<std::string>& Lines);

}  // namespace vel
