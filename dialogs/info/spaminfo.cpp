/*
 * Shows the information window for one host mail item. A column of page labels switches a stack of
 * seven panels: basics, internet items, language, MAPI properties, BLAST rating, fields and
 * geolocation. ChoosePage checks m_loaded, calls the matching load method, then raises the panel
 * and sets its help context; newItem clears every flag so pages reload on demand. loadInternet
 * fills m_headers, m_plain and m_html, and the BLAST and geolocation pages run it first when
 * needed. Placement and block lists go to user.ini under a TUserIniLock, while DNSBLs and Filters
 * end the dialog with mrYes and mrNo for the caller.
 */
#include "dialogs/info/spaminfo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "controls/SlideBar.h"
#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "core/base/ansitext.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/base/userinilock.h"
#include "core/engines/languageanalyser.h"
#include "core/engines/languagesdef.h"
#include "core/mail/headerobject.h"
#include "core/mail/hostnames.h"
#include "core/mail/internetheader.h"
#include "dialogs/base/geoipdownloader.h"
#include "dialogs/base/inputquery.h"
#include "dialogs/base/viewwindow.h"
#include "dialogs/base/windowkit.h"
#include "dialogs/filters/olscriptdebugger.h"
#include "dialogs/info/blastinfo.h"
#include "dialogs/info/geolocationlookup.h"
#include "mailhost/api/mapi.h"
#include "mailhost/api/outlook.h"
#include "pipeline/blastlearntext.h"
#include "pipeline/checkmessage.h"
#include "pipeline/userinikeys.h"

namespace vel {

namespace {

// The user.ini section holding left, top, width and height. formShow reads it and savePlacement
// writes it.
constexpr const char* kPlacementSection = "spaminfodlg";
constexpr const char* kCRLF = "\r\n";
constexpr const char* kGeoLiteAttribution =
    "This product includes GeoLite data created by MaxMind, available from "
    "https://www.maxmind.com";

// Texts of item 200, by sub-index.
constexpr const char* kTexts[] = {"Processed by Velmorant OL at ",
                                  "Message has not been processed by Velmorant OL",
                                  "Flagged due to: ",
                                  "possible message language:",
                                  "Language filter is ON",
                                  "Language filter is OFF",
                                  "BLAST filter is ON",
                                  "BLAST filter is OFF",
                                  "Foldername:",
                                  "From:",
                                  "To:",
                                  "Subject:",
                                  "True",
                                  "False"};
// Indexes into kTexts, so the order must match the array. text(i) passes i both to pick the
// default and as the sub-index of translation item 200.
enum {
  txProcessedAt,
  txNotProcessed,
  txFlaggedDueTo,
  txLanguage,
  txLanguageOn,
  txLanguageOff,
  txBlastOn,
  txBlastOff,
  txFolderName,
  txFrom,
  txTo,
  txSubject,
  txTrue,
  txFalse
};

// One row per page. The label and panel names are objectNames, and an Item of -1 means FormCreate
// leaves the label untranslated.
struct TPageInfo {
  const char* Caption;
  const char* Label;  // objectName of its label
  const char* Panel;
  int Help;  // the page panel's, and the window's while the page is shown
  int Item;  // translation item of the label
};
// By page - 1.
constexpr TPageInfo kPageInfo[] = {
    {"&Basics", "lbpbasics", "pbasics", 1100, 40},
    {"&Internet items", "lbpmsgheader", "pmsgheader", 1110, 50},
    {"&Language", "lbplanguageinfo", "planguageinfo", 1120, 60},
    {"&MAPI properties", "lbpmapiprops", "pmapiprops", 1130, 80},
    {"BL&AST", "lbpblastinfo", "pblastinfo", 1140, 70},
    {"&Velmorant fields", "lbpvelmorantfields", "pvelmorantfields", 1150, 90},
    {"Geolocation", "lbpmaxmindgeolocation", "pmaxmindgeolocation", 1160, -1},
};

// One guard named after the form wraps every handler, each under its own handler name.
constexpr TSlotGuard guarded{"Tfspaminfo2"};

// A label of the page column: underlined with a hand cursor while the mouse is over it.
class TPageLabel final : public QLabel {
 public:
  // Plain text keeps the caption from being read as rich text; plainCaption has already removed
  // the accelerator mark.
  TPageLabel(const QString& caption, std::function<void()> onClick, QWidget* parent)
      : QLabel(caption, parent), m_onClick(std::move(onClick)) {
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void enterEvent(QEnterEvent*) override { underline(true); }
  void leaveEvent(QEvent*) override { underline(false); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Fires only when the left button is released inside the label, so pressing and dragging off
    // cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) m_onClick();
  }

 private:
  // The font is copied, changed and set back, because font() returns a value.
  void underline(bool on) {
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
  }
  std::function<void()> m_onClick;
};

// The caption without its accelerator mark.
QString plainCaption(const char* caption) {
  // For example "&Basics" becomes "Basics".
  return QString::fromLatin1(caption).remove('&');
}

QPlainTextEdit* memo(QWidget* parent, const char* name) {
  auto* m = new QPlainTextEdit(parent);
  m->setObjectName(name);
  m->setReadOnly(true);
  // No wrapping, so each header line stays on one line and the memo scrolls sideways.
  m->setLineWrapMode(QPlainTextEdit::NoWrap);
  return m;
}

QLabel* plainLabel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setTextFormat(Qt::PlainText);
  return l;
}

void setRows(QTableWidget* list, const std::vector<TSpamInfoRow>& rows) {
  // Clearing to zero rows first drops every old item, so no cell from a previous item survives the
  // resize.
  list->setRowCount(0);
  list->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    // Mail text: table items show it as plain text.
    list->setItem(r, 0, new QTableWidgetItem(DisplayText(rows[r].first)));
    list->setItem(r, 1, new QTableWidgetItem(DisplayText(rows[r].second)));
  }
  // Only the key column is fitted; the value column stretches to the remaining width.
  list->resizeColumnToContents(0);
}

QString crlf(QString s) {
  // Makes bare line feeds CRLF for the clipboard, for example "a\nb" becomes "a\r\nb".
  return s.replace('\n', QStringLiteral("\r\n"));
}

// Every row with the title row, as key TAB value CR LF.
QString listText(const QTableWidget* list) {
  QString out;
  auto title = [list](int c) {
    auto* h = list->horizontalHeaderItem(c);
    return h ? h->text() : QString();
  };
  // The header row comes first; a missing header item gives an empty title.
  out += title(0) + '\t' + title(1) + "\r\n";
  for (int r = 0; r < list->rowCount(); ++r) {
    auto cell = [list, r](int c) {
      // An empty cell has no item, so a null item gives an empty string instead of a crash.
      return list->item(r, c) ? list->item(r, c)->text() : QString();
    };
    out += cell(0) + '\t' + cell(1) + "\r\n";
  }
  return out;
}

std::string readString(mailhost::MAPIProp& message, mailhost::ULONG tag, bool& ok) {
  std::unique_ptr<mailhost::SPropValue> value;
  // ok is true only when the call succeeded, a value came back and it is not an error property. An
  // absent property gives ok false and an empty string.
  ok = !mailhost::Failed(mailhost::HrGetOneProp(message, tag, value)) && value && !value->isError();
  return ok ? value->bin : std::string();
}

}  // namespace

