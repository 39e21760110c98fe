/*
 * Builds the GeoIP page: a bound enable switch, a five-column check list of countries, an
 * attribution row with a link label, and buttons for the licence text and the database download.
 * LoadPage turns each country of the data into an entry of code, space and name, ticked when its
 * code is in the blocked list. SavePage rebuilds the blocked list from the ticked entries by
 * cutting each text back to its code. The enable switch is bound to its key through the binder, so
 * LoadPage and SavePage never touch it.
 */
#include "dialogs/settings/settingspagegeoip.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/uitext.h"
#include "controls/ztURLLabel.h"
#include "core/base/ansitext.h"
#include "dialogs/base/viewwindow.h"
#include "dialogs/settings/columnlistbox.h"
#include "dialogs/settings/settingspagekit.h"

namespace vel {

using namespace pagekit;

namespace {

constexpr const char* kAttribution =
    "This product includes GeoLite data created by MaxMind, available from";
constexpr const char* kVendorPage = "https://www.maxmind.com";

// "CN China" -> "CN"
std::string codeOf(const std::string& item) {
  // Keeps everything before the first space; a text with no space gives npos, and substr then
  // returns the whole text, so "XX" stays "XX".
  return item.substr(0, item.find(' '));
}

}  // namespace

TGeoipPage::TGeoipPage(TSettingsPageContext& context) : TSettingsPage(context) {
  const TBoundMakers bound(context.Binder());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bound.checkBox(this, "cbgeoipenable", userini::GeoipEnabled, "enabled"));
  layout->addWidget(label(this, "Label45", "Block IPs from this country:"));
  m_countries = new TColumnListBox(5, this);
  m_countries->setObjectName("clbgeoipnames");
  layout->addWidget(m_countries, 1);
  auto* vendor = new TztURLLabel(this);
  vendor->setObjectName("lbmaxmind");
  vendor->setURL(QString::fromLatin1(kVendorPage));
  auto* show = button(this, "bshowlicense", "Show\nLicense");
  auto* update = button(this, "bupdategeoip", "Update Database");
  // The nullptr in the row becomes a stretch, which pushes the licence and update buttons to the
  // right edge.
  row(layout, {label(this, "Label46", kAttribution), vendor, nullptr, show, update});
  onClick(show, "bshowlicenseClick", [this] { ShowLicenseClick(); });
  // The download is left to the dialog's windows reached through the context; the page itself does
  // not touch the database.
  onClick(update, "bupdategeoipClick", [this] { Context().Windows().UpdateGeoipDatabase(); });
}

void TGeoipPage::LoadPage(const TSettingsData& Data) {
  TCheckList entries;
  for (const TCountry& c : Data.Countries)
    entries.push_back({c.Code + " " + c.Name, ContainsText(Data.BlockedCountries, c.Code)});
  fillCheckList(*m_countries, entries);
}

void TGeoipPage::SavePage(TSettingsData& Data) {
  // Cleared first, so after saving the list holds exactly the codes of the ticked entries.
  Data.BlockedCountries.clear();
  for (const TCheckEntry& e : readCheckList(*m_countries))
    if (e.Checked) Data.BlockedCountries.push_back(codeOf(e.Text));
}

void TGeoipPage::ShowLicenseClick() {
  // A modal viewer on the stack: exec blocks until it is closed, and it is destroyed when the
  // method returns.
  Tfurlanswer viewer(this);
  viewer.setWindowTitle(text(kMaxMindLicenseCaption));
  ShowResourceText(viewer, kMaxMindLicenseResource);
  viewer.exec();
}

}  // namespace vel
