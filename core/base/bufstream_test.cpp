/*
 * Checks TBufStream on real files in a per-test temporary folder: reads across refills and past
 * the end, writes held pending until a flush, seek or destruction, argument errors, write failures
 * on /dev/full, and the atomic-create mode.
 */
#include "core/base/bufstream.h"

#include <gtest/gtest.h>

#include "core/base/testutil.h"

namespace vel {
namespace {

class BufStreamTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string name = dir.file("f.dat");
};

TEST_F(BufStreamTest, ReadsHalvesThenRaisesAtEnd) {
  test::writeFile(name, "0123456789");
  TBufStream s(name, fmOpenRead | fmShareDenyNone, 32768);
  char a[5], b[5], c[5];
  EXPECT_EQ(s.Read(a, 5), 5);
  EXPECT_EQ(s.Seek(0, soCurrent), 5);  // logical position, not the file's
  EXPECT_EQ(s.Read(b, 5), 5);
  EXPECT_EQ(std::string(a, 5) + std::string(b, 5), "0123456789");
  try {
    s.Read(c, 5);
    FAIL() << "no error at end of file";
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "STREAMS: Stream read error.");
  }
}

TEST_F(BufStreamTest, ReadsAcrossManyRefills) {
  std::string data;
  for (int i = 0; i < 100000; ++i) data += static_cast<char>(i * 7);
  test::writeFile(name, data);
  TBufStream s(name, fmOpenRead, 1000);
  std::string back(data.size(), '\0');
  size_t pos = 0;
  // Step sizes start at 1 and grow by 37, wrapping after passing 1500, so reads cross the
  // 1000-byte buffer's edges and some are larger than it.
  for (size_t step = 1; pos < data.size(); step = step % 1500 + 37) {
    size_t n = std::min(step, data.size() - pos);
    s.ReadBuffer(back.data() + pos, static_cast<int64_t>(n));
    pos += n;
  }
  EXPECT_EQ(back, data);
}

TEST_F(BufStreamTest, LargeWriteKeepsRestPendingUntilFreed) {
  std::string data(70000, 'x');
  {
    // 32768 is cut to 32767, and 70000 = 2 × 32767 + 4466.
    TBufStream s(name, fmCreate, 32768);
    EXPECT_EQ(s.Write(data.data(), 70000), 70000);
    EXPECT_EQ(FileSize(name), 2 * 32767);  // two full buffers written
    EXPECT_EQ(s.GetSize(), 70000);         // counts the 4466 pending bytes
    EXPECT_EQ(s.Position(), 70000);
  }
  EXPECT_EQ(FileSize(name), 70000);
}

TEST_F(BufStreamTest, SeekWritesPendingBytesFirst) {
  {
    TBufStream s(name, fmCreate);
    s.WriteString("header--body");
    // The seek writes "header--body" out first; "HEAD" then overwrites its first four bytes and
    // "!" lands after the twelfth.
    EXPECT_EQ(s.Seek(0, soBeginning), 0);
    s.WriteString("HEAD");
    EXPECT_EQ(s.Seek(0, soEnd), 12);
    s.WriteString("!");
  }
  EXPECT_EQ(test::readFile(name), "HEADer--body!");
  TBufStream r(name, fmOpenRead);
  EXPECT_EQ(r.GetSize(), 13);
  // 13 - 5 = 8.
  EXPECT_EQ(r.Seek(-5, soEnd), 8);
  char buf[5];
  r.ReadBuffer(buf, 5);
  EXPECT_EQ(std::string(buf, 5), "body!");
}

TEST_F(BufStreamTest, BadArguments) {
  test::writeFile(name, "x");
  try {
    TBufStream s(name, fmOpenRead, 0);
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "STREAMS: Zero size not allowed here!");
  }
  EXPECT_THROW(TBufStream(dir.file("missing"), fmOpenRead), EFOpenError);
  EXPECT_THROW(TBufStream(dir.file("no/such/dir"), fmCreate), EFCreateError);
}

TEST_F(BufStreamTest, FullDiskRaisesOnWriteAndFlush) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  {
    // Writes to /dev/full fail with ENOSPC. 10 bytes fit the 16-byte buffer, so only Flush raises;
    // 40 bytes overflow it, so the write itself raises.
    TBufStream s("/dev/full", fmOpenWrite, 16);
    s.WriteString("0123456789");  // fits the buffer
    EXPECT_THROW(s.Flush(), EStreamError);
  }
  TBufStream s("/dev/full", fmOpenWrite, 16);
  EXPECT_THROW(s.WriteString(std::string(40, 'x')), EStreamError);
}

TEST_F(BufStreamTest, AtomicCreateReplacesOnlyOnCommit) {
  test::writeFile(name, "old content");
  {
    TBufStream s(name, fmCreateAtomic);
    s.WriteString("half written");
    // destroyed without Commit, as on an exception
  }
  EXPECT_EQ(test::readFile(name), "old content");
  EXPECT_EQ(ListFolder(dir.path(), "*").size(), 1u);  // no temporary file left
  {
    TBufStream s(name, fmCreateAtomic);
    s.WriteString("new");
    s.Seek(0, soBeginning);
    // The seek flushes "new" to the temporary file, and "N" overwrites its first byte.
    s.WriteString("N");
    s.Commit();
  }
  EXPECT_EQ(test::readFile(name), "New");
}

}  // namespace
}  // namespace vel
