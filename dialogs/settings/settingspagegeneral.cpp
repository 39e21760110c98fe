/*
 * Builds the general settings page: the main enable box, the handling of spam (mark the subject,
 * mark as read, move to a folder or delete at once) and the aging of old spam. Each control is
 * bound through the page binder to a userini key. The folder and cleanup buttons hand off to the
 * context's window actions. Toggling the move or delete radio button updates which folder controls
 * are usable, and choosing instant deletion outside loading asks first. On a no it restores the
 * previous radio choice, kept in m_moveCommitted. LoadPage rebuilds the subject combo so the
 * stored tag appears once, ahead of the two built-in tags.
 */
#include "dialogs/settings/settingspagegeneral.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/betterspin.h"
#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "dialogs/base/yesnodialog.h"
#include "dialogs/settings/settingspagekit.h"

namespace vel {

using namespace pagekit;

namespace {

// The two built-in subject tags; LoadPage keeps exactly these in the combo and removes every other
// item.
constexpr const char* kSpamTag = "**SPAM**";
constexpr const char* kReasonTag = "**$spamreason**";

}  // namespace

TGeneralPage::TGeneralPage(TSettingsPageContext& context) : TSettingsPage(context) {
  const TBoundMakers bound(context.Binder());
  auto* layout = new QVBoxLayout(this);
  m_enabled = bound.checkBox(this, "cbenabled", userini::UsermainEnabled, "enabled Velmorant OL");
  m_moreOptions = button(this, "bmorefolderoptions", "more folder options");
  row(layout, {m_enabled, nullptr, m_moreOptions});

  auto* spam = groupBox(this, "gbspamhandling", "");
  auto* grid = new QGridLayout;
  static_cast<QVBoxLayout*>(spam->layout())->addLayout(grid);
  m_markSubject =
      bound.checkBox(spam, "cmmarksubject", userini::UsermainMarkSubject, "Mark subject with:");
  // The combo's text, not an index, is bound to the spam id key, so any typed tag is stored.
  m_spamSubject = bound.bind(new QComboBox(spam), userini::UsermainSpamId, TBindKind::Text);
  m_spamSubject->setObjectName("edspamsubject");
  m_spamSubject->setEditable(true);
  // NoInsert keeps typed text out of the item list; only LoadPage adds the stored tag.
  m_spamSubject->setInsertPolicy(QComboBox::NoInsert);
  m_spamSubject->addItems({text(kSpamTag), text(kReasonTag)});
  m_markRead = bound.checkBox(spam, "cbmarkasread", userini::UsermainMarkRead, "Mark as read");
  grid->addWidget(m_markSubject, 0, 0);
  grid->addWidget(m_spamSubject, 0, 1, 1, 2);
  grid->addWidget(m_markRead, 0, 3);

  m_move = bound.radioButton(spam, "cbmoveintofolder", userini::UsermainMoveToFolder,
                             "move into folder:");
  m_folder = bound.lineEdit(spam, "edmovefolder", userini::UsermainTargetFolder);
  // Read-only, so the bound folder path is not typed in by hand.
  m_folder->setReadOnly(true);
  // Hidden label that carries the target folder id as bound text next to the shown path.
  auto* folderId = bound.bind(label(spam, "lbtargetfolderid", ""), userini::UsermainTargetFolderId,
                              TBindKind::Text);
  folderId->hide();
  m_selectFolder = button(spam, "bselectfolder", "Folders...");
  m_createFolder = button(spam, "bcreatedefaultspamfolder", "Create default folder");
  grid->addWidget(m_move, 1, 0);
  grid->addWidget(m_folder, 1, 1, 1, 2);
  grid->addWidget(m_selectFolder, 1, 3);
  grid->addWidget(m_createFolder, 2, 3);
  auto* number = bound.radioGroup(spam, "rgshowfoldernumber", userini::UsermainShowFolderNumber,
                                  " append to the folder name ",
                                  {"the number of unread items", "the total number of items"}, 2);
  grid->addWidget(number, 2, 1, 1, 2);
  m_delete = bound.radioButton(spam, "cbdeletespam", userini::UsermainInstantDelete,
                               "instantly and finally delete Spam");
  grid->addWidget(m_delete, 3, 0, 1, 3);
  // Column 2 takes the spare width, stretching the combo and path field that span columns 1 and 2.
  grid->setColumnStretch(2, 1);
  layout->addWidget(spam);

  auto* old = groupBox(this, "gboldspam", "");
  m_oldAfter = label(old, "Label44", "items are old after");
  auto* days = bound.spinEdit(old, "fsefinaldeletevalue", userini::UsermainAutoDeleteValue, 60);
  m_days = label(old, "Label24", "days");
  m_finallyDelete = bound.checkBox(old, "cbfinallydelete", userini::UsermainAutoDelete,
                                   "and will be deleted automatically");
  m_deleteNow = button(old, "bdeletespamnow", "Delete old items now!");
  row(static_cast<QVBoxLayout*>(old->layout()),
      {m_oldAfter, days, m_days, m_finallyDelete, nullptr, m_deleteNow});
  layout->addWidget(old);

  // Carried without a visible control.
  auto* fullRestore =
      bound.checkBox(this, "cbfullrestoreavail", userini::UsermainFullRestore, "allow full undo");
  fullRestore->hide();
  auto* logNotes =
      bound.checkBox(this, "cbcreatelognotes", userini::UsermainLogNotes, "create log notes");
  logNotes->hide();
  layout->addStretch(1);

  onClick(m_selectFolder, "bselectfolder", [this] { Context().Windows().bselectfolderClick(); });
  onClick(m_createFolder, "bcreatedefaultspamfolder",
          [this] { Context().Windows().CreateDefaultSpamFolder(); });
  onClick(m_deleteNow, "bdeletespamnow", [this] { Context().Windows().DeleteOldSpamNowClick(); });
  onClick(m_moreOptions, "bmorefolderoptionsClick",
          [this] { Context().ShowSheet("tsextrasmorefolderoptions"); });
  // Switching to move marks it as the committed choice, which deleteSpamChosen restores if instant
  // deletion is refused.
  connect(m_move, &QRadioButton::toggled, this, [this](bool on) {
    if (on) m_moveCommitted = true;
    UpdateControls();
  });
  connect(m_delete, &QRadioButton::toggled, this, [this](bool on) {
    // Only a switch to delete outside loading asks; a stored delete choice is loaded without a
    // question.
    if (on && !Context().Loading()) guarded("cbdeletespamClick", [this] { deleteSpamChosen(); });
    UpdateControls();
  });
}

// Pairs each control with its text number; the log-notes box has no member and is found by object
// name.
std::vector<TLocalizeItem> TGeneralPage::LocalizeItems() {
  return {{m_enabled, 1010},
          {m_markSubject, 1020},
          {m_move, 1030},
          {m_markRead, 1040},
          {m_delete, 1050},
          {m_finallyDelete, 1060},
          {m_days, 1070},
          {m_selectFolder, 1080},
          {findChild<QCheckBox*>("cbcreatelognotes"), 1120},
          {m_createFolder, 1130},
          {m_deleteNow, 1140},
          {m_moreOptions, 1150},
          {m_oldAfter, 1160}};
}

void TGeneralPage::LoadPage(const TSettingsData& Data) {
  // The stored tag is offered first (once).
  const QString stored = ansiToQString(Data.Value(userini::UsermainSpamId));
  // The edit text is saved before the items change, since removing items or inserting at 0 can
  // change it, and it is put back at the end.
  const QString shown = m_spamSubject->currentText();
  // Walks backwards so removing an item does not shift indices still to visit. Example: stored
  // "[junk]" gives the items "[junk]" and then the two tags; loading the same value again removes
  // it and reinserts it once.
  for (int i = m_spamSubject->count() - 1; i >= 0; --i)
    if (m_spamSubject->itemText(i) != text(kSpamTag) &&
        m_spamSubject->itemText(i) != text(kReasonTag)) {
      m_spamSubject->removeItem(i);
    }
  if (!stored.isEmpty() && m_spamSubject->findText(stored, Qt::MatchExactly) < 0)
    m_spamSubject->insertItem(0, stored);
  m_spamSubject->setEditText(shown);
}

void TGeneralPage::UpdateControls() {
  // While loading, the committed choice follows the stored state, so a later refused delete
  // returns to what was loaded.
  if (Context().Loading()) m_moveCommitted = m_move->isChecked();
  const bool move = m_move->isChecked();
  // The folder path, the folder button and the auto-delete box are usable only while spam is moved
  // into a folder.
  m_folder->setEnabled(move);
  m_selectFolder->setEnabled(move);
  m_finallyDelete->setEnabled(move);
}

void TGeneralPage::deleteSpamChosen() {
  const int answer = AskYesNo(kInstantDeleteQuestion, "instantly delete all Spam",
                              "This will delete every mail that Velmorant OL recognizes as "
                              "Spam.\r\nThis includes erroneous detected mails, too.\r\nYou "
                              "have been warned!",
                              false);
  // Yes keeps delete and clears the committed move.
  if (answer == mrYes) {
    m_moveCommitted = false;
    return;
  }
  // Taken back: the choice before.
  if (m_moveCommitted) {
    // Checking move unchecks delete through auto-exclusivity.
    m_move->setChecked(true);
  } else {
    // A checked auto-exclusive radio button ignores setChecked(false), so exclusivity is turned
    // off for the uncheck and back on, leaving neither radio checked.
    m_delete->setAutoExclusive(false);
    m_delete->setChecked(false);
    m_delete->setAutoExclusive(true);
  }
}

}  // namespace vel
