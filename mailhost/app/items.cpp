// Items of every class over their shared MessageData, and their user properties.
#include <algorithm>
#include <optional>

#include "core/base/ansitext.h"
#include "mailhost/app/objectmodel.h"
#include "mailhost/store/lzfu.h"
#include "mailhost/store/rtfsync.h"

namespace mailhost {
namespace {

// The "none" date of the object model (4501-01-01).
constexpr double kNoDate = 949998.0;

constexpr ULONG PR_ALTERNATE_RECIPIENT_ALLOWED = 0x0002000B;
constexpr ULONG PR_AUTO_FORWARDED = 0x0005000B;
constexpr ULONG PR_DEFERRED_DELIVERY_TIME = 0x000F0040;
constexpr ULONG PR_EXPIRY_TIME = 0x00150040;
constexpr ULONG PR_READ_RECEIPT_REQUESTED = 0x0029000B;
constexpr ULONG PR_RECIPIENT_REASSIGNMENT_PROHIBITED = 0x002B000B;
constexpr ULONG PR_RCVD_REPRESENTING_ENTRYID = 0x00430102;
constexpr ULONG PR_RCVD_REPRESENTING_NAME_A = 0x0044001E;
constexpr ULONG PR_REPLY_RECIPIENT_NAMES_A = 0x0050001E;
constexpr ULONG PR_DELETE_AFTER_SUBMIT = 0x0E01000B;
constexpr ULONG PR_COMPANY_NAME_A = 0x3A16001E;

// Item families chosen from the message class; each picks the interface class built in
// makeItemObject, the result of objectClass and which extra names has() accepts.
enum class Kind { Mail, Contact, Post, Meeting, Report, Other };

// Case-insensitive prefix test that lowercases both sides before comparing; a string shorter than
// the prefix never matches, so substr is never asked for more than s holds.
bool startsWithNoCase(const std::string& s, std::string_view prefix) {
  return s.size() >= prefix.size() &&
         vel::LowerCase(s.substr(0, prefix.size())) == vel::LowerCase(prefix);
}

// Classifies by prefix, so "IPM.Schedule.Meeting.Request" gives Meeting and "IPM.NoteX" still
// gives Mail. An empty class and a bare "ipm" in any case also count as Mail. Anything unmatched,
// such as "IPM.Appointment", becomes Other.
Kind kindOf(const std::string& messageClass) {
  if (messageClass.empty() || startsWithNoCase(messageClass, "IPM.Note") ||
      vel::LowerCase(messageClass) == "ipm")
    return Kind::Mail;
  if (startsWithNoCase(messageClass, "IPM.Contact")) return Kind::Contact;
  if (startsWithNoCase(messageClass, "IPM.Post")) return Kind::Post;
  if (startsWithNoCase(messageClass, "IPM.Schedule.Meeting")) return Kind::Meeting;
  if (startsWithNoCase(messageClass, "REPORT.")) return Kind::Report;
  return Kind::Other;
}

// Everything an item does, for every interface.
class ItemCore {
 public:
  // The host supplies the lock and the store, and the data holds the item's properties; both are
  // shared with every other object made for the same item, such as user property collections.
  ItemCore(std::shared_ptr<Host> host, std::shared_ptr<MessageData> data, Kind kind)
      : m_host(std::move(host)), m_data(std::move(data)), m_kind(kind) {}

  const std::shared_ptr<Host>& host() const { return m_host; }
  const std::shared_ptr<MessageData>& data() const { return m_data; }
  // The lock belongs to the host, so every item of one host serialises on the same recursive
  // mutex.
  std::recursive_mutex& lock() { return m_host->lock(); }
  // Called after taking the lock in every wrapper, so a deleted or moved item fails before any
  // property is read or written.
  void alive() { m_data->checkAlive(); }

  // Absent properties read as an empty string, with no error, so callers cannot tell a missing
  // value from an empty one.
  std::string str(ULONG tag) {
    auto v = m_data->get(tag);
    return v ? v->bin : std::string();
  }
  // The fallback is returned only when the tag is absent; a stored zero is returned as zero.
  std::int32_t num(ULONG tag, std::int32_t fallback) {
    auto v = m_data->get(tag);
    return v ? v->l : fallback;
  }
  bool flag(ULONG tag, bool fallback) {
    auto v = m_data->get(tag);
    return v ? v->l != 0 : fallback;
  }
  // A missing time or a zero file time both map to the object model's "none" date rather than to
  // the file-time epoch.
  DateTime date(ULONG tag) {
    auto v = m_data->get(tag);
    if (!v || v->li == 0) return DateTime{kNoDate};
    return fileTimeToDateTime(v->li);
  }
  // Decompressed RTF, or empty when the property is absent or its compressed data is corrupt; an
  // LzfuError is swallowed so reading a body never throws on bad RTF.
  std::string rtf() {
    auto v = m_data->get(PR_RTF_COMPRESSED);
    if (!v) return {};
    try {
      return lzfuDecompress(v->bin);
    } catch (const LzfuError&) {
      return {};
    }
  }

