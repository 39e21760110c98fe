/*
 * Checks every IP from the message's Received headers and every host name in its body against
 * DNSBL zones, one DNS lookup at a time. FillRows makes one grid row per catalogue entry,
 * restricted to visible or active ones in primary mode, and FormShow adds one column per address.
 * A 100 ms ticker walks the empty cells and starts one lookup through DnsLookupSlot. A 10 ms pump
 * polls that lookup's sockets and cancels it after LookupTimeoutMs, and DnsLookupDone writes the
 * result into the cell. A generation counter, raised by StopChecks, makes callbacks from stopped
 * lookups do nothing. Double-clicks toggle which entries are active.
 */
#include "dialogs/info/checkDNSBLstatus.h"

#include <ares.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <functional>

#include "controls/StringAlignGrid.h"
#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "core/base/ansitext.h"
#include "core/base/folders.h"
#include "core/base/loggingTS.h"
#include "core/engines/localeformat.h"
#include "core/mail/hostnames.h"
#include "core/mail/internetheader.h"
#include "dialogs/base/windowkit.h"
#include "pipeline/userinikeys.h"

namespace vel {

namespace {

// Interval of the walk that looks for the next cell to check.
constexpr int kTickMs = 100;
// Interval of the socket poll while a lookup runs.
constexpr int kPumpMs = 10;
constexpr int kServerColWidth = 40;
constexpr int kGapColWidth = 8;
constexpr int kMaxClientWidth = 410;
constexpr TColor kSelectedColor = 0xF0F0F0;
// Background of address cells in rows whose section is in the active list.
constexpr TColor kActiveColor = RGB(0xD2, 0xFF, 0xD2);

// Texts of item 150 (index).
constexpr int kTextsItem = 150;
// Indexes of the texts under item 150, passed to text().
constexpr int kChecking = 1;
constexpr int kCheckingServer = 2;
constexpr int kCheckFinished = 3;
constexpr int kListed = 4;
constexpr int kNotListed = 5;

// Cell markers. Every one is non-empty, so findnextscanner never returns to a cell that holds one.
const QString kNotApplicable = QStringLiteral("  ");
const QString kUnknown = QStringLiteral("?");
const QString kServerFailed = QStringLiteral("-");
const QString kServerWorks = QStringLiteral("+");

// A steady clock is used, so wall-clock changes cannot skew lookup times or timeouts.
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void trace(const char* line) {
  if (DebugOn(dbgDialogChechDNSBLS)) Log(line);
}

QString text(const char* english, int index) {
  return TranslateText(english, kCheckDnsblFormId, kTextsItem, index);
}

// The name does not exist (or has no address): the list does not list it.
bool isNotListed(int error) {
  // ARES_ENOTFOUND and ARES_ENODATA are c-ares errors for a missing name or missing data;
  // kNoAddress comes from the lookup slot. Any other error counts as unknown.
  return error == ARES_ENOTFOUND || error == ARES_ENODATA || error == DnsLookupSlot::kNoAddress;
}

}  // namespace

Tfcheckdnsblresults::Tfcheckdnsblresults(std::uintptr_t parentWindow)
    : TParentedFormBase(parentWindow) {}

// Exceptions are caught and logged, so none leaves the destructor.
Tfcheckdnsblresults::~Tfcheckdnsblresults() {
  try {
    StopChecks();
  } catch (...) {
    Log("Tfcheckdnsblresults.FormDestroy Exception");
    // A lookup that can't be cancelled ends with its channel.
  }
}

void Tfcheckdnsblresults::CreateControls() {
  setObjectName("fcheckdnsblresults");
  SetHelpContext(this, kCheckDnsblFormId);
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMaximizeButtonHint);
  setWindowTitle(QStringLiteral("Check all DNSBL results for all IPs of this message"));
  resize(kMaxClientWidth + 20, 330);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  m_grid = new TStringAlignGrid(this);
  m_grid->setObjectName("sgresults");
  m_grid->setFixedCols(0);
  m_grid->setFixedRows(1);
  m_grid->setOptions(goRowSelect | goColSizing);
  m_grid->setTextsepchar(QChar('\t'));
  m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction(QStringLiteral("Copy to clipboard"), m_grid);
  copy->setObjectName("Copytoclipboard1");
  m_grid->addAction(copy);
  connect(copy, &QAction::triggered, this, [this] { CopyToClipboard(); });
  // Cell colours come from ColourCell when the grid paints.
  m_grid->OnGetCellColor = [this](TStringAlignGrid*, int col, int row, TColor& color,
                                  TGridDrawState state) { ColourCell(col, row, color, state); };
  connect(m_grid, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { ToggleRow(index.row() + m_grid->FixedRows()); });
  layout->addWidget(m_grid, 1);

