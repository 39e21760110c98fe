/*
 * Exercises MailSource against a fresh temporary directory for each test. SetUp creates it, write
 * places files under it, and readAll drains a source into "name|text" or "name|!problem" strings
 * relative to it. The cases cover folder listing order and skipped names, Maildir subdirectories,
 * mbox splitting, named files with problems, and open or read failures injected by installing a
 * vel::FileService subclass through vel::ScopedFileService.
 */
#include "mailhost/store/mailsource.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/base/fileservice.h"

namespace fs = std::filesystem;

namespace mailhost {
namespace {

class MailSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "mailsourceXXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is
    // passed and only then copied into dir.
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(dir, ec);
  }
  fs::path write(const fs::path& rel, const std::string& text) {
    const fs::path p = dir / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // Every entry as "name|text" or "name|!problem", names relative to the test folder.
  std::vector<std::string> readAll(std::vector<fs::path> paths) {
    MailSource source(std::move(paths));
    std::vector<std::string> out;
    while (auto m = source.next()) {
      std::string name = m->name;
      // Names come back absolute; stripping the test folder and its slash keeps the expectations
      // independent of where the temporary folder lives.
      if (name.starts_with(dir.string() + "/")) name.erase(0, dir.string().size() + 1);
      out.push_back(name + "|" + (m->problem.empty() ? m->text : "!" + m->problem));
    }
    return out;
  }
  fs::path dir;
};

TEST_F(MailSourceTest, FolderOfEmlFilesInNameOrderWithNonRegularEntriesReported) {
  write("in/b.eml", "Subject: b\n\nLF only\n");
  write("in/a.eml", "Subject: a\r\n\r\nCR LF\r\n");
  write("in/notes.txt", "not a message file");
  write("in/empty.eml", "");
  fs::create_directories(dir / "in" / "folder.eml");
  // A FIFO with no writer would block if opened, so this case also checks that readFile rejects it
  // by status without opening it.
  ASSERT_EQ(::mkfifo((dir / "in" / "pipe.eml").c_str(), 0600), 0);
  const std::vector<std::string> expected = {
      "in/a.eml|Subject: a\r\n\r\nCR LF\r\n",
      "in/b.eml|Subject: b\n\nLF only\n",
      "in/empty.eml|!empty file",
      "in/folder.eml|!not a regular file",
      "in/pipe.eml|!not a regular file",
  };
  EXPECT_EQ(readAll({dir / "in"}), expected);
}

TEST_F(MailSourceTest, MaildirReadsCurAndNewButNotTmpOrDotFiles) {
  // The new/ file is expected first although cur/ is listed first, because the merged listing is
  // sorted by file name alone; the tmp/ file and the dot file never appear.
  write("md/cur/1700000002.M2.host:2,S", "Subject: two\n\nx\n");
  write("md/new/1700000001.M1.host", "Subject: one\n\nx\n");
  write("md/tmp/1700000003.M3.host", "Subject: half written\n\nx\n");
  write("md/new/.hidden", "Subject: hidden\n\nx\n");
  ASSERT_TRUE(isMaildir(dir / "md"));
  const std::vector<std::string> expected = {
      "md/new/1700000001.M1.host|Subject: one\n\nx\n",
      "md/cur/1700000002.M2.host:2,S|Subject: two\n\nx\n",
  };
  EXPECT_EQ(readAll({dir / "md"}), expected);
}

TEST_F(MailSourceTest, MboxFileSplitAtItsSeparatorsAndAMessageWithoutHeaderNamed) {
  // The ">From" line and the "From A" line are expected to stay inside the first message's text.
  const std::string first = "Subject: one\n\nbody\n>From here\n\nFrom A\n";
  const std::string third = "Subject: 3\n\nend";
  write("box", "From alice@example.org Mon Jan  1 00:00:00 2024\n" + first +
                   "\nFrom bob@example.org Mon Jan  1 00:00:01 2024\nno header here\n" +
                   "\nFrom carol@example.org Mon Jan  1 00:00:02 2024\n" + third);
  const std::vector<std::string> expected = {
      "box#1|" + first, "box#2|!the message at line 9 has no header", "box#3|" + third};
  EXPECT_EQ(readAll({dir / "box"}), expected);
}

// The file reads up to a point in the middle of the second message's long body line: the first
// message arrives, the second is named with the line where reading stopped, nothing follows.
TEST_F(MailSourceTest, MboxFileThatCannotBeReadToTheEndNamesWhereItStopped) {
  class FailingFromOffset : public vel::FileService {
   public:
    ssize_t read(int fd, void* data, size_t size) override {
      // Fails every read once the file position reaches 400000; each message is 300,056 bytes, so
      // the second message's body line runs from byte 300,110 to 600,110 and the failure lands
      // inside it.
      if (::lseek(fd, 0, SEEK_CUR) >= 400000) {
        errno = EIO;
        return -1;
      }
      return vel::FileService::read(fd, data, size);
    }
  };
  std::string box;
  for (int i = 1; i <= 3; ++i)
    box += "From a@b.example Mon Jan  1 00:00:00 2024\nSubject: " + std::to_string(i) + "\n\n" +
           std::string(300000, 'x') + "\n\n";
  write("box", box);
  FailingFromOffset failing;
  vel::ScopedFileService use(failing);
  MailSource source({dir / "box"});
  std::vector<std::string> got;
  while (auto m = source.next())
    got.push_back(m->name.substr(dir.string().size() + 1) + "|" +
                  (m->problem.empty() ? m->text.substr(0, 11) : "!" + m->problem));
  const std::vector<std::string> expected = {
      "box#1|Subject: 1\n",
      "box#2|!cannot read " + (dir / "box").string() +
          ": Input/output error from line 9 on: this message and any after it"};
  EXPECT_EQ(got, expected);
}

TEST_F(MailSourceTest, NamedFilesAndTheirProblems) {
  // An .eml file is one message, also when it starts with an mbox "From " line.
  write("one.eml", "From x@example.org Mon Jan  1 00:00:00 2024\nSubject: a\n\n");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // missing.eml fails at fs::status, whose message text depends on the platform, so only its
  // prefix is checked.
  const auto all = readAll({dir / "one.eml", dir / "missing.eml", dir / "fifo"});
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], "one.eml|From x@example.org Mon Jan  1 00:00:00 2024\nSubject: a\n\n");
  EXPECT_TRUE(all[1].starts_with("missing.eml|!cannot read")) << all[1];
  EXPECT_EQ(all[2], "fifo|!not a regular file");
}

TEST_F(MailSourceTest, UnreadableFileIsReportedAndTheRestRead) {
  using FS = vel::FailingFileService;
  write("in/a.eml", "Subject: a\n\nx\n");
  write("in/b.eml", "Subject: b\n\nx\n");
  struct Case {
    unsigned op;
    int error;
    const char* problem;
  };
  for (const Case c : {Case{FS::kOpen, EACCES, "cannot read: Permission denied"},
                       Case{FS::kRead, EIO, "cannot read: read error"}}) {
    // Each case is set up to fail only a.eml, once at open and once at read; b.eml must still come
    // through, so one bad file does not end the folder.
    FS failing(c.op, c.error, "a.eml");
    vel::ScopedFileService use(failing);
    const auto all = readAll({dir / "in"});
    ASSERT_EQ(all.size(), 2u) << c.problem;
    // An open failure reports strerror's text, while a read failure reports the fixed "read
    // error".
    EXPECT_EQ(all[0], std::string("in/a.eml|!") + c.problem);
    EXPECT_EQ(all[1], "in/b.eml|Subject: b\n\nx\n") << c.problem;
  }
}

}  // namespace
}  // namespace mailhost
