// The add-in's 15 commands: their captions, faces, flags and menu positions, the order in
// which the pop-up menu, the tool bar and the Commands dialog show them, and the user's
// choices in section [buttons] of user.ini (four keys per command). The one source the tool
// bar, the menus and the command dispatcher read. No Qt here.
//
// CommandButtons() is the library's table (initial values at load, changed at run time);
// tests make tables of their own. UI thread only (not thread-safe).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vel {

class TMemIniFile;

constexpr int kCommandCount = 15;

// Command numbers: the index of a command in the table.
enum TCommandNumber : int {
  cmdWhitelistFrom = 0,
  cmdBlacklistFrom = 1,
  cmdConsiderSpam = 2,
  cmdNotSpam = 3,
  cmdCheckMessage = 4,
  cmdCheckFolder = 5,
  cmdCheckDnsbls = 6,
  cmdCheckFilters = 7,
  cmdAddQuickfilter = 8,
  cmdAttachments = 9,
  cmdInfo = 10,
  cmdMore = 11,
  cmdSetup = 12,
  cmdAbout = 13,
  cmdRemoveFields = 14,
};

// Translation ids of the captions: Translate(caption, kCommandCaptionForm,
// kCommandCaptionItem, command number * 10).
constexpr int kCommandCaptionForm = 2500;
constexpr int kCommandCaptionItem = 10;
constexpr size_t kCommandCaptionMax = 30;

// The section of user.ini and the suffixes of its four keys per command (file format).
constexpr const char* kButtonsSection = "buttons";
constexpr const char* kButtonVisibleSuffix = ".visible";
constexpr const char* kButtonBarSuffix = ".bar";
constexpr const char* kButtonSepSuffix = ".sep";
constexpr const char* kButtonMPosSuffix = ".mpos";

struct TCommandButton {
  bool ExplorerOnly;    // offered in explorer windows only
  bool AlwaysEnabled;   // enabled without a selected mail
  bool Sep;             // a separator goes before it
  bool Visible;         // in the pop-up menu
  bool Bar;             // on the tool bar
  bool Optional;        // the user may hide it from the menu
  int32_t MPos;         // position key: ascending MPos is the order
  std::string Caption;  // menu and button caption (translated at the first load)
  std::string Icon;     // name of the face picture
  std::string Key;      // stem of the command's keys in [buttons]
};

class TCommandTable {
 public:
  // The 15 commands with their initial values, sorted.
  TCommandTable();

  const TCommandButton& Button(int command) const { return m_buttons.at(command); }
  TCommandButton& Button(int command) { return m_buttons.at(command); }
  // Command numbers in ascending MPos (equal values in table order).
  const std::array<int32_t, kCommandCount>& CommandOrder() const { return m_order; }
  // The command shown in row `row` of CommandOrder.
  int CommandAt(int row) const { return m_order.at(row); }

  // Translates the captions (the first time only), reads the four keys of every command from
  // [buttons] (a missing key keeps the current value) and sorts. Without an ini object
  // user.ini is opened and freed again.
  void LoadButtonSettings(TMemIniFile* ini = nullptr);
  // Writes the four keys of every command. Without an ini object user.ini is opened, written
  // to disk and freed (raises EFileError when it can't be written).
  void SaveButtonSettings(TMemIniFile* ini = nullptr) const;
  // CommandOrder from the current MPos values.
  void SortButtons();

  // MPos := 40 + 15 * row for every row of CommandOrder.
  void RenumberPositions();
  // Moves the command of `row` one row up (direction -1) or down (+1) and renumbers: the new
  // positions are 40, 55, 70, ... in the new order. Returns the row the command moved to, or
  // -1 (nothing changed) for the first row up, the last row down or a row out of range.
  int MoveCommand(int row, int direction);

 private:
  std::array<TCommandButton, kCommandCount> m_buttons;
  std::array<int32_t, kCommandCount> m_order{};
  bool m_translated = false;
};

// The library's command table.
TCommandTable& CommandButtons();

}  // namespace vel
