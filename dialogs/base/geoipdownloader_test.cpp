/*
 * Runs the GeoIP download dialog against a local HTTP server, using a scoped data folder and a
 * user ini whose address points at that server. run presses the button, waits for the Done signal
 * and returns the memo text, so each test sees the whole log of one attempt. Failure cases first
 * lay down an older packed file and database. They then check that both survive unchanged and that
 * no part file is left. File-system failures are injected through a replaceable file service.
 */
#include "dialogs/base/geoipdownloader.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>

#include "controls/modalresult.h"
#include "controls/testsupport/guitestmain.h"
#include "core/base/fileservice.h"
#include "core/base/testutil.h"
#include "core/engines/geoipunpack.h"
#include "core/engines/gzip_testutil.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/base/httpserver_testutil.h"
#include "dialogs/base/viewwindow.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

using test::gzipPacked;

class GeoIPDownload : public ::testing::Test {
 protected:
  void SetUp() override { database = std::string(300000, 'd') + "city database"; }
  std::string geoip() const { return folders.dataFolder() + "geoip/"; }
  std::string gz() const { return geoip() + kGeoIPPacked; }
  std::string dat() const { return geoip() + kGeoIPDatabase; }
  void url(const std::string& path) {
    test::writeFile(folders.dataFolder() + kUserIni,
                    "[maxmind]\r\ngeoipurl=" + server.url(path) + "\r\n");
  }
  void age(const std::string& file, int days) {
    // Moves the file's write time back by whole days, which drives the 15-day freshness check.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24 * days));
  }
  // Presses the button and waits until the dialog is done; returns the log.
  QString run() {
    if (!dialog) dialog = CreateForm<Tfgeoipdownloader>(0);
    QSignalSpy done(dialog.get(), &Tfgeoipdownloader::Done);
    QTest::mouseClick(test::child<QPushButton>(dialog.get(), "bdoit"), Qt::LeftButton);
    // When the attempt ends inside the click (a fresh file that is only unpacked, or a download
    // that fails to start), Done has already fired and waiting would time out. Only otherwise does
    // it wait, up to 20 seconds.
    if (done.isEmpty()) {
      EXPECT_TRUE(done.wait(20000));
    }
    // Whatever the outcome, the button must be usable again after Done.
    EXPECT_TRUE(test::child<QPushButton>(dialog.get(), "bdoit")->isEnabled());
    return dialog->minfo()->toPlainText();
  }
  // The previous download and database, which a failed download keeps.
  void previous() {
    test::writeFile(gz(), gzipPacked("old database"));
    // Twenty days old, so the next run downloads instead of only unpacking.
    age(gz(), 20);
    test::writeFile(dat(), "old database");
  }
  void expectPreviousKept(const std::string& what) {
    EXPECT_EQ(test::readFile(dat()), "old database") << what;
    EXPECT_TRUE(IsCompleteGzipFile(gz())) << what;
    EXPECT_FALSE(fs::exists(gz() + ".part")) << what;
  }

  test::ScopedFolders folders;
  testutil::HttpServer server;
  std::string database;
  TFormPtr<Tfgeoipdownloader> dialog;
};

TEST_F(GeoIPDownload, DownloadsChecksAndUnpacks) {
  server.serve("/db.gz", {200, gzipPacked(database)});
  url("/db.gz");
  const QString log = run();
  EXPECT_EQ(test::readFile(dat()), database);
  EXPECT_TRUE(IsCompleteGzipFile(gz()));
  EXPECT_FALSE(fs::exists(gz() + ".part"));
  const QStringList lines = log.split('\n');
  // The log starts with an empty separator line, then one line per step; the file size is that of
  // the packed body as served.
  ASSERT_GE(lines.size(), 7) << log.toStdString();
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1].toStdString(), "Downloading from: " + server.url("/db.gz"));
  EXPECT_EQ(lines[2].toStdString(), "Result will be in: " + dat());
  EXPECT_EQ(lines[3].toStdString(), "File size: " + std::to_string(gzipPacked(database).size()));
  EXPECT_EQ(lines[4], "Download done.");
  EXPECT_EQ(lines[5], "Starting to decompress file...");
  EXPECT_EQ(lines[6], "Decompress done.");
  EXPECT_EQ(dialog->pginfo()->value(), dialog->pginfo()->maximum());
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The request line and agent header are matched word for word, so a change in what the download
  // layer sends shows up here.
  EXPECT_NE(requests[0].find("GET /db.gz HTTP/1.0"), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find("User-Agent: Mozilla/4.0 (compatible; ICS)"), std::string::npos);
}

