/*
 * Tests TAddinToolbar on the host fixture: which windows get the pop-up and the tool bar, how
 * options switch them, how enabled states follow the folder and selection, and that face painting
 * leaves the clipboard as it was. TSaveClipboard and TButtonFaces are also tested directly. The
 * last tests run the windowed Qt host to check that the drawn bars' actions reach the commands.
 * Two screenshot entries render an explorer with the bars and with the opened pop-up.
 */
#include "addin/addintoolbar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "addin/addinuitestutil.h"
#include "addin/buttonfaces.h"
#include "addin/saveclipboard.h"
#include "controls/testsupport/guitestmain.h"
#include "mailhost/gui/commandbarview.h"
#include "mailhost/gui/explorerwindow.h"
#include "mailhost/gui/windowedhost.h"
#include "mailhost/gui/windowfit.h"

using namespace mailhost;
using namespace vel;
using vel::test::AddinUiScene;
using vel::test::AddinUiTest;

namespace {

// Minimal user.ini written before start; tests append an "[extraoption]" section with option lines
// to switch features.
constexpr const char* kSetup = "[drv]\r\nversion=2\r\n[usermain]\r\nx=1\r\n";

// The action of the drawn "Velmorant OL" pop-up of a window, or null.
QAction* popupAction(QWidget& window) {
  // Looks at every QToolBar child of the window and returns the first action whose menu title is
  // the pop-up caption.
  for (QToolBar* bar : window.findChildren<QToolBar*>())
    for (QAction* a : bar->actions())
      if (a->menu() && a->menu()->title().toStdString() == kPopupCaption) return a;
  return nullptr;
}

class ToolbarTest : public AddinUiTest {
 protected:
  // Captions of the controls of one bar or pop-up (the tool bar: the tooltips).
  static std::vector<std::string> names(CommandBarControls& controls, bool tooltips) {
    // Tool-bar buttons are read by tooltip because their caption is empty when faces are drawn.
    std::vector<std::string> out;
    for (int i = 1; i <= controls.Count(); ++i)
      out.push_back(tooltips ? controls.Item(i)->TooltipText() : controls.Item(i)->Caption());
    return out;
  }
  static std::vector<std::string> expectedCaptions(bool menu, bool explorer) {
    // Mirrors the filters of the code under test: Visible for the menu, Bar for the tool bar, and
    // explorer-only commands dropped for a message window, all in CommandOrder.
    std::vector<std::string> out;
    const TCommandTable& table = CommandButtons();
    for (int c : table.CommandOrder()) {
      const TCommandButton& b = table.Button(c);
      if ((menu ? b.Visible : b.Bar) && (explorer || !b.ExplorerOnly)) out.push_back(b.Caption);
    }
    return out;
  }
  static std::shared_ptr<CommandBarPopup> popupOf(CommandBarsImpl& bars) {
    return QueryInterface<CommandBarPopup>(
        bars.Item(kStandardBar)->Controls()->Item(kPopupCaption));
  }
  // A tool bar with buttons (the bar itself is kept by the host across windows and runs).
  static bool hasToolbar(CommandBarsImpl& bars) {
    // The first bar with the tool-bar name decides; it counts only with at least one control.
    for (int i = 1; i <= bars.Count(); ++i)
      if (bars.Item(i)->Name() == kToolbarName) return bars.Item(i)->Controls()->Count() > 0;
    return false;
  }
  static bool hasPopup(CommandBarsImpl& bars) {
    auto controls = bars.Item(kStandardBar)->Controls();
    for (int i = 1; i <= controls->Count(); ++i)
      if (controls->Item(i)->Caption() == kPopupCaption) return true;
    return false;
  }
  std::shared_ptr<OutlookItem> sentMail() {
    // A mail in Sent Items, so displaying it opens a message window of a sent mail, which gets the
    // controls.
    return f.deliver("From: me@home.example\r\nTo: x@y.example\r\nSubject: sent\r\n\r\nb\r\n",
                     f.host().defaultFolderId(olFolderSentMail));
  }
};

}  // namespace