  // Other kinds, such as appointments, report the post class, matching makeItemObject, which also
  // builds a post object for them.
  int objectClass() {
    switch (m_kind) {
      case Kind::Mail:
        return olMail;
      case Kind::Contact:
        return olContact;
      case Kind::Post:
        return olPost;
      case Kind::Meeting:
        return olMeetingRequest;
      case Kind::Report:
        return olReport;
      case Kind::Other:
        break;
    }
    return olPost;
  }

  // An unset class reads as "IPM.Note", the same default kindOf applies to an empty class.
  std::string messageClass() {
    std::string c = str(PR_MESSAGE_CLASS_A);
    return c.empty() ? "IPM.Note" : c;
  }
  // Prefers the stored plain text and otherwise converts the RTF; when neither exists the result
  // is empty.
  std::string body() {
    if (auto v = m_data->get(PR_BODY_A)) return v->bin;
    std::string r = rtf();
    return r.empty() ? std::string() : textFromRtf(r);
  }
  // Same order as body(): stored HTML first, then HTML made from the RTF.
  std::string htmlBody() {
    if (auto v = m_data->get(PR_BODY_HTML_A)) return v->bin;
    std::string r = rtf();
    return r.empty() ? std::string() : htmlFromRtf(r);
  }
  // Keeps the three body forms consistent: the HTML copy is erased, so a later htmlBody() falls
  // back to HTML made from this text through the new RTF, and the RTF is marked in sync with the
  // text.
  void setBody(const std::string& text) {
    m_data->set(SPropValue::String(PR_BODY_A, text));
    m_data->erase(PR_BODY_HTML_A);
    m_data->set(SPropValue::Binary(PR_RTF_COMPRESSED, lzfuCompress(rtfFromText(text))));
    m_data->set(SPropValue::Bool(PR_RTF_IN_SYNC, true));
  }
  // Unlike setBody, all three forms are written here: the HTML, plain text taken from it and RTF
  // made from it.
  void setHtmlBody(const std::string& html) {
    m_data->set(SPropValue::String(PR_BODY_HTML_A, html));
    m_data->set(SPropValue::String(PR_BODY_A, textOfHtml(html)));
    m_data->set(SPropValue::Binary(PR_RTF_COMPRESSED, lzfuCompress(rtfFromHtml(html))));
    m_data->set(SPropValue::Bool(PR_RTF_IN_SYNC, true));
  }
  // An item without a flags property reads as unread, because the fallback of 0 has the read bit
  // clear.
  bool unread() { return (num(PR_MESSAGE_FLAGS, 0) & MSGFLAG_READ) == 0; }
  // Only the read bit changes; other flag bits are kept, and a missing flags property starts from
  // 0.
  void setUnread(bool v) {
    std::int32_t f = num(PR_MESSAGE_FLAGS, 0);
    f = v ? (f & ~std::int32_t(MSGFLAG_READ)) : (f | std::int32_t(MSGFLAG_READ));
    m_data->set(SPropValue::Long(PR_MESSAGE_FLAGS, f));
  }
  // Sent means the unsent bit is clear, so an item with no flags property counts as sent.
  bool sent() { return (num(PR_MESSAGE_FLAGS, 0) & MSGFLAG_UNSENT) == 0; }
  // Categories live in a named string property, so its id is fetched from the store on each call
  // and combined with the string type into a full tag.
  ULONG categoriesTag() {
    MAPINAMEID n;
    n.lpguid = PS_PUBLIC_STRINGS;
    n.ulKind = MNID_STRING;
    n.lpwstrName = "Keywords";
    return PROP_TAG(PT_STRING8, m_host->store().namedPropertyId(n, true));
  }

  // The folder is looked up afresh from the data's folder id each time, not cached.
  std::shared_ptr<MAPIFolder> parent() { return m_host->folderObject(m_data->folderId()); }

  void save() { m_data->save(); }

  // A never-saved item has no store record, so it is only marked gone. A stored item goes to its
  // store's Deleted Items folder; it is deleted outright when that folder is missing or already
  // contains it, so deleting twice empties it.
  void remove() {
    if (m_data->isNew()) {
      m_data->markGone();
      return;
    }
    MessageStore& store = m_host->store();
    auto rec = store.item(m_data->itemId());
    // The record can vanish through another object or session; this reports it instead of acting
    // on a stale id.
    if (!rec) throw HostError(MAPI_E_OBJECT_DELETED, "The item has been moved or deleted.");
    auto folder = store.folder(rec->folder);
    // When the record's folder no longer resolves, no Deleted Items folder is looked up and the
    // item is deleted permanently below.
    auto deleted = folder ? store.defaultFolder(folder->store, olFolderDeletedItems) : std::nullopt;
    if (!deleted || store.isWithin(rec->folder, deleted->id))
      store.deleteItem(rec->id);
    else
      store.moveItem(rec->id, deleted->id);
    // Reported under the old id in both cases, so other views drop the item whether it was moved
    // or destroyed.
    m_host->session().itemDeleted(rec->id);
  }

