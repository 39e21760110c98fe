/*
 * Builds the page in three groups: how spam is distributed into subfolders, a sound for mail that
 * is not spam, and a list of further folders to watch. Most controls are bound to userini keys
 * through the context's binder, so LoadPage and SavePage only move the watch-folder list between
 * the data and the widget. UpdateControls runs on changes of the style, the sound checkbox and the
 * sound file. It enables the dependent controls and opens or closes the sound player. m_texts
 * pairs widgets with numbers and is handed out by LocalizeItems.
 */
#include "dialogs/settings/settingspagemorefolders.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/uitext.h"
#include "core/base/ansitext.h"
#include "core/base/pathutil.h"
#include "dialogs/base/filechooser.h"
#include "dialogs/settings/settingspagekit.h"
#include "dialogs/settings/soundplayer.h"

namespace vel {

using namespace pagekit;

TMoreFoldersPage::TMoreFoldersPage(TSettingsPageContext& context) : TSettingsPage(context) {
  const TBoundMakers bound(context.Binder());
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  layout->addLayout(top);

  auto* distribute = groupBox(this, "gbdistributefolders", " Distribute into subfolders ");
  auto* distLayout = static_cast<QVBoxLayout*>(distribute->layout());
  // Bound to a setting through the binder, so its value is loaded and saved outside LoadPage and
  // SavePage.
  m_style = bound.radioGroup(
      distribute, "rgspamdistribution", userini::MorespamDistribution, " Style ",
      {"all in one folder", "daily subfolders", "weekly subfolders", "monthly  subfolders"});
  m_treeType = bound.radioGroup(distribute, "rgtreetype", userini::MorespamDistriType,
                                " Subfolder Type ", {"Tree", "List"}, 2);
  // The Maximum vertical policy keeps the two-choice group from growing taller than it needs. It
  // is aligned to the top beside the style group.
  m_treeType->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* profile = bound.checkBox(distribute, "cbincludeprofilename", userini::MorespamProfileName,
                                 "include profile name");
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(m_style);
  kinds->addWidget(m_treeType, 0, Qt::AlignTop);
  distLayout->addLayout(kinds);
  distLayout->addWidget(profile);
  top->addWidget(distribute, 1);

  auto* media = groupBox(this, "gbmultimedia", " Multimedia ");
  auto* mediaLayout = static_cast<QVBoxLayout*>(media->layout());
  m_playSound = bound.checkBox(media, "cbplaysoundfile", userini::MorespamPlaySound,
                               "Play a sound if a NON Spam message arrives");
  m_soundFile = bound.lineEdit(media, "edfilenamesound", userini::MorespamMailSound);
  m_selectSound = button(media, "bselectsound", "...");
  m_selectSound->setFixedWidth(30);
  m_player = new TSoundPlayer(media);
  m_player->setObjectName("mpsound");
  auto* note = label(media, "lbnonspammessage",
                     "Don't forget to unassign the 'Incoming Mail' sound in Windows settings.");
  note->setWordWrap(true);
  mediaLayout->addWidget(m_playSound);
  // Stretch 1 on the first item gives the file name field all spare width, while the button and
  // the player keep their size.
  auto* soundRow = row(mediaLayout, {m_soundFile, m_selectSound, m_player});
  soundRow->setStretch(0, 1);
  mediaLayout->addWidget(note);
  mediaLayout->addStretch(1);
  top->addWidget(media, 1);

  auto* watches = groupBox(this, "gbaddfolders", " additional folder watches ");
  auto* watchLayout = static_cast<QVBoxLayout*>(watches->layout());
  auto* watchNote = label(watches, "Label8",
                          "By default, Velmorant OL only monitors the inbox. This monitoring "
                          "might fail, if you assign rules that move messages into a different "
                          "folder. Add extra folders to create additional monitors.");
  watchNote->setWordWrap(true);
  m_folders = new QListWidget(watches);
  m_folders->setObjectName("lbextrafolder");
  auto* add = button(watches, "baddfolder", "Add folder...");
  auto* remove = button(watches, "bremovefolder", "Remove");
  watchLayout->addWidget(watchNote);
  auto* listRow = new QHBoxLayout;
  listRow->addWidget(m_folders, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  listRow->addLayout(buttons);
  watchLayout->addLayout(listRow, 1);
  layout->addWidget(watches, 1);

  m_texts = {{distribute, 13110},  {m_style, 13120}, {m_treeType, 13170}, {profile, 13102},
             {m_playSound, 13200}, {note, 13210},    {media, 13220},      {watches, 13330},
             {watchNote, 1090},    {add, 1100},      {remove, 1110}};
  const auto styles = radios(m_style);
  // Each radio button gets its own number, 10 apart: the four style buttons get 13130, 13140,
  // 13150 and 13160.
  for (size_t i = 0; i < styles.size(); ++i)
    m_texts.push_back({styles[i], 13130 + 10 * static_cast<int>(i)});
  const auto types = radios(m_treeType);
  for (size_t i = 0; i < types.size(); ++i)
    m_texts.push_back({types[i], 13180 + 10 * static_cast<int>(i)});

  // Only the style buttons call UpdateControls, since the subfolder type enables nothing else.
  for (QRadioButton* r : styles)
    connect(r, &QRadioButton::toggled, this, [this] { UpdateControls(); });
  connect(m_playSound, &QCheckBox::toggled, this, [this] { UpdateControls(); });
  connect(m_soundFile, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
  onClick(m_selectSound, "bselectsoundClick", [this] { SelectSoundClick(); });
  onClick(remove, "bremovefolderClick", [this] { RemoveFolderClick(); });
  // Adding a folder is handled by the context's Windows object; this page does not add to the list
  // itself.
  onClick(add, "baddfolder", [this] { Context().Windows().AddWatchFolderClick(); });
}

void TMoreFoldersPage::LoadPage(const TSettingsData& Data) {
  std::vector<std::string> folders = Data.ExtraWatchers;
  // The folders are sorted with AnsiSortText before they are shown. SavePage reads them back in
  // shown order, so saving right after a load stores them sorted.
  AnsiSortText(folders);
  fillList(*m_folders, folders);
}

void TMoreFoldersPage::SavePage(TSettingsData& Data) {
  Data.ExtraWatchers = readList(*m_folders);
}

void TMoreFoldersPage::UpdateControls() {
  const auto styles = radios(m_style);
  // The subfolder type applies only when subfolders are used. It is disabled with the first style,
  // all in one folder, and also when the group has no radio buttons.
  m_treeType->setEnabled(!styles.empty() && !styles[0]->isChecked());
  const bool sound = m_playSound->isChecked();
  m_soundFile->setEnabled(sound);
  m_selectSound->setEnabled(sound);
  m_player->setEnabled(sound);
  // While sound is on, every change of the file name opens that file in the player; turning sound
  // off closes it.
  if (sound)
    m_player->Open(m_soundFile->text());
  else
    m_player->Close();
}

void TMoreFoldersPage::SelectSoundClick() {
  FileRequest request;
  request.filters = text("Audiofiles|*.wav");
  // The chooser starts in the folder of the current sound file, since ExtractFilePath drops the
  // file name.
  request.startFolder = ansiToQString(ExtractFilePath(qStringToAnsi(m_soundFile->text())));
  auto choice = fileChooser().chooseFile(this, request);
  // Nothing changes if the chooser is cancelled. A chosen path sets the text, whose textChanged
  // signal runs UpdateControls and so opens the new file when sound is on.
  if (choice) m_soundFile->setText(choice->path);
}

void TMoreFoldersPage::RemoveFolderClick() {
  // Deleting a QListWidgetItem removes it from its list. There is no question first, and with no
  // current item nothing happens. The change reaches the data only in SavePage.
  if (QListWidgetItem* item = m_folders->currentItem()) delete item;
}

}  // namespace vel