Tfspaminfo2::Tfspaminfo2(std::uintptr_t parentWindow) : TParentedFormBase(parentWindow) {}

Tfspaminfo2::~Tfspaminfo2() = default;

QString Tfspaminfo2::text(int index) const {
  // The English default comes from kTexts by the same index used as the translation sub-index.
  return TranslateText(kTexts[index], kSpamInfoFormId, 200, index);
}

// ---- controls ------------------------------------------------------------------------------

void Tfspaminfo2::CreateControls() {
  setObjectName("fspaminfo2");
  setWindowTitle(QStringLiteral("Velmorant OL"));
  // A dialog with title, close and maximize buttons, but no minimize button.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMaximizeButtonHint);
  SetHelpContext(this, kSpamInfoFormId);
  resize(640, 460);

  auto* outer = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  outer->addLayout(body, 1);

  auto* column = new QVBoxLayout;
  auto* heading = new QLabel(QStringLiteral("Info about Message"), this);
  heading->setObjectName("lbinfoheading");
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  column->addWidget(heading);
  // Page values run from pgBasics to pgGeolocation, and every per-page table is indexed by p - 1.
  for (int p = pgBasics; p <= pgGeolocation; ++p) {
    const TPageInfo& info = kPageInfo[p - 1];
    // A click goes through the guard to ChoosePage with the page this label was made for.
    auto* label = new TPageLabel(
        plainCaption(info.Caption),
        [this, p] { guarded("pageClick", [this, p] { ChoosePage(static_cast<TPage>(p)); }); },
        this);
    label->setObjectName(info.Label);
    // Only the geolocation label gets a tooltip, since its Item of -1 keeps it out of translation.
    if (p == pgGeolocation) label->setToolTip(QStringLiteral("Maxmind Geolocation Information"));
    column->addWidget(label);
    m_pageLabels.push_back(label);
  }
  column->addSpacing(12);
  auto* debugHeading = new QLabel(QStringLiteral("Debugger"), this);
  debugHeading->setObjectName("lbdebugheading");
  debugHeading->setFont(bold);
  column->addWidget(debugHeading);
  auto* debugger = new TPageLabel(
      QStringLiteral("Scripting Debugger"),
      [this] { guarded("lbscriptdebuggerClick", [this] { showScriptDebugger(); }); }, this);
  debugger->setObjectName("lbscriptdebugger");
  column->addWidget(debugger);
  column->addStretch();
  body->addLayout(column);

  m_pages = new QStackedWidget(this);
  m_pages->setObjectName("ppages");
  // The panels must be listed in page order, because ChoosePage raises m_panels[Page - 1].
  m_panels = {createBasics(), createInternet(), createLanguage(),   createMapi(),
              createBlast(),  createFields(),   createGeolocation()};
  for (int p = pgBasics; p <= pgGeolocation; ++p) {
    QWidget* panel = m_panels[p - 1];
    panel->setObjectName(kPageInfo[p - 1].Panel);
    // Each panel carries its page's help context; ChoosePage also gives that context to the whole
    // window.
    SetHelpContext(panel, kPageInfo[p - 1].Help);
    m_pages->addWidget(panel);
  }
  body->addWidget(m_pages, 1);

  auto* bar = new QHBoxLayout;
  m_nextDown = new QPushButton(QStringLiteral("Next down"), this);
  m_nextDown->setObjectName("bnextdown");
  m_nextDown->setToolTip(QStringLiteral("Next down"));
  connect(m_nextDown, &QPushButton::clicked, this,
          [this] { guarded("bnextdownClick", [this] { NextDown(); }); });
  m_nextUp = new QPushButton(QStringLiteral("Next up"), this);
  m_nextUp->setObjectName("bnextup");
  m_nextUp->setToolTip(QStringLiteral("Next up"));
  connect(m_nextUp, &QPushButton::clicked, this,
          [this] { guarded("bnextupClick", [this] { NextUp(); }); });
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName("bclose");
  close->setToolTip(QStringLiteral("Close"));
  // Close returns mrOk; done saves the placement first.
  connect(close, &QPushButton::clicked, this, [this] { done(mrOk); });
  bar->addWidget(m_nextDown);
  bar->addWidget(m_nextUp);
  bar->addStretch();
  bar->addWidget(close);
  outer->addLayout(bar);
}

