// ExternlSetupCall: the settings dialog opened from outside the mail client (the setup
// launcher pellokar calls the library's export of that name). It initializes COM and MAPI
// on the caller's thread, creates "Outlook.Application" (the mail host's object model over
// the mail profile, opened in this process when no host runs here: the folder named by
// VELMORANT_SETUP_PROFILE, else the default profile), hands it to the folder utilities and
// shows the settings without an owner window; their caption shows this library's version.
// Everything it made is released by RAII whatever happens: the folder utilities' cached Application
// is cleared before the Application goes, MAPI and COM are uninitialized, and a QApplication it had
// to create is destroyed (one that existed already is used and kept).
//
// A failure (no mail profile, a damaged store, ...) shows "Can't execute Velmorant.DLL, make
// Sure Outlook is started." titled "Velmorant OL -- External Setup" and also writes it to
// stderr. Without a display nothing is opened and stderr says so. The add-in's start-up has not
// run in this path: no log, no icon, no language; the help routine is installed for the
// settings (and stays installed).
//
// Unattended runs (tests, screenshots): with VELMORANT_AUTOCLOSE_MS set to a number of
// milliseconds, every modal window still open after that time is closed as by Esc and its
// title is written to stderr as "autoclose: <title>".
//
// Caller's thread; never throws.
#pragma once

#include <string>

namespace vel {

class TAddinDialogs;

constexpr const char* kExternalSetupCaption = "Velmorant OL -- External Setup";
constexpr const char* kExternalSetupFailed =
    "Can't execute Velmorant.DLL, make Sure Outlook is started.";
constexpr const char* kNoDisplayText = "no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen)";
constexpr const char* kAutoCloseVariable = "VELMORANT_AUTOCLOSE_MS";
// The mail profile folder the launcher was given (its --profile).
constexpr const char* kSetupProfileVariable = "VELMORANT_SETUP_PROFILE";

// The work of ExternlSetupCall; Dialogs: the windows' factory (the real one when null).
// Returns why the settings could not be shown (such as "no mail profile in <folder>"); empty
// when they were.
std::string ExternalSetup(TAddinDialogs* Dialogs = nullptr) noexcept;

// The export that does the same as ExternlSetupCall and tells the launcher the outcome: 0 when
// the settings were shown, 1 with the reason (cut to Size - 1 bytes, NUL-ended) otherwise.
constexpr const char* kExternalSetupResultEntry = "ExternlSetupCallResult";
using ExternalSetupResultFn = int (*)(char* Reason, unsigned long Size);

}  // namespace vel