TEST_F(ToolbarTest, EveryWindowGetsItsOwnBarsAlsoTheOnesOpenBeforeConnection) {
  // An explorer and a message window are opened before start and another explorer after it, so
  // install covers windows present at connection and later ones.
  env.writeUserIni(kSetup);
  auto before = openExplorer();
  auto item = sentMail();
  item->Display(false);
  f.pump();
  start();
  auto after = openExplorer();
  ASSERT_EQ(f.host().inspectors().size(), 1u);
  auto inspector = f.host().inspectors().front();

  // Both explorers must carry the full tool bar and pop-up, with the bar at the top and visible.
  for (auto* bars : {before->bars().get(), after->bars().get()}) {
    SCOPED_TRACE(bars == before->bars().get() ? "explorer open before connection"
                                              : "later explorer");
    EXPECT_EQ(names(*bars->Item(kToolbarName)->Controls(), true), expectedCaptions(false, true));
    EXPECT_EQ(names(*popupOf(*bars)->Controls(), false), expectedCaptions(true, true));
    EXPECT_EQ(bars->Item(kToolbarName)->Position(), msoBarTop);
    EXPECT_TRUE(bars->Item(kToolbarName)->Visible());
  }
  // The message window: no explorer-only command, every item enabled.
  EXPECT_EQ(names(*inspector->bars()->Item(kToolbarName)->Controls(), true),
            expectedCaptions(false, false));
  auto items = popupOf(*inspector->bars())->Controls();
  EXPECT_EQ(names(*items, false), expectedCaptions(true, false));
  for (int i = 1; i <= items->Count(); ++i) EXPECT_TRUE(items->Item(i)->Enabled());

  // Each window's controls run their own commands: About through the first window's menu.
  dialogs.aboutResult = mrOk;
  // The recorded owners must be the three windows in click order, showing each control's wrapper
  // belongs to its own window.
  dialogs.calls.clear();
  dialogs.owners.clear();
  click(menuItem(*before->bars(), cmdAbout));
  click(toolbarButton(*after->bars(), cmdAbout));
  click(toolbarButton(*inspector->bars(), cmdAbout));
  EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"about", "about", "about"}));
  EXPECT_EQ(dialogs.owners,
            (std::vector<std::uintptr_t>{before->WindowHandle(), after->WindowHandle(),
                                         inspector->WindowHandle()}));
}

TEST_F(ToolbarTest, MessageWindowOfAMailBeingWrittenGetsNothing) {
  env.writeUserIni(kSetup);
  openExplorer();
  start();
  // A saved draft displayed opens a message window of a mail being written, which must get neither
  // pop-up nor tool bar.
  auto draft = f.folder(olFolderDrafts)->Items()->Add(olMailItem);
  draft->SetSubject("draft");
  draft->Save();
  draft->Display(false);
  f.pump();
  ASSERT_EQ(f.host().inspectors().size(), 1u);
  auto bars = f.host().inspectors().front()->bars();
  EXPECT_FALSE(hasPopup(*bars));
  EXPECT_FALSE(hasToolbar(*bars));
}