QTableWidget* Tfspaminfo2::valueList(QWidget* parent, const char* name, const char* key,
                                     const char* value) {
  auto* list = new QTableWidget(0, 2, parent);
  list->setObjectName(name);
  list->setHorizontalHeaderLabels({QString::fromLatin1(key), QString::fromLatin1(value)});
  list->horizontalHeader()->setStretchLastSection(true);
  list->verticalHeader()->hide();
  // Row height is the font's line height plus 6 pixels.
  list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setWordWrap(false);
  addCopyMenu(list);
  return list;
}

void Tfspaminfo2::addCopyMenu(QWidget* control) {
  // With this policy a right-click shows the control's own actions as its context menu.
  control->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction(QStringLiteral("Copy to Clipboard"), control);
  copy->setObjectName("CopytoClipboard");
  control->addAction(copy);
  // Every copy action copies ClipboardText, which follows the current page, not the control that
  // was clicked.
  connect(copy, &QAction::triggered, this, [this] {
    guarded("CopytoClipboardClick",
            [this] { QApplication::clipboard()->setText(ClipboardText()); });
  });
}

QWidget* Tfspaminfo2::createBasics() {
  auto* panel = new QWidget(this);
  auto* layout = new QVBoxLayout(panel);
  m_processInfo = plainLabel(panel, "lbprocessinfo");
  m_folderName = plainLabel(panel, "lbfoldername");
  m_from = plainLabel(panel, "lbfrom");
  m_subject = plainLabel(panel, "lbsubject");
  m_to = plainLabel(panel, "lbto");
  for (QLabel* l : {m_processInfo, m_folderName, m_from, m_subject, m_to}) layout->addWidget(l);
  m_reason = memo(panel, "lbflagreson");
  addCopyMenu(m_reason);
  layout->addWidget(m_reason, 1);
  auto* check = new QGroupBox(QStringLiteral("Check"), panel);
  check->setObjectName("gbcheck");
  auto* checkLayout = new QHBoxLayout(check);
  auto* dnsbls = new QPushButton(QStringLiteral("DNSBLs"), check);
  dnsbls->setObjectName("bdnsbls");
  // DNSBLs and Filters close the window with mrYes and mrNo; the caller decides what to open next.
  connect(dnsbls, &QPushButton::clicked, this, [this] { done(mrYes); });
  auto* filters = new QPushButton(QStringLiteral("Filters"), check);
  filters->setObjectName("bfilters");
  connect(filters, &QPushButton::clicked, this, [this] { done(mrNo); });
  checkLayout->addWidget(dnsbls);
  checkLayout->addWidget(filters);
  checkLayout->addStretch();
  layout->addWidget(check);
  m_entryId = new QLineEdit(panel);
  m_entryId->setObjectName("edentryid");
  // Read-only but still selectable, so the identifier can be copied.
  m_entryId->setReadOnly(true);
  m_storeId = new QLineEdit(panel);
  m_storeId->setObjectName("storeid");
  m_storeId->setReadOnly(true);
  layout->addWidget(m_entryId);
  layout->addWidget(m_storeId);
  return panel;
}

QWidget* Tfspaminfo2::createFields() {
  auto* panel = new QWidget(this);
  auto* layout = new QVBoxLayout(panel);
  m_fields = valueList(panel, "vvlmfields", "Key", "Value");
  layout->addWidget(m_fields);
  return panel;
}

QWidget* Tfspaminfo2::createMapi() {
  auto* panel = new QWidget(this);
  auto* layout = new QVBoxLayout(panel);
  m_mapi = valueList(panel, "vlpritems", "Key", "Value");
  // Selecting a row re-evaluates whether the value is an address that may be picked.
  connect(m_mapi, &QTableWidget::itemSelectionChanged, this,
          [this] { guarded("vlpritemsSelectCell", [this] { updatePickButtons(); }); });
  layout->addWidget(m_mapi, 1);
  auto* row = new QHBoxLayout;
  m_whitelist = new QPushButton(QStringLiteral("Whitelist"), panel);
  m_whitelist->setObjectName("bwhitelist");
  connect(m_whitelist, &QPushButton::clicked, this,
          [this] { guarded("bwhitelistClick", [this] { PickAddress(true); }); });
  m_blacklist = new QPushButton(QStringLiteral("Blacklist"), panel);
  m_blacklist->setObjectName("bblacklist");
  connect(m_blacklist, &QPushButton::clicked, this,
          [this] { guarded("bwhitelistClick", [this] { PickAddress(false); }); });
  m_prompt = new QCheckBox(QStringLiteral("prompt input before adding"), panel);
  m_prompt->setObjectName("cbprompt");
  // Prompting is on by default, so a picked pattern is shown for editing before it is added.
  m_prompt->setChecked(true);
  row->addWidget(m_whitelist);
  row->addWidget(m_blacklist);
  row->addWidget(m_prompt);
  row->addStretch();
  layout->addLayout(row);
  // Called once at creation so the buttons start disabled on the empty list.
  updatePickButtons();
  return panel;
}

