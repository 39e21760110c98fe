/*
 * Tests ExportAddrToFile against a host fixture. The fixture's helpers deliver mails from a given
 * sender, moving them out of the inbox when another folder is wanted, and add contacts with one
 * mail field. run() exports a list of folders by collecting their entry and store IDs in matching
 * order. The cases cover sorting and merging without regard to case, contact fields without '@',
 * contacts in a mail folder, the clipboard separator, empty results and IDs that name no folder.
 */
#include "dialogs/info/exportaddr.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/testutil.h"
#include "mailhost/app/hostfixture.h"

namespace vel {
namespace {

using namespace mailhost;

class ExportAddresses : public ::testing::Test {
 protected:
  void mailFrom(const std::string& from, const std::shared_ptr<MAPIFolder>& folder) {
    auto item =
        host.deliver("From: " + from + "\r\nTo: me@example.net\r\nSubject: hi\r\n\r\nbody\r\n");
    // Delivery lands in the inbox, so only a mail meant for another folder is moved.
    if (folder->EntryID() != host.folder(olFolderInbox)->EntryID()) item->Move(folder);
  }
  void contact(const std::shared_ptr<MAPIFolder>& folder, const std::string& mail) {
    auto item = QueryInterface<ContactItem>(folder->Items()->Add(Variant(olContactItem)));
    item->SetFullName("Someone");
    item->SetEmail1Address(mail);
    item->Save();
  }
  bool run(const std::string& target, const std::vector<std::shared_ptr<MAPIFolder>>& list) {
    std::vector<std::string> entries;
    std::vector<std::string> stores;
    // Entry and store IDs are pushed in the same order, so pair i names folder i as the export
    // expects.
    for (const auto& f : list) {
      entries.push_back(f->EntryID());
      stores.push_back(f->StoreID());
    }
    return ExportAddrToFile(*host.app(), target, entries, stores);
  }

  test::ScopedFolders folders;
  HostFixture host;
};

TEST_F(ExportAddresses, SortedWithoutRegardToCaseEachOnce) {
  auto inbox = host.folder(olFolderInbox);
  auto other = inbox->Folders()->Add("Other");
  mailFrom("Zed <zed@example.org>", inbox);
  mailFrom("Alice <Alice@Example.org>", inbox);
  mailFrom("alice@example.org", other);
  mailFrom("bob@example.org", other);
  const std::string file = folders.dir().path() + "list.txt";
  EXPECT_TRUE(run(file, {inbox, other}));
  const std::string text = test::readFile(file);
  // Both spellings of alice merge into one entry, and either spelling passes. The order is a, b, z
  // without regard to case.
  EXPECT_TRUE(text == "Alice@Example.org\r\nbob@example.org\r\nzed@example.org\r\n" ||
              text == "alice@example.org\r\nbob@example.org\r\nzed@example.org\r\n")
      << text;
}

TEST_F(ExportAddresses, ContactsGiveOnlyFieldsWithAnAt) {
  auto contacts = host.folder(olFolderContacts);
  contact(contacts, "carol@example.org");
  // A field without '@' and an empty field must both add nothing.
  contact(contacts, "no address here");
  contact(contacts, "");
  const std::string file = folders.dir().path() + "contacts.txt";
  EXPECT_TRUE(run(file, {contacts}));
  EXPECT_EQ(test::readFile(file), "carol@example.org\r\n");
}

TEST_F(ExportAddresses, ItemsThatAreNoMailAreSkipped) {
  auto inbox = host.folder(olFolderInbox);
  // Saving a contact into the inbox puts an item that is no mail into a mail folder; only the
  // mail's sender may come out.
  contact(inbox, "contact-in-inbox@example.org");
  mailFrom("dave@example.org", inbox);
  const std::string file = folders.dir().path() + "mixed.txt";
  EXPECT_TRUE(run(file, {inbox}));
  EXPECT_EQ(test::readFile(file), "dave@example.org\r\n");
}

TEST_F(ExportAddresses, ClipboardWithSeparator) {
  auto inbox = host.folder(olFolderInbox);
  mailFrom("b@example.org", inbox);
  mailFrom("a@example.org", inbox);
  Clipboard& clip = host.app()->Services().GetClipboard();
  struct Case {
    std::string target;
    std::string expected;
  } cases[] = {{":clipbrd:", "a@example.org\r\nb@example.org\r\n"},
               {":clipbrd:, ", "a@example.org, b@example.org, "}};
  for (const auto& c : cases) {
    EXPECT_TRUE(run(c.target, {inbox})) << c.target;
    EXPECT_EQ(clip.Text(), c.expected) << c.target;
  }
}

TEST_F(ExportAddresses, NothingFoundWritesNothing) {
  auto empty = host.folder(olFolderInbox)->Folders()->Add("Empty");
  Clipboard& clip = host.app()->Services().GetClipboard();
  // The preset text shows that an empty result leaves the clipboard alone.
  clip.SetText("untouched");
  const std::string file = folders.dir().path() + "none.txt";
  EXPECT_FALSE(run(file, {empty}));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(run(":clipbrd:", {empty}));
  EXPECT_EQ(clip.Text(), "untouched");
}

TEST_F(ExportAddresses, AnUnknownFolderWritesNothing) {
  const std::string file = folders.dir().path() + "bad.txt";
  // IDs that name no folder must give false and create no file.
  EXPECT_FALSE(ExportAddrToFile(*host.app(), file, {"00DEAD"}, {"00BEEF"}));
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace vel