  // Checks run before any change: the target must be this host's folder and still exist, and the
  // item must already be stored. Unsaved edits are saved first so they travel with the record.
  std::shared_ptr<OutlookItem> move(const std::shared_ptr<MAPIFolder>& target) {
    auto f = std::dynamic_pointer_cast<FolderImpl>(target);
    if (!f) throw HostError(E_INVALIDARG, "not a folder of this host");
    if (!m_host->store().folder(f->id())) throw HostError(MAPI_E_NOT_FOUND, "the folder is gone");
    if (m_data->isNew()) throw HostError(E_FAIL, "save the item before moving it");
    if (m_data->dirty()) m_data->save();
    std::int64_t old = m_data->itemId();
    // The store returns the moved record with its id, which may differ from the old one; the
    // session is told the old id is gone and a new item object is built from the returned id,
    // while this object keeps its old data.
    ItemRecord rec = m_host->store().moveItem(old, f->id());
    m_host->session().itemDeleted(old);
    return m_host->itemById(rec.id);
  }

  // The four dispatch entry points below work on member names; has() decides which names belong to
  // this item kind, and the others call back into self for members that need the interface object.
  std::optional<Variant> get(std::string_view name, OutlookItem& self);
  bool put(std::string_view name, const Variant& v);
  std::optional<Variant> call(std::string_view name, std::vector<Variant>& args, OutlookItem& self);
  bool has(std::string_view name);