  auto* bar = new QWidget(this);
  auto* barLayout = new QVBoxLayout(bar);
  barLayout->setContentsMargins(8, 0, 8, 0);
  auto* radios = new QHBoxLayout;
  m_primary = new QRadioButton(QStringLiteral("only primary DNSBLs"), bar);
  m_primary->setObjectName("rbprimaryDNSBLs1");
  m_primary->setChecked(true);
  m_all = new QRadioButton(QStringLiteral("all DNSBLs"), bar);
  m_all->setObjectName("rballDNSBLs1");
  radios->addWidget(m_primary);
  radios->addWidget(m_all);
  radios->addStretch();
  barLayout->addLayout(radios);
  // Radio buttons that exclude each other make m_all's toggled signal fire on every switch in
  // either direction, so this one handler covers both buttons.
  connect(m_all, &QRadioButton::toggled, this, [this] {
    GuardedLine("Tfcheckdnsblresults.rballDNSBLs1Click Exception", [this] { SwitchLists(); });
  });
  auto* buttons = new QHBoxLayout;
  m_info = new QLabel(QStringLiteral("Green are current active DNSBLs, doubleclick to turn "
                                     "on/off. Select OK to save, cancel to discard."),
                      bar);
  m_info->setObjectName("lbinfo");
  m_info->setWordWrap(true);
  buttons->addWidget(m_info, 1);
  m_ok = new QPushButton(QStringLiteral("OK"), bar);
  m_ok->setObjectName("bok");
  m_cancel = new QPushButton(QStringLiteral("Cancel"), bar);
  m_cancel->setObjectName("bcancel");
  connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  barLayout->addLayout(buttons);
  layout->addWidget(bar);

  m_status = new QStatusBar(this);
  m_status->setObjectName("stbar");
  m_status->setSizeGripEnabled(false);
  layout->addWidget(m_status);

  m_findticker = new QTimer(this);
  m_findticker->setObjectName("findticker");
  m_findticker->setInterval(kTickMs);
  connect(m_findticker, &QTimer::timeout, this, [this] { Tick(); });
  m_pump = new QTimer(this);
  m_pump->setInterval(kPumpMs);
  connect(m_pump, &QTimer::timeout, this, [this] { Pump(); });
}

void Tfcheckdnsblresults::FormCreate() {
  InitOKButton();
  Localize(kCheckDnsblFormId, {{this, 10}, {m_info, 20}, {m_cancel, 30}});
  FillRows();
}

QString Tfcheckdnsblresults::cell(int col, int row) const {
  return m_grid->Cells(col, row);
}

void Tfcheckdnsblresults::FillRows() {
  m_active.clear();
  {
    // The user ini is opened only in this block, so it is released before the catalogue is read.
    std::unique_ptr<TMemIniFile> ini = OpenUserIni();
    for (const std::string& key : ini->ReadSection(kActiveDnsblsSection))
      if (!key.empty()) m_active.push_back(key);
  }
  std::unique_ptr<TMemIniFile> catalogue = OpenDnsblIni();
  const std::vector<std::string> sections = catalogue->ReadSections();
  // The column count is kept, never shrunk below colFirstAddress, so address columns added by
  // FormShow survive a refill.
  const int columns = std::max(m_grid->ColCount(), colFirstAddress);
  m_grid->setRowcount(1);
  m_grid->setColCount(columns);
  int row = 1;
  for (const std::string& section : sections) {
    if (AnsiContainsText(section, "control:")) continue;
    const std::string type = catalogue->ReadString(section, "type", "");
    if (type.empty()) continue;
    const bool active = ContainsText(m_active, section);
    // In primary mode an entry that is neither marked visible nor active is left out. Active
    // entries always show.
    if (m_primary->isChecked() && !catalogue->ReadBool(section, "visible", false) && !active)
      continue;
    m_grid->setRowcount(row + 1);
    // Every cell of a new row is blanked, address and server columns included, so the walk checks
    // the row again from scratch.
    for (int c = 0; c < columns; ++c) m_grid->setCells(c, row, {});
    m_grid->setCells(colName, row, ansiToQString(catalogue->ReadString(section, "name", "")));
    m_grid->setCells(colZone, row, ansiToQString(catalogue->ReadString(section, "zone", "")));
    m_grid->setCells(colSection, row, ansiToQString(section));
    m_grid->setCells(colType, row, ansiToQString(type));
    ++row;
  }
}

