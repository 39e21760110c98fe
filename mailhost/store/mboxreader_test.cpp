/*
 * Checks the mbox reader from outside. isMboxSeparator is run against a table of separator shapes
 * and near misses. MboxReader::next and line() are run against whole mbox texts written to a
 * temporary file and compared message by message. split is the shared path: it writes the text,
 * reads messages until next() gives nullopt, and returns them in file order.
 */
#include "mailhost/store/mboxreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/testutil.h"

namespace mailhost {
namespace {

// A separator in the plain writer's form. Most cases glue it to the message texts, so each
// expected message is the text after this line up to the blank line before the next separator.
constexpr const char* kSep = "From sender@example Mon Jan  1 00:00:00 2024\n";

// Every message of an mbox text, as the reader splits it.
std::vector<std::string> split(const std::string& mbox) {
  // The directory lives only as long as this call, but the reader below is finished with the file
  // before it goes.
  vel::test::TempDir dir;
  vel::test::writeFile(dir.file("box"), mbox);
  MboxReader reader(dir.file("box"));
  std::vector<std::string> out;
  while (auto m = reader.next()) out.push_back(*m);
  return out;
}

TEST(MboxSeparator, TheShapesOfTheWritersAndNoBodyLine) {
  const struct {
    const char* line;
    bool separator;
  } cases[] = {
      {"From sender@example Mon Jan  1 00:00:00 2024", true},
      {"From sender@example Mon Jan 01 00:00:00 2024", true},
      {"From nic@starflung.com  Mon Jun 24 17:06:54 2002", true},
      {"From - Tue Oct  1 21:09:02 2002", true},
      {"From MAILER-DAEMON Fri Jul  8 12:08 2011", true},  // no seconds
      {"From a@b.example Wed Aug  3 15:09:02 PST 1994", true},
      {"From a@b.example Wed Aug  3 15:09:02 +0100 1994", true},
      {"From a@b.example Wed Aug  3 15:09:02 1994 -0700", true},
      {"From a@b.example Wed Aug  3 15:09:02 1994 +0200 (CEST)", true},
      {"From a@b.example\tWed\tAug  3  15:09:02   1994  ", true},
      {"From \"Ann Lee\"@b.example Wed Aug  3 15:09:02 1994", true},
      {"From a@b.example wed aug  3 15:09:02 1994", true},
      {"From A", false},
      {"From B", false},
      {"From here on the prices are lower.", false},
      {"From Mon Jan  1 00:00:00 2024", false},  // no sender
      {"From a@b.example", false},
      {"From a@b.example Mon Jan  1 2024", false},           // no time
      {"From a@b.example Mon Jan  1 00:00:00", false},       // no year
      {"From a@b.example Mon Jan 32 00:00:00 2024", false},  // no such day
      {"From a@b.example Mon Jan  1 24:00:00 2024", false},
      {"From a@b.example Mon Jan  1 00:00:00 2024 and more words", false},
      {"From the Mon Jan  1 00:00:00 2024 meeting, notes follow", false},
      {">From sender@example Mon Jan  1 00:00:00 2024", false},
      {"from sender@example Mon Jan  1 00:00:00 2024", false},
      {"From: sender@example", false},
  };
  // The line goes out with a failure, so the failing case names itself.
  for (const auto& c : cases) EXPECT_EQ(isMboxSeparator(c.line), c.separator) << c.line;
}

TEST(MboxReader, FromLinesOfABodyStayInTheirMessage) {
  const std::string head = std::string(kSep);
  const struct {
    const char* name;
    std::string mbox;
    std::vector<std::string> messages;
  } cases[] = {
      {"the first body line",
       head + "Subject: a\n\nFrom here on, all is cheaper.\n\n" + kSep + "Subject: b\n\nb\n",
       {"Subject: a\n\nFrom here on, all is cheaper.\n", "Subject: b\n\nb\n"}},
      {"after a blank line, without a date",
       head + "Subject: a\n\nFrom A\n\nFrom B\n\n" + kSep + "Subject: b\n\nb\n",
       {"Subject: a\n\nFrom A\n\nFrom B\n", "Subject: b\n\nb\n"}},
      {"quoted",
       head + "Subject: a\n\nx\n\n>From sender@example Mon Jan  1 00:00:00 2024\n\n" + kSep +
           "Subject: b\n\nb\n",
       {"Subject: a\n\nx\n\n>From sender@example Mon Jan  1 00:00:00 2024\n", "Subject: b\n\nb\n"}},
      {"a separator's shape but no blank line before it",
       head + "Subject: a\n\nx\nFrom sender@example Mon Jan  1 00:00:00 2024\n\n" + kSep +
           "Subject: b\n\nb\n",
       {"Subject: a\n\nx\nFrom sender@example Mon Jan  1 00:00:00 2024\n", "Subject: b\n\nb\n"}},
      {"a separator's shape, no blank line before it, a quote after it",
       head + "Subject: a\n\nx\nFrom sender@example Mon Jan  1 00:00:00 2024\n> said\n\n" + kSep +
           "Subject: b\n\nb\n",
       {"Subject: a\n\nx\nFrom sender@example Mon Jan  1 00:00:00 2024\n> said\n",
        "Subject: b\n\nb\n"}},
      {"no blank line before a separator that a header follows",
       head + "Subject: a\n\nlast line\n" + kSep + "Subject: b\n\nb\n" + kSep +
           "From nic@starflung.com  Mon Jun 24 17:06:54 2002\nSubject: c\n\nc\n",
       {"Subject: a\n\nlast line\n", "Subject: b\n\nb\n",
        "From nic@starflung.com  Mon Jun 24 17:06:54 2002\nSubject: c\n\nc\n"}},
      {"the mail's own envelope line after the separator",
       head + "From nic@starflung.com  Mon Jun 24 17:06:54 2002\nSubject: a\n\nx\n\n" + kSep +
           "Subject: b\n\nb\n",
       {"From nic@starflung.com  Mon Jun 24 17:06:54 2002\nSubject: a\n\nx\n",
        "Subject: b\n\nb\n"}},
      {"CR LF line ends",
       "From a@b.example Mon Jan  1 00:00:00 2024\r\nSubject: a\r\n\r\nFrom A\r\n\r\n"
       "From a@b.example Mon Jan  1 00:00:01 2024\r\nSubject: b\r\n\r\nb\r\n",
       {"Subject: a\r\n\r\nFrom A\r\n", "Subject: b\r\n\r\nb\r\n"}},
      {"no line end at the end", head + "Subject: a\n\nend", {"Subject: a\n\nend"}},
      {"no separator at the start",
       "Subject: a\n\nx\n\n" + head + "Subject: b\n\nb\n",
       {"Subject: a\n\nx\n", "Subject: b\n\nb\n"}},
      {"empty messages", head + "\n" + head + "\n" + kSep, {"", "", ""}},
      {"an empty file", "", {}},
  };
  // The case name goes with a failure. In "empty messages", a separator followed at once by the
  // blank line before the next separator gives an empty message. So does a separator at the very
  // end, which makes three empty messages in all.
  for (const auto& c : cases) EXPECT_EQ(split(c.mbox), c.messages) << c.name;
}

// Lines longer than a read, and separators wherever the reads end.
TEST(MboxReader, LongLinesAndManyMessagesComeBackWhole) {
  std::vector<std::string> messages;
  std::string mbox;
  for (std::size_t i = 0; i < 60; ++i) {
    // Line lengths run from 0 to 149999 bytes. For example, i = 0 gives an empty line, i = 1 gives
    // 7919 b's, and i = 19 gives 150461 mod 150000 = 461 t's. Many are longer than one read, so
    // separators fall wherever the reads end.
    const std::string line((i * 7919) % 150000, static_cast<char>('a' + i % 26));
    // Each message ends with a "From " line that has no separator shape, so it must stay in its
    // own message.
    messages.push_back("Subject: " + std::to_string(i) + "\n\n" + line + "\nFrom " + line + "\n");
    // Each message gets the blank line that the reader drops before the next separator.
    mbox += kSep + messages.back() + "\n";
  }
  EXPECT_EQ(split(mbox), messages);
}

TEST(MboxReader, LineTellsWhereEachMessageStarts) {
  vel::test::TempDir dir;
  vel::test::writeFile(dir.file("box"), std::string(kSep) + "Subject: a\n\nx\nFrom A\n\n" + kSep +
                                            "Subject: b\n\n" + kSep + "Subject: c\n");
  MboxReader reader(dir.file("box"));
  std::vector<std::size_t> lines;
  while (reader.next()) lines.push_back(reader.line());
  EXPECT_EQ(lines, (std::vector<std::size_t>{1, 7, 10}));
}

}  // namespace
}  // namespace mailhost