 private:
  const std::shared_ptr<Host> m_host;
  const std::shared_ptr<MessageData> m_data;
  const Kind m_kind;
};

// Names every item kind answers to, properties and methods alike.
const char* const kCommonNames[] = {"Application",
                                    "Class",
                                    "Parent",
                                    "EntryID",
                                    "MessageClass",
                                    "Subject",
                                    "Body",
                                    "Size",
                                    "CreationTime",
                                    "LastModificationTime",
                                    "Sensitivity",
                                    "Importance",
                                    "UnRead",
                                    "Categories",
                                    "Saved",
                                    "UserProperties",
                                    "MAPIOBJECT",
                                    "Save",
                                    "Delete",
                                    "Move",
                                    "Display",
                                    "Close",
                                    "GetInspector",
                                    "BillingInformation",
                                    "Companies",
                                    "Mileage",
                                    "OutlookVersion",
                                    "OutlookInternalVersion",
                                    "NoAging",
                                    "ConversationIndex",
                                    "ConversationTopic"};

// Extra names answered by mail, post, meeting and report items.
const char* const kMailNames[] = {"Sent",
                                  "ReceivedTime",
                                  "SentOn",
                                  "SenderName",
                                  "SenderEmailAddress",
                                  "To",
                                  "CC",
                                  "BCC",
                                  "HTMLBody",
                                  "FlagRequest",
                                  "ReceivedByEntryID",
                                  "ReceivedByName",
                                  "ReceivedOnBehalfOfEntryID",
                                  "ReceivedOnBehalfOfName",
                                  "ReminderSoundFile",
                                  "ReplyRecipientNames",
                                  "SentOnBehalfOfName",
                                  "VotingOptions",
                                  "VotingResponse",
                                  "FlagStatus",
                                  "RemoteStatus",
                                  "AlternateRecipientAllowed",
                                  "AutoForwarded",
                                  "DeleteAfterSubmit",
                                  "ReadReceiptRequested",
                                  "RecipientReassignmentProhibited",
                                  "ReminderOverrideDefault",
                                  "ReminderPlaySound",
                                  "ReminderSet",
                                  "Submitted",
                                  "DeferredDeliveryTime",
                                  "ExpiryTime",
                                  "FlagDueBy",
                                  "ReminderTime"};

// Extra names answered only by contact items.
const char* const kContactNames[] = {"FullName", "Email1Address", "CompanyName"};

// The Other kind gets only the common names, so mail members are absent on, for example,
// appointments.
bool ItemCore::has(std::string_view name) {
  for (auto n : kCommonNames)
    if (SameName(n, name)) return true;
  if (m_kind == Kind::Mail || m_kind == Kind::Post || m_kind == Kind::Meeting ||
      m_kind == Kind::Report)
    for (auto n : kMailNames)
      if (SameName(n, name)) return true;
  if (m_kind == Kind::Contact)
    for (auto n : kContactNames)
      if (SameName(n, name)) return true;
  return false;
}

// Returns nullopt for names this kind lacks and also for method names, which has() accepts but no
// branch below matches, so callers can go on to call().
std::optional<Variant> ItemCore::get(std::string_view name, OutlookItem& self) {
  if (!has(name)) return std::nullopt;
  std::string n = vel::LowerCase(name);
  // Names are matched through has() first and then compared in lowercase, so the branches below
  // must spell each name in lowercase.
  if (n == "application") return Variant(m_host->application());
  if (n == "class") return Variant(objectClass());
  if (n == "parent") return Variant(parent());
  if (n == "entryid") return Variant(m_data->entryId());
  if (n == "messageclass") return Variant(messageClass());
  if (n == "subject") return Variant(str(PR_SUBJECT_A));
  if (n == "body") return Variant(body());
  if (n == "htmlbody") return Variant(htmlBody());
  if (n == "size") return Variant(num(PR_MESSAGE_SIZE, 0));
  if (n == "creationtime") return Variant(date(PR_CREATION_TIME));
  if (n == "lastmodificationtime") return Variant(date(PR_LAST_MODIFICATION_TIME));
  if (n == "sensitivity") return Variant(num(PR_SENSITIVITY, olNormal));
  if (n == "importance") return Variant(num(PR_IMPORTANCE, olImportanceNormal));
  if (n == "unread") return Variant(unread());
  if (n == "categories") return Variant(str(categoriesTag()));
  if (n == "saved") return Variant(!m_data->dirty());
  if (n == "userproperties") return Variant(self.UserProperties());
  if (n == "mapiobject") return Variant(self.MAPIOBJECT());
  if (n == "getinspector") return Variant(self.GetInspector());
  // Keeps the version up to its second dot: "16.0.1234.5" gives "16.0". Without a second dot find
  // returns npos and substr keeps the whole string.
  if (n == "outlookversion") {
    std::string v = m_host->version();
    auto dot = v.find('.', v.find('.') + 1);
    return Variant(v.substr(0, dot));
  }
  // Reads the number after the second dot and adds 100000: "16.0.1234.5" gives atoi("1234.5") =
  // 1234, so 101234. With fewer than two dots the build is 0 and the result 100000.
  if (n == "outlookinternalversion") {
    std::string v = m_host->version();
    auto a = v.find('.');
    auto b = v.find('.', a + 1);
    int build = b == std::string::npos ? 0 : std::atoi(v.c_str() + b + 1);
    return Variant(100000 + build);
  }
  // Falls back to the subject when no conversation topic is stored.
  if (n == "conversationtopic") {
    std::string t = str(PR_CONVERSATION_TOPIC_A);
    return Variant(t.empty() ? str(PR_SUBJECT_A) : t);
  }
  // The binary index is returned as a hex string, the same form used below for the entry ids.
  if (n == "conversationindex") return Variant(vel::BinToHex(str(PR_CONVERSATION_INDEX)));
  // These names are accepted for every kind and always read as a fixed empty value, whatever the
  // item holds.
  if (n == "billinginformation" || n == "companies" || n == "mileage" || n == "flagrequest" ||
      n == "remindersoundfile" || n == "votingoptions" || n == "votingresponse")
    return Variant(std::string());
  if (n == "noaging" || n == "reminderoverridedefault" || n == "reminderplaysound" ||
      n == "reminderset" || n == "submitted")
    return Variant(false);
  if (n == "flagstatus" || n == "remotestatus") return Variant(0);
  if (n == "sent") return Variant(sent());
  if (n == "receivedtime") return Variant(date(PR_MESSAGE_DELIVERY_TIME));
  if (n == "senton") return Variant(date(PR_CLIENT_SUBMIT_TIME));
  if (n == "sendername") return Variant(str(PR_SENDER_NAME_A));
  if (n == "senderemailaddress") return Variant(str(PR_SENDER_EMAIL_ADDRESS_A));
  if (n == "to") return Variant(str(PR_DISPLAY_TO_A));
  if (n == "cc") return Variant(str(PR_DISPLAY_CC_A));
  if (n == "bcc") return Variant(str(PR_DISPLAY_BCC_A));
  if (n == "receivedbyentryid") return Variant(vel::BinToHex(str(PR_RECEIVED_BY_ENTRYID)));
  if (n == "receivedbyname") return Variant(str(PR_RECEIVED_BY_NAME_A));
  if (n == "receivedonbehalfofentryid")
    return Variant(vel::BinToHex(str(PR_RCVD_REPRESENTING_ENTRYID)));
  if (n == "receivedonbehalfofname") return Variant(str(PR_RCVD_REPRESENTING_NAME_A));
  if (n == "replyrecipientnames") return Variant(str(PR_REPLY_RECIPIENT_NAMES_A));
  if (n == "sentonbehalfofname") return Variant(str(PR_SENT_REPRESENTING_NAME_A));
  // Alternate recipients default to allowed when the flag is absent; the other flags below default
  // to false.
  if (n == "alternaterecipientallowed") return Variant(flag(PR_ALTERNATE_RECIPIENT_ALLOWED, true));
  if (n == "autoforwarded") return Variant(flag(PR_AUTO_FORWARDED, false));
  if (n == "deleteaftersubmit") return Variant(flag(PR_DELETE_AFTER_SUBMIT, false));
  if (n == "readreceiptrequested") return Variant(flag(PR_READ_RECEIPT_REQUESTED, false));
  if (n == "recipientreassignmentprohibited")
    return Variant(flag(PR_RECIPIENT_REASSIGNMENT_PROHIBITED, false));
  if (n == "deferreddeliverytime") return Variant(date(PR_DEFERRED_DELIVERY_TIME));
  if (n == "expirytime") return Variant(date(PR_EXPIRY_TIME));
  // Flag due date and reminder time are not read from the item; they always report the "none"
  // date.
  if (n == "flagdueby" || n == "remindertime") return Variant(DateTime{kNoDate});
  if (n == "fullname") return Variant(str(PR_DISPLAY_NAME_A));
  if (n == "email1address") return Variant(str(PR_EMAIL_ADDRESS_A));
  if (n == "companyname") return Variant(str(PR_COMPANY_NAME_A));
  return std::nullopt;  // methods
}

// Returns false only for names the item lacks, letting the caller's fallback handle them. Names it
// has but cannot write throw "read-only" instead, so a rejected write is never silently ignored.
bool ItemCore::put(std::string_view name, const Variant& v) {
  if (!has(name)) return false;
  std::string n = vel::LowerCase(name);
  if (n == "subject")
    m_data->set(SPropValue::String(PR_SUBJECT_A, v.toString()));
  else if (n == "body")
    setBody(v.toString());
  else if (n == "htmlbody")
    setHtmlBody(v.toString());
  else if (n == "messageclass")
    m_data->set(SPropValue::String(PR_MESSAGE_CLASS_A, v.toString()));
  else if (n == "unread")
    setUnread(v.toBool());
  else if (n == "sensitivity")
    m_data->set(SPropValue::Long(PR_SENSITIVITY, v.toInt()));
  else if (n == "importance")
    m_data->set(SPropValue::Long(PR_IMPORTANCE, v.toInt()));
  else if (n == "categories")
    m_data->set(SPropValue::String(categoriesTag(), v.toString()));
  else if (n == "fullname")
    m_data->set(SPropValue::String(PR_DISPLAY_NAME_A, v.toString()));
  else if (n == "email1address")
    m_data->set(SPropValue::String(PR_EMAIL_ADDRESS_A, v.toString()));
  else if (n == "companyname")
    m_data->set(SPropValue::String(PR_COMPANY_NAME_A, v.toString()));
  else
    throw HostError(DISP_E_MEMBERNOTFOUND, "property " + std::string(name) + " is read-only");
  // Every write only changes the in-memory data; nothing reaches the store until save().
  return true;
}

// Runs item methods, and for an argument-less name that is not a method falls back to get(), so
// "Subject()" read as a call still returns the subject.
std::optional<Variant> ItemCore::call(std::string_view name, std::vector<Variant>& args,
                                      OutlookItem& self) {
  if (!has(name)) return std::nullopt;
  std::string n = vel::LowerCase(name);
  if (n == "save") return self.Save(), Variant();
  if (n == "delete") return self.Delete(), Variant();
  if (n == "move") return Variant(self.Move(QueryInterface<MAPIFolder>(argAt(args, 0))));
  // A missing first argument counts as false; the value is passed on to Display.
  if (n == "display")
    return self.Display(argAt(args, 0).isEmpty() ? false : argAt(args, 0).toBool()), Variant();
  if (n == "close") {
    // Saves only when the first argument is present and equals olSave; any other value closes
    // without saving.
    if (!argAt(args, 0).isEmpty() && argAt(args, 0).toInt() == olSave) self.Save();
    return Variant();
  }
  if (n == "getinspector") return Variant(self.GetInspector());
  // This fallback is also reached for names get() already rejected, where get() returns nullopt
  // again and the caller moves to its own fallback.
  if (args.empty()) return get(name, self);
  return std::nullopt;
}

// One implementation class per interface; all behaviour sits in ItemCore.
template <class I>
class ItemImpl : public I {
 public:
  // Each interface gets its own ItemCore, so two objects made for the same MessageData share its
  // properties but not this wrapper.
  ItemImpl(std::shared_ptr<Host> host, std::shared_ptr<MessageData> data, Kind kind)
      : m_core(std::move(host), std::move(data), kind) {}