TEST_F(GeoIPDownload, FailedDownloadsKeepThePreviousDatabase) {
  const std::string good = gzipPacked(database);
  using FS = FailingFileService;
  struct Case {
    const char* name;
    testutil::HttpServer::Answer answer;
    const char* says;
    unsigned failingFileOps = 0;  // on the downloaded file: a full disk, a failing device
  } cases[] = {
      {"not found", {404, "<html>no</html>"}, "Download failed: HTTP status 404."},
      {"server error", {500, "oops"}, "Download failed: HTTP status 500."},
      {"not gzip",
       {200, "<html>a login page</html>"},
       "Download failed: the file is no complete gzip file."},
      {"cut off", {200, good, "", long(good.size()), long(good.size() / 2)}, "Download failed: "},
      {"gzip cut off, length fits",
       {200, good.substr(0, good.size() / 2)},
       "Download failed: the file is no complete gzip file."},
      {"disk full", {200, good}, "Download failed: ", FS::kWrite},
      {"write lost at close",
       {200, good},
       "Download failed: the file could not be written.",
       FS::kClose},
      {"not stored",
       {200, good},
       "Download failed: the file could not be stored: No space left",
       FS::kRename},
  };
  // Each case starts from a new dialog and freshly written older files, so leftovers from one case
  // cannot make another pass.
  for (auto& c : cases) {
    dialog.reset();
    previous();
    server.serve("/db.gz", c.answer);
    url("/db.gz");
    // Fails the file operations the case names with ENOSPC on files named like the packed file.
    FS failing(c.failingFileOps, ENOSPC, kGeoIPPacked);
    ScopedFileService use(failing);
    const QString log = run();
    // For the cut-off and disk-full cases only the prefix is checked, because the rest of the
    // reason comes from the download layer; the not-stored case ends in the strerror text of
    // ENOSPC.
    EXPECT_TRUE(log.contains(c.says)) << c.name << "\n" << log.toStdString();
    EXPECT_TRUE(log.contains("The previous database is kept.")) << c.name;
    EXPECT_FALSE(log.contains("Download done.")) << c.name;
    EXPECT_FALSE(log.contains("Decompress done.")) << c.name;
    expectPreviousKept(c.name);
  }
}

TEST_F(GeoIPDownload, FollowsRedirectsOverHttpOnly) {
  // A 301 to another http address on the same server is followed, and the body it leads to is
  // stored.
  server.serve("/old", {301, "", server.url("/db.gz")});
  server.serve("/db.gz", {200, gzipPacked(database)});
  url("/old");
  EXPECT_TRUE(run().contains("Decompress done."));
  EXPECT_EQ(test::readFile(dat()), database);

  dialog.reset();
  previous();
  // A redirect to a file address must fail like a bad download and leave the older files as they
  // were.
  server.serve("/tofile", {302, "", "file:///etc/passwd"});
  url("/tofile");
  EXPECT_TRUE(run().contains("Download failed"));
  expectPreviousKept("redirect to a file");
}

TEST_F(GeoIPDownload, OnlyHttpAndHttpsAddresses) {
  previous();
  test::writeFile(folders.dataFolder() + kUserIni,
                  "[maxmind]\r\ngeoipurl=file:///etc/hostname\r\n");
  const QString log = run();
  EXPECT_TRUE(log.contains("Download failed")) << log.toStdString();
  expectPreviousKept("file address");
}

TEST_F(GeoIPDownload, AFreshDownloadIsOnlyUnpackedAgain) {
  test::writeFile(gz(), gzipPacked(database));
  // Fourteen days is under the 15-day limit, so no request reaches the server, and unpacking the
  // packed file overwrites the database text.
  age(gz(), 14);
  test::writeFile(dat(), "newer but replaced");
  url("/never-asked");
  const QString log = run();
  EXPECT_TRUE(log.contains("File is still up to date (not older than 15 days), not downloaded."));
  EXPECT_TRUE(log.contains("Decompress done."));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(test::readFile(dat()), database);
}

TEST_F(GeoIPDownload, ShowsTheFileDates) {
  test::writeFile(gz(), gzipPacked(database));
  test::writeFile(dat(), database);
  dialog = CreateForm<Tfgeoipdownloader>(0);
  const QStringList lines = dialog->minfo()->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith("Downloaded file date: 20"));
  EXPECT_TRUE(lines[1].startsWith("Data file date:       20"));
  // The line has the same length as the format string, so each date field is printed at full
  // width.
  EXPECT_EQ(lines[0].size(), QString("Downloaded file date: yyyy-mm-dd hh:nn").size());
  dialog.reset();
  fs::remove(gz());
  fs::remove(dat());
  dialog = CreateForm<Tfgeoipdownloader>(0);
  // Without either file, no date line is written at all.
  EXPECT_TRUE(dialog->minfo()->toPlainText().isEmpty());
}