// Reads the addresses back from the header row of the address columns.
std::vector<std::string> Tfcheckdnsblresults::ShownAddresses() const {
  std::vector<std::string> out;
  for (int c = colFirstAddress; c < m_grid->ColCount(); ++c)
    out.push_back(qStringToAnsi(cell(c, 0)));
  return out;
}

void Tfcheckdnsblresults::SizeColumns() {
  const QFontMetrics metrics(m_grid->font());
  // Address columns must fit the wider of "not listed" and "listed (10.00)", plus 10 pixels.
  const int minimum = std::max(metrics.horizontalAdvance(text("not listed", kNotListed)),
                               metrics.horizontalAdvance(text("listed", kListed) + " (10.00)")) +
                      10;
  m_grid->AutoSizeCells(true, false, -1);
  for (int c = colFirstAddress; c < m_grid->ColCount(); ++c)
    m_grid->setColWidths(c, std::max(m_grid->ColWidths(c), minimum));
  // Zone, section and type are set to width -1 after the autosizing.
  for (int c : {colZone, colSection, colType}) m_grid->setColWidths(c, -1);
  // The answer times ("12.345s") come after the sizing: room for the longest of them.
  const int times = metrics.horizontalAdvance(QStringLiteral("00.000s")) + 9;
  m_grid->setColWidths(colServer, std::max(kServerColWidth, times));
  // The column after the server column is a fixed gap of kGapColWidth.
  m_grid->setColWidths(colServer + 1, kGapColWidth);
  const int total = m_grid->GetTotalWidth();
  // The window only grows, and only when the columns need more than kMaxClientWidth.
  if (total > kMaxClientWidth) resize(total, height());
}

void Tfcheckdnsblresults::showEvent(QShowEvent* e) {
  TParentedFormBase::showEvent(e);
  // m_shown makes FormShow run on the first show only, so later shows do not rebuild the columns.
  if (m_shown) return;
  m_shown = true;
  trace("Tfcheckdnsblresults.Formshow in");
  try {
    FormShow();
  } catch (const std::exception& ex) {
    Log(std::string("Tfcheckdnsblresults.Formshow Exception ") + ex.what());
  }
  trace("Tfcheckdnsblresults.Formshow Out");
}

void Tfcheckdnsblresults::FormShow() {
  const std::vector<std::string> ips = TInternetHeaderObject(GetHeaders()).GetReceivedIPs(false);
  std::vector<std::string> hosts;
  try {
    // A failure while reading host names is logged, and the received IPs are checked anyway.
    hosts = ExtractHostNames(GetBodyText());
  } catch (const std::exception& e) {
    Log(std::string("Tfcheckdnsblresults.Formshow host names: ") + e.what());
  }
  std::vector<std::string> names = ips;
  names.insert(names.end(), hosts.begin(), hosts.end());
  m_grid->setColCount(colFirstAddress + static_cast<int>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    const int col = colFirstAddress + static_cast<int>(i);
    // Addresses and host names come from mail: the grid shows them as plain text.
    m_grid->setCells(col, 0, ansiToQString(names[i]));
    // Existing rows are blanked under every new address, so each pair of row and address is
    // checked.
    for (int row = 1; row < m_grid->Rowcount(); ++row) m_grid->setCells(col, row, {});
    m_grid->SetColAlignment(col, almCenter);
    AddUncacheIP(names[i]);
  }
  SizeColumns();
  // Without any address the ticker never starts, and CheckFinished is not emitted.
  if (!names.empty()) m_findticker->start();
}

