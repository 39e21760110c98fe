// Numbered kinds of the host's object model (the values scripts and add-ins pass).
#pragma once

namespace mailhost {

// Default folders. The numbers also name the roles of the store's folders (folders table, column
// role), so the type holds the store's own role numbers -1 and 0 as well.
enum OlDefaultFolders : int {
  olFolderDeletedItems = 3,
  olFolderOutbox = 4,
  olFolderSentMail = 5,
  olFolderInbox = 6,
  olFolderContacts = 10,
  olFolderDrafts = 16
};
enum OlItemType { olMailItem = 0, olContactItem = 2, olPostItem = 6 };
enum OlUserPropertyType { olText = 1, olNumber = 3, olDateTime = 5, olYesNo = 6, olInteger = 20 };
enum OlSensitivity { olNormal = 0, olPersonal = 1, olPrivate = 2, olConfidential = 3 };
enum OlImportance { olImportanceLow = 0, olImportanceNormal = 1, olImportanceHigh = 2 };
enum OlObjectClass {
  olApplication = 0,
  olNamespace = 1,
  olFolder = 2,
  olExplorer = 34,
  olInspector = 35,
  olMail = 43,
  olContact = 40,
  olPost = 45,
  olReport = 46,
  olMeetingRequest = 53,
  olUserProperty = 39,
  olUserProperties = 38,
  olItems = 16,
  olFolders = 15,
  olExplorers = 60,
  olInspectors = 61,
  olSelection = 74
};
enum OlInspectorClose { olSave = 0, olDiscard = 1, olPromptForSave = 2 };

}  // namespace mailhost