TEST_F(ToolbarTest, SwitchesOfTheWindowsControls) {
  struct Case {
    const char* name;
    const char* options;
    bool controls;  // pop-up and tool bar exist
    bool faces;
    bool followsSelection;  // tool-bar buttons change with the selection
  };
  const Case cases[] = {
      {"defaults", "", true, true, true},
      {"disablepulldown", "disablepulldown=1\r\n", false, false, false},
      {"disabletoolbar", "disabletoolbar=1\r\n", true, true, false},
      {"disclpmani", "disclpmani=1\r\n", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Restarts the fixture inside the test; closing the explorers first makes each case open a
    // fresh window.
    TearDown();  // a fresh add-in and fresh windows for each case
    connected = false;
    for (auto& window : f.host().explorers()) window->Close();
    f.pump();
    SetUp();
    // Each case appends its option line under "[extraoption]"; the defaults case appends nothing.
    env.writeUserIni(std::string(kSetup) + "[extraoption]\r\n" + c.options);
    auto mail = f.deliver("From: a@b.example\r\nSubject: s\r\n\r\nb\r\n");
    auto e = openExplorer();
    auto& clipboard = f.app()->Services().GetClipboard();
    // The clipboard holds the user's text before start, to check that face painting leaves it
    // alone.
    clipboard.Clear();
    clipboard.SetText("the user's text");
    start();
    auto bars = e->bars();
    EXPECT_EQ(hasPopup(*bars), c.controls);
    EXPECT_EQ(hasToolbar(*bars), c.controls);
    // With disablepulldown neither pop-up nor tool bar exists, so the remaining checks are
    // skipped.
    if (!c.controls) continue;
    auto info = QueryInterface<CommandBarButton>(toolbarButton(*bars, cmdInfo));
    EXPECT_EQ(info->Face() != nullptr, c.faces);
    // With faces the tool-bar button's caption is empty; with disclpmani it carries the command's
    // caption instead.
    EXPECT_EQ(info->Caption(), c.faces ? "" : CommandButtons().Button(cmdInfo).Caption);
    EXPECT_EQ(QueryInterface<CommandBarButton>(menuItem(*bars, cmdInfo))->Face() != nullptr,
              c.faces);
    if (c.faces) {
      EXPECT_EQ(info->Face()->Width(), TButtonFaces::kFaceSize);
      EXPECT_EQ(info->Face()->Height(), TButtonFaces::kFaceSize);
    }
    // The Picture path never touches the clipboard.
    EXPECT_EQ(clipboard.Text(), "the user's text");
    EXPECT_FALSE(clipboard.Bitmap());

    // Nothing selected: only the always enabled commands stay enabled (the menu follows).
    e->select({});
    f.pump();
    EXPECT_FALSE(menuItem(*bars, cmdInfo)->Enabled());
    EXPECT_TRUE(menuItem(*bars, cmdSetup)->Enabled());
    EXPECT_EQ(info->Enabled(), !c.followsSelection);
    // Selecting the mail enables Info in the menu and on the tool bar in every case.
    select(*e, {mail});
    EXPECT_TRUE(menuItem(*bars, cmdInfo)->Enabled());
    EXPECT_TRUE(info->Enabled());
  }
}

TEST_F(ToolbarTest, AContactFolderDisablesWhatNeedsAMail) {
  env.writeUserIni(kSetup);
  auto e = openExplorer();
  start();
  auto mail = f.deliver("From: a@b.example\r\nSubject: s\r\n\r\nb\r\n");
  select(*e, {mail});
  auto bars = e->bars();
  EXPECT_TRUE(toolbarButton(*bars, cmdWhitelistFrom)->Enabled());
  // A contact folder's default item type is not mail, so each visible menu item must be enabled
  // exactly when its command is AlwaysEnabled.
  e->SetCurrentFolder(f.folder(olFolderContacts));
  f.pump();
  for (int c = 0; c < kCommandCount; ++c) {
    const TCommandButton& b = CommandButtons().Button(c);
    if (!b.Visible) continue;
    SCOPED_TRACE(b.Caption);
    EXPECT_EQ(menuItem(*bars, c)->Enabled(), b.AlwaysEnabled);
  }
  // The disabled face differs from the enabled one.
  auto button = QueryInterface<CommandBarButton>(toolbarButton(*bars, cmdWhitelistFrom));
  EXPECT_FALSE(button->Enabled());
  ASSERT_TRUE(button->Face());
  // Keeps the disabled face's pixels; after returning to the inbox and selecting a mail the
  // enabled face must differ.
  auto disabled = button->Face()->Pixels();
  e->SetCurrentFolder(f.folder(olFolderInbox));
  select(*e, {f.folder(olFolderInbox)->Items()->Item(1)});
  ASSERT_TRUE(button->Enabled());
  EXPECT_NE(button->Face()->Pixels(), disabled);
}

TEST_F(ToolbarTest, OldIconsPasteFacesAndRestoreTheClipboardExactly) {
  env.writeUserIni(std::string(kSetup) + "[extraoption]\r\nuseOL2kiconsinOLXP=1\r\n");
  auto& clipboard = f.app()->Services().GetClipboard();
  clipboard.Clear();
  // Built with an explicit length so the embedded NUL byte stays in the string; together with the
  // RTF it checks a byte-exact restore.
  const std::string text("caf\xE9 \x01\r\nzwei\0drei", 16);
  clipboard.SetText(text);
  clipboard.SetRtf("{\\rtf1 x}");
  auto e = openExplorer();
  start();
  auto button = QueryInterface<CommandBarButton>(toolbarButton(*e->bars(), cmdSetup));
  ASSERT_TRUE(button->Face());
  // The old-icons option pastes faces through the clipboard instead of setting Picture.
  EXPECT_FALSE(button->Picture());  // pasted, not set
  EXPECT_EQ(button->Style(), msoButtonIconAndCaption);
  EXPECT_EQ(clipboard.Text(), text);
  EXPECT_EQ(clipboard.Rtf(), "{\\rtf1 x}");
  EXPECT_FALSE(clipboard.Bitmap());  // emptied before restoring

  // A selection change that repaints faces uses one saver for all buttons.
  auto mail = f.deliver("From: a@b.example\r\nSubject: s\r\n\r\nb\r\n");
  // The selection change repaints faces; the shared saver must still leave the user's text and no
  // bitmap.
  select(*e, {mail});
  EXPECT_EQ(clipboard.Text(), text);
  EXPECT_FALSE(clipboard.Bitmap());
}

TEST(SaveClipboard, RestoresExactlyWhatWasThere) {
  HostFixture f;
  auto& clipboard = f.app()->Services().GetClipboard();
  struct Case {
    const char* name;
    bool text, rtf, bitmap;
  };
  const Case cases[] = {{"empty", false, false, false},
                        {"empty text", true, false, false},
                        {"text and rtf", true, true, false},
                        {"bitmap only", false, false, true}};
  auto bitmap = std::make_shared<PictureDisp>(1, 1, std::vector<std::uint32_t>{0x123456});
  // Each case starts from a cleared clipboard holding the listed formats; the saver must bring
  // back exactly those.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clipboard.Clear();
    if (c.text) clipboard.SetText("");
    if (c.rtf) clipboard.SetRtf("{\\rtf1}");
    if (c.bitmap) clipboard.SetBitmap(bitmap);
    TSaveClipboard saver(clipboard);
    saver.Restore();  // before Save: nothing happens
    saver.Save();
    // Overwrites the clipboard with face-like content between Save and Restore.
    clipboard.Clear();
    clipboard.SetText("face");
    clipboard.SetBitmap(std::make_shared<PictureDisp>(1, 1, std::vector<std::uint32_t>{0}));
    saver.Restore();
    EXPECT_EQ(clipboard.HasText(), c.text);
    // Empty in every case, either as empty text or as no text at all.
    EXPECT_EQ(clipboard.Text(), "");
    EXPECT_EQ(clipboard.HasRtf(), c.rtf);
    // Compared by pointer: the very bitmap object saved must come back.
    EXPECT_EQ(clipboard.Bitmap(), c.bitmap ? bitmap : nullptr);
  }
}