  ItemCore& core() { return m_core; }

  // has() only reads fixed tables and the kind, so the const_cast only lifts the method's missing
  // const.
  bool HasMember(std::string_view name) const override {
    return const_cast<ItemCore&>(m_core).has(name);
  }
  // Reads a property, then tries it as a method with no arguments, so reading a method name such
  // as "Save" runs that method; unknown names go to the base dispatcher.
  Variant GetProperty(std::string_view name) override {
    std::lock_guard lock(m_core.lock());
    m_core.alive();
    if (auto v = m_core.get(name, *this)) return *v;
    if (auto v = m_core.call(name, m_none, *this)) return *v;
    return Dispatch::GetProperty(name);
  }
  void PutProperty(std::string_view name, const Variant& value) override {
    std::lock_guard lock(m_core.lock());
    m_core.alive();
    // Read-only names never reach the fallback because put() throws for them.
    if (!m_core.put(name, value)) Dispatch::PutProperty(name, value);
  }
  // Core methods first, then the base dispatcher. The lock is recursive, so core code that calls
  // back into Save, Delete or Move on this object can take it again.
  Variant CallMethod(std::string_view name, std::vector<Variant>& args) override {
    std::lock_guard lock(m_core.lock());
    m_core.alive();
    if (auto v = m_core.call(name, args, *this)) return *v;
    return Dispatch::CallMethod(name, args);
  }