QWidget* Tfspaminfo2::createInternet() {
  auto* panel = new QWidget(this);
  auto* layout = new QVBoxLayout(panel);
  m_tabs = new QTabWidget(panel);
  m_tabs->setObjectName("pcmessage");
  const char* names[] = {"mheader", "mtextbody", "mhtmlbody", "mfoundurls"};
  const char* tabs[] = {" Header ", " Texstbody ", " Htmlbody ", " found URLs "};
  for (int i = 0; i < 4; ++i) {
    // m_memos[i] is also tab i, which lets ClipboardText find the shown memo by the tab index.
    m_memos[i] = memo(m_tabs, names[i]);
    addCopyMenu(m_memos[i]);
    m_tabs->addTab(m_memos[i], QString::fromLatin1(tabs[i]));
  }
  layout->addWidget(m_tabs, 1);
  m_ips = new QLineEdit(panel);
  m_ips->setObjectName("edips");
  m_ips->setReadOnly(true);
  layout->addWidget(m_ips);
  return panel;
}

QWidget* Tfspaminfo2::createLanguage() {
  auto* panel = new QWidget(this);
  auto* layout = new QVBoxLayout(panel);
  m_language = plainLabel(panel, "lblanguage");
  layout->addWidget(m_language);
  m_languages = valueList(panel, "vlelanguage", "Language", "Rating");
  layout->addWidget(m_languages, 1);
  m_languageOnOff = plainLabel(panel, "lblanguageonoff");
  layout->addWidget(m_languageOnOff);
  return panel;
}

QWidget* Tfspaminfo2::createBlast() {
  auto* panel = new QWidget(this);
  auto* layout = new QVBoxLayout(panel);
  auto* scale = new QHBoxLayout;
  auto* spam = new QLabel(QStringLiteral("-1 Spam"), panel);
  spam->setObjectName("lbscalespam");
  auto* zero = new QLabel(QStringLiteral("0"), panel);
  zero->setObjectName("lbscalezero");
  zero->setAlignment(Qt::AlignCenter);
  auto* food = new QLabel(QStringLiteral("Food +1"), panel);
  food->setObjectName("lbscalefood");
  food->setAlignment(Qt::AlignRight);
  scale->addWidget(spam);
  scale->addWidget(zero, 1);
  scale->addWidget(food);
  layout->addLayout(scale);
  m_spaminess = new TSlideBar(panel);
  m_spaminess->setObjectName("sbspaminess");
  m_spaminess->setOrientation(orHorizontal);
  // The range is -100 to 100 with a tick every 25. The three labels mark the two ends and the
  // middle.
  m_spaminess->setMin(-100);
  m_spaminess->setMax(100);
  m_spaminess->setPosition(0);
  m_spaminess->setFrequency(25);
  m_spaminess->setLabels({"-1", "0", "1"});
  m_spaminess->setThumbStyle(tsDiamond1);
  m_spaminess->setReadOnly(true);
  m_spaminess->setMinimumHeight(40);
  layout->addWidget(m_spaminess);
  m_blastLevel = plainLabel(panel, "bblastlevel");
  layout->addWidget(m_blastLevel);
  m_blastData = valueList(panel, "vlblastdata", "Token", "Value");
  layout->addWidget(m_blastData, 1);
  auto* row = new QHBoxLayout;
  m_blastOnOff = plainLabel(panel, "lbblastonoff");
  auto* info = new QPushButton(QStringLiteral("Info about Blast"), panel);
  info->setObjectName("binfoblast");
  connect(info, &QPushButton::clicked, this,
          [this] { guarded("binfoblastClick", [this] { ShowBlastInfo(ParentWindow()); }); });
  row->addWidget(m_blastOnOff, 1);
  row->addWidget(info);
  layout->addLayout(row);
  return panel;
}