void Tfcheckdnsblresults::Tick() {
  // Only one lookup runs at a time. m_inTick also keeps a tick from starting inside another.
  if (m_lookup.running || m_inTick) return;
  m_inTick = true;
  findnextscanner();
  m_inTick = false;
}

bool Tfcheckdnsblresults::startLookup(int row, int col, const std::string& name) {
  try {
    if (!m_socket) m_socket = std::make_unique<DnsLookupSlot>(Resolver);
    // The row, column and start time are stored for DnsLookupDone and for the pump's timeout.
    m_lookup = {true, row, col, nowMs()};
    const uint64_t generation = m_generation;
    // The callback keeps the generation current at start. After StopChecks has raised
    // m_generation, a late callback writes nothing.
    m_socket->start(name, [this, generation](int error) {
      if (generation == m_generation) DnsLookupDone(error);
    });
    m_pump->start();
    return true;
  } catch (const std::exception& e) {
    Log(std::string("Tfcheckdnsblresults.findnextscanner lookup not started: ") + e.what());
    m_lookup.running = false;
    // The "?" fills the cell, so the walk does not try this cell again.
    m_grid->setCells(col, row, kUnknown);
    return false;
  }
}

void Tfcheckdnsblresults::findnextscanner() {
  trace("Tfcheckdnsblresults.findnextscanner in");
  bool started = false;
  for (int row = 1; row < m_grid->Rowcount() && !started; ++row) {
    const std::string zone = qStringToAnsi(cell(colZone, row));
    const QString type = cell(colType, row);
    for (int col = colFirstAddress; col < m_grid->ColCount() && !started; ++col) {
      if (!cell(col, row).isEmpty()) continue;
      const std::string address = qStringToAnsi(cell(col, 0));
      m_status->showMessage(text("Checking", kChecking) + " " + cell(col, 0) + "...");
      if (IsIPv4Address(address)) {
        if (type == "IP4")
          started = startLookup(row, col, ReverseDottedParts(Trim(address)) + "." + zone);
        else
          m_grid->setCells(col, row, kNotApplicable);
      } else if (type == "URL") {
        started = startLookup(row, col, address + "." + zone);
      } else {
        m_grid->setCells(col, row, kNotApplicable);
      }
      // A lookup that could not start leaves "?"; the walk goes on at the next tick.
      if (!started && cell(col, row) == kUnknown) return;
    }
  }
  // The second pass checks rows whose server cell is still empty. An address lookup that got an
  // answer already wrote its time there, so only rows without such an answer are queried here.
  for (int row = 1; row < m_grid->Rowcount() && !started; ++row) {
    if (!cell(colServer, row).isEmpty()) continue;
    m_status->showMessage(text("Checking server", kCheckingServer) + " " + cell(colName, row) +
                          "...");
    started = startLookup(row, colServer, "2.0.0.127." + qStringToAnsi(cell(colZone, row)));
    if (!started) return;
  }
  // No cell was left to start, so the walk is done.
  if (!started) {
    try {
      m_status->showMessage(text("Check finished", kCheckFinished));
      m_findticker->stop();
      m_finished = true;
      emit CheckFinished();
    } catch (const std::exception&) {
      Log("Tfcheckdnsblresults.findnextscanner Exception Strange");
    }
  }
  trace("Tfcheckdnsblresults.findnextscanner out");
}

void Tfcheckdnsblresults::Pump() {
  if (!m_socket || !m_lookup.running) {
    m_pump->stop();
    return;
  }
  std::vector<pollfd> fds;
  m_socket->addPollFds(fds);
  // The poll uses a timeout of 0 and never blocks the GUI thread. process() then handles whatever
  // is ready.
  if (!fds.empty()) ::poll(fds.data(), fds.size(), 0);
  m_socket->process(fds.data(), fds.size());
  // The dialog's own bound: the answer is unknown.
  if (m_lookup.running && nowMs() - m_lookup.start > LookupTimeoutMs) m_socket->cancel();
}