  // The typed accessors below each run one core step through locked(), so they share the same
  // locking and liveness check as the dispatch paths.
  int Class() override {
    return locked([&] { return m_core.objectClass(); });
  }
  std::shared_ptr<mailhost::Application> Application() override {
    return m_core.host()->application();
  }
  std::shared_ptr<MAPIFolder> Parent() override {
    return locked([&] { return m_core.parent(); });
  }
  std::string EntryID() override {
    return locked([&] { return m_core.data()->entryId(); });
  }
  std::string MessageClass() override {
    return locked([&] { return m_core.messageClass(); });
  }
  void SetMessageClass(const std::string& v) override {
    locked([&] {
      m_core.data()->set(SPropValue::String(PR_MESSAGE_CLASS_A, v));
      return 0;
    });
  }
  std::string Subject() override {
    return locked([&] { return m_core.str(PR_SUBJECT_A); });
  }
  void SetSubject(const std::string& v) override {
    locked([&] {
      m_core.data()->set(SPropValue::String(PR_SUBJECT_A, v));
      return 0;
    });
  }
  std::string Body() override {
    return locked([&] { return m_core.body(); });
  }
  void SetBody(const std::string& v) override {
    locked([&] {
      m_core.setBody(v);
      return 0;
    });
  }
  int Size() override {
    return locked([&] { return m_core.num(PR_MESSAGE_SIZE, 0); });
  }
  DateTime CreationTime() override {
    return locked([&] { return m_core.date(PR_CREATION_TIME); });
  }
  DateTime LastModificationTime() override {
    return locked([&] { return m_core.date(PR_LAST_MODIFICATION_TIME); });
  }
  int Sensitivity() override {
    return locked([&] { return m_core.num(PR_SENSITIVITY, olNormal); });
  }
  void SetSensitivity(int v) override {
    locked([&] {
      m_core.data()->set(SPropValue::Long(PR_SENSITIVITY, v));
      return 0;
    });
  }
  int Importance() override {
    return locked([&] { return m_core.num(PR_IMPORTANCE, olImportanceNormal); });
  }
  void SetImportance(int v) override {
    locked([&] {
      m_core.data()->set(SPropValue::Long(PR_IMPORTANCE, v));
      return 0;
    });
  }
  bool UnRead() override {
    return locked([&] { return m_core.unread(); });
  }
  void SetUnRead(bool v) override {
    locked([&] {
      m_core.setUnread(v);
      return 0;
    });
  }
  std::string Categories() override {
    return locked([&] { return m_core.str(m_core.categoriesTag()); });
  }
  bool Saved() override {
    return locked([&] { return !m_core.data()->dirty(); });
  }
  std::shared_ptr<mailhost::UserProperties> UserProperties() override {
    return locked(
        [&] { return std::make_shared<UserPropertiesImpl>(m_core.host(), m_core.data()); });
  }
  void Save() override {
    locked([&] {
      m_core.save();
      return 0;
    });
  }
  void Delete() override {
    locked([&] {
      m_core.remove();
      return 0;
    });
  }
  std::shared_ptr<OutlookItem> Move(std::shared_ptr<MAPIFolder> folder) override {
    return locked([&] { return m_core.move(folder); });
  }
  // The lambda does nothing itself; it only takes the lock and confirms the item is alive before
  // the inspector is opened, which happens outside the lock.
  void Display(bool) override {
    auto self = std::static_pointer_cast<OutlookItem>(this->shared_from_this());
    locked([&] { return 0; });
    m_core.host()->openInspector(self);
  }
  // An inspector already showing the same MessageData is returned, compared by pointer through
  // itemData, so two wrapper objects for one item share an inspector; otherwise a new one is
  // opened.
  std::shared_ptr<mailhost::Inspector> GetInspector() override {
    for (auto& i : m_core.host()->inspectors())
      if (auto item = i->CurrentItem(); item && itemData(item) == m_core.data()) return i;
    auto self = std::static_pointer_cast<OutlookItem>(this->shared_from_this());
    return m_core.host()->openInspector(self);
  }
  std::shared_ptr<Unknown> MAPIOBJECT() override {
    return locked([&] { return m_core.host()->session().messageObject(m_core.data()); });
  }

 protected:
  // Takes the host lock, checks the item is still alive, then returns f's result. Setters return 0
  // from their lambdas only so that this template has a value to return.
  template <class F>
  auto locked(F&& f) {
    std::lock_guard lock(m_core.lock());
    m_core.alive();
    return f();
  }