QWidget* Tfspaminfo2::createGeolocation() {
  auto* panel = new QWidget(this);
  auto* layout = new QVBoxLayout(panel);
  m_geolocation = valueList(panel, "geolocationid", "IP", "Location");
  // Its own menu: block and unblock before the copy.
  const QList<QAction*> copy = m_geolocation->actions();
  auto* block = new QAction(QStringLiteral("Block Country"), m_geolocation);
  block->setObjectName("BlockCountry");
  connect(block, &QAction::triggered, this,
          [this] { guarded("BlockCountryClick", [this] { BlockCountry(true); }); });
  auto* unblock = new QAction(QStringLiteral("Unblock Country"), m_geolocation);
  unblock->setObjectName("UnblockCountry");
  connect(unblock, &QAction::triggered, this,
          [this] { guarded("BlockCountryClick", [this] { BlockCountry(false); }); });
  auto* separator = new QAction(m_geolocation);
  separator->setSeparator(true);
  m_geolocation->insertActions(copy.value(0), {block, unblock, separator});
  layout->addWidget(m_geolocation, 1);
  auto* row = new QHBoxLayout;
  auto* update = new QPushButton(QStringLiteral("Update Database"), panel);
  update->setObjectName("bupdatedatabase");
  connect(update, &QPushButton::clicked, this,
          [this] { guarded("bupdatedatabaseClick", [this] { updateDatabase(); }); });
  auto* credit = new QLabel(QString::fromLatin1(kGeoLiteAttribution), panel);
  credit->setObjectName("lbgeolitecredit");
  credit->setWordWrap(true);
  auto* license = new QPushButton(QStringLiteral("Show\nLicense"), panel);
  license->setObjectName("bshowlicense");
  connect(license, &QPushButton::clicked, this,
          [this] { guarded("bshowlicenseClick", [this] { showLicense(); }); });
  row->addWidget(update);
  row->addWidget(credit, 1);
  row->addWidget(license);
  layout->addLayout(row);
  return panel;
}

void Tfspaminfo2::FormCreate() {
  // Addresses at the bottom of the internet items, the header tab first.
  m_tabs->setCurrentIndex(0);
  std::vector<TLocalizeItem> items;
  // Every copy action, on every control, is translated as item 20.
  for (QObject* copy : findChildren<QAction*>("CopytoClipboard")) items.push_back({copy, 20});
  for (int p = pgBasics; p <= pgGeolocation; ++p)
    if (kPageInfo[p - 1].Item > 0) items.push_back({m_pageLabels[p - 1], kPageInfo[p - 1].Item});
  items.push_back({findChild<QGroupBox*>("gbcheck"), 100});
  items.push_back({findChild<QPushButton*>("binfoblast"), 130});
  // Column titles are translated one by one: sub-index 0 is the key column and 1 the value column.
  items.push_back({m_fields, 140, 0});
  items.push_back({m_fields, 150, 1});
  items.push_back({m_languages, 160, 0});
  items.push_back({m_languages, 170, 1});
  items.push_back({m_mapi, 180, 0});
  items.push_back({m_mapi, 190, 1});
  items.push_back({m_blastData, 300, 0});
  items.push_back({m_blastData, 310, 1});
  items.push_back({m_prompt, 320});
  Localize(kSpamInfoFormId, items);
}

// ---- showing and closing -------------------------------------------------------------------

void Tfspaminfo2::showEvent(QShowEvent* e) {
  TParentedFormBase::showEvent(e);
  // Only shows the application requests run formShow, so a spontaneous show from the window system
  // does not reload the page.
  if (!e->spontaneous()) guarded("FormShow", [this] { formShow(); });
}

void Tfspaminfo2::formShow() {
  // The slider stays a display only.
  m_spaminess->setReadOnly(true);
  const std::unique_ptr<TMemIniFile> ini = OpenUserIni();
  m_languageOnOff->setText(
      text(ReadKeyBool(*ini, userini::LanguagecheckEnabled) ? txLanguageOn : txLanguageOff));
  m_blastOnOff->setText(text(ReadKeyBool(*ini, userini::TsalbEnabled) ? txBlastOn : txBlastOff));
  const QRect g = geometry();
  // The stored placement wins; the current geometry is the default for each missing key.
  setGeometry(ini->ReadInteger(kPlacementSection, "left", g.x()),
              ini->ReadInteger(kPlacementSection, "top", g.y()),
              ini->ReadInteger(kPlacementSection, "width", g.width()),
              ini->ReadInteger(kPlacementSection, "height", g.height()));
  // The BLAST settings are read once per show and used by every loadBlast until the next show.
  m_blast = ReadSpamInfoBlastSettings(*ini);
  m_currentPage = pgBasics;
  // Only the basics flag is cleared, so basics and fields reload while other pages keep what they
  // loaded for the same item.
  m_loaded[flBasics] = false;
  ChoosePage(pgBasics);
}

void Tfspaminfo2::done(int result) {
  // Placement is saved before the base class closes the window, while isVisible still holds.
  guarded("FormClose", [this] { savePlacement(); });
  TParentedFormBase::done(result);
}

void Tfspaminfo2::savePlacement() {
  // A hidden window has no placement worth keeping, so nothing is written.
  if (!isVisible()) return;
  // Written onto a fresh read: the keys others wrote meanwhile stay.
  const TUserIniLock iniLock;
  const std::unique_ptr<TMemIniFile> ini = OpenUserIni();
  ini->WriteInteger(kPlacementSection, "top", geometry().y());
  ini->WriteInteger(kPlacementSection, "left", geometry().x());
  ini->WriteInteger(kPlacementSection, "width", width());
  ini->WriteInteger(kPlacementSection, "height", height());
  ini->UpdateFile();
}

// ---- pages ---------------------------------------------------------------------------------

bool Tfspaminfo2::PageLoaded(TPage Page) const {
  // Fields shares the basics flag, because loadBasics fills m_fields too.
  switch (Page) {
    case pgBasics:
    case pgFields:
      return m_loaded[flBasics];
    case pgInternet:
      return m_loaded[flInternet];
    case pgLanguage:
      return m_loaded[flLanguage];
    case pgMapi:
      return m_loaded[flMapi];
    case pgBlast:
      return m_loaded[flBlast];
    case pgGeolocation:
      return m_loaded[flGeolocation];
  }
  // Reached only for a value outside the enumeration, which then counts as not loaded.
  return false;
}

