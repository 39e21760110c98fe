/*
 * Downloads the packed GeoIP city database into a ".part" file next to its final place, then
 * checks it, renames it and unpacks it, writing each step into the memo. The button handler reads
 * the address from the user ini and skips the download when the packed file is fresh. Otherwise it
 * starts a THttpDownload whose three callbacks feed the progress bar and the result check, and a
 * 20 ms timer calls Pump on the GUI thread until the download ends. Once the attempt gets past the
 * first log lines, each way it ends emits Done, and a close or destruction during a download
 * cancels it and deletes the part file.
 */
#include "dialogs/base/geoipdownloader.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "core/base/clock.h"
#include "core/base/datetime.h"
#include "core/base/fileservice.h"
#include "core/base/folders.h"
#include "core/base/loggingTS.h"
#include "core/engines/geoipunpack.h"
#include "dialogs/base/httpdownload.h"
#include "dialogs/base/viewwindow.h"
#include "dialogs/base/windowkit.h"

namespace vel {

namespace fs = std::filesystem;

namespace {

constexpr int kPumpMs = 20;
constexpr const char* kPartSuffix = ".part";

// The file's date (local time); false when it can't be read.
bool fileDate(const std::string& file, TDateTime& date) {
  std::error_code ec;
  const auto written = fs::last_write_time(file, ec);
  if (ec) return false;
  // file_clock has no fixed epoch, so the time goes through the system clock to get seconds since
  // the Unix epoch for UnixToDateTime.
  const auto system = std::chrono::file_clock::to_sys(written);
  date = UnixToDateTime(std::chrono::duration<double>(system.time_since_epoch()).count());
  return true;
}

// Each slot below runs through this guard under its own name.
constexpr TSlotGuard guarded{"Tfgeoipdownloader"};

std::string geoipFolder() {
  return GetDataFolder() + kGeoipFolder;
}

}  // namespace

Tfgeoipdownloader::Tfgeoipdownloader(std::uintptr_t parentWindow)
    : TParentedFormBase(parentWindow) {}

Tfgeoipdownloader::~Tfgeoipdownloader() {
  try {
    if (m_http && m_http->Running()) {
      m_http->Cancel();
      // A destructor must not throw, so cancelling and removing the part file are wrapped, and any
      // exception is only logged.
      files().remove(m_partFile);
    }
  } catch (...) {
    Log("Tfgeoipdownloader.FormDestroy Exception");
  }
}

void Tfgeoipdownloader::CreateControls() {
  setObjectName("fgeoipdownloader");
  setWindowTitle(QStringLiteral("Download GeoLite from Maxmind"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(460, 364);

  m_doit = new QPushButton(QStringLiteral("Download and prepare database..."), this);
  m_doit->setObjectName("bdoit");
  m_doit->setGeometry(8, 8, 220, 27);
  connect(m_doit, &QPushButton::clicked, this,
          [this] { guarded("bdoitClick", [this] { bdoitClick(); }); });
  m_progress = new QProgressBar(this);
  m_progress->setObjectName("pginfo");
  m_progress->setGeometry(236, 12, 216, 20);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_info = new QPlainTextEdit(this);
  m_info->setObjectName("minfo");
  m_info->setReadOnly(true);
  m_info->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_info->setGeometry(8, 42, 444, 220);
  auto* credit = new QLabel(QStringLiteral("This product includes GeoLite data created by "
                                           "MaxMind, available from https://www.maxmind.com"),
                            this);
  credit->setObjectName("lbcredit");
  credit->setWordWrap(true);
  credit->setGeometry(8, 270, 360, 52);
  auto* license = new QPushButton(QStringLiteral("Show\nLicense"), this);
  license->setObjectName("btshowmaxmindlicense");
  license->setGeometry(376, 272, 76, 48);
  connect(license, &QPushButton::clicked, this,
          [this] { guarded("btshowmaxmindlicenseClick", [this] { ShowLicense(); }); });
  // Esc closes it as well; the button is there where no window manager draws one.
  uikit::closeButton(this)->setGeometry(376, 329, 76, 27);

  m_pump = new QTimer(this);
  m_pump->setInterval(kPumpMs);
  connect(m_pump, &QTimer::timeout, this, [this] {
    guarded("OnDocData", [this] {
      // The timer stops once Pump returns false or there is no download object at all.
      if (!m_http || !m_http->Pump()) m_pump->stop();
    });
  });
}

void Tfgeoipdownloader::FormCreate() {
  m_lines.clear();
  m_info->clear();
  const std::string folder = geoipFolder();
  TDateTime date = 0;
  if (fileDate(folder + kGeoIPPacked, date))
    add("Downloaded file date: " + FormatDateTime("yyyy-mm-dd hh:nn", date));
  if (fileDate(folder + kGeoIPDatabase, date))
    add("Data file date:       " + FormatDateTime("yyyy-mm-dd hh:nn", date));
}

void Tfgeoipdownloader::add(const std::string& line) {
  // The whole text is set again: appending to an empty memo would drop a first empty line.
  m_lines << ansiToQString(line);
  m_info->setPlainText(m_lines.join('\n'));
  m_info->moveCursor(QTextCursor::End);
}

bool Tfgeoipdownloader::Downloading() const {
  return m_http && m_http->Running();
}

void Tfgeoipdownloader::bdoitClick() {
  if (Downloading()) return;
  std::string url;
  {
    // The ini is only needed for the address, and the block closes it before the download starts.
    std::unique_ptr<TMemIniFile> ini = OpenUserIni();
    url = ini->ReadString(kMaxmindSection, kGeoIPUrlKey, kDefaultGeoIPUrl);
  }
  const std::string folder = geoipFolder();
  add("");
  add("Downloading from: " + url);
  add("Result will be in: " + folder + kGeoIPDatabase);
  TDateTime date = 0;
  // The difference is in days: a file 14 days old gives 14 < 15 and is only unpacked again, while
  // one 20 days old is fetched.
  if (fileDate(folder + kGeoIPPacked, date) && Now() - date < kGeoIPFreshDays) {
    add("File is still up to date (not older than 15 days), not downloaded.");
    Unpack();
    return;
  }
  fs::create_directories(folder);
  // Writing into a separate file means a broken or rejected download never touches the packed file
  // that is already there.
  m_partFile = folder + kGeoIPPacked + kPartSuffix;
  m_received = 0;
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_http = std::make_unique<THttpDownload>();
  m_http->OnDocBegin = [this](int64_t length) { DocBegin(length); };
  m_http->OnDocData = [this](size_t len) { DocData(len); };
  m_http->OnDocEnd = [this](const THttpResult& result) { DocEnd(result); };
  try {
    m_http->Start(url, m_partFile);
  } catch (const std::exception& e) {
    add(std::string("Download failed: ") + e.what());
    emit Done();
    return;
  }
  // The button stays disabled until DocEnd or a close, which together with the Downloading check
  // keeps a second click from starting another download.
  m_doit->setEnabled(false);
  m_pump->start();
}

void Tfgeoipdownloader::DocBegin(int64_t contentLength) {
  if (contentLength >= 0) {
    // The bar counts kilobytes so that large files fit its int range.
    m_progress->setRange(0, static_cast<int>(std::max<int64_t>(1, (contentLength + 1023) / 1024)));
    add("File size: " + std::to_string(contentLength));
  } else {
    m_progress->setRange(0, 0);  // busy: the size is not known
    add("File size: unknown");
  }
  m_progress->setValue(0);
}

void Tfgeoipdownloader::DocData(size_t len) {
  m_received += static_cast<int64_t>(len);
  // In busy mode (maximum 0) the value is left alone; otherwise the kilobyte count is capped at
  // the maximum, in case more arrives than was announced.
  if (m_progress->maximum() > 0)
    m_progress->setValue(
        static_cast<int>(std::min<int64_t>(m_received / 1024, m_progress->maximum())));
}

void Tfgeoipdownloader::DocEnd(const THttpResult& result) {
  // The button is enabled first, so it is usable again whichever way the checks below end.
  m_doit->setEnabled(true);
  std::string problem;
  // Checks run in order and the first failure wins: the HTTP result, then whether the part file is
  // one whole gzip stream, then the rename over the old packed file.
  if (!result.Ok)
    problem = result.Error;
  else if (!IsCompleteGzipFile(m_partFile))
    problem = "the file is no complete gzip file";
  if (problem.empty()) {
    if (files().rename(m_partFile, geoipFolder() + kGeoIPPacked) != 0)
      problem = std::string("the file could not be stored: ") + std::strerror(errno);
  }
  if (!problem.empty()) {
    // On each failure the part file goes, and the existing packed file and database stay as they
    // were.
    files().remove(m_partFile);
    Log("Tfgeoipdownloader: download failed: " + problem);
    add("Download failed: " + problem + ".");
    add("The previous database is kept.");
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    emit Done();
    return;
  }
  m_progress->setRange(0, 100);
  m_progress->setValue(100);
  add("Download done.");
  Unpack();
}

void Tfgeoipdownloader::Unpack() {
  add("Starting to decompress file...");
  if (UnpackGeoIPDatabaseIn(geoipFolder(), true))
    add("Decompress done.");
  else
    add("Decompress failed, the previous database is kept.");
  // Done follows whether or not unpacking worked, so a caller waiting for it is always released.
  emit Done();
}

void Tfgeoipdownloader::ShowLicense() {
  Tfurlanswer viewer(this);
  viewer.setWindowTitle(kMaxMindLicenseCaption);
  ShowResourceText(viewer, kMaxMindLicenseResource);
  viewer.exec();
}

void Tfgeoipdownloader::done(int result) {
  // Closing ends a running download; its part file goes.
  if (Downloading()) {
    m_http->Cancel();
    m_pump->stop();
    files().remove(m_partFile);
    m_doit->setEnabled(true);
  }
  TParentedFormBase::done(result);
}

void ShowGeoIPDownloader(std::uintptr_t Owner) {
  auto form = CreateForm<Tfgeoipdownloader>(Owner);
  // This blocks until the dialog closes; the form pointer then destroys it.
  form->ShowModal();
}

}  // namespace vel
