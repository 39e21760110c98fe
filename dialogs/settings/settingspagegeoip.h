// The page " GeoIP ": the country blocking's switch, every country of the GeoIP library's
// tables as a five-column check list ("CN China"), the data's attribution with its licence,
// and the download of the database. Codes the list does not show stay blocked on OK.
// GUI thread only.
#pragma once

#include "dialogs/settings/settingspage.h"

namespace vel {

class TColumnListBox;

class TGeoipPage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TGeoipPage(TSettingsPageContext& Context);

  void LoadPage(const TSettingsData& Data) override;
  void SavePage(TSettingsData& Data) override;

  void ShowLicenseClick();

 private:
  TColumnListBox* m_countries;
};

}  // namespace vel