void Tfspaminfo2::ChoosePage(TPage Page) {
  m_currentPage = Page;
  // The panel is filled before it is raised, so it never shows stale rows first.
  if (!PageLoaded(Page)) loadPage(Page);
  m_pages->setCurrentWidget(m_panels[Page - 1]);
  SetHelpContext(this, kPageInfo[Page - 1].Help);
}

void Tfspaminfo2::loadPage(TPage Page) {
  switch (Page) {
    case pgBasics:
    case pgFields:
      loadBasics();
      break;
    case pgInternet:
      loadInternet();
      break;
    case pgLanguage:
      loadLanguage();
      break;
    case pgMapi:
      loadMapi();
      break;
    case pgBlast:
      loadBlast();
      break;
    case pgGeolocation:
      loadGeolocation();
      break;
  }
}

void Tfspaminfo2::loadBasics() {
  try {
    m_reason->clear();
    setRows(m_fields, {});
    FilterID.clear();
    // With no item the panel stays empty and the flag stays false, so the next choice tries again.
    if (!Item) return;
    const std::string processed = UserPropertyText(*Item, kPropProcessed);
    QString info =
        processed.empty() ? text(txNotProcessed) : text(txProcessedAt) + DisplayText(processed);
    const std::string id = UserPropertyText(*Item, kPropID);
    if (!id.empty()) info += "\nUnique Velmorant-ID: " + DisplayText(id);
    m_processInfo->setText(info);
    const std::string reason = UserPropertyText(*Item, kPropSpamReason);
    std::string memoText;
    if (!reason.empty()) memoText = qStringToAnsi(text(txFlaggedDueTo)) + reason;
    m_reason->setPlainText(DisplayText(memoText));
    // FilterID is taken from the memo text including its translated prefix; it is empty when no
    // reason is stored.
    FilterID = FilterIDOf(memoText);
    setRows(m_fields, VelmorantFields(*Item));
    m_folderName->setText(text(txFolderName) + " " + DisplayText(Item->Parent()->Name()));
    {
      // The guard covers every MAPI read below and ends before the subject and identifiers are
      // set.
      MapiInitGuard mapi(true);
      std::string from = qStringToAnsi(text(txFrom)) + " ";
      std::string to = qStringToAnsi(text(txTo)) + " ";
      if (auto message = MessageOf(*Item)) {
        // ok is overwritten by each read. Only the address and the raw-tag property decide whether
        // a bracketed part is appended; a failed name read still adds an empty name.
        bool ok = false;
        from += readString(*message, mailhost::PR_SENDER_NAME_A, ok);
        const std::string address = readString(*message, mailhost::PR_SENDER_EMAIL_ADDRESS_A, ok);
        if (ok) from += " <" + address + ">";
        to += readString(*message, mailhost::PR_DISPLAY_TO_A, ok);
        const std::string received = readString(*message, 0x0076001E, ok);
        if (ok) to += " <" + received + ">";
      }
      m_from->setText(DisplayText(from));
      m_to->setText(DisplayText(to));
    }
    m_subject->setText(text(txSubject) + " " + DisplayText(Item->Subject()));
    // Long identifiers are read from their start.
    for (auto [edit, id] : {std::pair{m_entryId, Item->EntryID()},
                            std::pair{m_storeId, Item->Parent()->StoreID()}}) {
      edit->setText(DisplayText(id));
      edit->setCursorPosition(0);
    }
    m_loaded[flBasics] = true;
  } catch (...) {
    Log("Tfspaminfo Exception");
  }
}

void Tfspaminfo2::loadMapi() {
  try {
    setRows(m_mapi, {});
    if (Item) {
      std::vector<TSpamInfoRow> rows;
      {
        MapiInitGuard mapi(true);
        rows =
            ReadMapiPropertyRows(*Item, qStringToAnsi(text(txTrue)), qStringToAnsi(text(txFalse)));
      }
      TMapiMailObject message(Item, true);
      // Lengths are the byte sizes of the bodies as read, added as two extra rows.
      rows.emplace_back("bodylen", std::to_string(message.getbody().size()));
      rows.emplace_back("htmlbodylen", std::to_string(message.gethtmlbody().size()));
      setRows(m_mapi, rows);
    }
  } catch (...) {
    Log("Tfspaminfo2.loadMapi Exception");
    // A page may stay partly filled.
  }
  // Runs even after a failure. The flag is then set, so this page is not retried until newItem
  // clears it.
  updatePickButtons();
  m_loaded[flMapi] = true;
}

