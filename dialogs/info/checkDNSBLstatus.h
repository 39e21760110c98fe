// Tfcheckdnsblresults: the DNS blocklist check of one message ("Check DNSBLs"). A grid shows
// every blocklist of the catalogue (dnsbl.ini) against every relay address of the message's
// header and every host name of its body; the lookups run one after the other on the GUI
// thread (c-ares, polled by timers), each with a time-out. A cell shows "listed (n)" (n the
// last part of the answer), "not listed" (the name does not exist), "?" (an error or a
// time-out: unknown) or two blanks (the list does not take that kind of address). A list
// that got no lookup is tested with its entry for 127.0.0.2 ("+", "-" and red, or "?").
// A double click switches a list on or off for the worker; OK (the subclass) saves that.
// The edition-neutral base: the subclass supplies the message and the worker.
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/engines/dnslookupslot.h"
#include "dialogs/base/parentedwnd.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTimer;

namespace vel {

class TStringAlignGrid;

constexpr int kCheckDnsblFormId = 1300;
// The longest wait for one answer before its cell shows "?".
constexpr int kDnsblLookupTimeoutMs = 8000;

class Tfcheckdnsblresults : public TParentedFormBase {
  Q_OBJECT

 public:
  // Grid columns.
  static constexpr int colName = 0;
  static constexpr int colZone = 1;     // hidden
  static constexpr int colSection = 2;  // hidden
  static constexpr int colType = 3;     // hidden
  static constexpr int colServer = 4;   // first answer time, or the server test's result
  static constexpr int colFirstAddress = 6;

  explicit Tfcheckdnsblresults(std::uintptr_t parentWindow);
  ~Tfcheckdnsblresults() override;

  // Where the lookups go and c-ares' own time-out per try (set before showing).
  ResolverSettings Resolver{{}, 2000, 2};
  // The dialog's own bound on one lookup.
  int LookupTimeoutMs = kDnsblLookupTimeoutMs;

  TStringAlignGrid* sgresults() const { return m_grid; }
  // Section names of the lists switched on (as in [activednsbls] until changed here).
  const std::vector<std::string>& ActiveList() const { return m_active; }
  bool Changed() const { return m_changed; }
  // True once every cell is filled and the checks ended.
  bool Finished() const { return m_finished; }
  // Switches the list of a grid row on or off (the double click).
  void ToggleRow(int row);

 signals:
  void CheckFinished();

 protected:
  virtual void AddUncacheIP(const std::string& Address) = 0;
  virtual void InitOKButton() = 0;
  virtual std::string GetHeaders() = 0;
  virtual std::string GetBodyText() = 0;

  void CreateControls() override;
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;
  void done(int result) override;

  QPushButton* OKButton() const { return m_ok; }
  // The addresses and host names of the columns (header row from column 6).
  std::vector<std::string> ShownAddresses() const;

 private:
  void FillRows();
  void SizeColumns();
  void FormShow();
  void Tick();
  void findnextscanner();
  bool startLookup(int row, int col, const std::string& name);
  void DnsLookupDone(int error);
  void Pump();
  void StopChecks();
  void SwitchLists();
  void CopyToClipboard();
  void ColourCell(int col, int row, int32_t& color, unsigned state);
  QString cell(int col, int row) const;

  TStringAlignGrid* m_grid = nullptr;
  QRadioButton* m_primary = nullptr;
  QRadioButton* m_all = nullptr;
  QLabel* m_info = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  QStatusBar* m_status = nullptr;
  QTimer* m_findticker = nullptr;
  QTimer* m_pump = nullptr;

  std::unique_ptr<DnsLookupSlot> m_socket;
  std::vector<std::string> m_active;
  bool m_changed = false;
  bool m_shown = false;
  bool m_finished = false;
  bool m_inTick = false;
  // The running lookup: its cell, start and deadline (ms of a monotonic clock).
  struct Lookup {
    bool running = false;
    int row = 0;
    int col = 0;
    int64_t start = 0;
  } m_lookup;
  uint64_t m_generation = 0;  // answers of lookups of an earlier fill are dropped
};

}  // namespace vel
