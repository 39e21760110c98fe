// Tfgeoipdownloader: downloads the GeoLite City database ([maxmind] geoipurl of user.ini,
// http or https) as geoip/GeoLiteCity.dat.gz of the data folder and unpacks it into
// geoip/GeoLiteCity.dat, where the worker's GeoIP check opens it. A .gz younger than 15 days
// is only unpacked again. The download goes into a temporary file that replaces the .gz only
// when the status was 2xx and the file is one whole gzip stream; otherwise the previous .gz
// stays and the log says why. The dialog stays responsive during the download.
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QStringList>

#include "dialogs/base/parentedwnd.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vel {

class THttpDownload;
struct THttpResult;

// The vendor's download address of the database (the default of [maxmind] geoipurl).
constexpr const char* kDefaultGeoIPUrl =
    "https://geolite.maxmind.com/download/geoip/database/GeoLiteCity.dat.gz";
constexpr const char* kMaxmindSection = "maxmind";
constexpr const char* kGeoIPUrlKey = "geoipurl";
// A download younger than this is not fetched again.
constexpr double kGeoIPFreshDays = 15;

class Tfgeoipdownloader : public TParentedFormBase {
  Q_OBJECT

 public:
  explicit Tfgeoipdownloader(std::uintptr_t parentWindow);
  ~Tfgeoipdownloader() override;

  QPlainTextEdit* minfo() const { return m_info; }
  QProgressBar* pginfo() const { return m_progress; }
  // "Download and prepare database..."
  void bdoitClick();
  bool Downloading() const;

 signals:
  // The download or the unpacking after the button is over (whatever the outcome).
  void Done();

 protected:
  void CreateControls() override;
  void FormCreate() override;
  void done(int result) override;

 private:
  void add(const std::string& line);
  void DocBegin(int64_t contentLength);
  void DocData(size_t len);
  void DocEnd(const THttpResult& result);
  void Unpack();
  void ShowLicense();

  QPushButton* m_doit = nullptr;
  QProgressBar* m_progress = nullptr;
  QPlainTextEdit* m_info = nullptr;
  QStringList m_lines;  // the memo's lines
  QTimer* m_pump = nullptr;
  std::unique_ptr<THttpDownload> m_http;
  std::string m_partFile;
  int64_t m_received = 0;
};

// The download dialog over the owner window, modal.
void ShowGeoIPDownloader(std::uintptr_t Owner);

}  // namespace vel
