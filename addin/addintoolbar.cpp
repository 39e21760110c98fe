/*
 * Builds and updates the add-in's controls in each host window: a pop-up menu in the window's
 * Standard bar and the add-in's own tool bar, both filled from the command table in CommandOrder.
 * Each button created here goes through wrap, which adds a TAddinOutlookButton to the owning
 * window's Buttons list and sends its click to the dispatcher. SelectionChanged later walks the
 * same controls and sets each one's enabled state from the current folder and selection. It
 * repaints changed faces through one clipboard saver, restored at the end. Host errors are caught
 * step by step and logged, so a failure only leaves the window without some controls.
 */
#include "addin/addintoolbar.h"

#include <random>

#include "addin/addinwindows.h"
#include "addin/saveclipboard.h"
#include "addin/velmorantplugin.h"
#include "core/base/loggingTS.h"
#include "dialogs/base/commandbuttons.h"

namespace vel {

namespace {

// Tags of pop-up items: the caption, "_" and a random number below this.
constexpr int kTagRandomLimit = 2147483647;

// Only logs when the dbgGUIInteraction debug flag is on; the exception paths call Log directly so
// they are written whatever the flags.
void trace(const std::string& text) {
  if (DebugOn(dbgGUIInteraction)) Log(text);
}

// Each call seeds a new generator from std::random_device, so no generator state is kept between
// calls; the result is a decimal string in [0, kTagRandomLimit - 1].
std::string randomTagNumber() {
  std::random_device seed;
  std::mt19937 generator(seed());
  return std::to_string(std::uniform_int_distribution<int>(0, kTagRandomLimit - 1)(generator));
}

// Throws HostError with E_POINTER when the plugin has no Application, so callers inside try blocks
// handle it like any other host failure.
mailhost::Clipboard& clipboardOf(TVelmorantPlugin& Plugin) {
  if (!Plugin.Application()) throw mailhost::HostError(mailhost::E_POINTER, "no Application");
  return Plugin.Application()->Services().GetClipboard();
}

// The command of a control the window's wrappers know; -1 for a control of no wrapper.
template <class Window>
int commandOfControl(const Window& window, const mailhost::CommandBarControl& control) {
  // Matches by identity: the wrapper's default interface pointer against the control's address as
  // a Dispatch, so a control read back from a bar maps to the wrapper made for it and, through its
  // Key, to its command.
  for (const auto& button : window.Buttons)
    if (button->DefaultInterface().get() == static_cast<const mailhost::Dispatch*>(&control))
      return CommandOfKey(button->Key);
  // UpdateButtons treats -1 as unknown and falls back to the caption lookup IsAlwaysEnabled.
  return -1;
}

}  // namespace

// Scans all kCommandCount commands; with duplicate captions the lower command index decides, and
// an unknown caption gives false, which ties the control to the selection.
bool IsAlwaysEnabled(const std::string& Caption) {
  for (int i = 0; i < kCommandCount; ++i)
    if (CommandButtons().Button(i).Caption == Caption)
      return CommandButtons().Button(i).AlwaysEnabled;
  return false;
}

// m_dispatcher is built from *m_dialogs in the initializer list, so m_dialogs has to stay declared
// before m_dispatcher in the class.
TAddinToolbar::TAddinToolbar(std::unique_ptr<TAddinDialogs> Dialogs)
    : m_dialogs(Dialogs ? std::move(Dialogs) : std::make_unique<TAddinDialogs>()),
      m_dispatcher(*m_dialogs) {}

TAddinToolbar::~TAddinToolbar() = default;

// This and the next two methods forward unchanged to the dialog factory.
void TAddinToolbar::LoadFormIcon(const char* ResourceName) {
  m_dialogs->LoadFormIcon(ResourceName);
}

void TAddinToolbar::SetHelpCallback() {
  m_dialogs->SetHelpCallback();
}

void TAddinToolbar::RunFirstStart(const std::shared_ptr<mailhost::Application>& App) {
  m_dialogs->RunFirstStart(App);
}

void TAddinToolbar::wrap(TVelmorantPlugin& Plugin, TOwner Owner,
                         const std::shared_ptr<mailhost::CommandBarButton>& Button,
                         const std::string& Key) {
  // The wrapper stores both owner pointers; the Install methods build TOwner with exactly one of
  // them set.
  auto wrapper =
      std::make_unique<TAddinOutlookButton>(Button, Owner.Inspector, Key, Owner.Explorer);
  // Captures this and Plugin by reference, so the handler is only valid while the toolbar and the
  // plugin outlive the wrapper; the cast of Sender holds because wrap only gives this handler to
  // TAddinOutlookButton wrappers.
  wrapper->OnClick = [this, &Plugin](TOutlookCommandBarButton& Sender,
                                     std::shared_ptr<mailhost::CommandBarButton> Ctrl,
                                     bool& CancelDefault) {
    m_dispatcher.OnVelmorantCMD(Plugin, static_cast<TAddinOutlookButton&>(Sender), Ctrl,
                                CancelDefault);
  };
  // The inspector wins when set; otherwise Explorer is dereferenced, so one of the two must be
  // non-null.
  if (Owner.Inspector)
    Owner.Inspector->Buttons.push_back(std::move(wrapper));
  else
    Owner.Explorer->Buttons.push_back(std::move(wrapper));
}

std::shared_ptr<mailhost::CommandBarControl> TAddinToolbar::Additem(
    TVelmorantPlugin& Plugin, TOwner Owner, mailhost::CommandBarControls& Parent,
    const std::string& Caption, const std::string& Icon, const std::string& Key, int Type,
    bool BeginGroup, bool Enabled) {
  // Host collections are 1-based. A caption already present makes the call add nothing and return
  // null, which keeps repeated installs from doubling controls.
  for (int i = 1; i <= Parent.Count(); ++i) {
    if (Parent.Item(i)->Caption() == Caption) {
      if (Owner.Explorer) trace("TVelmorantPlugin.InstallExplorerToolbar.Additem shortcut");
      return nullptr;
    }
  }
  auto control = Parent.Add(Type, {}, {}, {}, true);
  control->SetCaption(Caption);
  control->SetBeginGroup(BeginGroup);
  // The tag is the caption, an underscore and the random number, e.g. "About..._48213".
  control->SetTag(Caption + "_" + randomTagNumber());
  control->SetEnabled(Enabled);
  // Only buttons get a face and a wrapper; a pop-up fails this cast and is returned unwrapped.
  if (auto button = std::dynamic_pointer_cast<mailhost::CommandBarButton>(control)) {
    // Without an icon name or with FaceSwitch off the item shows its caption only.
    if (!Icon.empty() && Plugin.FaceSwitch())
      BmpToBtn(m_faces, Icon, Caption, Enabled, *button, Plugin.OldIcons(), clipboardOf(Plugin));
    wrap(Plugin, Owner, button, Key);
  }
  return control;
}

void TAddinToolbar::InstallExplorerControls(TVelmorantPlugin& Plugin, TAddinExplorer& Window) {
  TOwner owner{&Window, nullptr};
  // The tool bar is built before, and independently of, the pop-up; a failure below still leaves
  // it in place.
  buildOLToolbar(Plugin, owner);
  auto explorer = std::dynamic_pointer_cast<mailhost::Explorer>(Window.DefaultInterface());
  if (!explorer) return;
  std::shared_ptr<mailhost::CommandBar> standard;
  bool found = false;
  try {
    standard = explorer->CommandBars()->Item(kStandardBar);
    auto controls = standard->Controls();
    // Stops at the first control whose caption is the pop-up's, which means the pop-up is already
    // installed.
    for (int i = 1; i <= controls->Count() && !found; ++i) {
      const std::string caption = controls->Item(i)->Caption();
      trace("TVelmorantPlugin.InstallExplorerToolbar controlscaption=" + caption);
      found = caption == kPopupCaption;
    }
  } catch (...) {
    Log("TVelmorantPlugin.InstallExplorerToolbar Exception finding old button");
    // Any host failure while reading the Standard bar ends the install without a pop-up.
    return;  // no bar to put the pop-up in
  }
  if (found || !standard) return;
  auto popup = std::dynamic_pointer_cast<mailhost::CommandBarPopup>(
      Additem(Plugin, owner, *standard->Controls(), kPopupCaption, "", "",
              mailhost::msoControlPopup, true, true));
  if (!popup) return;
  const TCommandTable& table = CommandButtons();
  // Items are the Visible commands; they start enabled only when AlwaysEnabled, and
  // SelectionChanged enables the rest once a mail is selected. Sep becomes the item's BeginGroup.
  for (int command : table.CommandOrder()) {
    const TCommandButton& b = table.Button(command);
    if (b.Visible)
      Additem(Plugin, owner, *popup->Controls(), b.Caption, b.Icon, b.Key,
              mailhost::msoControlButton, b.Sep, b.AlwaysEnabled);
  }
}

void TAddinToolbar::InstallInspectorControls(TVelmorantPlugin& Plugin, TAddinInspector& Window) {
  TOwner owner{nullptr, &Window};
  auto inspector = std::dynamic_pointer_cast<mailhost::Inspector>(Window.DefaultInterface());
  if (!inspector) return;
  try {
    auto standard = inspector->CommandBars()->Item(kStandardBar);
    auto popup = std::dynamic_pointer_cast<mailhost::CommandBarPopup>(
        Additem(Plugin, owner, *standard->Controls(), kPopupCaption, "", "",
                mailhost::msoControlPopup, true, true));
    // Null when the Standard bar already has a control with the pop-up's caption; then no items
    // are added either.
    if (popup) {
      const TCommandTable& table = CommandButtons();
      for (int command : table.CommandOrder()) {
        const TCommandButton& b = table.Button(command);
        // A message window shows one mail, so every command applies.
        if (b.Visible && !b.ExplorerOnly)
          Additem(Plugin, owner, *popup->Controls(), b.Caption, b.Icon, b.Key,
                  mailhost::msoControlButton, b.Sep, true);
      }
    }
  } catch (...) {
    Log("TVelmorantPlugin.InstallInspectorControls Exception popup");
    // The window goes without the pop-up.
  }
  // Also runs after a failed pop-up install, since the catch above does not return.
  if (Plugin.PullDownOn()) buildOLToolbar(Plugin, owner);
}

void TAddinToolbar::buildOLToolbar(TVelmorantPlugin& Plugin, TOwner Owner) {
  trace("TVelmorantPlugin.buildOLToolbar in");
  try {
    // Each window's own bars (never the active explorer's).
    std::shared_ptr<mailhost::CommandBars> bars;
    if (Owner.Inspector) {
      bars = mailhost::QueryInterface<mailhost::Inspector>(Owner.Inspector->DefaultInterface())
                 ->CommandBars();
    } else {
      bars = mailhost::QueryInterface<mailhost::Explorer>(Owner.Explorer->DefaultInterface())
                 ->CommandBars();
    }
    std::shared_ptr<mailhost::CommandBar> bar;
    // Walks from the last bar to the first and keeps overwriting, so among several bars with the
    // tool-bar name the one with the lowest index is used.
    for (int i = bars->Count(); i >= 1; --i) {
      auto candidate = bars->Item(i);
      if (candidate->Name() == kToolbarName) bar = candidate;
    }
    // Position and visibility are set only for a newly added bar; an existing bar keeps its own.
    if (!bar) {
      bar = bars->Add(mailhost::Variant(kToolbarName), {}, {}, false);
      bar->SetPosition(mailhost::msoBarTop);
      bar->SetVisible(true);
    }
    auto controls = bar->Controls();
    const TCommandTable& table = CommandButtons();
    for (int command : table.CommandOrder()) {
      const TCommandButton& b = table.Button(command);
      // Skips commands not meant for the bar, and explorer-only commands in a message window.
      if (!b.Bar || (b.ExplorerOnly && !Owner.Explorer)) continue;
      bool exists = false;
      // Presence is checked by tooltip, because a button with a face has an empty caption;
      // repeated calls add only the missing buttons.
      for (int i = 1; i <= controls->Count() && !exists; ++i)
        exists = controls->Item(i)->TooltipText() == b.Caption;
      if (exists) continue;
      trace(".TVelmorantPlugin.buildOLToolbar create button=" + b.Caption);
      // Per-button try: one failing button is logged and the remaining commands are still added.
      try {
        auto button = mailhost::QueryInterface<mailhost::CommandBarButton>(
            controls->Add(mailhost::msoControlButton, {}, {}, {}, true));
        // With FaceSwitch on the caption stays empty and the tooltip carries the name, so a
        // command without an icon shows neither face nor text; with it off the caption shows the
        // name.
        button->SetCaption("");
        button->SetTooltipText(b.Caption);
        button->SetStyle(mailhost::msoButtonIconAndCaption);
        if (Plugin.FaceSwitch()) {
          if (!b.Icon.empty())
            BmpToBtn(m_faces, b.Icon, b.Caption, true, *button, Plugin.OldIcons(),
                     clipboardOf(Plugin));
        } else {
          button->SetCaption(b.Caption);
        }
        wrap(Plugin, Owner, button, b.Key);
        button->SetVisible(true);
      } catch (...) {
        Log("TVelmorantPlugin.buildOLToolbar Exception cmdbarbutton");
      }
    }
    trace("TVelmorantPlugin.buildOLToolbar out");
  } catch (...) {
    Log("TVelmorantPlugin.buildOLToolbar Exception bb");
  }
}

void TAddinToolbar::UpdateButtons(TVelmorantPlugin& Plugin, TAddinExplorer& Window,
                                  mailhost::CommandBarControls& Controls, bool IsPopup,
                                  bool MailFolder, bool MailSelected,
                                  std::unique_ptr<TSaveClipboard>& Shared) {
  for (int i = 1; i <= Controls.Count(); ++i) {
    auto control = Controls.Item(i);
    // Pop-up items are known by caption, tool-bar buttons by tooltip, matching how they were
    // built.
    const std::string name = IsPopup ? control->Caption() : control->TooltipText();
    const bool was = control->Enabled();
    const int command = commandOfControl(Window, *control);
    const bool always =
        command >= 0 ? CommandButtons().Button(command).AlwaysEnabled : IsAlwaysEnabled(name);
    // In a mail folder a control is enabled when always enabled or a mail is selected; elsewhere
    // only always-enabled ones are. Example: MailFolder true, MailSelected false, an ordinary
    // command gives now = false.
    const bool now = MailFolder ? always || MailSelected : always;
    // Unchanged controls are skipped, so they get no repaint and no clipboard use.
    if (now == was) continue;
    if (Plugin.FaceSwitch()) {
      auto button = std::dynamic_pointer_cast<mailhost::CommandBarButton>(control);
      // FindBmp picks the face for the new state; with no cached face only the enabled state
      // changes.
      if (auto face = m_faces.FindBmp(name, now); face && button) {
        // The saver is made on the first repaint and kept by the caller, so the pop-up and
        // tool-bar passes share one saver and the clipboard is saved once.
        if (!Shared) Shared = std::make_unique<TSaveClipboard>(clipboardOf(Plugin));
        PutBitmapOnButton(face, *button, Plugin.OldIcons(), Shared.get(), Shared->Clipboard());
      }
    }
    control->SetEnabled(now);
    control->SetVisible(false);
    control->SetVisible(true);
  }
}

void TAddinToolbar::SelectionChanged(TVelmorantPlugin& Plugin, TAddinExplorer& Window) {
  auto explorer = std::dynamic_pointer_cast<mailhost::Explorer>(Window.DefaultInterface());
  if (!explorer) return;
  // Lives across both UpdateButtons passes and is restored once at the end.
  std::unique_ptr<TSaveClipboard> shared;
  try {
    std::shared_ptr<mailhost::MAPIFolder> folder;
    bool mailFolder = false;
    try {
      folder = explorer->CurrentFolder();
      if (!folder) trace("TVelmorantPlugin.OnSelectionChange no currentfolder");
      // A missing folder, a non-mail default item type or a host error all count as not a mail
      // folder.
      mailFolder = folder && folder->DefaultItemType() == mailhost::olMailItem;
    } catch (...) {
      Log("TVelmorantPlugin.OnSelectionChange Exception currentfolder");
      mailFolder = false;
    }
    bool mailSelected = false;
    try {
      auto selection = explorer->Selection();
      // Only the first selected item is checked; a selection that starts with a non-mail counts as
      // no mail selected.
      mailSelected = selection->Count() >= 1 &&
                     std::dynamic_pointer_cast<mailhost::MailItem>(selection->Item(1)) != nullptr;
    } catch (...) {
      Log("TVelmorantPlugin.OnSelectionChange Exception selection");
      mailSelected = false;
    }
    // The pop-up is updated only with PullDownOn and the tool bar only with ToolBarOn; a
    // switched-off part keeps its states as built.
    if (Plugin.PullDownOn()) {
      try {
        auto popup = mailhost::QueryInterface<mailhost::CommandBarPopup>(
            explorer->CommandBars()->Item(kStandardBar)->Controls()->Item(kPopupCaption));
        UpdateButtons(Plugin, Window, *popup->Controls(), true, mailFolder, mailSelected, shared);
      } catch (...) {
        Log("TVelmorantPlugin.OnSelectionChange Exception popup");
        // A window without the pop-up.
      }
    }
    if (Plugin.ToolBarOn()) {
      try {
        auto bar = explorer->CommandBars()->Item(kToolbarName);
        UpdateButtons(Plugin, Window, *bar->Controls(), false, mailFolder, mailSelected, shared);
      } catch (...) {
        Log("TVelmorantPlugin.OnSelectionChange Exception toolbar");
        // A window without the tool bar.
      }
    }
    // Restores only when some face was repainted, since only then was the saver created; a failed
    // restore is logged and ignored.
    if (shared) {
      try {
        shared->Restore();
      } catch (...) {
        Log("TVelmorantPlugin.OnSelectionChange Exception SaveClipboard.Restore");
      }
    }
  } catch (...) {
    Log("TVelmorantPlugin.OnSelectionChange Exception B");
  }
}

}  // namespace vel