void Tfcheckdnsblresults::DnsLookupDone(int error) {
  trace("Tfcheckdnsblresults.dnsscansocketDnsLookupDone in");
  // m_lookup is copied before it is cleared, because its row, column and start time are still
  // needed below.
  const Lookup lookup = m_lookup;
  m_lookup.running = false;
  m_pump->stop();
  const bool answered = error == DnsLookupSlot::kListed || isNotListed(error);
  QString result;
  if (lookup.col == colServer) {
    result = error == DnsLookupSlot::kListed ? kServerWorks
             : isNotListed(error)            ? kServerFailed
                                             : kUnknown;
  } else if (error == DnsLookupSlot::kListed) {
    const std::string answer = m_socket->answer();
    const size_t dot = answer.rfind('.');
    result = text("listed", kListed) + " (" +
             ansiToQString(dot == std::string::npos ? answer : answer.substr(dot + 1)) + ")";
  } else {
    result = isNotListed(error) ? text("not listed", kNotListed) : kUnknown;
  }
  m_grid->setCells(lookup.col, lookup.row, result);
  // Only the first answered lookup of a row writes its time, and only into an empty server cell. A
  // start at 1000 ms and an answer at 2345 ms gives 1.345 seconds, written with FloatToLocaleStr
  // and an "s".
  if (answered && lookup.col != colServer && cell(colServer, lookup.row).isEmpty()) {
    const double seconds = static_cast<double>(nowMs() - lookup.start) / 1000.0;
    m_grid->setCells(colServer, lookup.row, ansiToQString(FloatToLocaleStr(seconds) + "s"));
  }
  m_grid->viewport()->update();
  trace("Tfcheckdnsblresults.dnsscansocketDnsLookupDone out");
}

void Tfcheckdnsblresults::StopChecks() {
  // The timers are checked for null before they are stopped.
  if (m_findticker) m_findticker->stop();
  if (m_pump) m_pump->stop();
  // Raising the generation first means a callback triggered by the cancel below finds a stale
  // generation and writes nothing.
  ++m_generation;
  if (m_socket && m_socket->busy()) m_socket->cancel();
  m_lookup.running = false;
}

void Tfcheckdnsblresults::SwitchLists() {
  trace("Tfcheckdnsblresults.rballDNSBLs1Click switching in");
  StopChecks();
  // The slot is dropped, and startLookup makes a new one on the next lookup.
  m_socket.reset();
  m_finished = false;
  const int columns = m_grid->ColCount();
  FillRows();
  // The address column count from before the refill is set back, and FillRows has blanked the
  // cells, so the restarted ticker checks everything again.
  m_grid->setColCount(columns);
  SizeColumns();
  if (columns > colFirstAddress) m_findticker->start();
  trace("Tfcheckdnsblresults.rballDNSBLs1Click switching out");
}

void Tfcheckdnsblresults::ToggleRow(int row) {
  if (row < 1 || row >= m_grid->Rowcount()) return;
  m_changed = true;
  const std::string section = qStringToAnsi(cell(colSection, row));
  // Sections are compared without regard to case, so the same entry toggles off however its case
  // is written.
  auto it = std::find_if(m_active.begin(), m_active.end(),
                         [&](const std::string& s) { return AnsiSameText(s, section); });
  if (it != m_active.end())
    m_active.erase(it);
  else
    m_active.push_back(section);
  m_grid->viewport()->update();
}

// The header row is never recoloured. Later rules win: the selection grey, then active green, then
// red for a row whose server check failed. Columns before the first address take only the
// selection colour.
void Tfcheckdnsblresults::ColourCell(int col, int row, TColor& color, TGridDrawState state) {
  if (row < 1) return;
  if (state & gdSelected) {
    color = kSelectedColor;
    m_grid->setCellFontColor(clBlack);
  }
  if (col < colFirstAddress) return;
  if (ContainsText(m_active, qStringToAnsi(cell(colSection, row)))) color = kActiveColor;
  if (cell(colServer, row) == kServerFailed) color = clRed;
}

void Tfcheckdnsblresults::CopyToClipboard() {
  QApplication::clipboard()->setText(m_grid->Text());
}

void Tfcheckdnsblresults::done(int result) {
  // Checks stop before the dialog closes, so no lookup callback or tick runs after it.
  StopChecks();
  TParentedFormBase::done(result);
}

}  // namespace vel