  ItemCore m_core;
  // Empty argument list that GetProperty passes to call(), which takes its arguments by non-const
  // reference.
  std::vector<Variant> m_none;
};

// Mail-only accessors; all are also reachable by name through the dispatch paths, whose tables
// list them for mail, post, meeting and report items.
class MailItemImpl final : public ItemImpl<MailItem> {
 public:
  using ItemImpl::ItemImpl;
  bool Sent() override {
    return locked([&] { return m_core.sent(); });
  }
  DateTime ReceivedTime() override {
    return locked([&] { return m_core.date(PR_MESSAGE_DELIVERY_TIME); });
  }
  DateTime SentOn() override {
    return locked([&] { return m_core.date(PR_CLIENT_SUBMIT_TIME); });
  }
  std::string SenderName() override {
    return locked([&] { return m_core.str(PR_SENDER_NAME_A); });
  }
  std::string SenderEmailAddress() override {
    return locked([&] { return m_core.str(PR_SENDER_EMAIL_ADDRESS_A); });
  }
  std::string To() override {
    return locked([&] { return m_core.str(PR_DISPLAY_TO_A); });
  }
  std::string CC() override {
    return locked([&] { return m_core.str(PR_DISPLAY_CC_A); });
  }
  std::string BCC() override {
    return locked([&] { return m_core.str(PR_DISPLAY_BCC_A); });
  }
  std::string HTMLBody() override {
    return locked([&] { return m_core.htmlBody(); });
  }
  void SetHTMLBody(const std::string& v) override {
    locked([&] {
      m_core.setHtmlBody(v);
      return 0;
    });
  }
};

// Contact fields stored in ordinary properties: the full name is the display name and the first
// email is the email address property.
class ContactItemImpl final : public ItemImpl<ContactItem> {
 public:
  using ItemImpl::ItemImpl;
  std::string FullName() override {
    return locked([&] { return m_core.str(PR_DISPLAY_NAME_A); });
  }
  void SetFullName(const std::string& v) override {
    locked([&] {
      m_core.data()->set(SPropValue::String(PR_DISPLAY_NAME_A, v));
      return 0;
    });
  }
  std::string Email1Address() override {
    return locked([&] { return m_core.str(PR_EMAIL_ADDRESS_A); });
  }
  void SetEmail1Address(const std::string& v) override {
    locked([&] {
      m_core.data()->set(SPropValue::String(PR_EMAIL_ADDRESS_A, v));
      return 0;
    });
  }
  std::string CompanyName() override {
    return locked([&] { return m_core.str(PR_COMPANY_NAME_A); });
  }
  void SetCompanyName(const std::string& v) override {
    locked([&] {
      m_core.data()->set(SPropValue::String(PR_COMPANY_NAME_A, v));
      return 0;
    });
  }
};

// Post, meeting and report items add no accessors of their own; they differ only in interface and
// kind.
class PostItemImpl final : public ItemImpl<PostItem> {
 public:
  using ItemImpl::ItemImpl;
};
class MeetingItemImpl final : public ItemImpl<MeetingItem> {
 public:
  using ItemImpl::ItemImpl;
};
class ReportItemImpl final : public ItemImpl<ReportItem> {
 public:
  using ItemImpl::ItemImpl;
};

}  // namespace

// Builds the interface object that matches the stored message class, read directly and left empty
// when absent so kindOf treats it as mail.
std::shared_ptr<OutlookItem> makeItemObject(std::shared_ptr<Host> host,
                                            std::shared_ptr<MessageData> data) {
  std::string cls;
  if (auto v = data->get(PR_MESSAGE_CLASS_A)) cls = v->bin;
  Kind kind = kindOf(cls);
  switch (kind) {
    case Kind::Mail:
      return std::make_shared<MailItemImpl>(host, data, kind);
    case Kind::Contact:
      return std::make_shared<ContactItemImpl>(host, data, kind);
    case Kind::Meeting:
      return std::make_shared<MeetingItemImpl>(host, data, kind);
    case Kind::Report:
      return std::make_shared<ReportItemImpl>(host, data, kind);
    // Post and Other share the post class but keep their own kind, which has() still uses to
    // choose the name tables.
    case Kind::Post:
    case Kind::Other:
      break;
  }
  return std::make_shared<PostItemImpl>(host, data, kind);
}

// Recovers the shared MessageData from any item object this file creates by trying each ItemImpl
// instantiation; objects of any other type give nullptr.
std::shared_ptr<MessageData> itemData(const std::shared_ptr<OutlookItem>& item) {
  if (auto m = std::dynamic_pointer_cast<ItemImpl<MailItem>>(item)) return m->core().data();
  if (auto m = std::dynamic_pointer_cast<ItemImpl<ContactItem>>(item)) return m->core().data();
  if (auto m = std::dynamic_pointer_cast<ItemImpl<PostItem>>(item)) return m->core().data();
  if (auto m = std::dynamic_pointer_cast<ItemImpl<MeetingItem>>(item)) return m->core().data();
  if (auto m = std::dynamic_pointer_cast<ItemImpl<ReportItem>>(item)) return m->core().data();
  return nullptr;
}

// ---- user properties -------------------------------------------------------------------

const Members<UserPropertiesImpl>& UserPropertiesImpl::members() {
  using S = UserPropertiesImpl;
  // Script members of the collection: Find by name, Add with an optional type and flag, and Remove
  // by index.
  static const Members<S> m = collectionMembers<S>({
      {"Find", nullptr, nullptr,
       [](S& s, std::vector<Variant>& a) { return Variant(s.Find(argAt(a, 0).toString())); }},
      {"Add", nullptr, nullptr,
       [](S& s, std::vector<Variant>& a) {
         // A missing type argument makes a text property, and a missing flag counts as false.
         int type = argAt(a, 1).isEmpty() ? olText : argAt(a, 1).toInt();
         bool add = argAt(a, 2).isEmpty() ? false : argAt(a, 2).toBool();
         return Variant(s.Add(argAt(a, 0).toString(), type, add, argAt(a, 3)));
       }},
      {"Remove", nullptr, nullptr,
       [](S& s, std::vector<Variant>& a) {
         s.Remove(argAt(a, 0).toInt());
         return Variant();
       }},
  });
  return m;
}

// Counts the item's user properties held in memory, including ones added or removed but not yet
// saved.
int UserPropertiesImpl::Count() {
  std::lock_guard lock(m_host->lock());
  m_data->checkAlive();
  return static_cast<int>(m_data->userProps().size());
}

// The index is validated by checkedIndex against the list size; the returned object holds only the
// property's name and finds it again on each use.
std::shared_ptr<UserProperty> UserPropertiesImpl::Item(int index) {
  std::lock_guard lock(m_host->lock());
  m_data->checkAlive();
  auto& list = m_data->userProps();
  return std::make_shared<UserPropertyImpl>(m_host, m_data,
                                            list[checkedIndex(index, list.size())].name);
}

std::shared_ptr<UserProperty> UserPropertiesImpl::Item(const std::string& name) {
  return Find(name);
}

// Returns nullptr, not an error, when no property of that name exists, so Item(name) also gives
// nullptr for unknown names.
std::shared_ptr<UserProperty> UserPropertiesImpl::Find(const std::string& name) {
  std::lock_guard lock(m_host->lock());
  m_data->checkAlive();
  for (auto& p : m_data->userProps())
    if (SameName(p.name, name)) return std::make_shared<UserPropertyImpl>(m_host, m_data, p.name);
  return nullptr;
}

std::shared_ptr<UserProperty> UserPropertiesImpl::Add(const std::string& name, int type, bool,
                                                      const Variant&) {
  std::lock_guard lock(m_host->lock());
  m_data->checkAlive();
  // Names must be non-empty and unique under SameName; a duplicate throws instead of returning the
  // existing property.
  if (name.empty()) throw HostError(E_INVALIDARG, "a user property needs a name");
  auto& list = m_data->userProps();
  for (auto& p : list)
    if (SameName(p.name, name))
      throw HostError(E_INVALIDARG, "The property \"" + name + "\" already exists.");
  UserPropRecord rec;
  rec.name = name;
  rec.type = type;
  // New values start empty for their type: "" for text, false for yes/no, the "none" date for
  // dates and 0 for every other type.
  switch (type) {
    case olText:
      rec.value = Variant(std::string());
      break;
    case olYesNo:
      rec.value = Variant(false);
      break;
    case olDateTime:
      rec.value = Variant(DateTime{kNoDate});
      break;
    default:
      rec.value = Variant(0);
      break;
  }
  list.push_back(std::move(rec));
  // Tells the data that its user property list changed, after the list has been updated.
  m_data->userPropsChanged();
  return std::make_shared<UserPropertyImpl>(m_host, m_data, name);
}

// The index goes through checkedIndex first, so a bad index fails before anything is erased.
void UserPropertiesImpl::Remove(int index) {
  std::lock_guard lock(m_host->lock());
  m_data->checkAlive();
  auto& list = m_data->userProps();
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(checkedIndex(index, list.size())));
  m_data->userPropsChanged();
}

