/*
 * Drives the connector through each of its four endings: a running Application, a created one,
 * nothing at all, or a foreign running object. Each case is judged by the pointer filled, the log
 * line written and the connection count. The count must rise by one even on failure and fall back
 * after the disconnect.
 */
#include "pipeline/connect2outlook.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/loggingTS.h"
#include "core/base/testutil.h"
#include "mailhost/api/outlook.h"
#include "mailhost/api/rot.h"
#include "mailhost/app/hostfixture.h"

namespace vel {
namespace {

// Registered as the running object, it makes the cast to Application throw, which shows up as the
// "Exception in CoCreate-Part" line.
struct NotAnApplication : mailhost::Unknown {};

class ConnectorTest : public ::testing::Test {
 protected:
  void SetUp() override { StartLogger(dir.path() + "logs"); }
  void TearDown() override {
    StopLogger();
    // Also revoked here so a creator left by an aborted case can't reach the next test.
    mailhost::RevokeClassCreator(mailhost::clsid::OutlookApplication);
  }
  std::string log() {
    FlushLogger();
    std::string text;
    // The folder is created first so directory_iterator doesn't throw before the logger has
    // written anything.
    std::filesystem::create_directories(dir.path() + "logs");
    for (const auto& f : std::filesystem::directory_iterator(dir.path() + "logs"))
      text += test::readFile(f.path().string());
    return text;
  }
  test::TempDir dir;
  mailhost::HostFixture host;
};

TEST_F(ConnectorTest, RunningCreatedOrNone) {
  struct Case {
    const char* name;
    bool running;       // the host's Application is the running object
    bool foreign;       // some other object runs under the class
    bool creator;       // a new Application can be created
    bool connected;
    const char* line;
  };
  // With nothing running and no creator, CoCreateInstance fails, HostError is thrown and only the
  // outer catch logs. The first case's line is a prefix of the fourth's.
  const Case cases[] = {
      {"nothing runs, nothing to create", false, false, false, false,
       "connect2outlook.OutlookConnector Exception"},
      {"running Application", true, false, false, true,
       "connect2outlook.OutlookConnector QueryInterface OK"},
      {"created when none runs", false, false, true, true,
       "connect2outlook.OutlookConnector CoOutlookApplication.Create OK"},
      {"running object is no Application", false, true, false, false,
       "connect2outlook.OutlookConnector Exception in CoCreate-Part"},
  };
  for (const Case& c : cases) {
    uint32_t cookie = 0;
    if (c.running)
      cookie = mailhost::RegisterActiveObject(mailhost::clsid::OutlookApplication, host.app());
    if (c.foreign)
      cookie = mailhost::RegisterActiveObject(mailhost::clsid::OutlookApplication,
                                              std::make_shared<NotAnApplication>());
    if (c.creator)
      mailhost::RegisterClassCreator(mailhost::clsid::OutlookApplication,
                                     mailhost::kOutlookApplicationProgId,
                                     [this] { return host.app(); });
    const int before = OutlookConnections();
    std::shared_ptr<mailhost::Application> app;
    OutlookConnector(app);
    EXPECT_EQ(app != nullptr, c.connected) << c.name;
    EXPECT_EQ(OutlookConnections(), before + 1) << c.name << ": counted also when it failed";
    // "\r\n" is appended so "…OutlookConnector Exception" can't match the longer "Exception in
    // CoCreate-Part" line.
    EXPECT_NE(log().find(std::string(c.line) + "\r\n"), std::string::npos) << c.name;
    OutlookDisconnector(app);
    EXPECT_EQ(app, nullptr);
    EXPECT_EQ(OutlookConnections(), before) << c.name;
    // A cookie of 0 means this case registered no running object.
    if (cookie) mailhost::RevokeActiveObject(cookie);
    mailhost::RevokeClassCreator(mailhost::clsid::OutlookApplication);
  }
}

}  // namespace
}  // namespace vel