TEST(ButtonFaces, CacheHoldsPairsAndMakesFacesOnceFull) {
  TButtonFaces faces;
  auto face = TButtonFaces::MakeFace("setup", 0xF0F0F0);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->Pixels().front(), 0xF0F0F0u);  // the background takes the button colour
  EXPECT_FALSE(TButtonFaces::MakeFace("nosuchpicture", 0xF0F0F0));

  EXPECT_TRUE(faces.AddBMP("Setup...", face));
  // One caption adds an enabled and a disabled face, so the mark is 2.
  EXPECT_EQ(faces.HighMark(), 2);
  EXPECT_TRUE(faces.AddBMP("Setup...", face));  // known name: nothing added
  EXPECT_EQ(faces.HighMark(), 2);
  EXPECT_EQ(faces.FindBmp("Setup...", true), face);
  auto disabled = faces.FindBmp("Setup...", false);
  ASSERT_TRUE(disabled);
  // The disabled face turns each pixel within distance 20 of the background colour white and keeps
  // all others.
  for (size_t i = 0; i < face->Pixels().size(); ++i) {
    const bool near = ColorDistance(face->Pixels()[i], face->Pixels().front()) < 20;
    EXPECT_EQ(disabled->Pixels()[i], near ? 0xFFFFFFu : face->Pixels()[i]) << i;
  }
  // Fills the cache to kCacheSize / 2 captions, two entries each; one more caption is refused and
  // cannot be found.
  for (int i = 1; i < TButtonFaces::kCacheSize / 2; ++i)
    EXPECT_TRUE(faces.AddBMP("caption " + std::to_string(i), face));
  EXPECT_FALSE(faces.AddBMP("one too many", face));
  EXPECT_FALSE(faces.FindBmp("one too many", true));

  // A control still gets the face when the cache is full.
  HostFixture f;
  auto e = f.host().openExplorer(f.host().defaultFolderId(olFolderInbox));
  auto button = QueryInterface<CommandBarButton>(
      e->CommandBars()->Item("Standard")->Controls()->Add(msoControlButton, {}, {}, {}, true));
  // With the cache full BmpToBtn still makes a face, identical to MakeFace on the button face
  // colour.
  BmpToBtn(faces, "about", "one too many", true, *button, false,
           f.app()->Services().GetClipboard());
  ASSERT_TRUE(button->Face());
  EXPECT_EQ(button->Face()->Pixels(),
            TButtonFaces::MakeFace("about", ButtonFaceColour())->Pixels());
}