// Name and Type are read-only; only Value has a setter.
const Members<UserPropertyImpl>& UserPropertyImpl::members() {
  using S = UserPropertyImpl;
  static const Members<S> m{
      {"Name", [](S& s) { return Variant(s.Name()); }},
      {"Type", [](S& s) { return Variant(s.Type()); }},
      {"Value", [](S& s) { return s.Value(); }, [](S& s, const Variant& v) { s.SetValue(v); }},
      {"Delete", nullptr, nullptr, voidCall<&S::Delete>},
  };
  return m;
}

// Finds this property by name on each access, so the object still works after others are added or
// removed, and throws once its own entry is gone. Callers take the host lock before calling it.
UserPropRecord& UserPropertyImpl::record() {
  m_data->checkAlive();
  for (auto& p : m_data->userProps())
    if (SameName(p.name, m_name)) return p;
  throw HostError(MAPI_E_NOT_FOUND, "The property has been removed.");
}

int UserPropertyImpl::Type() {
  std::lock_guard lock(m_host->lock());
  return record().type;
}

Variant UserPropertyImpl::Value() {
  std::lock_guard lock(m_host->lock());
  return record().value;
}

// The new value is converted to the type chosen at Add: a value set on an integer property holds
// toInt(), and any type not listed is stored as a double.
void UserPropertyImpl::SetValue(const Variant& v) {
  std::lock_guard lock(m_host->lock());
  auto& r = record();
  switch (r.type) {
    case olText:
      r.value = Variant(v.toString());
      break;
    case olYesNo:
      r.value = Variant(v.toBool());
      break;
    case olDateTime:
      r.value = Variant(v.toDate());
      break;
    case olInteger:
      r.value = Variant(v.toInt());
      break;
    default:
      r.value = Variant(v.toDouble());
      break;
  }
  m_data->userPropsChanged();
}

// Removes by name under the lock; a second Delete on the same object throws because the name is no
// longer found.
void UserPropertyImpl::Delete() {
  std::lock_guard lock(m_host->lock());
  m_data->checkAlive();
  auto& list = m_data->userProps();
  auto it =
      std::find_if(list.begin(), list.end(), [&](auto& p) { return SameName(p.name, m_name); });
  if (it == list.end()) throw HostError(MAPI_E_NOT_FOUND, "The property has been removed.");
  list.erase(it);
  m_data->userPropsChanged();
}

}  // namespace mailhost
