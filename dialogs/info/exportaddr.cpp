/*
 * Gathers e-mail addresses from a list of host folders and hands them out as text.
 * ExportAddrToFile passes each entry/store pair to addFolder. addFolder uses the folder's default
 * item type to send every item either to addSender (the sender of a mail) or to addContact (the
 * three contact mail fields). All of them insert into one set ordered without regard to case, so
 * addresses that differ only in case keep the spelling inserted first. The set is then joined into
 * text for the clipboard or an atomically written file.
 */
#include "dialogs/info/exportaddr.h"

#include <memory>
#include <set>

#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"
#include "core/base/loggingTS.h"
#include "core/mail/headerobject.h"
#include "mailhost/api/mapi.h"
#include "mailhost/api/outlook.h"

namespace vel {

using namespace mailhost;

namespace {

using TAddressList = std::set<std::string, AnsiLessText>;

// The contact's e-mail fields, as the host names them.
constexpr const char* kContactMailFields[] = {"Email1Address", "Email2Address", "Email3Address"};

void addSender(const std::shared_ptr<OutlookItem>& item, TAddressList& list) {
  auto mail = QueryInterface<MailItem>(item);
  std::unique_ptr<SPropValue> value;
  // A failed property read, a missing value or an error value makes this mail add nothing.
  if (Failed(HrGetOneProp(*MessageOf(*mail), PR_SENDER_EMAIL_ADDRESS_A, value)) || !value ||
      value->isError())
    return;
  // An empty sender address is skipped rather than stored as an empty line.
  if (!value->bin.empty()) list.insert(value->bin);
}

void addContact(const std::shared_ptr<OutlookItem>& item, TAddressList& list) {
  auto contact = QueryInterface<ContactItem>(item);
  for (const char* field : kContactMailFields) {
    if (!contact->HasMember(field)) continue;
    const std::string address = contact->GetProperty(field).toString();
    // Only text holding '@' counts, so an empty field or a plain name adds nothing.
    if (address.find('@') != std::string::npos) list.insert(address);
  }
}

void addFolder(NameSpace& ns, const std::string& entryId, const std::string& storeId,
               TAddressList& list) {
  std::shared_ptr<MAPIFolder> folder = ns.GetFolderFromID(entryId, Variant(storeId));
  const int type = folder->DefaultItemType();
  // A folder whose default item type is neither mail nor contact is skipped whole, before any of
  // its items is read.
  if (type != olMailItem && type != olContactItem) return;
  std::shared_ptr<Items> items = folder->Items();
  const int count = items->Count();
  // The host's item collection is indexed from 1 to Count inclusive.
  for (int i = 1; i <= count; ++i) {
    try {
      // An exception while reading one item ends at this try, so the loop goes on with the next
      // item.
      std::shared_ptr<OutlookItem> item = items->Item(i);
      if (type == olMailItem)
        addSender(item, list);
      else
        addContact(item, list);
    } catch (const std::exception&) {
      // An item that is no mail (or no contact) or can't be read adds nothing.
    }
  }
}

}  // namespace

bool ExportAddrToFile(Application& App, const std::string& Target,
                      const std::vector<std::string>& EntryIDs,
                      const std::vector<std::string>& StoreIDs) {
  try {
    TAddressList list;
    std::shared_ptr<NameSpace> ns = App.GetNamespace("MAPI");
    // The loop stops at the shorter of the two lists, so an extra entry ID or store ID is ignored.
    for (size_t i = 0; i < EntryIDs.size() && i < StoreIDs.size(); ++i)
      addFolder(*ns, EntryIDs[i], StoreIDs[i], list);
    // An empty set returns false before the target is touched, so an existing file or clipboard
    // text stays as it was.
    if (list.empty()) return false;
    const std::string_view clip = kClipboardTarget;
    if (Target.starts_with(clip)) {
      // Example: the target ":clipbrd:, " leaves ", " as separator, so a@x and b@x become "a@x,
      // b@x, ". The separator follows every address, the last one too.
      std::string separator = Target.substr(clip.size());
      if (separator.empty()) separator = "\r\n";
      std::string text;
      for (const std::string& address : list) text += address + separator;
      // A clipboard failure is caught here, so it gets its own log message before returning false.
      try {
        App.Services().GetClipboard().SetText(text);
      } catch (const std::exception&) {
        Log("ExportAddrToFile Exception Clipboard");
        return false;
      }
      return true;
    }
    std::string text;
    // For a file, each address always ends with CR LF, whatever the target's text.
    for (const std::string& address : list) text += address + "\r\n";
    WriteFileAtomic(Target, text);
    return true;
  } catch (const std::exception&) {
    Log("ExportAddrToFile exception");
    return false;
  }
}

}  // namespace vel