void Tfspaminfo2::loadInternet() {
  // Everything is cleared outside the try, so data from a previous item never stays on screen.
  m_headers.clear();
  m_plain.clear();
  m_html.clear();
  for (QPlainTextEdit* m : m_memos) m->clear();
  m_ips->clear();
  // The geolocation rows are rebuilt from this item's relay addresses, each with "?" until
  // loadGeolocation looks it up.
  setRows(m_geolocation, {});
  try {
    if (Item) {
      MapiInitGuard mapi(true);
      m_headers = GetTransportHeaders(*Item);
      TMapiMailObject message(Item, true);
      m_plain = message.getbody();
      m_html = message.gethtmlbody();
      m_memos[0]->setPlainText(DisplayText(m_headers));
      m_memos[1]->setPlainText(DisplayText(m_plain));
      m_memos[2]->setPlainText(DisplayText(m_html));
      const TInternetHeaderObject header(m_headers);
      const std::vector<std::string> ips = header.GetReceivedIPs(false);
      std::vector<TSpamInfoRow> rows;
      for (const std::string& ip : ips) rows.emplace_back(ip, "?");
      setRows(m_geolocation, rows);
      m_ips->setText(DisplayText(JoinStrings(ips, " ")));
      m_memos[3]->setPlainText(
          DisplayText(JoinStrings(ExtractHostNames(m_plain + kCRLF + m_html), kCRLF)));
    }
  } catch (...) {
    Log("Tfspaminfo2.loadInternet Exception");
    // What could be read stays shown.
  }
  // The flag is set even after a failure, so BLAST and geolocation do not loop on a broken read.
  m_loaded[flInternet] = true;
}

void Tfspaminfo2::loadLanguage() {
  try {
    m_language->setText(QStringLiteral("Please wait..."));
    setRows(m_languages, {});
    if (Item) {
      TLanguageCollection languages(GetProgramFolder() + LanguagesDefName());
      languages.Explain = true;
      const TMessageBodies bodies = ReadMessageBodies(Item);
      std::string name;
      languages.Detect(bodies.Plain, name);
      QString shown = text(txLanguage) + " " + DisplayText(name);
      m_language->setText(shown);
      std::vector<TSpamInfoRow> rows;
      for (const std::string& line : languages.Explanation) {
        const std::size_t eq = line.find('=');
        // The line is split at the first '='. For example "de=0.52" gives key "de" and value
        // "0.52", and a line without '=' becomes a key with an empty value.
        rows.emplace_back(line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1));
      }
      // The rating rows come from the plain body only, because they are set before the HTML
      // detection runs.
      setRows(m_languages, rows);
      // A mail without an HTML body names one language, not "English / ".
      if (!bodies.Html.empty()) {
        languages.Detect(bodies.Html, name);
        m_language->setText(shown + " / " + DisplayText(name));
      }
    }
  } catch (...) {
    Log("Tfspaminfo2.loadLanguage Exception");
    // A page may stay partly filled.
  }
  m_loaded[flLanguage] = true;
}

void Tfspaminfo2::loadBlast() {
  try {
    // The rating needs m_headers, which only loadInternet fills.
    if (!m_loaded[flInternet]) loadInternet();
    setRows(m_blastData, {});
    if (Item) {
      // The worker's text: its decoded bodies, its choice of parts.
      const TMessageBodies bodies = ReadMessageBodies(Item);
      // Rates against the blast data file in the data folder, with the settings read in formShow.
      const TSpamInfoBlastRating rating = RateForSpamInfo(
          GetDataFolder() + kBlastDat, m_headers,
          BlastBodyText(bodies.Plain, bodies.Html, m_blast.LearnOnlyTextPart), m_blast);
      m_spaminess->setPosition(rating.Position);
      setRows(m_blastData, rating.Words);
      m_blastLevel->setText(DisplayText(rating.Level));
    }
  } catch (...) {
    Log("Tfspaminfo2.loadBlast Exception");
    // A page may stay partly filled.
  }
  m_loaded[flBlast] = true;
}

void Tfspaminfo2::loadGeolocation() {
  try {
    if (!m_loaded[flInternet]) loadInternet();
    // The database is reopened on each load, so a downloaded file is used at once. A missing file
    // makes every row "no database".
    const TGeoLocationLookup lookup(GetDataFolder() + kGeoLiteCityDat);
    for (int r = 0; r < m_geolocation->rowCount(); ++r) {
      // Column 0 holds the addresses loadInternet put there, one per row.
      const std::string ip = qStringToAnsi(m_geolocation->item(r, 0)->text());
      m_geolocation->item(r, 1)->setText(DisplayText(lookup.Describe(ip)));
    }
  } catch (...) {
    Log("Tfspaminfo2.loadGeolocation Exception");
    // A page may stay partly filled.
  }
  m_loaded[flGeolocation] = true;
}

// ---- actions -------------------------------------------------------------------------------

void Tfspaminfo2::newItem(const std::shared_ptr<mailhost::MailItem>& Mail) {
  Item = Mail;
  // Every page becomes stale; only the page now shown reloads, the others reload when chosen.
  m_loaded.fill(false);
  ChoosePage(m_currentPage);
}

void Tfspaminfo2::NextUp() {
  if (!Item) return;
  // Folder items are numbered from 1 to count.
  auto items = Item->Parent()->Items();
  const int count = items->Count();
  const std::string current = Item->EntryID();
  int at = 0;
  // The current mail is found by entry ID; at stays 0 when it is not in the folder.
  for (int i = 1; i <= count && at == 0; ++i)
    if (items->Item(i)->EntryID() == current) at = i;
  if (at > 0) {
    // Items that are not mail items fail the cast and are skipped.
    for (int i = at + 1; i <= count; ++i) {
      if (auto mail = std::dynamic_pointer_cast<mailhost::MailItem>(items->Item(i))) {
        newItem(mail);
        m_nextDown->setEnabled(true);
        // For example with 5 items and the next mail at index 5, Next up is disabled.
        m_nextUp->setEnabled(i != count);
        return;
      }
    }
  }
  // With nothing above, or the current mail not found, only this button is disabled.
  m_nextUp->setEnabled(false);
}

