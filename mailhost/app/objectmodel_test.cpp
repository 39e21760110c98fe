/*
 * Tests the host's object model through HostFixture: entry and store ids, default and added
 * folders, live item collections, the property bag shared with MAPI, user properties, events,
 * windows and command bars, late binding, the host services and a damaged store file. Each test
 * builds its own fixture, and so its own host. Events and store changes are queued for the UI
 * thread and reach sinks and listeners only when f.pump() runs, so most checks follow a pump.
 * Several tests clear recorded events at the end, because those events hold objects that keep the
 * host alive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

#include "mailhost/api/mapi.h"
#include "mailhost/app/commandbarsimpl.h"
#include "mailhost/app/hostfixture.h"
#include "mailhost/app/objectmodel.h"
#include "mailhost/store/sqlitedb.h"
#include "mailhost/store/storesession.h"
#include "mailhost/store/textprops.h"

using namespace mailhost;

namespace {

// Gives the MAPI Message interface of the item's MAPIOBJECT, so a test can write through MAPI and
// read through the object model, or the other way round, on the same open item.
std::shared_ptr<Message> mapiOf(const std::shared_ptr<OutlookItem>& item) {
  return QueryInterface<Message>(item->MAPIOBJECT());
}

// Returns the property's text from bin on success; on failure it returns the HRESULT as decimal
// text in angle brackets, so a failed expectation shows the code instead of dereferencing an empty
// value.
std::string getString(MAPIProp& p, ULONG tag) {
  std::unique_ptr<SPropValue> v;
  HRESULT r = HrGetOneProp(p, tag, v);
  return Succeeded(r) ? v->bin : "<" + std::to_string(r) + ">";
}

// Records every event with the thread it arrived on.
class RecordingSink : public EventSink {
 public:
  // One delivery: the dispatch id, a copy of the arguments as they arrived, and the delivering
  // thread, so tests can check that events reach sinks on the UI thread.
  struct Event {
    DispId id;
    std::vector<Variant> args;
    std::thread::id thread;
  };
  // In arrival order; several tests index into it to check the order of events.
  std::vector<Event> events;
  // Optional hook run after recording with the live argument vector; writing into it lets a sink
  // answer a by-reference parameter such as Cancel.
  std::function<void(DispId, std::vector<Variant>&)> onEvent;
  // Copies the arguments before the hook runs, so the record shows the values as raised, not the
  // sink's answer; it returns S_OK for every event.
  HRESULT Invoke(DispId dispId, std::vector<Variant>& args) noexcept override {
    events.push_back({dispId, args, std::this_thread::get_id()});
    if (onEvent) onEvent(dispId, args);
    return S_OK;
  }
};

// Looks up the source's connection point for iid and advises the sink on it, returning the cookie;
// an iid the source does not serve throws HostError there (see
// EachSourceServesOnlyItsOwnInterface).
template <class T>
std::uint32_t advise(T& source, const Guid& iid, std::shared_ptr<EventSink> sink) {
  return source.FindConnectionPoint(iid)->Advise(std::move(sink));
}

}  // namespace

// Item ids, default-folder ids and the store id must all be upper-case hex of at least 48 digits
// and must not contain the "//" separator; an item's id must differ from its folder's.
TEST(Ids, EntryAndStoreIdsAreLongUpperCaseHex) {
  HostFixture f;
  auto mail = f.addMail(f.folder(olFolderInbox), "hello");
  std::vector<std::pair<std::string, std::string>> ids = {
      {"item EntryID", mail->EntryID()},
      {"Inbox EntryID", f.folder(olFolderInbox)->EntryID()},
      {"Deleted Items EntryID", f.folder(olFolderDeletedItems)->EntryID()},
      {"StoreID", f.folder(olFolderInbox)->StoreID()},
  };
  // The anchors make the whole id match, so a single lower-case letter or other character fails
  // the check.
  std::regex hex("^[0-9A-F]{48,}$");
  for (const auto& [what, id] : ids) {
    EXPECT_TRUE(std::regex_match(id, hex)) << what << ": " << id;
    // The separator matters because GetItemFromID rejects an entry id joined to a store id with
    // "//" (the "key with separator" case below).
    EXPECT_EQ(id.find("//"), std::string::npos) << what;
  }
  // Item and folder ids come from one id space here, so a mix-up between them would show as equal
  // ids.
  EXPECT_NE(mail->EntryID(), f.folder(olFolderInbox)->EntryID());
}

// Each default folder of the default store has its display name and default item type, sits under
// the top folder "Personal Folders", and the top folder's parent is the namespace rather than
// another folder.
TEST(Ids, DefaultFoldersOfTheDefaultStore) {
  HostFixture f;
  struct Case {
    OlDefaultFolders kind;
    const char* name;
    int itemType;
  } cases[] = {{olFolderInbox, "Inbox", olMailItem},
               {olFolderOutbox, "Outbox", olMailItem},
               {olFolderSentMail, "Sent Items", olMailItem},
               {olFolderDeletedItems, "Deleted Items", olMailItem},
               {olFolderDrafts, "Drafts", olMailItem},
               {olFolderContacts, "Contacts", olContactItem}};
  for (const auto& c : cases) {
    auto folder = f.folder(c.kind);
    EXPECT_EQ(folder->Name(), c.name);
    EXPECT_EQ(folder->DefaultItemType(), c.itemType) << c.name;
    // Parent returns a plain Dispatch; QueryInterface turns it into a folder and would throw if
    // the parent were not one.
    auto top = QueryInterface<MAPIFolder>(folder->Parent());
    EXPECT_EQ(top->Name(), "Personal Folders");
    EXPECT_TRUE(std::dynamic_pointer_cast<NameSpace>(top->Parent()))
        << "above the top is the namespace";
  }
  // A default-folder kind this store does not have throws HostError instead of returning a folder.
  EXPECT_THROW(f.folder(static_cast<OlDefaultFolders>(9)), HostError);  // no calendar
}

// Late-bound callers pass the folder kind as a plain number through Call; each case pairs a number
// with the folder name it must give.
TEST(Ids, LateBoundDefaultFolderTakesThePlainNumber) {
  HostFixture f;
  struct Case {
    int number;
    const char* name;
  } cases[] = {{6, "Inbox"}, {3, "Deleted Items"}, {16, "Drafts"}, {10, "Contacts"}};
  for (const auto& c : cases) {
    auto folder = QueryInterface<MAPIFolder>(f.ns()->Call("GetDefaultFolder", {Variant(c.number)}));
    EXPECT_EQ(folder->Name(), c.name) << c.number;
  }
  // Numbers with no default folder in this store throw HostError.
  for (int unknown : {9, 7, 1000})
    EXPECT_THROW(f.ns()->Call("GetDefaultFolder", {Variant(unknown)}), HostError) << unknown;
}

// Adds a second store named "Archive" with a mail in its Inbox, then looks items up by entry id
// with and without a store id.
TEST(Ids, GetItemFromIdAcrossStores) {
  HostFixture f;
  // addStore returns the store record; its id selects that store's default Inbox, which
  // folderObject wraps as an object-model folder.
  auto second = f.host().store().addStore("Archive");
  auto archiveInbox =
      f.host().folderObject(f.host().store().defaultFolder(second.id, olFolderInbox)->id);
  auto inMain = f.addMail(f.folder(olFolderInbox), "main");
  auto inArchive = f.addMail(archiveInbox, "archived");
  std::string mainStore = f.folder(olFolderInbox)->StoreID();
  std::string archiveStore = archiveInbox->StoreID();
  // The cases below only prove anything if the two stores have different store ids.
  ASSERT_NE(mainStore, archiveStore);

  // Without a store id, or with empty store text, the look-up searches every store; with a store
  // id it looks only there, so the archive item with the main store id fails. Unknown, malformed
  // and separator-joined ids fail too.
  struct Case {
    const char* name;
    std::string entry;
    Variant store;
    const char* subject;  // nullptr: must fail
  } cases[] = {
      {"main, its store", inMain->EntryID(), Variant(mainStore), "main"},
      {"archive, its store", inArchive->EntryID(), Variant(archiveStore), "archived"},
      {"archive, no store", inArchive->EntryID(), Variant(), "archived"},
      {"archive, empty store text", inArchive->EntryID(), Variant(std::string()), "archived"},
      {"lower-case id",
       [&] {
         // A lower-cased copy of the main item's id: the look-up must accept the hex digits in
         // either case.
         std::string e = inMain->EntryID();
         for (char& c : e) c = static_cast<char>(std::tolower(c));
         return e;
       }(),
       Variant(), "main"},
      {"archive item, main store", inArchive->EntryID(), Variant(mainStore), nullptr},
      {"unknown id", std::string(56, 'A'), Variant(), nullptr},
      {"malformed id", "12 34", Variant(), nullptr},
      {"key with separator", inMain->EntryID() + "//" + mainStore, Variant(), nullptr},
  };
  // Cases with a subject must find the item and return it with that subject; cases without one
  // must throw HostError.
  for (const auto& c : cases) {
    if (c.subject) {
      auto item = f.ns()->GetItemFromID(c.entry, c.store);
      EXPECT_EQ(item->Subject(), c.subject) << c.name;
    } else {
      EXPECT_THROW(f.ns()->GetItemFromID(c.entry, c.store), HostError) << c.name;
    }
  }
  // GetFolderFromID keeps the same store rule: the archive Inbox is found with its own store id
  // and not with the main one.
  auto folder = f.ns()->GetFolderFromID(archiveInbox->EntryID(), archiveStore);
  EXPECT_EQ(folder->StoreID(), archiveStore);
  EXPECT_THROW(f.ns()->GetFolderFromID(archiveInbox->EntryID(), mainStore), HostError);
  // The namespace's Folders lists one top folder per store, and Item by name ignores case, so
  // "archive" finds "Archive".
  EXPECT_EQ(f.ns()->Folders()->Count(), 2);
  EXPECT_EQ(f.ns()->Folders()->Item("archive")->Name(), "Archive");
}

// Moving an item gives it a new entry id in the target folder; the old id no longer resolves, and
// the object moved from no longer works.
TEST(Items, MoveGivesNewEntryIdAndOldOneFails) {
  HostFixture f;
  auto inbox = f.folder(olFolderInbox);
  // Spam is made under Inbox through Folders()->Add, with a folder type passed as the second
  // argument.
  auto spam = inbox->Folders()->Add("Spam", Variant(6));
  auto mail = f.addMail(inbox, "move me");
  std::string oldId = mail->EntryID();
  // Move returns a new object for the moved item; the old object is left pointing at an item that
  // no longer exists.
  auto moved = mail->Move(spam);
  EXPECT_NE(moved->EntryID(), oldId);
  EXPECT_EQ(moved->Parent()->EntryID(), spam->EntryID());
  EXPECT_EQ(moved->Subject(), "move me");
  EXPECT_THROW(f.ns()->GetItemFromID(oldId), HostError);
  // Even reading a plain property such as Subject on the object moved from throws, rather than
  // returning stale data.
  EXPECT_THROW(mail->Subject(), HostError) << "the moved-away object is gone";
  EXPECT_EQ(inbox->Items()->Count(), 0);
  EXPECT_EQ(spam->Items()->Count(), 1);
}

// A change listener receives Changed and Moved records whose item ids chain from one step to the
// next, so it can follow one message through a save, a move and a delete.
TEST(Items, ChangeListenerFollowsAnItemThroughSaveMoveAndDelete) {
  HostFixture f;
  auto inbox = f.folder(olFolderInbox);
  auto spam = inbox->Folders()->Add("Spam", Variant(6));
  const std::int64_t inboxId = f.host().defaultFolderId(olFolderInbox);
  const std::int64_t deletedId = f.host().defaultFolderId(olFolderDeletedItems);
  auto mail = f.addMail(inbox, "follow me");
  // Pumps first so the change queued by addMail is delivered before the listener is set; the
  // listener then sees only the changes made below.
  f.pump();
  std::vector<Host::StoreChange> changes;
  // The listener only appends each record; the checks read them after the pump.
  f.host().setChangeListener([&](const Host::StoreChange& c) { changes.push_back(c); });
  auto sink = std::make_shared<RecordingSink>();
  auto items = inbox->Items();
  // The Inbox Items sink is advised after the pump, so the earlier ItemAdd never reaches it.
  advise(*items, iid::ItemsEvents, sink);

  mail->SetSubject("followed");
  mail->Save();
  auto moved = QueryInterface<MailItem>(mail->Move(spam));
  moved->Delete();
  // All four calls ran on this thread, and still no change arrived before the pump.
  EXPECT_TRUE(changes.empty()) << "heard on the UI thread's turn only";
  f.pump();

  using Kind = Host::StoreChange::Kind;
  // Three records are expected: the save (Changed in Inbox), the move to Spam (Moved from Inbox),
  // and the delete from Spam (Moved to Deleted Items).
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].kind, Kind::Changed);
  EXPECT_EQ(changes[0].folder, inboxId);
  EXPECT_EQ(changes[1].kind, Kind::Moved);
  EXPECT_EQ(changes[1].folder, inboxId);
  // The move record's item is the item the save changed; the delete's item is the move's toItem.
  // Following item and toItem is how a listener tracks the message.
  EXPECT_EQ(changes[1].item, changes[0].item);
  EXPECT_EQ(changes[2].kind, Kind::Moved) << "deleting moves to Deleted Items";
  EXPECT_EQ(changes[2].item, changes[1].toItem);
  EXPECT_EQ(changes[2].toFolder, deletedId);
  // itemById with the last toItem finds the message in Deleted Items, still with the subject saved
  // before it moved.
  EXPECT_EQ(f.host().itemById(changes[2].toItem)->Subject(), "followed");
  // The Inbox still hears of the removal (its change came after the item had left).
  ASSERT_EQ(sink->events.size(), 1u);
  EXPECT_EQ(sink->events[0].id, dispid::ItemRemove);
}

// A save reads what the item has not loaded yet (recipients, attachments) in its own
// transaction: when the save fails, the stored item stays whole as it was and the item keeps
// its changes; the next save stores them, and the change is heard once.
TEST(Items, AFailedSaveKeepsTheStoredItemAndTheNextSaveStoresTheChanges) {
  // Checks that a save failing partway leaves the stored item as it was, while the open item keeps
  // its changes for the next save.
  HostFixture f;
  // The delivered message has one To recipient whose display name is B; only its entry id is kept,
  // and the item is opened again through fresh.
  const std::string entryId =
      f.deliver("From: a@example.org\r\nTo: B <b@example.org>\r\nSubject: before\r\n\r\nbody\r\n")
          ->EntryID();
  // Drains the delivery's queued change, so the listener below sees only what the saves cause.
  f.pump();
  std::vector<Host::StoreChange> changes;
  f.host().setChangeListener([&](const Host::StoreChange& c) { changes.push_back(c); });
  // Each call does a new GetItemFromID, so its result reflects the store, not the open object
  // being tested.
  auto fresh = [&] { return QueryInterface<MailItem>(f.ns()->GetItemFromID(entryId, Variant())); };
  auto mail = fresh();
  mail->SetSubject("after");
  // The user property exists only on the open item until a save succeeds.
  mail->UserProperties()->Add("stamp", olText)->SetValue(Variant(std::string("1")));

  // What the store holds, read past the open item.
  MessageStore& store = f.host().store();
  // The store's own row id of the message, used to read it directly and bypass the object model.
  const std::int64_t id = store.itemByEntryId(entryId)->id;
  // Loads the message's properties straight from the store; the folder out-parameter is not used.
  // PT_UNSPECIFIED matches the subject under whatever text type it is stored as, and a missing
  // subject gives an empty string.
  auto storedSubject = [&] {
    std::int64_t folder = 0;
    const PropBag props = store.loadProps(id, folder);
    const SPropValue* v = props.find(CHANGE_PROP_TYPE(PR_SUBJECT_A, PT_UNSPECIFIED));
    return v ? textUtf8(*v) : std::string();
  };
  // The stored value of "stamp", or "none" when the store holds no such user property.
  auto storedStamp = [&] {
    for (const auto& p : store.loadUserProps(id))
      if (p.name == "stamp") return p.value.toString();
    return std::string("none");
  };

  // Simulated full disk makes the store's writes fail, so Save throws HostError; it is switched
  // off again before anything else touches the store.
  SimulateFullDisk(true);
  EXPECT_THROW(mail->Save(), HostError);
  SimulateFullDisk(false);
  // A failed save queues no change, so even after a pump the listener has heard nothing.
  f.pump();
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(storedSubject(), "before");
  EXPECT_EQ(storedStamp(), "none");
  // The recipients, which the save read in its own transaction, are still stored as they were.
  EXPECT_EQ(store.loadRecipients(id).size(), 1u);

  // The same open object saves again and stores the changes it kept from the failed attempt.
  mail->Save();
  f.pump();
  // Only the successful save is heard, as a single Changed record.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, Host::StoreChange::Kind::Changed);
  EXPECT_EQ(storedSubject(), "after");
  EXPECT_EQ(storedStamp(), "1");
  EXPECT_EQ(store.loadRecipients(id).size(), 1u);
  // A fresh look-up shows To as the recipient's display name, so the recipient survived both
  // saves.
  EXPECT_EQ(fresh()->To(), "B");
}

// A delete from outside Deleted Items moves the item there; a delete from Deleted Items or from
// any folder below it removes the item for good. Either way the old entry id stops resolving.
TEST(Items, DeleteMovesToDeletedItemsThenForGood) {
  HostFixture f;
  auto inbox = f.folder(olFolderInbox);
  auto deleted = f.folder(olFolderDeletedItems);
  auto sub = deleted->Folders()->Add("Old");
  struct Case {
    const char* name;
    std::shared_ptr<MAPIFolder> from;
    // Counts Deleted Items and its sub-folder together, because the third case deletes from the
    // sub-folder.
    int deletedCountAfter;  // items left in Deleted Items (and below) afterwards
  } cases[] = {{"from Inbox", inbox, 1},
               {"from Deleted Items", deleted, 0},
               {"from below Deleted Items", sub, 0}};
  for (const auto& c : cases) {
    // Each case uses its own subject, so a leftover from an earlier case would be told apart.
    auto mail = f.addMail(c.from, c.name);
    std::string id = mail->EntryID();
    mail->Delete();
    // Both paths drop the old id: the move gives a new id, and the removal leaves no item.
    EXPECT_THROW(f.ns()->GetItemFromID(id), HostError) << c.name;
    // From Inbox one item is left in Deleted Items; the other cases leave none.
    int left = deleted->Items()->Count() + sub->Items()->Count();
    EXPECT_EQ(left, c.deletedCountAfter) << c.name;
    // clean up for the next case
    while (deleted->Items()->Count()) deleted->Items()->Item(1)->Delete();
  }
}

// Items indexes are 1-based and live: they are read again at each call, so deletes shift them and
// adds appear in the same collection object.
TEST(Items, LiveOneBasedIndexesShiftWhileDeleting) {
  HostFixture f;
  auto inbox = f.folder(olFolderInbox);
  for (int i = 1; i <= 5; ++i) f.addMail(inbox, "m" + std::to_string(i));
  auto items = inbox->Items();
  EXPECT_EQ(items->Count(), 5);
  EXPECT_EQ(items->Item(1)->Subject(), "m1");
  // Index 0 and Count + 1 are out of range and throw HostError, following the 1-based rule.
  EXPECT_THROW(items->Item(0), HostError);
  EXPECT_THROW(items->Item(6), HostError);
  // Walking up by index while deleting skips every other item: the indexes shift.
  std::vector<std::string> deletedSubjects;
  // Count is read on each pass. With m1..m5: i=1 deletes m1; i=2 now finds m3; i=3 finds m5; Count
  // is then 2, so the loop stops, leaving m2 and m4.
  for (int i = 1; i <= items->Count(); ++i) {
    deletedSubjects.push_back(items->Item(i)->Subject());
    // Item(i) is fetched a second time for the delete; it must be the same item the subject came
    // from.
    items->Item(i)->Delete();
  }
  EXPECT_EQ(deletedSubjects, (std::vector<std::string>{"m1", "m3", "m5"}));
  EXPECT_EQ(items->Count(), 2);
  f.addMail(inbox, "m6");
  // The Items object is not a snapshot: the item added afterwards is counted and found at the next
  // index.
  EXPECT_EQ(items->Count(), 3) << "the same Items object sees new items";
  EXPECT_EQ(items->Item(3)->Subject(), "m6");
}

// Two hosts on one store file, each with its Inbox and the Spam folder the second one made.
struct TwoHosts {
  HostFixture f;
  // A second host opened on the same store file as f's host.
  std::shared_ptr<Host> other = f.openAnother();
  std::shared_ptr<MAPIFolder> otherInbox = other->nameSpace()->GetDefaultFolder(olFolderInbox);
  // The Spam folder is made through the second host.
  std::shared_ptr<MAPIFolder> otherSpam = otherInbox->Folders()->Add("Spam", Variant(6));
  std::shared_ptr<MAPIFolder> inbox = f.folder(olFolderInbox);
  // This lookup finds the folder the other host made, so it has to be declared after otherSpam;
  // members are initialised in declaration order.
  std::shared_ptr<MAPIFolder> spam = inbox->Folders()->Item("Spam");
};

// Two hosts on one store file: what one connection adds or moves, the other one's Items
// (read once, then kept) shows at its next call.
TEST(Items, IndexFollowsAnotherConnection) {
  // The structured binding gives references to the fixture's members; the hosts stay owned by two.
  TwoHosts two;
  auto& [f, other, otherInbox, otherSpam, inbox, spam] = two;
  auto items = inbox->Items();
  auto spamItems = spam->Items();
  for (int i = 1; i <= 3; ++i) f.addMail(inbox, "own" + std::to_string(i));
  // Walks by 1-based index with Count read on each pass, so every call sees the collection's
  // current state.
  auto subjects = [](const std::shared_ptr<Items>& list) {
    std::vector<std::string> out;
    for (int i = 1; i <= list->Count(); ++i) out.push_back(list->Item(i)->Subject());
    return out;
  };
  ASSERT_EQ(subjects(items), (std::vector<std::string>{"own1", "own2", "own3"}));
  EXPECT_EQ(spamItems->Count(), 0);

  // Added through the other host's Inbox object, so the change comes over the other connection.
  f.addMail(otherInbox, "theirs");
  EXPECT_EQ(subjects(items), (std::vector<std::string>{"own1", "own2", "own3", "theirs"}))
      << "an item added by the other connection";

  // The other host looks the second item up by entry id and moves it, so our own objects are not
  // involved in the move.
  auto second = QueryInterface<MailItem>(
      other->nameSpace()->GetItemFromID(items->Item(2)->EntryID(), Variant()));
  second->Move(otherSpam);
  EXPECT_EQ(subjects(items), (std::vector<std::string>{"own1", "own3", "theirs"}))
      << "an item moved away by the other connection";
  // A Spam Items object made through our host shows the item the other host moved in.
  EXPECT_EQ(subjects(spamItems), (std::vector<std::string>{"own2"}));

  // A change of our own after theirs is appended after the other host's item.
  f.addMail(inbox, "own4");  // our own change after theirs
  EXPECT_EQ(subjects(items), (std::vector<std::string>{"own1", "own3", "theirs", "own4"}));
  auto theirView = otherInbox->Items();
  // The other host's fresh Items shows the same order, so both connections agree.
  EXPECT_EQ(subjects(theirView), subjects(items)) << "and the other way round";
  // Shuts down the second host's objects before the fixture and the first host go away.
  other->shutdownObjects();
}

// A hold of the store's reads (the check of one message): the object model's reads see one
// state of the store while it lives, also of folders another process renames; a change made
// through this host in the meantime is committed at once, and after the hold the next read
// sees everything. Without a hold the other host's changes show at once.
TEST(Services, StoreReadsHeldSeeOneStateUntilTheHoldEnds) {
  // While a hold of the store's reads lives, reads through this host see one state of the store; a
  // change made through this host commits at once and starts the reads again.
  TwoHosts two;
  auto& [f, other, otherInbox, otherSpam, inbox, spam] = two;
  auto items = inbox->Items();
  f.addMail(inbox, "before");
  {
    // The hold ends when it leaves the scope closed below.
    auto hold = f.app()->Services().HoldStoreReads();
    ASSERT_TRUE(hold);
    // The first reads in the hold fix the state: one item in Inbox, and the folder named Spam.
    EXPECT_EQ(items->Count(), 1);
    EXPECT_EQ(spam->Name(), "Spam");
    f.addMail(otherInbox, "theirs");
    otherSpam->SetName("Junk");
    // Neither the other host's new item nor its rename is seen while the hold lives.
    EXPECT_EQ(items->Count(), 1) << "one state of the store while held";
    EXPECT_EQ(spam->Name(), "Spam");
    f.addMail(inbox, "ours");
    // The other host sees both its own item and ours, so our change committed at once despite the
    // hold.
    EXPECT_EQ(otherInbox->Items()->Count(), 3) << "a change in the hold is committed at once";
    // Our change started the reads again, so now the other host's earlier item shows too.
    EXPECT_EQ(items->Count(), 3) << "after a change the reads begin again";
    otherSpam->SetName("Spam again");
    // Only the state read after our change is seen: the rename to Junk, not the later rename.
    EXPECT_EQ(spam->Name(), "Junk");
  }
  // Once the hold is gone, the next read sees the latest name.
  EXPECT_EQ(spam->Name(), "Spam again");
  f.addMail(otherInbox, "later");
  // Without a hold, the other host's new item is counted at once.
  EXPECT_EQ(items->Count(), 4);
  other->shutdownObjects();
}

// The old-spam clean-up's walk: from the last index down, deleting some items on the way.
TEST(Items, BackwardWalkWhileDeletingVisitsEveryItemOnce) {
  // Walking from Count down to 1 visits every item once, even with deletes: a delete at index i
  // shifts only indexes above i, and those were already visited.
  HostFixture f;
  auto inbox = f.folder(olFolderInbox);
  for (int i = 1; i <= 9; ++i) f.addMail(inbox, "m" + std::to_string(i));
  auto items = inbox->Items();
  std::vector<std::string> seen;
  for (int i = items->Count(); i >= 1; --i) {
    auto item = items->Item(i);
    seen.push_back(item->Subject());
    // Keeps the items at indexes 3, 6 and 9 (m3, m6, m9) and deletes the other six.
    if (i % 3 != 0) item->Delete();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"m9", "m8", "m7", "m6", "m5", "m4", "m3", "m2", "m1"}));
  EXPECT_EQ(items->Count(), 3);
  std::vector<std::string> left;
  for (int i = 1; i <= items->Count(); ++i) left.push_back(items->Item(i)->Subject());
  EXPECT_EQ(left, (std::vector<std::string>{"m3", "m6", "m9"}));
  // The six deleted items went to Deleted Items, not away for good.
  EXPECT_EQ(f.folder(olFolderDeletedItems)->Items()->Count(), 6);
}

// An item is a MailItem only when its message class makes it one; the class is checked again on a
// fresh look-up after it changes.
TEST(Items, CastsByMessageClass) {
  HostFixture f;
  auto contacts = f.folder(olFolderContacts);
  // Added without a type in Contacts, the item is made as a contact (IPM.Contact).
  auto contact = contacts->Items()->Add();
  contact->Save();
  struct Case {
    std::shared_ptr<OutlookItem> item;
    bool isMail;
    const char* messageClass;
  } cases[] = {{contact, false, "IPM.Contact"},
               {f.addMail(f.folder(olFolderInbox), "x"), true, "IPM.Note"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.item->MessageClass(), c.messageClass);
    // A mail item casts to MailItem; a contact throws HostError for that cast.
    if (c.isMail)
      EXPECT_NO_THROW(QueryInterface<MailItem>(c.item)) << c.messageClass;
    else
      EXPECT_THROW(QueryInterface<MailItem>(c.item), HostError) << c.messageClass;
  }
  // The contact still casts to its own interface.
  EXPECT_NO_THROW(QueryInterface<ContactItem>(contact));
  auto smime = f.addMail(f.folder(olFolderInbox), "signed");
  smime->SetMessageClass("IPM.Note.SMIME");
  smime->Save();
  // After the save, a fresh look-up of an item whose class starts with IPM.Note still casts to
  // MailItem.
  EXPECT_NO_THROW(QueryInterface<MailItem>(f.ns()->GetItemFromID(smime->EntryID())));
  auto meeting = f.addMail(f.folder(olFolderInbox), "meet");
  meeting->SetMessageClass("IPM.Schedule.Meeting.Request");
  meeting->Save();
  // A meeting-request class does not make a MailItem, and the cast throws.
  EXPECT_THROW(QueryInterface<MailItem>(f.ns()->GetItemFromID(meeting->EntryID())), HostError);
}

// The object model and MAPI read and write one property bag on the open item: each side sees the
// other's changes before any save, and the values survive a save and a restart.
TEST(Bag, ObjectModelAndMapiShareOneBag) {
  HostFixture f;
  auto mail = f.addMail(f.folder(olFolderInbox), "first", "body text");
  auto msg = mapiOf(mail);
  // MAPI write, object-model read (unsaved and saved).
  ASSERT_EQ(HrSetOneProp(*msg, SPropValue::String(PR_SUBJECT_A, "via mapi")), S_OK);
  EXPECT_EQ(mail->Subject(), "via mapi");
  EXPECT_FALSE(mail->Saved());
  // Object-model write, MAPI read.
  mail->SetUnRead(false);
  mail->SetSubject("via om");
  EXPECT_EQ(getString(*msg, PR_SUBJECT_A), "via om");
  std::unique_ptr<SPropValue> flags;
  ASSERT_EQ(HrGetOneProp(*msg, PR_MESSAGE_FLAGS, flags), S_OK);
  EXPECT_TRUE(flags->l & MSGFLAG_READ);
  // A save through MAPI counts as saving the object-model item too.
  ASSERT_EQ(msg->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
  EXPECT_TRUE(mail->Saved());
  // A second look-up sees the stored value; so does a restart.
  std::string id = mail->EntryID();
  EXPECT_EQ(f.ns()->GetItemFromID(id)->Subject(), "via om");
  // Both handles are released before the restart, so no object of the old host is held across it.
  mail.reset();
  msg.reset();
  f.restart();
  auto again = QueryInterface<MailItem>(f.ns()->GetItemFromID(id));
  EXPECT_EQ(again->Subject(), "via om");
  // The read flag and the body were stored with the subject.
  EXPECT_FALSE(again->UnRead());
  EXPECT_EQ(again->Body(), "body text");
  // Late binding reads the same bag.
  EXPECT_EQ(again->GetProperty("subject").toString(), "via om");
  again->PutProperty("Subject", Variant("late"));
  EXPECT_EQ(getString(*mapiOf(again), PR_SUBJECT_A), "late");
}

// A value larger than kMaxInlinePropertySize is not returned inline; it can only be read and
// written through a stream.
TEST(Bag, LargeValuesOnlyThroughStreams) {
  HostFixture f;
  // The body is 100 bytes over the inline limit, and the subject stays small.
  std::string big(kMaxInlinePropertySize + 100, 'x');
  auto mail = f.addMail(f.folder(olFolderInbox), "big", big);
  auto msg = mapiOf(mail);
  struct Case {
    ULONG tag;
    HRESULT expect;
  } cases[] = {
      {PR_BODY_A, E_OUTOFMEMORY}, {PR_SUBJECT_A, S_OK}, {PR_BODY_HTML_A, MAPI_E_NOT_FOUND}};
  for (const auto& c : cases) {
    std::unique_ptr<SPropValue> v;
    EXPECT_EQ(HrGetOneProp(*msg, c.tag, v), c.expect) << std::hex << c.tag;
  }
  std::shared_ptr<Stream> s;
  // Opened for reading with flags 0, the stream gives the whole body and Stat reports its full
  // size.
  ASSERT_EQ(msg->OpenStream(PR_BODY_A, 0, s), S_OK);
  STATSTG st;
  s->Stat(st, 0);
  EXPECT_EQ(st.cbSize, big.size());
  // The buffer is 10 bytes longer than the body; got tells how much was read, and only that part
  // is compared.
  std::string read(big.size() + 10, '\0');
  ULONG got = 0;
  s->Read(read.data(), static_cast<ULONG>(read.size()), &got);
  EXPECT_EQ(read.substr(0, got), big);
  // Without MAPI_CREATE, a stream on an absent property is not made.
  EXPECT_EQ(msg->OpenStream(PR_BODY_HTML_A, 0, s), MAPI_E_NOT_FOUND);
  // Writing through a stream, as a body write-back does.
  ASSERT_EQ(msg->OpenStream(PR_BODY_A, MAPI_CREATE | MAPI_MODIFY, s), S_OK);
  // SetSize(0) drops the old content first, so the five bytes written replace the body rather than
  // overwrite its start.
  s->SetSize(0);
  ULONG written = 0;
  s->Write("short", 5, &written);
  // Written stream data stays in the stream until Commit; the item's body is unchanged.
  EXPECT_EQ(mail->Body(), big) << "nothing changes before Commit";
  s->Commit(0);
  EXPECT_EQ(mail->Body(), "short");
}

// Recipients added through ModifyRecipients and attachments made through CreateAttach show in the
// recipient and attachment tables, in the To and CC text, and after a save and a restart.
TEST(Mapi, RecipientAndAttachmentTables) {
  HostFixture f;
  auto mail = f.addMail(f.folder(olFolderInbox), "with parts");
  auto msg = mapiOf(mail);
  std::vector<SRow> rows;
  struct R {
    const char* name;
    const char* addr;
    ULONG type;
  } recips[] = {{"Ann", "ann@example.org", MAPI_TO},
                {"Bob", "bob@example.org", MAPI_CC},
                {"Cy", "cy@example.org", MAPI_BCC}};
  // Each row carries the display name, the address and the recipient type.
  for (const auto& r : recips)
    rows.push_back(SRow{{SPropValue::String(PR_DISPLAY_NAME_A, r.name),
                         SPropValue::String(PR_EMAIL_ADDRESS_A, r.addr),
                         SPropValue::Long(PR_RECIPIENT_TYPE, static_cast<std::int32_t>(r.type))}});
  ASSERT_EQ(msg->ModifyRecipients(MODRECIP_ADD, rows), S_OK);
  const char* names[] = {"report.pdf", "inner.msg"};
  // The first attachment is by value with 100 bytes of data, the second an embedded message with
  // 101 bytes.
  ULONG methods[] = {ATTACH_BY_VALUE, ATTACH_EMBEDDED_MSG};
  for (int i = 0; i < 2; ++i) {
    ULONG num = 0;
    std::shared_ptr<Attach> att;
    // CreateAttach fills num with the new attachment's number and att with its object.
    ASSERT_EQ(msg->CreateAttach(nullptr, 0, num, att), S_OK);
    att->SetProps({SPropValue::String(PR_ATTACH_FILENAME_A, names[i]),
                   SPropValue::Long(PR_ATTACH_METHOD, static_cast<std::int32_t>(methods[i])),
                   SPropValue::Binary(PR_ATTACH_DATA_BIN, std::string(100 + i, 'd'))});
    // Each attachment is saved before the message, which is saved with KEEP_OPEN_READWRITE.
    att->SaveChanges(0);
  }
  ASSERT_EQ(msg->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
  // To and CC give display names only; the BCC recipient appears in neither.
  EXPECT_EQ(QueryInterface<MailItem>(mail)->To(), "Ann");
  EXPECT_EQ(QueryInterface<MailItem>(mail)->CC(), "Bob");

  std::shared_ptr<MAPITable> table;
  ASSERT_EQ(msg->GetRecipientTable(0, table), S_OK);
  SRowSet set;
  SPropTagArray cols{PR_DISPLAY_NAME_A, PR_EMAIL_ADDRESS_A, PR_RECIPIENT_TYPE};
  // Rows come back in the order the recipients were added, with the columns in the order of cols.
  ASSERT_EQ(HrQueryAllRows(*table, &cols, set), S_OK);
  ASSERT_EQ(set.cRows(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(set.aRow[i].lpProps[0].bin, recips[i].name);
    EXPECT_EQ(set.aRow[i].lpProps[1].bin, recips[i].addr);
    EXPECT_EQ(static_cast<ULONG>(set.aRow[i].lpProps[2].l), recips[i].type);
  }

  ASSERT_EQ(msg->GetAttachmentTable(0, table), S_OK);
  cols = {PR_ATTACH_NUM, PR_ATTACH_FILENAME_A, PR_ATTACH_METHOD};
  ASSERT_EQ(HrQueryAllRows(*table, &cols, set), S_OK);
  ASSERT_EQ(set.cRows(), 2u);
  // The attachment number is taken from the table rather than assumed.
  ULONG first = static_cast<ULONG>(set.aRow[0].lpProps[0].l);
  std::shared_ptr<Attach> att;
  ASSERT_EQ(msg->OpenAttach(first, nullptr, MAPI_BEST_ACCESS, att), S_OK);
  std::shared_ptr<Stream> data;
  ASSERT_EQ(att->OpenStream(PR_ATTACH_DATA_BIN, 0, data), S_OK);
  STATSTG st;
  data->Stat(st, 0);
  // 100 bytes marks the first, by-value attachment.
  EXPECT_EQ(st.cbSize, 100u);
  // Delete and save through the object model, as the attachment rules do.
  ASSERT_EQ(msg->DeleteAttach(first, 0, nullptr, 0), S_OK);
  // A deleted attachment cannot be opened any more, even before the message is saved.
  EXPECT_EQ(msg->OpenAttach(first, nullptr, 0, att), MAPI_E_NOT_FOUND);
  // Saving through the object model also stores the MAPI-side attachment delete.
  mail->Save();
  auto again = mapiOf(f.ns()->GetItemFromID(mail->EntryID()));
  f.restart();
  auto reopened = mapiOf(f.ns()->GetItemFromID(mail->EntryID()));
  ASSERT_EQ(reopened->GetAttachmentTable(0, table), S_OK);
  ULONG count = 0;
  table->GetRowCount(0, count);
  // After the restart one attachment is left, the embedded message.
  EXPECT_EQ(count, 1u);
  // Deleting an attachment number that does not exist gives MAPI_E_NOT_FOUND.
  EXPECT_EQ(reopened->DeleteAttach(99, 0, nullptr, 0), MAPI_E_NOT_FOUND);
}

// Named properties map to the same id on every look-up once they are made, and the session's
// profile sections can be opened by GUID.
TEST(Mapi, NamedPropertiesAndProfileSection) {
  HostFixture f;
  auto mail = f.addMail(f.folder(olFolderInbox), "imap");
  auto msg = mapiOf(mail);
  MAPINAMEID name;
  name.lpguid = PSETID_Common;
  name.ulKind = MNID_ID;
  name.lID = 0x8570;
  SPropTagArray tags;
  // Without MAPI_CREATE an unknown name is not made: the call warns with MAPI_W_ERRORS_RETURNED
  // and its tag comes back typed PT_ERROR.
  EXPECT_EQ(msg->GetIDsFromNames({name}, 0, tags), MAPI_W_ERRORS_RETURNED);
  EXPECT_EQ(PROP_TYPE(tags.at(0)), PT_ERROR);
  ASSERT_EQ(msg->GetIDsFromNames({name}, MAPI_CREATE, tags), S_OK);
  // The id comes from the mapping; the type is set to PT_LONG here so a number can be stored under
  // it.
  ULONG tag = CHANGE_PROP_TYPE(tags.at(0), PT_LONG);
  // Named properties get ids from 0x8000 up, apart from the fixed property ids.
  EXPECT_GE(PROP_ID(tag), 0x8000u);
  ASSERT_EQ(HrSetOneProp(*msg, SPropValue::Long(tag, 1)), S_OK);
  msg->SaveChanges(KEEP_OPEN_READWRITE);
  SPropTagArray again;
  ASSERT_EQ(mapiOf(f.ns()->GetItemFromID(mail->EntryID()))->GetIDsFromNames({name}, 0, again),
            S_OK);
  // Another look-up on a freshly opened item, without MAPI_CREATE, returns the same tags.
  EXPECT_EQ(again, tags) << "the same name maps to the same id";
  std::unique_ptr<SPropValue> v;
  ASSERT_EQ(HrGetOneProp(*msg, tag, v), S_OK);
  EXPECT_EQ(v->l, 1);

  // The namespace's MAPIOBJECT is the MAPI session.
  auto session = QueryInterface<MAPISession>(f.ns()->MAPIOBJECT());
  std::shared_ptr<ProfSect> section;
  ASSERT_EQ(session->OpenProfileSection(GlobalProfileSection, nullptr, MAPI_MODIFY, section), S_OK);
  EXPECT_EQ(getString(*section, PR_PROFILE_NAME_A), "Outlook");
  // A random GUID names no section, so opening it gives MAPI_E_NOT_FOUND.
  EXPECT_EQ(session->OpenProfileSection(Guid::create(), nullptr, 0, section), MAPI_E_NOT_FOUND);
}

// Compressed RTF written through a wrapper stream is synced into the plain and HTML bodies, and
// reads back as written; damaged compressed data is refused.
TEST(Mapi, CompressedRtfWriteBackAndSync) {
  HostFixture f;
  auto mail = f.addMail(f.folder(olFolderInbox), "rtf", "plain");
  auto msg = mapiOf(mail);
  struct Case {
    const char* name;
    std::string rtf;
    std::string body;  // plain body after the sync
    bool html;
  } cases[] = {
      {"html wrapper", "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1<html><b>bold</b></html>}", "bold",
       true},
      {"text", "{\\rtf1\\ansi\\fromtext hello\\par world}", "hello\r\nworld", false},
  };
  for (const auto& c : cases) {
    std::shared_ptr<Stream> raw, wrap;
    // MAPI_CREATE | MAPI_MODIFY opens the raw compressed property for writing; the wrapper takes
    // uncompressed RTF.
    ASSERT_EQ(msg->OpenStream(PR_RTF_COMPRESSED, MAPI_CREATE | MAPI_MODIFY, raw), S_OK) << c.name;
    ASSERT_EQ(WrapCompressedRTFStream(raw, MAPI_MODIFY, wrap), S_OK);
    ULONG written = 0;
    wrap->Write(c.rtf.data(), static_cast<ULONG>(c.rtf.size()), &written);
    // Commits from the inside out: the wrapper writes into the raw stream, the raw stream into the
    // message, then the message is saved before the sync.
    ASSERT_EQ(wrap->Commit(0), S_OK);
    ASSERT_EQ(raw->Commit(0), S_OK);
    ASSERT_EQ(msg->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    bool updated = false;
    // RTF_SYNC_RTF_CHANGED updates the bodies from the RTF and sets updated.
    ASSERT_EQ(RTFSync(*msg, RTF_SYNC_RTF_CHANGED, updated), S_OK);
    EXPECT_TRUE(updated);
    // The \fromhtml RTF gives body "bold" and an HTML body; the \fromtext RTF turns \par into CRLF
    // and gives no HTML body.
    EXPECT_EQ(mail->Body(), c.body) << c.name;
    EXPECT_EQ(!QueryInterface<MailItem>(mail)->HTMLBody().empty(), c.html) << c.name;
    // Reading back through a read-only wrapper gives the RTF written.
    ASSERT_EQ(msg->OpenStream(PR_RTF_COMPRESSED, 0, raw), S_OK);
    // Flags 0 give a read-only wrapper, which decompresses.
    ASSERT_EQ(WrapCompressedRTFStream(raw, 0, wrap), S_OK);
    std::string back(c.rtf.size() + 50, '\0');
    ULONG got = 0;
    wrap->Read(back.data(), static_cast<ULONG>(back.size()), &got);
    EXPECT_EQ(back.substr(0, got), c.rtf) << c.name;
  }
  // A body written by the object model carries RTF marked \fromtext.
  mail->SetBody("fresh");
  std::shared_ptr<Stream> raw, wrap;
  ASSERT_EQ(msg->OpenStream(PR_RTF_COMPRESSED, 0, raw), S_OK);
  ASSERT_EQ(WrapCompressedRTFStream(raw, 0, wrap), S_OK);
  // The zeroed buffer and a read of at most 199 bytes give enough of the header to search.
  char head[200] = {};
  ULONG got = 0;
  wrap->Read(head, sizeof head - 1, &got);
  EXPECT_NE(std::string(head, got).find("\\fromtext"), std::string::npos);
  // Damaged compressed data fails cleanly.
  ASSERT_EQ(HrSetOneProp(*msg, SPropValue::Binary(PR_RTF_COMPRESSED, "garbage garbage garbage")),
            S_OK);
  ASSERT_EQ(msg->OpenStream(PR_RTF_COMPRESSED, 0, raw), S_OK);
  EXPECT_EQ(WrapCompressedRTFStream(raw, 0, wrap), MAPI_E_CORRUPT_DATA);
}

// User properties keep the order they were added in, survive a save and a restart, and are matched
// by name without regard to case.
TEST(UserProps, KeptInOrderAndPersisted) {
  HostFixture f;
  auto mail = f.addMail(f.folder(olFolderInbox), "u");
  auto props = mail->UserProperties();
  // A missing user property gives nullptr from Find and from Item by name, instead of throwing.
  EXPECT_EQ(props->Find("velmorant-processed"), nullptr);
  EXPECT_EQ(props->Item("velmorant-processed"), nullptr);
  const char* names[] = {"velmorant-ID", "velmorant-processed", "velmorant-spamreason"};
  for (auto n : names) props->Add(n, olText)->SetValue(Variant(std::string("v-") + n));
  // A name differing only in case counts as a duplicate and throws HostError.
  EXPECT_THROW(props->Add("VELMORANT-ID", olText), HostError);
  mail->Save();
  std::string id = mail->EntryID();
  // Both handles are released before the restart.
  mail.reset();
  props.reset();
  f.restart();
  auto again = f.ns()->GetItemFromID(id)->UserProperties();
  ASSERT_EQ(again->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(again->Item(i + 1)->Name(), names[i]);
    EXPECT_EQ(again->Item(i + 1)->Value().toString(), std::string("v-") + names[i]);
  }
  // Find ignores case and returns the stored property.
  EXPECT_EQ(again->Find("Velmorant-Processed")->Value().toString(), "v-velmorant-processed");
  // Remove takes a 1-based index, so after it the old second property is at index 1.
  again->Remove(1);
  EXPECT_EQ(again->Item(1)->Name(), "velmorant-processed");
}

// Items events are never raised synchronously: adds from this thread or a worker are queued and
// raised on the UI thread at the next pump.
TEST(Events, ItemAddIsQueuedForTheUiThread) {
  HostFixture f;
  auto inbox = f.folder(olFolderInbox);
  auto items = inbox->Items();
  auto sink = std::make_shared<RecordingSink>();
  advise(*items, iid::ItemsEvents, sink);
  auto appSink = std::make_shared<RecordingSink>();
  // An Application sink checks that no NewMail is raised for items added directly rather than
  // delivered.
  advise(*f.app(), iid::ApplicationEvents, appSink);

  f.addMail(inbox, "from ui thread");
  EXPECT_TRUE(sink->events.empty()) << "never synchronous";
  // Added from a worker thread, the mail is still queued, not raised on the worker.
  std::thread worker([&] { f.addMail(f.folder(olFolderInbox), "from worker"); });
  worker.join();
  EXPECT_TRUE(sink->events.empty());
  f.pump();
  // Both adds arrive in order, each as ItemAdd on this thread.
  ASSERT_EQ(sink->events.size(), 2u);
  for (const auto& e : sink->events) {
    EXPECT_EQ(e.id, dispid::ItemAdd);
    EXPECT_EQ(e.thread, std::this_thread::get_id());
  }
  // The first argument of ItemAdd is the new item.
  EXPECT_EQ(QueryInterface<OutlookItem>(sink->events[1].args.at(0))->Subject(), "from worker");
  // A change and a removal.
  auto first = items->Item(1);
  first->SetSubject("changed");
  first->Save();
  // Pumping between the save and the delete keeps ItemChange and ItemRemove as separate, ordered
  // events.
  f.pump();
  first->Delete();
  f.pump();
  ASSERT_EQ(sink->events.size(), 4u);
  EXPECT_EQ(sink->events[2].id, dispid::ItemChange);
  EXPECT_EQ(sink->events[3].id, dispid::ItemRemove);
  EXPECT_TRUE(appSink->events.empty()) << "no NewMail for items that were not delivered";
}

// A sink can unadvise itself and another sink while an event is being dispatched; a sink unadvised
// before its turn gets nothing, and an unknown cookie is refused.
TEST(Events, UnadviseDuringDispatchAndTwice) {
  HostFixture f;
  auto items = f.folder(olFolderInbox)->Items();
  auto point = items->FindConnectionPoint(iid::ItemsEvents);
  auto second = std::make_shared<RecordingSink>();
  auto first = std::make_shared<RecordingSink>();
  // Declared before the hook so the lambda can capture it by reference.
  std::uint32_t secondCookie = 0;
  std::uint32_t firstCookie = point->Advise(first);
  secondCookie = point->Advise(second);
  // On its first event, the first sink unadvises both itself and the second sink.
  first->onEvent = [&](DispId, std::vector<Variant>&) {
    EXPECT_EQ(point->Unadvise(firstCookie), S_OK);
    EXPECT_EQ(point->Unadvise(secondCookie), S_OK);
  };
  // Two adds queue two ItemAdd events; the first sink gets one, and after it the point has no
  // sinks left.
  f.addMail(f.folder(olFolderInbox), "a");
  f.addMail(f.folder(olFolderInbox), "b");
  f.pump();
  EXPECT_EQ(first->events.size(), 1u);
  EXPECT_EQ(second->events.size(), 0u) << "unadvised before its turn";
  // A cookie already unadvised gives E_INVALIDARG.
  EXPECT_EQ(point->Unadvise(firstCookie), E_INVALIDARG);
  // The Items point serves only ItemsEvents; asking for explorer events throws.
  EXPECT_THROW(items->FindConnectionPoint(iid::ExplorerEvents), HostError);
}

// A sink writing true into the by-reference Cancel argument of BeforeFolderSwitch stops the
// switch.
TEST(Events, ByReferenceCancelIsHonoured) {
  HostFixture f;
  auto explorer = f.host().openExplorer(f.host().defaultFolderId(olFolderInbox));
  // Drains the events queued by opening the explorer before the sink is advised.
  f.pump();
  auto sink = std::make_shared<RecordingSink>();
  bool cancel = true;
  sink->onEvent = [&](DispId id, std::vector<Variant>& args) {
    // The second argument is the Cancel flag; the sink writes the test's current answer into it.
    if (id == dispid::BeforeFolderSwitch) args.at(1) = Variant(cancel);
  };
  advise(*explorer, iid::ExplorerEvents, sink);
  auto sent = f.folder(olFolderSentMail);
  // BeforeFolderSwitch is raised during SetCurrentFolder itself, so the cancel already shows
  // without a pump.
  explorer->SetCurrentFolder(sent);
  EXPECT_EQ(explorer->CurrentFolder()->Name(), "Inbox") << "cancelled";
  cancel = false;
  explorer->SetCurrentFolder(sent);
  // FolderSwitch and SelectionChange are raised on the pump after the switch that went through.
  f.pump();
  EXPECT_EQ(explorer->CurrentFolder()->Name(), "Sent Items");
  std::vector<DispId> ids;
  for (auto& e : sink->events) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<DispId>{dispid::BeforeFolderSwitch, dispid::BeforeFolderSwitch,
                                      dispid::FolderSwitch, dispid::SelectionChange}));
}

// The explorer's selection and command bars, from built-in bars to kept and temporary ones, faces
// from the clipboard, and what survives a restart.
TEST(Windows, ExplorerSelectionAndCommandBars) {
  HostFixture f;
  auto inbox = f.folder(olFolderInbox);
  auto a = f.addMail(inbox, "a");
  auto explorer = f.host().openExplorer(f.host().defaultFolderId(olFolderInbox));
  auto explorersSink = std::make_shared<RecordingSink>();
  advise(*f.app()->Explorers(), iid::ExplorersEvents, explorersSink);
  f.pump();
  // One event arrives, for the explorer opened before the sink was advised; it was queued until
  // the pump.
  EXPECT_EQ(explorersSink->events.size(), 1u);
  EXPECT_EQ(f.app()->Explorers()->Count(), 1);
  EXPECT_EQ(f.app()->ActiveExplorer(), explorer);
  // Items are selected by the store id from itemData, not by object.
  explorer->select({itemData(a)->itemId()});
  EXPECT_EQ(explorer->Selection()->Item(1)->Subject(), "a");

  auto bars = explorer->CommandBars();
  EXPECT_EQ(bars->Item("Standard")->Name(), "Standard");
  // Bar names ignore case: "menu bar" finds "Menu Bar".
  EXPECT_EQ(bars->Item("menu bar")->Name(), "Menu Bar");
  EXPECT_THROW(bars->Item("Velmorant"), HostError);
  // The last argument false keeps the bar across restarts; "Passing" below is made with true and
  // is not kept.
  auto kept = bars->Add(Variant("Velmorant"), {}, {}, false);
  kept->SetPosition(msoBarTop);
  kept->SetVisible(true);
  bars->Add(Variant("Passing"), {}, {}, true);
  // true: the button is temporary and is not restored after a restart.
  auto button = kept->Controls()->Add(msoControlButton, {}, {}, {}, true);
  button->SetCaption("Spam");
  auto popup = QueryInterface<CommandBarPopup>(
      bars->Item("Standard")->Controls()->Add(msoControlPopup, {}, {}, {}, true));
  popup->SetCaption("Velmorant OL");
  popup->Controls()->Add(msoControlButton, {}, {}, {}, true)->SetCaption("Whitelist");
  // Controls are found by caption, ignoring case.
  EXPECT_EQ(bars->Item("Standard")->Controls()->Item("velmorant ol")->Caption(), "Velmorant OL");
  EXPECT_THROW(bars->Item("Standard")->Controls()->Item("missing"), HostError);

  // Faces: pasted from the clipboard or set as a picture.
  auto face = std::make_shared<PictureDisp>(16, 16, std::vector<std::uint32_t>(256, 0xFF0000));
  auto btn = QueryInterface<CommandBarButton>(button);
  // PasteFace with nothing on the clipboard throws HostError.
  EXPECT_THROW(btn->PasteFace(), HostError);
  f.app()->Services().GetClipboard().SetBitmap(face);
  btn->PasteFace();
  EXPECT_EQ(btn->Face(), face);
  // Picture is also reachable by late binding.
  EXPECT_TRUE(btn->HasMember("Picture"));
  btn->PutProperty("Picture", Variant(face));
  EXPECT_EQ(btn->Picture(), face);

  explorersSink->events.clear();  // they hold the explorer, which holds the host
  f.restart();
  auto again = f.host().openExplorer(f.host().defaultFolderId(olFolderInbox));
  auto bars2 = again->CommandBars();
  // The kept bar comes back, with the visibility it had.
  auto restored = bars2->Item("Velmorant");
  EXPECT_TRUE(restored->Visible());
  EXPECT_EQ(restored->Controls()->Count(), 0) << "temporary controls are not kept";
  EXPECT_THROW(bars2->Item("Passing"), HostError);
  auto standard = bars2->Item("Standard")->Controls();
  // The popup added to Standard was temporary, so only the host's own New button is left.
  ASSERT_EQ(standard->Count(), 1) << "only the host's own button is left";
  EXPECT_EQ(standard->Item(1)->Caption(), "New");
}

// Clicks on built-in controls pass a command and the window to the command handler; a command the
// handler returns false for is left to the host, and a sink cancelling the click stops the command
// entirely.
TEST(Windows, BuiltInControlsRunHostCommandsUnlessCancelled) {
  HostFixture f;
  auto explorer = f.host().openExplorer(f.host().defaultFolderId(olFolderInbox));
  std::vector<std::pair<std::string, std::shared_ptr<Dispatch>>> commands;
  // Returning true means the handler dealt with the command; Quit and Close return false, leaving
  // them to the host.
  f.host().setCommandHandler([&](const std::string& command, const std::shared_ptr<Dispatch>& w) {
    commands.emplace_back(command, w);
    return command != kCommandQuit && command != kCommandClose;
  });
  int quits = 0;
  // Counts quits instead of ending the host.
  f.host().application()->setQuitHandler([&] { ++quits; });
  auto bars = explorer->CommandBars();
  // Finds an item of a Menu Bar popup by caption.
  auto menu = [&](const char* popup, const char* item) {
    return QueryInterface<CommandBarPopup>(bars->Item("Menu Bar")->Controls()->Item(popup))
        ->Controls()
        ->Item(item);
  };
  struct Case {
    std::shared_ptr<CommandBarControl> control;
    const char* command;
  } cases[] = {
      {bars->Item("Standard")->Controls()->Item("New"), kCommandNewMail},
      {menu("File", "Import .eml / mbox..."), kCommandImport},
      {menu("File", "New Mail Message"), kCommandNewMail},
      {menu("Tools", "COM Add-ins..."), kCommandComAddins},
      {menu("File", "Quit"), kCommandQuit},
  };
  for (const auto& c : cases) {
    commands.clear();
    // Each built-in control gives exactly one command, with the explorer as its window.
    c.control->Execute();
    ASSERT_EQ(commands.size(), 1u) << c.command;
    EXPECT_EQ(commands[0].first, c.command);
    EXPECT_EQ(commands[0].second, std::static_pointer_cast<Dispatch>(explorer)) << c.command;
  }
  // The quit left by the handler runs on the UI loop, once, through the Application's quit
  // handler.
  f.pump();
  EXPECT_EQ(quits, 1) << "a quit the handler leaves is the Application's";

  // A sink that cancels the click keeps the host's action from running.
  auto sink = std::make_shared<RecordingSink>();
  // The sink sets Cancel, the second argument of Click.
  sink->onEvent = [](DispId, std::vector<Variant>& args) { args.at(1) = Variant(true); };
  auto newButton = QueryInterface<CommandBarButton>(cases[0].control);
  advise(*newButton, iid::CommandBarButtonEvents, sink);
  commands.clear();
  newButton->Execute();
  EXPECT_EQ(sink->events.size(), 1u);
  // The cancelled click never reached the command handler.
  EXPECT_TRUE(commands.empty());
  sink->events.clear();  // they hold the button, whose click point holds the sink

  // A message window has File > Close only; a close the handler leaves closes the window.
  auto inspector = f.host().openInspector(f.addMail(f.folder(olFolderInbox), "x"));
  // An inspector's Standard bar is empty, and its Menu Bar holds only File, with one Close
  // control.
  EXPECT_EQ(inspector->CommandBars()->Item("Standard")->Controls()->Count(), 0);
  auto inspectorMenu = inspector->CommandBars()->Item("Menu Bar")->Controls();
  ASSERT_EQ(inspectorMenu->Count(), 1);
  auto close = QueryInterface<CommandBarPopup>(inspectorMenu->Item("File"))->Controls();
  ASSERT_EQ(close->Count(), 1);
  EXPECT_EQ(close->Item(1)->Id(), kIdClose);
  const int open = f.host().application()->Inspectors()->Count();
  commands.clear();
  // The handler returns false for Close, so the host closes the inspector; the count drops after
  // the pump.
  close->Item("Close")->Execute();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].first, kCommandClose);
  EXPECT_EQ(commands[0].second, std::static_pointer_cast<Dispatch>(inspector));
  f.pump();
  EXPECT_EQ(f.host().application()->Inspectors()->Count(), open - 1);
}

namespace {

// Records each store change by kind as a word, and folder changes as "folders", so a test can
// compare the sequence.
struct RecordingView : Host::StoreView {
  std::vector<std::string> seen;
  void storeChanged(const Host::StoreChange& c) override {
    using Kind = Host::StoreChange::Kind;
    seen.push_back(c.kind == Kind::Added     ? "added"
                   : c.kind == Kind::Changed ? "changed"
                   : c.kind == Kind::Removed ? "removed"
                                             : "moved");
  }
  void foldersChanged() override { seen.push_back("folders"); }
};

// Makes each window's "real" handle and notes whether the add-ins knew of it already.
struct FakeWindows : WindowFactory {
  std::vector<std::string> made;
  // Pre-incremented in both methods, so the first window gets 9001, the next 9002, and so on.
  std::uintptr_t next = 9000;
  void explorerOpened(const std::shared_ptr<ExplorerImpl>& e) override {
    made.push_back("explorer");
    e->setWindowHandle(++next);
  }
  void inspectorOpened(const std::shared_ptr<InspectorImpl>& i) override {
    made.push_back("inspector");
    i->setWindowHandle(++next);
  }
};

}  // namespace

// Store views hear item and folder changes, a bar listener hears each drawn change, and the
// caption listener hears a caption change once.
TEST(Windows, ViewsHearOfStoreBarAndCaptionChanges) {
  HostFixture f;
  auto view = std::make_shared<RecordingView>();
  f.host().addStoreView(view);
  auto inbox = f.folder(olFolderInbox);
  auto mail = f.addMail(inbox, "first");
  // Each pump delivers the changes queued before it, so the recorded order follows the steps.
  f.pump();
  mail->SetUnRead(false);
  mail->Save();
  auto sub = inbox->Folders()->Add("Sub");
  f.pump();
  mail->Move(sub);
  sub->SetName("Renamed");
  f.pump();
  sub->Delete();
  f.pump();
  // A deleted folder moves to Deleted Items with its items: one folder change.
  EXPECT_EQ(view->seen, (std::vector<std::string>{"added", "changed", "folders", "moved", "folders",
                                                  "folders"}));

  auto explorer = f.host().openExplorer(f.host().defaultFolderId(olFolderInbox));
  int barChanges = 0;
  // Counts each bar change the window would draw.
  explorer->bars()->setViewListener([&] { ++barChanges; });
  auto button = explorer->CommandBars()
                    ->Item("Standard")
                    ->Controls()
                    ->Add(msoControlButton, {}, {}, {}, true);
  button->SetEnabled(false);
  explorer->CommandBars()->Add(Variant("Passing"), {}, {}, true)->SetVisible(true);
  // Four changes: adding the button, disabling it, adding the bar, and showing it.
  EXPECT_EQ(barChanges, 4) << "temporary controls and bars are drawn too";

  int captions = 0;
  f.host().setCaptionListener([&] { ++captions; });
  auto& services = f.app()->Services();
  // Setting the same status twice is one change, and it is heard only on the pump.
  services.SetCaptionStatus("Processing, 3 queued");
  services.SetCaptionStatus("Processing, 3 queued");
  f.pump();
  EXPECT_EQ(captions, 1) << "told once per change, on the UI loop";
}

// The window factory gives each window its real handle before any event about it is raised, even
// for windows opened off the UI thread; the last-window handler runs only once every explorer and
// inspector is closed.
TEST(Windows, RealWindowsExistBeforeTheirEventsAndTheLastCloseIsReported) {
  HostFixture f;
  FakeWindows windows;
  f.host().setWindowFactory(&windows);
  std::vector<std::uintptr_t> handlesSeen;
  auto sink = std::make_shared<RecordingSink>();
  // Reads the handle from the first argument of each NewExplorer.
  sink->onEvent = [&](DispId, std::vector<Variant>& args) {
    handlesSeen.push_back(QueryInterface<Explorer>(args.at(0))->WindowHandle());
  };
  advise(*f.app()->Explorers(), iid::ExplorersEvents, sink);
  int lastClosed = 0;
  f.host().setLastWindowClosedHandler([&] { ++lastClosed; });

  auto first = f.host().openExplorer(f.host().defaultFolderId(olFolderInbox));
  // Opened on the UI thread, the explorer has its handle as soon as openExplorer returns.
  EXPECT_EQ(first->WindowHandle(), 9001u) << "made at once on the UI thread";
  std::shared_ptr<ExplorerImpl> second;
  // The second explorer is opened from another thread; its NewExplorer is raised at the pump and
  // already carries its handle.
  std::thread([&] {
    second = f.host().openExplorer(f.host().defaultFolderId(olFolderSentMail));
  }).join();
  f.pump();
  EXPECT_EQ(handlesSeen, (std::vector<std::uintptr_t>{9001, 9002}))
      << "NewExplorer carries the real handle, also for a window opened off the UI thread";
  auto inspector = f.host().openInspector(f.addMail(f.folder(olFolderInbox), "x"));
  EXPECT_EQ(windows.made, (std::vector<std::string>{"explorer", "explorer", "inspector"}));

  first->Close();
  second->Close();
  f.pump();
  // Both explorers are closed, but the inspector is still open, so the handler has not run.
  EXPECT_EQ(lastClosed, 0) << "an inspector is still open";
  inspector->Close(olDiscard);
  f.pump();
  EXPECT_EQ(lastClosed, 1);
  sink->events.clear();  // they hold the explorers, which hold the host
}

// A button click reaches the sink as Click with the control first and Cancel second; from another
// thread the click is queued and raised on the UI thread.
TEST(Windows, ClickReachesSinksWithCancelDefault) {
  HostFixture f;
  auto explorer = f.host().openExplorer(f.host().defaultFolderId(olFolderInbox));
  auto control = explorer->CommandBars()
                     ->Item("Standard")
                     ->Controls()
                     ->Add(msoControlButton, {}, {}, {}, true);
  auto sink = std::make_shared<RecordingSink>();
  sink->onEvent = [](DispId, std::vector<Variant>& args) { args.at(1) = Variant(true); };
  advise(*QueryInterface<CommandBarButton>(control), iid::CommandBarButtonEvents, sink);
  control->Execute();
  ASSERT_EQ(sink->events.size(), 1u);
  EXPECT_EQ(sink->events[0].id, dispid::Click);
  // The first argument is the clicked control itself.
  EXPECT_EQ(QueryInterface<CommandBarControl>(sink->events[0].args[0]), control);
  // From another thread the click is queued for the UI thread.
  std::thread([&] { control->Execute(); }).join();
  // The click from the worker thread is not raised until the pump.
  EXPECT_EQ(sink->events.size(), 1u);
  f.pump();
  EXPECT_EQ(sink->events.size(), 2u);
  EXPECT_EQ(sink->events[1].thread, std::this_thread::get_id());
  sink->events.clear();  // they hold the control, whose click point holds the sink
}

// For both window kinds: a close from another thread raises Close once on the UI loop and drops
// the events still queued, and a closed window raises nothing more.
TEST(Windows, CloseIsRaisedOnceOnTheUiLoopAndDropsQueuedEvents) {
  HostFixture f;
  auto mail = f.addMail(f.folder(olFolderInbox), "x");
  std::shared_ptr<ExplorerImpl> explorer =
      f.host().openExplorer(f.host().defaultFolderId(olFolderInbox));
  std::shared_ptr<InspectorImpl> inspector = f.host().openInspector(mail);
  f.pump();
  struct Case {
    const char* name;
    // Held by reference; the explorer and inspector outlive the loop.
    ConnectionPointContainer& window;
    Guid events;
    std::function<void()> activate, close;
    std::function<int()> open;
  } cases[] = {
      {"explorer", *explorer, iid::ExplorerEvents, [&] { explorer->Activate(); },
       [&] { explorer->Close(); }, [&] { return f.app()->Explorers()->Count(); }},
      {"inspector", *inspector, iid::InspectorEvents, [&] { inspector->Activate(); },
       [&] { inspector->Close(olDiscard); }, [&] { return f.app()->Inspectors()->Count(); }},
  };
  for (const auto& c : cases) {
    auto sink = std::make_shared<RecordingSink>();
    advise(c.window, c.events, sink);
    c.activate();
    // Activate is queued first, then the window is closed from another thread.
    std::thread(c.close).join();
    EXPECT_TRUE(sink->events.empty()) << c.name << ": nothing raised off the UI thread";
    f.pump();
    // Only Close arrives, so the queued Activate was dropped.
    ASSERT_EQ(sink->events.size(), 1u) << c.name << ": the queued Activate is dropped";
    EXPECT_EQ(sink->events[0].id, dispid::Close) << c.name;
    EXPECT_EQ(sink->events[0].thread, std::this_thread::get_id()) << c.name;
    EXPECT_EQ(c.open(), 0) << c.name;
    // Closing again and activating after the close both raise nothing.
    c.close();
    c.activate();
    f.pump();
    EXPECT_EQ(sink->events.size(), 1u) << c.name << ": a closed window raises nothing more";
  }
}

// Closing an inspector saves the open item with olSave and leaves it unsaved with olDiscard.
TEST(Windows, InspectorCloseSavesOnlyWhenAsked) {
  HostFixture f;
  struct Case {
    int mode;
    bool saved;
  } cases[] = {{olSave, true}, {olDiscard, false}};
  for (const auto& c : cases) {
    auto mail = f.addMail(f.folder(olFolderInbox), "original");
    auto inspector = f.host().openInspector(mail);
    mail->SetSubject("changed");
    ASSERT_FALSE(mail->Saved());
    inspector->Close(c.mode);
    f.pump();
    EXPECT_EQ(mail->Saved(), c.saved) << "mode " << c.mode;
  }
}

// Each event source answers only its own event interface and throws E_NOINTERFACE for every other
// source's.
TEST(Events, EachSourceServesOnlyItsOwnInterface) {
  HostFixture f;
  auto explorer = f.host().openExplorer(f.host().defaultFolderId(olFolderInbox));
  auto inspector = f.host().openInspector(f.addMail(f.folder(olFolderInbox), "x"));
  auto items = f.folder(olFolderInbox)->Items();
  auto button = QueryInterface<CommandBarButton>(explorer->CommandBars()
                                                     ->Item("Standard")
                                                     ->Controls()
                                                     ->Add(msoControlButton, {}, {}, {}, true));
  auto app = f.app();
  auto explorers = app->Explorers();
  auto inspectors = app->Inspectors();
  struct Case {
    const char* name;
    ConnectionPointContainer& source;
    Guid events;
  } cases[] = {
      {"Application", *app, iid::ApplicationEvents},
      {"Explorers", *explorers, iid::ExplorersEvents},
      {"Inspectors", *inspectors, iid::InspectorsEvents},
      {"Explorer", *explorer, iid::ExplorerEvents},
      {"Inspector", *inspector, iid::InspectorEvents},
      {"Items", *items, iid::ItemsEvents},
      {"CommandBarButton", *button, iid::CommandBarButtonEvents},
  };
  for (const auto& c : cases) {
    // The point found for the source's own iid reports that same iid.
    EXPECT_EQ(c.source.FindConnectionPoint(c.events)->GetConnectionInterface(), c.events) << c.name;
    for (const auto& other : cases) {
      if (&other == &c) continue;
      // Every other case's iid must throw HostError with E_NOINTERFACE; a returned point is a
      // failure.
      try {
        c.source.FindConnectionPoint(other.events);
        ADD_FAILURE() << c.name << " answered " << other.name << "'s events";
      } catch (const HostError& e) {
        EXPECT_EQ(e.code(), E_NOINTERFACE) << c.name << " asked for " << other.name;
      }
    }
  }
}

// Every collection answers late-bound Count and Item, with Item taking a 1-based index or a name
// in any case, and an index past Count throws.
TEST(LateBinding, CollectionsCountAndItemByIndexOrName) {
  HostFixture f;
  auto inbox = f.folder(olFolderInbox);
  auto first = f.addMail(inbox, "first");
  f.addMail(inbox, "second");
  // Added with only a name, so the collection has one property to count.
  first->UserProperties()->Add("Score");
  auto explorer = f.host().openExplorer(f.host().defaultFolderId(olFolderInbox));
  explorer->select({itemData(first)->itemId()});
  // Opens an inspector on "first"; its caption is checked below.
  f.host().openInspector(first);
  auto bars = explorer->CommandBars();
  struct Case {
    const char* name;
    std::shared_ptr<Dispatch> collection;
    int count;
    Variant item;  // an index, or a name in other case
    const char* member;
    std::string value;
  } cases[] = {
      {"Folders by name", f.ns()->Folders(), 1, Variant("personal folders"), "Name",
       "Personal Folders"},
      {"Folders by index", f.ns()->Folders(), 1, Variant(1), "Name", "Personal Folders"},
      {"Items", inbox->Items(), 2, Variant(2), "Subject", "second"},
      {"Selection", explorer->Selection(), 1, Variant(1), "Subject", "first"},
      {"Explorers", f.app()->Explorers(), 1, Variant(1), "Caption", "Inbox - mailhost"},
      {"Inspectors", f.app()->Inspectors(), 1, Variant(1), "Caption", "first - Message"},
      {"CommandBars", bars, 2, Variant("standard"), "Name", "Standard"},
      {"CommandBarControls", bars->Item("Menu Bar")->Controls(), 2, Variant("tools"), "Caption",
       "Tools"},
      {"UserProperties", first->UserProperties(), 1, Variant("SCORE"), "Name", "Score"},
  };
  for (const auto& c : cases) {
    // Count is read as a property through GetProperty.
    EXPECT_EQ(c.collection->GetProperty("Count").toInt(), c.count) << c.name;
    std::vector<Variant> args{c.item};
    // Item is called as a method; its result must be an object.
    auto item = c.collection->CallMethod("Item", args).toDispatch();
    ASSERT_TRUE(item) << c.name;
    EXPECT_EQ(item->GetProperty(c.member).toString(), c.value) << c.name;
    // Count + 1 is one past the end and must throw HostError.
    std::vector<Variant> past{Variant(c.count + 1)};
    EXPECT_THROW(c.collection->CallMethod("Item", past), HostError) << c.name;
  }
}

// Late-bound calls of methods with no result return an empty Variant and still do their work.
TEST(LateBinding, MethodsWithoutResult) {
  HostFixture f;
  auto explorer = f.host().openExplorer(f.host().defaultFolderId(olFolderInbox));
  auto folder = f.folder(olFolderInbox)->Folders()->Add("Old");
  auto bars = explorer->CommandBars();
  auto bar = bars->Add(Variant("Passing"), {}, {}, true);
  auto control = bar->Controls()->Add(msoControlButton, {}, {}, {}, true);
  // A folder delete moves it under Deleted Items; the bar delete leaves only the two built-in
  // bars; the explorer close needs a pump, which the condition runs first.
  struct Case {
    const char* name;
    std::shared_ptr<Dispatch> object;
    const char* method;
    std::function<bool()> done;
  } cases[] = {
      {"folder", folder, "Delete",
       [&] { return f.folder(olFolderDeletedItems)->Folders()->Count() == 1; }},
      {"control", control, "Delete", [&] { return bar->Controls()->Count() == 0; }},
      {"bar", bar, "Delete", [&] { return bars->Count() == 2; }},
      {"explorer", explorer, "Close",
       [&] { return f.pump() >= 0 && f.app()->Explorers()->Count() == 0; }},
  };
  for (const auto& c : cases) {
    std::vector<Variant> none;
    EXPECT_TRUE(c.object->CallMethod(c.method, none).isEmpty()) << c.name;
    EXPECT_TRUE(c.done()) << c.name;
  }
}

// The loop's wakeup runs for a post from this thread, a post from another thread, and a new timer,
// so an outer loop hears of all three.
TEST(Services, WakeupAfterPostsAndNewTimers) {
  HostFixture f;
  std::atomic<int> wakeups = 0;
  f.host().loop().setWakeup([&] { ++wakeups; });
  f.host().loop().post([] {});
  std::thread([&] { f.host().loop().post([] {}); }).join();
  f.app()->Services().StartTimer(1000, [] {});
  EXPECT_EQ(wakeups, 3) << "an outer loop must hear of a new timer as of a post";
  // Cleared because the wakeup captures a local counter that goes away with the test.
  f.host().loop().setWakeup(nullptr);
}

// Timers follow the fixture's fake clock: a 1000 ms timer fires at 1000 and then every 1000, so
// 6000 more give ticks 2 to 7. After StopTimer it fires no more.
TEST(Services, TimersRunOnTheFakeClock) {
  HostFixture f;
  int ticks = 0;
  auto& services = f.app()->Services();
  std::uint32_t id = services.StartTimer(1000, [&] { ++ticks; });
  f.advance(999);
  EXPECT_EQ(ticks, 0);
  f.advance(1);
  EXPECT_EQ(ticks, 1);
  f.advance(6000);
  EXPECT_EQ(ticks, 7);
  services.StopTimer(id);
  f.advance(5000);
  EXPECT_EQ(ticks, 7);
  // StopTimer with an id no timer has does nothing.
  services.StopTimer(12345);  // unknown ids do nothing
  services.SetCaptionStatus("Reloading config...");
  EXPECT_EQ(services.CaptionStatus(), "Reloading config...");
  // TerminateProcess is recorded by the fixture instead of ending the test process.
  services.TerminateProcess(0);
  EXPECT_EQ(f.terminations(), std::vector<int>{0});
}

// A store file that is not a usable database makes Host::create throw a HostError naming the file,
// and the file's bytes are left as they were.
TEST(Store, CorruptFileGivesClearErrorAndIsKept) {
  // The process id keeps concurrent runs from sharing a directory.
  auto dir =
      std::filesystem::temp_directory_path() / ("mailhost-corrupt-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"text", std::string(5000, 'z')},
      {"truncated header", std::string("SQLite format 3\0", 16) + std::string(200, '\x01')}};
  for (const auto& c : cases) {
    auto file = dir / MessageStore::kFileName;
    {
      // The inner scope closes the file before the host opens it.
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << c.content;
    }
    Host::Options o;
    o.profileDir = dir;
    try {
      // Creation must throw; getting a host back is a failure.
      Host::create(o);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const HostError& e) {
      EXPECT_NE(std::string(e.what()).find("mailhost.db"), std::string::npos) << e.what();
    }
    std::ifstream in(file, std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    // The failed open must leave the file exactly as written.
    EXPECT_EQ(kept, c.content) << c.name << ": the file must stay as it was";
  }
  std::filesystem::remove_all(dir);
}

// Folder names are unique in a parent, ignoring case; deleting a folder moves it with its items
// under Deleted Items, deleting it there removes it, and default folders cannot be deleted.
TEST(Folders, AddFindDelete) {
  HostFixture f;
  auto inbox = f.folder(olFolderInbox);
  auto spam = inbox->Folders()->Add("Spam", Variant(6));
  // A name differing only in case is a duplicate and throws.
  EXPECT_THROW(inbox->Folders()->Add("spam", Variant(6)), HostError);
  EXPECT_EQ(inbox->Folders()->Item("SPAM")->EntryID(), spam->EntryID());
  EXPECT_THROW(inbox->Folders()->Item("nothing"), HostError);
  EXPECT_EQ(QueryInterface<MAPIFolder>(spam->Parent())->EntryID(), inbox->EntryID());
  spam->SetShowItemCount(2);
  EXPECT_EQ(spam->ShowItemCount(), 2);
  auto year = spam->Folders()->Add("2024");
  f.addMail(year, "old spam");
  // The deleted folder takes its one item along under Deleted Items.
  year->Delete();
  EXPECT_EQ(spam->Folders()->Count(), 0);
  EXPECT_EQ(f.folder(olFolderDeletedItems)->Folders()->Item("2024")->Items()->Count(), 1);
  f.folder(olFolderDeletedItems)->Folders()->Item("2024")->Delete();
  EXPECT_EQ(f.folder(olFolderDeletedItems)->Folders()->Count(), 0);
  // A default folder's Delete throws HostError.
  EXPECT_THROW(inbox->Delete(), HostError) << "default folders stay";
}
