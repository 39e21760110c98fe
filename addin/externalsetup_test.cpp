#include "addin/externalsetup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <optional>

#include "addin/addinuitestutil.h"
#include "mailhost/api/rot.h"
#include "mailhost/app/host.h"
#include "mailhost/app/hostprogram.h"

using namespace mailhost;
using namespace vel;

namespace {

// Sets or removes an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = ::getenv(name)) m_old = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_old)
      ::setenv(m_name, m_old->c_str(), 1);
    else
      ::unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

class ExternalSetupTest : public ::testing::Test {
 protected:
  void makeProfile() {
    Host::Options options;
    options.profileDir = defaultProfileDir();
    Host::create(options)->shutdownObjects();
  }
  // COM is initialized nowhere on this thread (the first CoInitialize is S_OK).
  static bool comClean() {
    const HRESULT r = CoInitialize();
    CoUninitialize();
    return r == S_OK;
  }

  test::AddinEnvironment env;
  test::FakeDialogsState dialogs;
  test::FakeDialogs factory{dialogs};
};

}  // namespace

TEST_F(ExternalSetupTest, OpensTheSettingsOverTheMailProfileAndKeepsNothing) {
  makeProfile();
  QCoreApplication* app = QCoreApplication::instance();
  const int mapi = MAPIInitializeCount();
  EXPECT_EQ(ExternalSetup(&factory), "");
  // The help routine is installed before the settings open (F1 works in them).
  EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"help", "external"}));
  ASSERT_TRUE(dialogs.externalApp);
  EXPECT_EQ(dialogs.folderAppDuringExternal, dialogs.externalApp);
  EXPECT_EQ(dialogs.externalInbox, "Inbox");
  EXPECT_EQ(dialogs.notAvailable, (std::vector<std::string>{"Setup..."}));
  EXPECT_TRUE(dialogs.messages.empty());
  // Nothing is kept: the folder cache is empty, MAPI and COM are as before, and the
  // existing QApplication was used, not replaced.
  EXPECT_FALSE(cachedolapplication());
  EXPECT_EQ(MAPIInitializeCount(), mapi);
  EXPECT_TRUE(comClean());
  EXPECT_EQ(QCoreApplication::instance(), app);
  dialogs.externalApp.reset();
  dialogs.folderAppDuringExternal.reset();
  // The store was closed: the profile can be opened again at once.
  makeProfile();
}

TEST_F(ExternalSetupTest, WithoutAMailProfileTheBoxTellsAndEverythingIsReleased) {
  const int mapi = MAPIInitializeCount();
  // The launcher's exit code and its line on stderr come from this.
  EXPECT_EQ(ExternalSetup(&factory), "no mail profile in " + defaultProfileDir().string());
  EXPECT_TRUE(dialogs.calls.empty());
  EXPECT_EQ(dialogs.messages, (std::vector<std::string>{
                                  "Velmorant OL -- External Setup | Can't execute Velmorant.DLL, "
                                  "make Sure Outlook is started."}));
  EXPECT_FALSE(std::filesystem::exists(defaultProfileDir() / "mailhost.db"));
  EXPECT_FALSE(cachedolapplication());
  EXPECT_EQ(MAPIInitializeCount(), mapi);
  EXPECT_TRUE(comClean());
}

TEST_F(ExternalSetupTest, ARunningHostInTheProcessIsUsed) {
  HostFixture f;
  const std::uint32_t cookie = RegisterActiveObject(clsid::OutlookApplication, f.app());
  ExternalSetup(&factory);
  RevokeActiveObject(cookie);
  EXPECT_EQ(dialogs.externalApp, f.app());
  EXPECT_FALSE(cachedolapplication());
}

TEST_F(ExternalSetupTest, WithoutADisplayNothingIsOpened) {
  makeProfile();
  ScopedEnv platform("QT_QPA_PLATFORM", nullptr);
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  ExternalSetup(&factory);
  EXPECT_TRUE(dialogs.calls.empty());
  EXPECT_TRUE(dialogs.messages.empty());
}
