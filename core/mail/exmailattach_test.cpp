/*
 * Tests for TExMailAttach and HandleMailAttachment run against a host fixture. Each test creates
 * an inbox mail and adds attachments through the message's MAPI layer. It then checks the listing,
 * sizes, saving, and the effect of the user.ini rules. Results are judged by the files found under
 * files/ of the data folder and by reopening the item. ScopedFolders, the fake clock and
 * HostFixture are members, so each test starts from its own folders and host state.
 */
#include "core/mail/exmailattach.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <filesystem>
#include <sstream>

#include "core/base/clock.h"
#include "core/base/fileservice.h"
#include "core/base/testutil.h"
#include "core/mail/headerobject.h"
#include "mailhost/app/hostfixture.h"

namespace vel {
namespace {

using namespace mailhost;
namespace fs = std::filesystem;

class Attachments : public ::testing::Test {
 protected:
  std::shared_ptr<OutlookItem> newMail() {
    return fixture.addMail(fixture.folder(olFolderInbox), "with attachments", "body");
  }
  // Sets the file name, attach method and data on a new attachment. It saves the attachment and
  // then the message, so a view or a reopened item sees it. ATTACH_EMBEDDED_MSG is passed to add
  // an entry that must not count as a file attachment.
  static void attach(OutlookItem& item, const std::string& name, const std::string& data,
                     ULONG method = ATTACH_BY_VALUE) {
    auto msg = MessageOf(item);
    ULONG num = 0;
    std::shared_ptr<Attach> a;
    ASSERT_TRUE(Succeeded(msg->CreateAttach(&iid::IAttachment, 0, num, a)));
    ASSERT_TRUE(
        Succeeded(a->SetProps({SPropValue::String(PR_ATTACH_FILENAME_A, name),
                               SPropValue::Long(PR_ATTACH_METHOD, static_cast<int32_t>(method)),
                               SPropValue::Binary(PR_ATTACH_DATA_BIN, data)})));
    ASSERT_TRUE(Succeeded(a->SaveChanges(KEEP_OPEN_READWRITE)));
    ASSERT_TRUE(Succeeded(msg->SaveChanges(KEEP_OPEN_READWRITE)));
  }
  // Reopens the item by entry ID, so the names come from what was stored. The view given to
  // HandleMailAttachment keeps its own lazily read list and is not reused here.
  std::vector<std::string> namesOf(const std::shared_ptr<OutlookItem>& item) {
    auto fresh = fixture.ns()->GetItemFromID(item->EntryID());
    TExMailAttach view(fresh);
    std::vector<std::string> names;
    for (int i = 0; i < view.GetCount(); ++i) names.push_back(view.GetName(i));
    return names;
  }
  // Files exported under files/, relative to it, sorted.
  static std::vector<std::string> exported() {
    // Only file names are kept, not the timestamped subfolder, so the expectations don't depend on
    // the clock's folder name.
    std::vector<std::string> files;
    const fs::path root = fs::path(GetDataFolder()) / "files";
    if (!fs::exists(root)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (e.is_regular_file()) files.push_back(e.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  // Gives "<missing>" when no exported file has that name, so a failed lookup shows up as a
  // readable mismatch.
  static std::string exportedContent(const std::string& name) {
    for (const auto& e : fs::recursive_directory_iterator(fs::path(GetDataFolder()) / "files")) {
      if (e.path().filename() == name) return test::readFile(e.path().string());
    }
    return "<missing>";
  }
  static void userIni(const std::string& text) {
    test::writeFile(GetDataFolder() + "user.ini", text);
  }

  test::ScopedFolders folders;
  vel::FakeClock clockForExports;  // one export folder per test
  vel::ScopedClock useClock{clockForExports};
  HostFixture fixture;
};

// Three attachments are added, but the embedded message is skipped. So indices 0 and 1 are
// report.pdf and notes.txt, and the total is 40000 + 4 = 40004, both from the view and from
// GetSize(4).
TEST_F(Attachments, ListsOnlyFileAttachments) {
  auto item = newMail();
  const std::string pdf(40000, 'p');
  attach(*item, "report.pdf", pdf);
  attach(*item, "forwarded.msg", std::string(500, 'm'), ATTACH_EMBEDDED_MSG);
  attach(*item, "notes.txt", "note");
  TExMailAttach view(item);
  ASSERT_EQ(view.GetCount(), 2);
  EXPECT_EQ(view.GetName(0), "report.pdf");
  EXPECT_EQ(view.GetName(1), "notes.txt");
  EXPECT_EQ(view.GetName(-1), "");
  EXPECT_EQ(view.GetName(2), "");
  EXPECT_GE(view.FindAttachmentNumber("REPORT.PDF"), 0);
  EXPECT_EQ(view.FindAttachmentNumber("forwarded.msg"), -1);
  EXPECT_EQ(view.GetTotalSize(), 40004);
  EXPECT_EQ(TMapiMailObject(item, true).GetSize(4), 40004);

  std::stringstream stream;
  ASSERT_TRUE(view.SaveAttachmentToStream(1, stream));
  EXPECT_EQ(stream.str(), "note");
  const std::string file = GetDataFolder() + "out.pdf";
  ASSERT_TRUE(view.SaveAttachmentToFile(0, file));
  EXPECT_EQ(test::readFile(file), pdf);
  // Index 5 is outside 0..Count-1, so the save reports false.
  EXPECT_FALSE(view.SaveAttachmentToFile(5, file));
  // A full disk, on a write or on the last write at the close, is a failed save.
  for (unsigned op : {FailingFileService::kWrite, FailingFileService::kClose}) {
    FailingFileService failing(op, ENOSPC, "out.pdf");
    ScopedFileService use(failing);
    EXPECT_FALSE(view.SaveAttachmentToFile(0, file)) << op;
    // A positive failure count shows the injected error was actually hit, so the false result
    // comes from it and not from some other cause.
    EXPECT_GT(failing.failures(), 0) << op;
  }
}

// A null item must not throw anywhere. The count reads as -2, names are empty, the total is 0, and
// deleting or handling does nothing.
TEST_F(Attachments, NoAttachmentsAndNoItem) {
  TExMailAttach view(newMail());
  EXPECT_EQ(view.GetCount(), 0);
  EXPECT_EQ(view.GetTotalSize(), 0);
  TExMailAttach none(nullptr);
  EXPECT_EQ(none.GetCount(), -2);
  EXPECT_EQ(none.GetName(0), "");
  EXPECT_EQ(none.GetTotalSize(), 0);
  none.DeleteAttachmentById(1);
  HandleMailAttachment(nullptr);
}

// The exe is exported under its name plus ".txt" and then removed from the item. readme.txt has no
// rule and stays.
TEST_F(Attachments, ExportAndDeleteBySecureRule) {
  userIni("[ext.exe]\r\nextaction=3\r\nsecuretype=1\r\n");
  auto item = newMail();
  attach(*item, "setup.exe", "MZ binary");
  attach(*item, "readme.txt", "text");
  HandleMailAttachment(item);
  EXPECT_EQ(exported(), std::vector<std::string>{"setup.exe.txt"});
  EXPECT_EQ(exportedContent("setup.exe.txt"), "MZ binary");
  EXPECT_EQ(namesOf(item), std::vector<std::string>{"readme.txt"});
}

// Section names match regardless of case, and only the last extension picks the rule.
// archive.tar.gz follows [ext.gz] and is exported and kept. a.exe and b.exe vanish without any
// export. noext and "odd.exe." match no rule.
TEST_F(Attachments, RulesByLastExtension) {
  userIni("[EXT.EXE]\r\nextaction=1\r\n[ext.gz]\r\nextaction=2\r\n[ext.tar]\r\nextaction=1\r\n");
  auto item = newMail();
  attach(*item, "a.exe", "a");
  attach(*item, "b.exe", "b");
  attach(*item, "archive.tar.gz", "gz");
  attach(*item, "noext", "n");
  attach(*item, "odd.exe.", "o");
  HandleMailAttachment(item);
  EXPECT_EQ(namesOf(item), (std::vector<std::string>{"archive.tar.gz", "noext", "odd.exe."}));
  EXPECT_EQ(exported(), std::vector<std::string>{"archive.tar.gz"});
}

// Mended: the exported file stays inside files/ and repeated names don't overwrite.
TEST_F(Attachments, ExportNamesAreSafeAndUnique) {
  // Paths are cut to base names and control characters are dropped. The second dup.exe becomes
  // "dup (2).exe" instead of replacing the first one. Nothing is written two folders above the
  // data folder, and all five attachments remain.
  userIni("[ext.exe]\r\nextaction=2\r\n");
  auto item = newMail();
  attach(*item, "../../evil.exe", "1");
  attach(*item, "dup.exe", "2");
  attach(*item, "dup.exe", "3");
  attach(*item, "C:\\x\\win.exe", "4");
  attach(*item, std::string("ctl\x01\x1f.exe"), "5");
  HandleMailAttachment(item);
  EXPECT_EQ(exported(),
            (std::vector<std::string>{"ctl.exe", "dup (2).exe", "dup.exe", "evil.exe", "win.exe"}));
  EXPECT_EQ(exportedContent("dup.exe"), "2");
  EXPECT_EQ(exportedContent("dup (2).exe"), "3");
  EXPECT_FALSE(fs::exists(fs::path(GetDataFolder()).parent_path().parent_path() / "evil.exe"));
  EXPECT_EQ(namesOf(item).size(), 5u);
}

// Mended: with export-then-delete, a failed export keeps the attachment.
TEST_F(Attachments, FailedExportKeepsTheAttachment) {
  userIni("[ext.exe]\r\nextaction=3\r\n");
  // A plain file named "files" blocks the export folder, so the export fails and the
  // export-then-delete rule must keep setup.exe.
  test::writeFile(GetDataFolder() + "files", "a file where the folder should be");
  auto item = newMail();
  attach(*item, "setup.exe", "MZ");
  HandleMailAttachment(item);
  EXPECT_EQ(namesOf(item), std::vector<std::string>{"setup.exe"});
}

// Both separator kinds are stripped. An empty name, ".", ".." and a trailing separator all fall
// back to "attachment". Tab and DEL are removed.
TEST(SafeAttachmentFileName, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"report.pdf", "report.pdf"}, {"../../x.exe", "x.exe"},
      {"a\\b\\c.doc", "c.doc"},     {"..", "attachment"},
      {".", "attachment"},          {"", "attachment"},
      {"dir/", "attachment"},       {std::string("a\tb\x7f.txt"), "ab.txt"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(SafeAttachmentFileName(in), out) << in;
}

}  // namespace
}  // namespace vel