void Tfspaminfo2::NextDown() {
  if (!Item) return;
  auto folder = Item->Parent();
  if (!folder) return;
  auto items = folder->Items();
  const int count = items->Count();
  const std::string current = Item->EntryID();
  int at = 0;
  // The search starts at 2: a current mail at index 1 leaves at at 0, and Next down is disabled.
  for (int i = 2; i <= count && at == 0; ++i)
    if (items->Item(i)->EntryID() == current) at = i;
  if (at > 0) {
    for (int i = at - 1; i >= 1; --i) {
      if (auto mail = std::dynamic_pointer_cast<mailhost::MailItem>(items->Item(i))) {
        newItem(mail);
        m_nextUp->setEnabled(true);
        // Next down stays on unless the new mail is at index 1.
        m_nextDown->setEnabled(i != 1);
        return;
      }
    }
  }
  m_nextDown->setEnabled(false);
}

void Tfspaminfo2::BlockCountry(bool Block) {
  // The lock covers the whole read, change and write, so block-list changes from elsewhere are not
  // lost.
  const TUserIniLock iniLock;
  const std::unique_ptr<TMemIniFile> ini = OpenUserIni();
  const int row = m_geolocation->currentRow();
  // The selected row's Location text, such as "DE Germany", is passed unchanged;
  // ChangeBlockedCountries decides what it adds or removes.
  if (row >= 0 && m_geolocation->item(row, 1)) {
    const std::string value = qStringToAnsi(m_geolocation->item(row, 1)->text());
    const std::string blocked = ini->ReadString("geoip", "blocked", "");
    const std::string changed = ChangeBlockedCountries(blocked, value, Block);
    // Written only on a change, though UpdateFile runs either way.
    if (changed != blocked) ini->WriteString("geoip", "blocked", changed);
  }
  ini->UpdateFile();
}

void Tfspaminfo2::PickAddress(bool White) {
  const int row = m_mapi->currentRow();
  if (row < 0 || !m_mapi->item(row, 1)) return;
  // The pattern is derived from the value column of the selected property row.
  std::string value = PickedAddress(qStringToAnsi(m_mapi->item(row, 1)->text()));
  // The user may edit the pattern, and cancelling adds nothing.
  if (m_prompt->isChecked() &&
      !InputQueryTranslated("Add Whitelist/Blacklist pattern", "Pattern:", value))
    return;
  // The list to add to comes first and the opposite list second.
  if (White)
    AddPick(WhitelistPicks, BlacklistPicks, value);
  else
    AddPick(BlacklistPicks, WhitelistPicks, value);
}

void Tfspaminfo2::updatePickButtons() {
  const int row = m_mapi->currentRow();
  const bool address =
      row >= 0 && m_mapi->item(row, 1) && m_mapi->item(row, 1)->text().contains('@');
  m_whitelist->setEnabled(address);
  m_blacklist->setEnabled(address);
  m_prompt->setEnabled(address);
}

void Tfspaminfo2::updateDatabase() {
  // After the downloader returns, the flag is cleared and the lookup rerun, so the rows show
  // answers from the new file.
  ShowGeoIPDownloader(ParentWindow());
  m_loaded[flGeolocation] = false;
  loadGeolocation();
}

void Tfspaminfo2::showLicense() {
  // A modal viewer on the stack shows the license text from a resource.
  Tfurlanswer viewer(this);
  viewer.setWindowTitle(kMaxMindLicenseCaption);
  ShowResourceText(viewer, kMaxMindLicenseResource);
  viewer.exec();
}

void Tfspaminfo2::showScriptDebugger() {
  const std::unique_ptr<TMemIniFile> ini = OpenUserIni();
  // The debugger gets the scripting folder from user.ini and the current item.
  ShowScriptDebugger(ParentWindow(), ReadKeyString(*ini, userini::UsescriptingFolder), Item);
}

QString Tfspaminfo2::ClipboardText() const {
  switch (m_currentPage) {
    case pgBasics: {
      QString out;
      for (const QString& line : {m_to->text(), m_from->text(), m_subject->text(),
                                  m_processInfo->text(), m_reason->toPlainText()})
        out += crlf(line) + "\r\n";
      // Basics copies To, From, Subject, process info and reason, each ending in CRLF, then a
      // blank line.
      return out + "\r\n";
    }
    case pgInternet:
      // Only the memo of the current tab is copied, followed by the relay address line.
      return crlf(m_memos[m_tabs->currentIndex()]->toPlainText()) + "\r\n\r\n" + m_ips->text() +
             "\r\n\r\n";
    case pgFields:
      return listText(m_fields);
    case pgMapi:
      return listText(m_mapi);
    case pgLanguage:
      return listText(m_languages);
    case pgGeolocation:
      return listText(m_geolocation);
    case pgBlast:
      return m_blastLevel->text() + "\r\n\r\n" + listText(m_blastData);
  }
  // Reached only for a value outside the enumeration.
  return {};
}

}  // namespace vel