// The windowed host draws the bars the add-in made: the tool bar's buttons and the pop-up's
// items of an explorer window run their commands.
TEST_F(ToolbarTest, TheWindowedHostDrawsTheBarsAndTheirClicksRunTheCommands) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "Qt's widget threads are not built for ThreadSanitizer";
#endif
  env.writeUserIni(kSetup);
  start();
  // Started before the windowed host and the explorer are made, so the window is drawn with the
  // add-in's bars.
  WindowedHost windows(f.hostPtr(), nullptr);
  auto explorer = openExplorer();
  ExplorerWindow* window = windows.windowOf(*explorer);
  ASSERT_TRUE(window);
  // Builds the Qt bars from the current command bars before reading them.
  window->commandBars().refresh();
  QToolBar* bar = window->commandBars().toolBar(kToolbarName);
  ASSERT_TRUE(bar);
  std::vector<std::string> tips;
  QAction* aboutButton = nullptr;
  for (QAction* a : bar->actions()) {
    // Separators come from the commands' group starts and carry no tooltip.
    if (a->isSeparator()) continue;
    tips.push_back(a->toolTip().toStdString());
    if (tips.back() == CommandButtons().Button(cmdAbout).Caption) aboutButton = a;
  }
  EXPECT_EQ(tips, expectedCaptions(false, true));

  QAction* popupEntry = popupAction(*window);
  ASSERT_TRUE(popupEntry);
  QMenu* popup = popupEntry->menu();
  QAction* aboutItem = nullptr;
  for (QAction* a : popup->actions())
    if (a->text().remove('&').toStdString() == CommandButtons().Button(cmdAbout).Caption)
      aboutItem = a;

  ASSERT_TRUE(aboutButton && aboutItem);
  dialogs.aboutResult = mrOk;
  dialogs.calls.clear();
  // Host and Qt events are pumped after each trigger so the click reaches the dispatcher before
  // the next one.
  aboutButton->trigger();
  f.pump();
  QCoreApplication::processEvents();
  aboutItem->trigger();
  f.pump();
  QCoreApplication::processEvents();
  f.pump();
  EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"about", "about"}));
}

