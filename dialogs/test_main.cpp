#include "controls/testsupport/guitestmain.h"
#include "core/base/folders.h"
#include "core/base/testutil.h"
#include "core/mail/hostnames.h"

int main(int argc, char** argv) {
  // The add-in reads tld.txt once per process, in whichever window first looks for host
  // names: every test and screenshot of this program sees this list, in any order.
  {
    vel::test::ScopedFolders folders;
    vel::test::writeFile(folders.dataFolder() + vel::kTldTxt, "example\r\nnet\r\norg\r\n");
    vel::LoadTLDList();
  }
  return vel::runGuiTestMain(argc, argv);
}
