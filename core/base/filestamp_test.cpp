#include "core/base/filestamp.h"

#include <gtest/gtest.h>

#include "core/base/atomicfile.h"
#include "core/base/testutil.h"

namespace vel {
namespace {

// An atomic rewrite with content of the same size, at once, is still a change.
TEST(FileStamp, TellsEveryRewriteFromNoChange) {
  test::TempDir dir;
  const std::string name = dir.file("user.ini");
  EXPECT_FALSE(GetFileStamp(name).Exists);
  WriteFileAtomic(name, "enabled=0");
  const TFileStamp first = GetFileStamp(name);
  EXPECT_TRUE(first.Exists);
  EXPECT_EQ(first.Size, 9);
  EXPECT_EQ(GetFileStamp(name), first) << "nothing changed";
  WriteFileAtomic(name, "enabled=1");
  EXPECT_FALSE(GetFileStamp(name) == first) << "same size, same moment";
}

}  // namespace
}  // namespace vel
