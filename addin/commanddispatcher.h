// TCommandDispatcher: what a click on one of the add-in's tool-bar buttons or menu items
// does (OnVelmorantCMD). The clicked control's wrapper names its command by the command's
// key, so a click finds its command whatever the captions' language or length. The
// dispatcher collects the selected mails of the button's window, runs the command (white and
// black lists, teaching BLAST, re-checks through the worker, user properties, moves back
// from the spam folder, or a window through the dialogs factory) and the follow-up commands
// a window asks for.
//
// Threads: the host's UI thread only; the worker and the BLAST thread are reached through
// their queues. Never throws: every failure is logged with its line and ends the click or
// the step it happened in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mailhost/api/commandbars.h"
#include "pipeline/messagekey.h"

namespace vel {

class TAddinDialogs;
class TAddinOutlookButton;
class TVelmorantPlugin;

// Question ids and texts (translation group of the yes/no dialog, item = id).
constexpr int kQuestionRecheckMessages = 100;
constexpr int kQuestionRecheckFolder = 102;
constexpr int kQuestionMarkSpam = 104;
constexpr int kQuestionRemoveIds = 106;
constexpr int kQuestionMoveBack = 108;

// Key prefixes handed to the worker: "+" or "!" and the marker byte 0xB0.
constexpr char kMarkedSpamPrefix[] = {kMarkerUserSpam, kMarkerKeepDeleted, '\0'};
constexpr char kRecheckPrefix[] = {kMarkerRecheck, kMarkerKeepDeleted, '\0'};

// What the program's user properties begin with (the commands remove them).
constexpr const char* kPropPrefix = "velmorant-";
constexpr const char* kNoSpamText = "This is no Spam.";

// Milliseconds a command runs before its busy animation shows.
constexpr int64_t kWaitAnimationDelayMs = 4000;

// True when the folder path lies in the spam folder: the same path or one below it, compared
// without regard to case and by whole path segments ("/P/Spam archive" is not in "/P/Spam").
bool IsInSpamFolder(const std::string& FolderPath, const std::string& SpamFolderName);

// The command number of a command key of the table; -1 when none has it.
int CommandOfKey(const std::string& Key);

class TCommandDispatcher {
 public:
  explicit TCommandDispatcher(TAddinDialogs& Dialogs) : m_dialogs(Dialogs) {}
  TCommandDispatcher(const TCommandDispatcher&) = delete;
  TCommandDispatcher& operator=(const TCommandDispatcher&) = delete;

  // The Click of every button wrapper; CancelDefault is left as it is.
  void OnVelmorantCMD(TVelmorantPlugin& Plugin, TAddinOutlookButton& Sender,
                      const std::shared_ptr<mailhost::CommandBarButton>& Ctrl,
                      bool& CancelDefault) noexcept;

 private:
  class TClick;
  TAddinDialogs& m_dialogs;
};

}  // namespace vel