TEST_F(GeoIPDownload, ClosingDuringADownloadLeavesNoPartFile) {
  const std::string good = gzipPacked(database);
  // Announces more than it sends, so the download is still running when the dialog closes.
  server.serve("/slow", {200, good, "", long(good.size()) * 4, -1});
  url("/slow");
  dialog = CreateForm<Tfgeoipdownloader>(0);
  dialog->show();
  QTest::mouseClick(test::child<QPushButton>(dialog.get(), "bdoit"), Qt::LeftButton);
  EXPECT_TRUE(dialog->Downloading());
  // reject goes through done, which cancels the download and deletes the part file at once; no
  // older packed file existed, so none appears either.
  dialog->reject();
  EXPECT_FALSE(dialog->Downloading());
  EXPECT_FALSE(fs::exists(gz() + ".part"));
  EXPECT_FALSE(fs::exists(gz()));
}

// Without a window manager there is no title bar to close it by: Esc and Close do, and
// either ends a running download like any close.
TEST_F(GeoIPDownload, EscAndCloseEndTheDialog) {
  const std::string good = gzipPacked(database);
  server.serve("/slow", {200, good, "", long(good.size()) * 4, -1});
  url("/slow");
  const struct {
    const char* name;
    std::function<void(Tfgeoipdownloader&)> close;
  } ways[] = {
      {"Esc", [](Tfgeoipdownloader& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"Close",
       [](Tfgeoipdownloader& d) {
         QTest::mouseClick(test::child<QPushButton>(&d, "bclose"), Qt::LeftButton);
       }},
  };
  for (const auto& way : ways) {
    // SCOPED_TRACE puts the way of closing into any failure message from the loop body.
    SCOPED_TRACE(way.name);
    dialog = CreateForm<Tfgeoipdownloader>(0);
    dialog->show();
    dialog->activateWindow();
    // The Esc key press goes to the dialog's window, so the test waits until that window is active
    // before pressing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QTest::mouseClick(test::child<QPushButton>(dialog.get(), "bdoit"), Qt::LeftButton);
    way.close(*dialog);
    EXPECT_FALSE(dialog->isVisible());
    // Both ways count as cancelling.
    EXPECT_EQ(dialog->result(), mrCancel);
    EXPECT_FALSE(dialog->Downloading());
    EXPECT_FALSE(fs::exists(gz() + ".part"));
  }
}

TEST_F(GeoIPDownload, LicenseButtonShowsTheLicence) {
  dialog = CreateForm<Tfgeoipdownloader>(0);
  QString title;
  QString text;
  // The hook records the viewer's title and text and rejects it, so the modal exec in ShowLicense
  // returns and the click completes.
  test::whenModal([&](QWidget* w) {
    auto* viewer = qobject_cast<Tfurlanswer*>(w);
    ASSERT_NE(viewer, nullptr);
    title = viewer->windowTitle();
    text = viewer->mcontent()->toPlainText();
    viewer->reject();
  });
  QTest::mouseClick(test::child<QPushButton>(dialog.get(), "btshowmaxmindlicense"), Qt::LeftButton);
  EXPECT_EQ(title, "MaxMind License");
  EXPECT_TRUE(text.contains("MaxMind"));
}

}  // namespace

VEL_SCREENSHOT(dialogs_geoipdownloader) {
  // Because the holder is parented to the form, the scoped folders live as long as the
  // screenshot's widget.
  auto* holder = new test::FoldersHolder;
  auto form = CreateForm<Tfgeoipdownloader>(0);
  holder->setParent(form.get());
  // Fixed lines are appended directly instead of running a download, so the screenshot shows a
  // finished attempt without any network access.
  for (const char* line :
       {"Downloaded file date: 2024-05-02 09:14", "Data file date:       2024-05-02 09:14", "",
        "Downloading from: https://download.example.org/GeoLiteCity.dat.gz",
        "Result will be in: /home/user/.local/share/velmorant ol/geoip/GeoLiteCity.dat",
        "File size: 12058823", "Download done.", "Starting to decompress file...",
        "Decompress done."})
    form->minfo()->appendPlainText(line);
  form->pginfo()->setValue(100);
  return std::unique_ptr<QWidget>(form.release());
}

}  // namespace vel