#if !defined(__SANITIZE_THREAD__)
namespace {

// An explorer window of the windowed host with the add-in's bars, over an inbox of a few
// mails with one of them selected.
class BarsShot {
 public:
  BarsShot() {
    scene.setUp();
    scene.env.writeUserIni(kSetup);
    scene.start();
    windows = std::make_unique<WindowedHost>(scene.f.hostPtr(), nullptr);
    std::vector<std::shared_ptr<OutlookItem>> mail;
    const std::pair<const char*, const char*> mails[] = {
        {"Anna Berg <anna@office.example>", "Agenda for Monday"},
        {"Parcel Service <track@parcels.example>", "Your parcel is waiting"},
        {"Quick Money <offer@loans.example>", "Cheap loans, no questions asked"},
        {"Chess Club <news@club.example>", "Minutes of the club meeting"}};
    for (const auto& [from, subject] : mails) {
      mail.push_back(scene.f.deliver(std::string("From: ") + from +
                                     "\r\nTo: me@home.example\r\nSubject: " + subject +
                                     "\r\n\r\nText.\r\n"));
      // Advances the fake clock by 47 * 60000 between deliveries so each mail gets a different
      // time.
      scene.f.clock().advance(47 * 60000);
    }
    auto explorer = scene.openExplorer();
    // Selects the third mail.
    scene.select(*explorer, {mail[2]});
    window = windows->windowOf(*explorer);
    window->commandBars().refresh();
    QCoreApplication::processEvents();
  }
  ~BarsShot() {
    // The Qt windows go before the scene's host is torn down.
    windows.reset();
    scene.tearDown();
  }
  BarsShot(const BarsShot&) = delete;
  BarsShot& operator=(const BarsShot&) = delete;

  AddinUiScene scene;
  std::unique_ptr<WindowedHost> windows;
  ExplorerWindow* window = nullptr;
};

}  // namespace

VEL_SCREENSHOT(addin_toolbar) {
  // holdWindow keeps the scene alive for as long as the rendered window is held.
  auto shot = std::make_shared<BarsShot>();
  ExplorerWindow& window = *shot->window;
  return holdWindow(std::move(shot), window, [](QWidget& held) { fitIntoScreen(held); });
}

// The pop-up opened below its entry on the tool bar.
VEL_SCREENSHOT(addin_menu) {
  auto shot = std::make_shared<BarsShot>();
  ExplorerWindow& window = *shot->window;
  QAction* entry = popupAction(window);
  auto holder = holdWindow(std::move(shot), window, [](QWidget& held) { fitIntoScreen(held); });
  // Without the pop-up entry the plain window is returned.
  if (!entry) return holder;
  // Lays the window out first so the entry's tool-bar button has a position.
  renderWidget(*holder);  // lays the window out
  QWidget* button = nullptr;
  for (QToolBar* bar : window.findChildren<QToolBar*>())
    if (!button) button = bar->widgetForAction(entry);
  QMenu* menu = entry->menu();
  // Reparented as a child widget of the holder so it is drawn into the shot, placed at the bottom
  // left of its button or at the origin when no button was found.
  menu->setParent(holder.get(), Qt::Widget);
  menu->move(button ? button->mapTo(holder.get(), button->rect().bottomLeft()) : QPoint());
  menu->resize(menu->sizeHint());
  menu->show();
  menu->raise();
  return holder;
}
#endif
