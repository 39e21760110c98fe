/*
 * Builds the common settings dialog and moves data between its pages and the settings store.
 * CreateControls makes one sheet per page slot, nests slots under their parent sheet's inner row
 * of tabs and fills the other sheets with pages from the slot factories. FormCreate then
 * localizes, loads and picks the starting sheets. The settings live in m_data: LoadSettings fills
 * it from m_store and passes it to the pages and the binder, SavePages pulls it back, and OK saves
 * it, clears the blocklist caches when they changed and reloads a changed language. The placement
 * is read on the first show and written whenever the dialog closes while visible.
 */
#include "dialogs/settings/fbasesettings.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/Gradpan.h"
#include "controls/modalresult.h"
#include "controls/uicolors.h"
#include "controls/uitext.h"
#include "core/base/ansitext.h"
#include "core/base/fileservice.h"
#include "core/base/folders.h"
#include "core/base/loggingTS.h"
#include "core/base/translate.h"
#include "core/base/version.h"
#include "dialogs/base/messagebox.h"
#include "dialogs/base/windowkit.h"
#include "dialogs/settings/settingspage.h"
#include "dialogs/settings/settingspagekit.h"

namespace vel {

namespace {

constexpr TColor kBackground = 15204351;
constexpr int kStripHeight = 10;
constexpr int kBarHeight = 41;
constexpr const char* kCaptionPrefix = "Velmorant OL ";

// Sets the window brush and turns on auto fill; without auto fill a child widget does not paint
// its palette's window colour.
void fillBackground(QWidget* w, const QBrush& brush) {
  QPalette p = w->palette();
  p.setBrush(QPalette::Window, brush);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// The gradient strip at the top of a page: its colour at the left, fading to the right.
QWidget* makeStrip(QWidget* parent, const std::string& name, TColor start, TColor end) {
  auto* strip = new TGradPan(parent);
  // Named gp plus the sheet name without its first two letters, e.g. tsgeneral gives gpgeneral.
  strip->setObjectName(QString::fromStdString("gp" + name.substr(2)));
  strip->setFixedHeight(kStripHeight);
  strip->setBackGroundEffect(bdLeft);
  strip->setColorStart(start);
  strip->setColorEnd(end);
  strip->setBevelInner(bvNone);
  strip->setBevelOuter(bvNone);
  return strip;
}

// "" and "Default" both mean the locale's language.
bool sameLanguage(const std::string& a, const std::string& b) {
  // Maps "Default" to empty before comparing, so a switch between "" and "Default" does not reload
  // the language.
  auto norm = [](const std::string& s) { return AnsiSameText(s, "Default") ? std::string() : s; };
  return norm(a) == norm(b);
}

// Loading is on while it lives (handlers that ask questions stay quiet).
class LoadingScope {
 public:
  // Keeps the previous value and restores it, so a nested scope (SetValue during LoadPages) does
  // not switch loading off early.
  explicit LoadingScope(bool& flag) : m_flag(flag), m_before(flag) { m_flag = true; }
  ~LoadingScope() { m_flag = m_before; }
  LoadingScope(const LoadingScope&) = delete;
  LoadingScope& operator=(const LoadingScope&) = delete;

 private:
  bool& m_flag;
  const bool m_before;
};

// Bit i stands for category i, and only the first 32 categories count. E.g. on, off, on gives 1 +
// 4 = 5.
uint32_t debugFlagsOf(const TSettingsData& data) {
  uint32_t flags = 0;
  for (size_t i = 0; i < data.DebugCategories.size() && i < 32; ++i)
    if (data.DebugCategories[i].second) flags |= 1u << i;
  return flags;
}

}  // namespace

TBaseFormSettings::TBaseFormSettings(std::uintptr_t parentWindow)
    : TParentedFormBase(parentWindow) {}

TBaseFormSettings::~TBaseFormSettings() = default;

void TBaseFormSettings::CreateControls() {
  setObjectName("fbasesettings");
  setWindowFlags(windowFlags() & ~Qt::WindowMinMaxButtonsHint);
  SetHelpContext(this, kSettingsFormId);
  fillBackground(this, toQColor(kBackground));
  resize(kDesignWidth, kDesignHeight);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_pcmain = new QTabWidget(this);
  m_pcmain->setObjectName("pcmain");
  m_pcmain->setDocumentMode(true);
  layout->addWidget(m_pcmain, 1);
  // Slots are taken in order, so a parent sheet must come before the slots nested under it.
  for (const TSettingsPageSlot& slot : PageSlots()) {
    QTabWidget* tabs = m_pcmain;
    if (*slot.Parent) {
      // A nested slot goes into the parent sheet's inner row, named pc plus the parent name
      // without its first two letters; without that sheet or row the slot is skipped.
      QWidget* outer = Sheet(slot.Parent);
      tabs = outer ? outer->findChild<QTabWidget*>(
                         QString::fromStdString("pc" + std::string(slot.Parent).substr(2)))
                   : nullptr;
      if (!tabs) continue;
    }
    CreateSheet(*tabs, slot);
  }

  auto* bar = new QWidget(this);
  bar->setObjectName("pnbottom");
  bar->setFixedHeight(kBarHeight);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(8, 8, 8, 8);
  m_about = new QPushButton(QStringLiteral("About"), bar);
  m_about->setObjectName("babout");
  const uikit::TOkCancelRow row = uikit::okCancelRow(bar);
  m_ok = row.Ok;
  m_cancel = row.Cancel;
  m_cancel->setAutoDefault(true);
  barLayout->addWidget(m_about);
  barLayout->addStretch(1);
  barLayout->addWidget(row.Box);
  layout->addWidget(bar);

  // Wide enough by default for the main row of tabs, whose pages now scroll.
  m_defaultSize =
      QSize(std::max(kDesignWidth, m_pcmain->tabBar()->sizeHint().width()), kDesignHeight);
  // E.g. when the tab bar needs more width than kDesignWidth, its width wins while the height
  // stays kDesignHeight. This size is also the fallback for a placement that is not stored.
  resize(m_defaultSize);

  connect(m_ok, &QPushButton::clicked, this, [this] { bokClick(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  pagekit::onClick(m_about, "babout", [this] { AboutClick(); });
}

void TBaseFormSettings::CreateSheet(QTabWidget& Tabs, const TSettingsPageSlot& Slot) {
  auto* sheet = new QWidget(&Tabs);
  sheet->setObjectName(QString::fromLatin1(Slot.Name));
  if (Slot.HelpId) SetHelpContext(sheet, Slot.HelpId);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(makeStrip(sheet, Slot.Name, Slot.StripStart, Slot.StripEnd));
  // A slot that is another slot's parent gets an empty inner row of tabs instead of a page; the
  // nested slots fill that row later in CreateControls.
  const bool hasInner = std::any_of(
      PageSlots().begin(), PageSlots().end(),
      [&Slot](const TSettingsPageSlot& s) { return std::string(s.Parent) == Slot.Name; });
  if (hasInner) {
    auto* inner = new QTabWidget(sheet);
    inner->setObjectName(QString::fromStdString("pc" + std::string(Slot.Name).substr(2)));
    inner->setDocumentMode(true);
    layout->addWidget(inner, 1);
  } else if (Slot.Factory) {
    try {
      std::unique_ptr<TSettingsPage> page = Slot.Factory(*this);
      if (page) {
        TSettingsPage* p = page.release();
        // From here the sheet owns the page through Qt's parent chain; m_pages keeps only a plain
        // pointer.
        p->setParent(sheet);
        // A page larger than the window scrolls, so that OK and Cancel stay on a small screen.
        layout->addWidget(uikit::scrolling(p, sheet), 1);
        m_pages[Slot.Name] = p;
      }
    } catch (const std::exception& e) {
      Log(std::string("TFormSettings.FormCreate page ") + Slot.Name + " Exception " + e.what());
    }
  } else {
    layout->addStretch(1);
  }
  Tabs.addTab(sheet, ansiToQString(Slot.Caption));
  // Every sheet, outer or inner, can be found by name through Sheet.
  m_sheets[Slot.Name] = sheet;
}

void TBaseFormSettings::FormCreate() {
  LocalizeForm();
  LoadSettings();
  ActivateDefaultPages();
}

void TBaseFormSettings::LocalizeForm() {
  setWindowTitle(ansiToQString(kCaptionPrefix) + TranslateText("Settings", kSettingsFormId, 10) +
                 " " + ansiToQString(GetFileVersionString()));
  // Fixed text ids for the three buttons, then each slot's caption id and the items each page
  // supplies, all localized in one call.
  std::vector<TLocalizeItem> items = {{m_ok, 20}, {m_cancel, 30}, {m_about, 40}};
  for (const TSettingsPageSlot& slot : PageSlots())
    if (slot.TextId) items.push_back({Sheet(slot.Name), slot.TextId});
  for (auto& [name, page] : m_pages) {
    std::vector<TLocalizeItem> own = page->LocalizeItems();
    items.insert(items.end(), own.begin(), own.end());
  }
  Localize(kSettingsFormId, items);
}

void TBaseFormSettings::ActivateDefaultPages() {
  // Each call selects a sheet and its ancestors. tsgeneral comes last and decides the main row;
  // the earlier choices stay in the inner rows it does not change.
  for (const char* name : {"tsdnsbl", "tsextrasmorefolderoptions", "tsgeneral"}) ShowSheet(name);
}

QWidget* TBaseFormSettings::Sheet(const std::string& Name) const {
  auto it = m_sheets.find(Name);
  return it != m_sheets.end() ? it->second : nullptr;
}

TSettingsPage* TBaseFormSettings::Page(const std::string& Name) const {
  auto it = m_pages.find(Name);
  return it != m_pages.end() ? it->second : nullptr;
}

void TBaseFormSettings::ShowSheet(const std::string& Name) {
  // Walks from the sheet up to the dialog. At each level the parent is a tab widget's page stack,
  // so that stack's parent is the tab widget that makes the widget current.
  for (QWidget* w = Sheet(Name); w && w != this; w = w->parentWidget()) {
    QWidget* stack = w->parentWidget();
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (tabs) tabs->setCurrentWidget(w);
  }
}

void TBaseFormSettings::LoadSettings() {
  m_store.Load(m_data);
  LoadPages();
}

void TBaseFormSettings::LoadPages() {
  // Handlers stay quiet while loading. Items are filled first, then the binder's values, then each
  // page's own loading, and UpdateControls last so it sees every value.
  LoadingScope loading(m_loading);
  for (auto& [name, page] : m_pages) page->FillItems(m_data);
  m_binder.Load(m_data);
  for (auto& [name, page] : m_pages) page->LoadPage(m_data);
  for (auto& [name, page] : m_pages) page->UpdateControls();
}

void TBaseFormSettings::SavePages() {
  // The reverse of LoadPages: the binder's values first, then each page's own saving.
  m_binder.Save(m_data);
  for (auto& [name, page] : m_pages) page->SavePage(m_data);
}

std::vector<std::string> TBaseFormSettings::SaveSettings() {
  SavePages();
  std::vector<std::string> notes = m_store.Save(m_data);
  // The debug flags follow the saved categories at once.
  DebugFlags = debugFlagsOf(m_data);
  return notes;
}

std::string TBaseFormSettings::ControlValue(const TUserIniKey& Key) {
  // Copies the control's current value into m_data first, so the result includes an unsaved edit.
  m_binder.Store(m_data, Key);
  return m_data.Value(Key);
}

void TBaseFormSettings::SetValue(const TUserIniKey& Key, const std::string& Value) {
  m_data.SetValue(Key, Value);
  // Shown under the loading flag, so change handlers do not react to this change made in code.
  LoadingScope loading(m_loading);
  m_binder.Show(m_data, Key);
}

void TBaseFormSettings::EditData(const std::function<void(TSettingsData&)>& Change) {
  // Saving first keeps on-screen edits, which LoadPages would otherwise overwrite from m_data.
  SavePages();
  Change(m_data);
  LoadPages();
}

bool TBaseFormSettings::bokClick() {
  // Taken before saving, so the code can tell afterwards whether the language changed.
  const std::string language = m_store.LoadedLanguage();
  try {
    for (const std::string& note : SaveSettings()) ShowMessage(note);
  } catch (const ESettingsSaveError& e) {
    Log(std::string("TFormSettings.bokClick ") + e.what());
    // A save error shows its own message and keeps the dialog open by returning false.
    ShowMessage(e.what());
    return false;
  } catch (const std::exception& e) {
    Log(std::string("TFormSettings.bokClick Exception ") + e.what());
    ShowMessage(Translate("The settings could not be saved.", kSettingsFormId, 70260) + "\r\n" +
                e.what());
    return false;
  }
  // Errors after a successful save are only logged; the dialog still closes with OK.
  try {
    AfterOk();
    const std::string chosen = m_data.Value(userini::ExtraoptionLanguage);
    if (!sameLanguage(language, chosen)) {
      FreeLanguage();
      InitLanguage(chosen);
    }
  } catch (const std::exception& e) {
    Log(std::string("TFormSettings.bokClick Exception ") + e.what());
  }
  done(mrOk);
  return true;
}

void TBaseFormSettings::AfterOk() {
  if (!m_data.DnsblChanged) return;
  // Removes both the hit and the miss cache files, so no earlier blocklist answer is used.
  for (const char* name : {kDnsblHit, kDnsblMiss}) files().remove(GetDataFolder() + name);
}

void TBaseFormSettings::ShowMessage(const std::string& Text) {
  ShowWarning(this, QString::fromLatin1(kMessageCaption), DisplayText(Text));
}

void TBaseFormSettings::showEvent(QShowEvent* e) {
  TParentedFormBase::showEvent(e);
  // The placement is applied only on the first show.
  if (m_placed) return;
  m_placed = true;
  const TMemIniFile& ini = m_data.Ini();
  const int w =
      ini.ReadInteger(kSetupDlgSection, userini::SetupdlgWidth.Ident, m_defaultSize.width());
  const int h =
      ini.ReadInteger(kSetupDlgSection, userini::SetupdlgHeight.Ident, m_defaultSize.height());
  resize(w, h);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, w, h);
  const int top =
      ini.ReadInteger(kSetupDlgSection, userini::SetupdlgTop.Ident, (area.height() - h) / 2);
  const int left =
      ini.ReadInteger(kSetupDlgSection, userini::SetupdlgLeft.Ident, (area.width() - w) / 2);
  move(left, top);
}

void TBaseFormSettings::done(int r) {
  // The placement is stored as top, left, width, height, and only while the dialog is visible, so
  // a hidden form such as the first start's stores none.
  if (isVisible()) TSettingsStore::SavePlacement(y(), x(), width(), height());
  TParentedFormBase::done(r);
}

}  // namespace vel
