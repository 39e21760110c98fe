/*
 * Keeps the fifteen commands with their default flags and positions, and a second array, m_order,
 * of command numbers sorted by each command's MPos. The constructor and LoadButtonSettings rebuild
 * that order with SortButtons whenever positions may have changed. LoadButtonSettings also
 * translates the captions, once per table. SaveButtonSettings writes the same four keys per
 * command that loading reads, so a saved order loads back unchanged. MoveCommand spaces the
 * positions evenly, nudges one command past its neighbour, then sorts and spaces them again.
 */
#include "dialogs/base/commandbuttons.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>

#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/translate.h"
#include "core/base/userinilock.h"

namespace vel {

namespace {

// Flags in the order ExplorerOnly, AlwaysEnabled, Sep, Visible, Bar, Optional.
const std::array<TCommandButton, kCommandCount> kInitialButtons = {{
    {false, false, false, true, true, true, 1000, "Whitelist this FROM", "whitehead", "whitefrom"},
    {false, false, false, true, true, true, 1100, "Blacklist this FROM", "blackhead", "blackfrom"},
    {false, false, true, true, true, true, 1200, "Consider as Spam", "nomail", "conspam"},
    {false, false, false, true, true, true, 1300, "This is not Spam", "ismail", "isnospam"},
    {false, false, false, true, false, true, 1400, "Check this Message", "mail", "checkm"},
    {true, false, false, true, false, true, 1500, "Check this Folder", "folder", "checkf"},
    {false, false, false, true, true, true, 1600, "Check DNSBLs", "checkdnsbl", "dnsblcheck"},
    {false, false, false, true, true, true, 1700, "Check Filters", "checkfilter", "fltrcheck"},
    {false, false, false, true, true, true, 1800, "Add Quickfilter", "addfilter", "addfltr"},
    {false, false, true, true, true, true, 1900, "Attachments", "klammer", "attachm"},
    {false, false, false, true, true, true, 2000, "Info about Message", "info", "msginfo"},
    {true, false, false, true, true, true, 2100, "More...", "morepfeil", "morebuts"},
    {true, true, true, true, true, false, 2200, "Setup...", "setup", "setup"},
    {false, true, true, true, true, false, 2300, "About...", "about", "about"},
    {false, true, true, false, false, true, 1920, "Remove Velmorant Fields", "nofields", "revlmfi"},
}};

// First row's position and the step between rows after a move.
constexpr int32_t kFirstPosition = 40;
// With a row step of 15 and a pass step of 16, a move always passes exactly one neighbour. For
// example, row 3 at 85 moved up becomes 69, which lies between row 1 at 55 and row 2 at 70.
constexpr int32_t kPositionStep = 15;
// Added to a moved command so that it passes its neighbour (renumbered right after).
constexpr int32_t kPassStep = 16;

}  // namespace

// The table starts from kInitialButtons, so the order must be built at once. The defaults put
// Remove fields (1920) between Attachments (1900) and Info (2000).
TCommandTable::TCommandTable() : m_buttons(kInitialButtons) {
  SortButtons();
}

void TCommandTable::LoadButtonSettings(TMemIniFile* ini) {
  // m_translated limits translation to the first load, so later loads keep the captions that the
  // first one produced.
  if (!m_translated) {
    for (int i = 0; i < kCommandCount; ++i) {
      // The item id is the command number times ten, so cmdMore (11) uses 110. The English caption
      // comes back when the language has no entry for that id.
      std::string caption =
          Translate(m_buttons[i].Caption, kCommandCaptionForm, kCommandCaptionItem, i * 10);
      // A longer translation keeps only its first 30 bytes.
      if (caption.size() > kCommandCaptionMax) caption.resize(kCommandCaptionMax);
      m_buttons[i].Caption = caption;
    }
    m_translated = true;
  }
  std::unique_ptr<TMemIniFile> own;
  // Without a caller's object, user.ini is opened here and owned by own, which frees it when the
  // method returns; nothing is written back.
  if (!ini) {
    own = OpenUserIni();
    ini = own.get();
  }
  for (auto& b : m_buttons) {
    // Each read passes the current value as its default, so a missing or unparsable key leaves the
    // field as it was, and successive loads layer on one another.
    b.Visible = ini->ReadBool(kButtonsSection, b.Key + kButtonVisibleSuffix, b.Visible);
    b.Bar = ini->ReadBool(kButtonsSection, b.Key + kButtonBarSuffix, b.Bar);
    b.Sep = ini->ReadBool(kButtonsSection, b.Key + kButtonSepSuffix, b.Sep);
    b.MPos = ini->ReadInteger(kButtonsSection, b.Key + kButtonMPosSuffix, b.MPos);
  }
  // Loaded positions may tie or be out of order; sorting again makes CommandOrder match them.
  SortButtons();
}

void TCommandTable::SaveButtonSettings(TMemIniFile* ini) const {
  std::unique_ptr<TMemIniFile> own;
  std::optional<TUserIniLock> iniLock;  // from the read of its own copy to the write-back
  if (!ini) {
    iniLock.emplace();
    own = OpenUserIni();
    ini = own.get();
  }
  // All four keys are written for every command, defaults included, so [buttons] holds 60 keys
  // after a save.
  for (const auto& b : m_buttons) {
    ini->WriteBool(kButtonsSection, b.Key + kButtonVisibleSuffix, b.Visible);
    ini->WriteBool(kButtonsSection, b.Key + kButtonBarSuffix, b.Bar);
    ini->WriteBool(kButtonsSection, b.Key + kButtonSepSuffix, b.Sep);
    ini->WriteInteger(kButtonsSection, b.Key + kButtonMPosSuffix, b.MPos);
  }
  // own is set only when this method opened the file, so a caller's object is changed in memory
  // and never flushed here.
  if (own) own->UpdateFile();
}

void TCommandTable::SortButtons() {
  // The order starts as 0..14, so stable_sort leaves commands with equal MPos in table order; for
  // example, two commands at 1000 keep whitelist (0) before check message (4).
  std::iota(m_order.begin(), m_order.end(), 0);
  std::stable_sort(m_order.begin(), m_order.end(),
                   [this](int32_t a, int32_t b) { return m_buttons[a].MPos < m_buttons[b].MPos; });
}

void TCommandTable::RenumberPositions() {
  // Only the row decides the value, so gaps and ties become 40, 55, 70 and so on, up to 250 for
  // row 14.
  for (int row = 0; row < kCommandCount; ++row)
    m_buttons[m_order[row]].MPos = kFirstPosition + kPositionStep * row;
}

int TCommandTable::MoveCommand(int row, int direction) {
  // Only single-row steps are accepted; any other direction returns -1 before any position
  // changes.
  if (direction != -1 && direction != 1) return -1;
  const int target = row + direction;
  // Both the row and its target must lie inside the table, so the first row can't move up and the
  // last can't move down.
  if (row < 0 || row >= kCommandCount || target < 0 || target >= kCommandCount) return -1;
  // Renumbering first gives every row a gap of 15, so adding ±16 passes exactly one neighbour
  // whatever positions were loaded before.
  RenumberPositions();
  m_buttons[m_order[row]].MPos += direction * kPassStep;
  // Sorting swaps the command with its neighbour. For row 3 moved up, 69 sorts before 70, and the
  // second renumber then gives it 70 and the neighbour 85.
  SortButtons();
  RenumberPositions();
  return target;
}

TCommandTable& CommandButtons() {
  // A function-local static builds one table on first use and keeps it for the life of the
  // program.
  static TCommandTable table;
  return table;
}

}  // namespace vel
