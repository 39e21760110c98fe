// The host's object model: Application, NameSpace, folders, items, user properties,
// explorer and inspector windows, selections.
//
// Every call may throw HostError. Objects are reference-counted (shared_ptr); the host keeps
// nothing alive for the caller. Any thread may call; the host serialises calls under one
// lock. Events (see events.h) arrive on the host's UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mailhost/api/commandbars.h"
#include "mailhost/api/dispatch.h"
#include "mailhost/api/events.h"
#include "mailhost/api/hostservices.h"
#include "mailhost/api/olenums.h"

namespace mailhost {

class NameSpace;
class MAPIFolder;
class Folders;
class Items;
class OutlookItem;
class UserProperties;
class UserProperty;
class Explorers;
class Explorer;
class Inspectors;
class Inspector;
class Selection;

class Application : public Dispatch, public ConnectionPointContainer {
 public:
  // Only "MAPI"; anything else fails.
  virtual std::shared_ptr<NameSpace> GetNamespace(const std::string& type) = 0;
  virtual std::shared_ptr<NameSpace> Session() = 0;
  virtual std::string Name() = 0;     // "Outlook"
  virtual std::string Version() = 0;  // "major.minor.build.revision"
  virtual std::shared_ptr<mailhost::Explorers> Explorers() = 0;
  virtual std::shared_ptr<mailhost::Inspectors> Inspectors() = 0;
  // Null when no explorer window is open.
  virtual std::shared_ptr<Explorer> ActiveExplorer() = 0;
  // The command bars of the active explorer; HostError when there is none.
  virtual std::shared_ptr<mailhost::CommandBars> CommandBars() = 0;
  virtual void Quit() = 0;
  virtual HostServices& Services() = 0;
};

class NameSpace : public Dispatch {
 public:
  virtual std::string Type() = 0;  // "MAPI"
  virtual std::shared_ptr<mailhost::Application> Application() = 0;
  // storeId empty (or an empty text): every store is searched. HostError when gone.
  virtual std::shared_ptr<OutlookItem> GetItemFromID(const std::string& entryId,
                                                     const Variant& storeId = {}) = 0;
  virtual std::shared_ptr<MAPIFolder> GetFolderFromID(const std::string& entryId,
                                                      const Variant& storeId = {}) = 0;
  // Of the default store; HostError for a kind the store lacks.
  virtual std::shared_ptr<MAPIFolder> GetDefaultFolder(OlDefaultFolders folderType) = 0;
  // One top folder per store.
  virtual std::shared_ptr<mailhost::Folders> Folders() = 0;
  // Leaves the host's own logon as it is.
  virtual void Logoff() = 0;
  // The MAPI session (MAPISession in mapi.h).
  virtual std::shared_ptr<Unknown> MAPIOBJECT() = 0;
  virtual std::string CurrentProfileName() = 0;
};

class Folders : public Dispatch {
 public:
  virtual int Count() = 0;
  virtual std::shared_ptr<MAPIFolder> Item(int index) = 0;                // 1-based
  virtual std::shared_ptr<MAPIFolder> Item(const std::string& name) = 0;  // missing: HostError
  // A new folder (type 6 mail, 10 contacts ...); HostError when the name exists.
  virtual std::shared_ptr<MAPIFolder> Add(const std::string& name, const Variant& type = {}) = 0;
  virtual std::shared_ptr<Dispatch> Parent() = 0;
};

class MAPIFolder : public Dispatch {
 public:
  virtual std::string Name() = 0;
  virtual void SetName(const std::string& name) = 0;
  virtual std::string EntryID() = 0;
  virtual std::string StoreID() = 0;
  // The parent folder, or the NameSpace above a store's top folder.
  virtual std::shared_ptr<Dispatch> Parent() = 0;
  virtual int DefaultItemType() = 0;  // OlItemType
  virtual std::shared_ptr<mailhost::Items> Items() = 0;
  virtual std::shared_ptr<mailhost::Folders> Folders() = 0;
  // Moves the folder to Deleted Items; for good when it lies there already.
  virtual void Delete() = 0;
  virtual int ShowItemCount() = 0;  // 0 none, 1 unread, 2 total
  virtual void SetShowItemCount(int v) = 0;
  virtual int UnReadItemCount() = 0;
};

// Live and 1-based: Count and Item(i) always show the folder as it is now, so deleting while
// walking by index shifts the indexes. Raises ItemsEvents (ItemAdd, ItemChange, ItemRemove).
class Items : public Dispatch, public ConnectionPointContainer {
 public:
  virtual int Count() = 0;
  virtual std::shared_ptr<OutlookItem> Item(int index) = 0;  // HostError out of range
  // A new unsaved item of the given OlItemType (Save puts it into this folder).
  virtual std::shared_ptr<OutlookItem> Add(const Variant& type = {}) = 0;
  virtual std::shared_ptr<Dispatch> Parent() = 0;
};

// What every item offers. The item's MAPI message (MAPIOBJECT) shares its properties: a value
// set on either is seen by the other at once; Save / SaveChanges store them.
class OutlookItem : public Dispatch {
 public:
  virtual int Class() = 0;  // OlObjectClass
  virtual std::shared_ptr<mailhost::Application> Application() = 0;
  virtual std::shared_ptr<MAPIFolder> Parent() = 0;
  // Empty until the item is first saved.
  virtual std::string EntryID() = 0;
  virtual std::string MessageClass() = 0;
  virtual void SetMessageClass(const std::string& v) = 0;
  virtual std::string Subject() = 0;
  virtual void SetSubject(const std::string& v) = 0;
  virtual std::string Body() = 0;
  virtual void SetBody(const std::string& v) = 0;
  virtual int Size() = 0;
  virtual DateTime CreationTime() = 0;
  virtual DateTime LastModificationTime() = 0;
  virtual int Sensitivity() = 0;
  virtual void SetSensitivity(int v) = 0;
  virtual int Importance() = 0;
  virtual void SetImportance(int v) = 0;
  virtual bool UnRead() = 0;
  virtual void SetUnRead(bool v) = 0;
  virtual std::string Categories() = 0;
  virtual bool Saved() = 0;
  virtual std::shared_ptr<mailhost::UserProperties> UserProperties() = 0;
  virtual void Save() = 0;
  // Moves the item to Deleted Items; for good when it lies there already.
  virtual void Delete() = 0;
  // The moved item, with a new EntryID; this object is then gone.
  virtual std::shared_ptr<OutlookItem> Move(std::shared_ptr<MAPIFolder> folder) = 0;
  // Opens an inspector window on the item.
  virtual void Display(bool modal = false) = 0;
  virtual std::shared_ptr<mailhost::Inspector> GetInspector() = 0;
  // The MAPI message (Message in mapi.h).
  virtual std::shared_ptr<Unknown> MAPIOBJECT() = 0;
};

// Message classes "IPM.Note" and below. The other read-only properties scripts ask for
// (billinginformation ... votingresponse) are read by name through GetProperty.
class MailItem : public OutlookItem {
 public:
  virtual bool Sent() = 0;
  virtual DateTime ReceivedTime() = 0;
  virtual DateTime SentOn() = 0;
  virtual std::string SenderName() = 0;
  virtual std::string SenderEmailAddress() = 0;
  virtual std::string To() = 0;
  virtual std::string CC() = 0;
  virtual std::string BCC() = 0;
  virtual std::string HTMLBody() = 0;
  virtual void SetHTMLBody(const std::string& v) = 0;
};

class ContactItem : public OutlookItem {
 public:
  virtual std::string FullName() = 0;
  virtual void SetFullName(const std::string& v) = 0;
  virtual std::string Email1Address() = 0;
  virtual void SetEmail1Address(const std::string& v) = 0;
  virtual std::string CompanyName() = 0;
  virtual void SetCompanyName(const std::string& v) = 0;
};

// "IPM.Post"
class PostItem : public OutlookItem {};
// "IPM.Schedule.Meeting..."
class MeetingItem : public OutlookItem {};
// "REPORT..."
class ReportItem : public OutlookItem {};

// In the order they were added. Names compare without regard to case.
class UserProperties : public Dispatch {
 public:
  virtual int Count() = 0;
  virtual std::shared_ptr<UserProperty> Item(int index) = 0;  // 1-based; HostError out of range
  // Null when there is none.
  virtual std::shared_ptr<UserProperty> Item(const std::string& name) = 0;
  virtual std::shared_ptr<UserProperty> Find(const std::string& name) = 0;
  // HostError when the name exists.
  virtual std::shared_ptr<UserProperty> Add(const std::string& name, int type = olText,
                                            bool addToFolderFields = false,
                                            const Variant& displayFormat = {}) = 0;
  virtual void Remove(int index) = 0;  // 1-based
};

class UserProperty : public Dispatch {
 public:
  virtual std::string Name() = 0;
  virtual int Type() = 0;  // OlUserPropertyType
  virtual Variant Value() = 0;
  virtual void SetValue(const Variant& v) = 0;
  virtual void Delete() = 0;
};

class Selection : public Dispatch {
 public:
  virtual int Count() = 0;
  virtual std::shared_ptr<OutlookItem> Item(int index) = 0;  // 1-based
};

// Raises ExplorersEvents (NewExplorer).
class Explorers : public Dispatch, public ConnectionPointContainer {
 public:
  virtual int Count() = 0;
  virtual std::shared_ptr<Explorer> Item(int index) = 0;  // 1-based
  // Opens a new explorer window on the folder.
  virtual std::shared_ptr<Explorer> Add(std::shared_ptr<MAPIFolder> folder,
                                        const Variant& displayMode = {}) = 0;
};

// Raises ExplorerEvents (Activate, FolderSwitch, BeforeFolderSwitch, SelectionChange, Close...).
class Explorer : public Dispatch, public ConnectionPointContainer {
 public:
  virtual std::string Caption() = 0;
  virtual std::shared_ptr<MAPIFolder> CurrentFolder() = 0;  // null when none
  // Raises BeforeFolderSwitch (a cancel keeps the old folder), then FolderSwitch.
  virtual void SetCurrentFolder(std::shared_ptr<MAPIFolder> folder) = 0;
  virtual std::shared_ptr<mailhost::Selection> Selection() = 0;
  virtual std::shared_ptr<mailhost::CommandBars> CommandBars() = 0;
  virtual void Activate() = 0;
  virtual void Close() = 0;
  // The window's handle (unique per window, never 0).
  virtual std::uintptr_t WindowHandle() = 0;
};

// Raises InspectorsEvents (NewInspector).
class Inspectors : public Dispatch, public ConnectionPointContainer {
 public:
  virtual int Count() = 0;
  virtual std::shared_ptr<Inspector> Item(int index) = 0;  // 1-based
  virtual std::shared_ptr<Inspector> Add(std::shared_ptr<OutlookItem> item) = 0;
};

// Raises InspectorEvents (Activate, Deactivate, Close).
class Inspector : public Dispatch, public ConnectionPointContainer {
 public:
  virtual std::string Caption() = 0;
  virtual std::shared_ptr<OutlookItem> CurrentItem() = 0;
  virtual std::shared_ptr<mailhost::CommandBars> CommandBars() = 0;
  virtual void Activate() = 0;
  virtual void Close(int saveMode = olDiscard) = 0;
  virtual std::uintptr_t WindowHandle() = 0;
};

}  // namespace mailhost
