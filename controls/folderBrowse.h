// TBrowseForFolder: the non-visual folder chooser of a dialog. Execute() asks the folder
// chooser service (folderchooser.h) with Caption as title, StatusText (shown only with
// bf_statustext), FolderName preselected and Root as the top of browsing; on success the
// chosen path is in FolderName and its name in DisplayName; a cancel leaves both unchanged.
// The owner widget (the dialog) owns the chooser's window. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

namespace vel {

// The flag bits the system keeps (the shell's numbers).
enum TBrowseFlag : uint32_t {
  bf_BrowseForComputer = 0x1000,
  bf_BrowseForPrinter = 0x2000,
  bf_DontGoBelowDomain = 0x2,
  bf_statustext = 0x4,
  bf_ReturnFSanceStors = 0x8,
  bf_ReturnOnlyFSDIRS = 0x1,
  bf_EditBox = 0x10,
  bf_newstyle = 0x40,
};
using TBrowseFlags = uint32_t;

enum TBrowseLocation {
  bl_STANDART,
  bl_CUSTOM,
  bl_DESKTOP,
  bl_PROGRAMS,
  bl_CONTROLS,
  bl_PRINTERS,
  bl_PERSONAL,
  bl_FAVORITES,
  bl_STARTUP,
  bl_RECENT,
  bl_SENDTO,
  bl_BITBUCKET,
  bl_STARTMENU,
  bl_DESKTOPDIRECTORY,
  bl_DRIVES,
  bl_NETWORK,
  bl_NETHOOD,
  bl_FONTS,
  bl_TEMPLATES,
  bl_COMMON_STARTMENU,
  bl_COMMON_PROGRAMS,
  bl_COMMON_STARTUP,
  bl_COMMON_DESKTOPDIRECTORY,
  bl_APPDATA,
  bl_PRINTHOOD
};

class TBrowseForFolder : public QObject {
  Q_OBJECT

 public:
  static const QString kDefaultCaption;
  static const QString kDefaultStatusText;

  explicit TBrowseForFolder(QWidget* owner = nullptr);

  bool Execute();

  QString Caption() const { return m_caption; }
  void setCaption(const QString& c) { m_caption = c; }
  QString StatusText() const { return m_statusText; }
  void setStatusText(const QString& s) { m_statusText = s; }
  QString FolderName() const { return m_folderName; }
  void setFolderName(const QString& f) { m_folderName = f; }
  QString DisplayName() const { return m_displayName; }
  TBrowseFlags Flags() const { return m_flags; }
  void setFlags(TBrowseFlags f) { m_flags = f; }
  TBrowseLocation Root() const { return m_root; }
  void setRoot(TBrowseLocation r) { m_root = r; }
  // The folder a location stands for on this system (empty: the whole file system, or none).
  static QString rootFolder(TBrowseLocation location);

 private:
  QPointer<QWidget> m_owner;
  QString m_caption = kDefaultCaption;
  QString m_statusText = kDefaultStatusText;
  QString m_folderName = QStringLiteral("/");
  QString m_displayName;
  TBrowseFlags m_flags = 0;
  TBrowseLocation m_root = bl_STANDART;
};

}  // namespace vel
