// A plain text viewer (not a dialog of the dialog base): the caller creates it, sets its
// caption, fills it (ShowResourceText) and shows it modally. Esc and its Close button (bclose)
// close it. GUI thread only.
#pragma once

#include <QDialog>
#include <string_view>

class QPlainTextEdit;

namespace vel {

class Tfurlanswer : public QDialog {
  Q_OBJECT

 public:
  explicit Tfurlanswer(QWidget* parent = nullptr);
  QPlainTextEdit* mcontent() const { return m_content; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QPlainTextEdit* m_content;
};

// Fills the viewer's memo with the library's text of that name; a missing text leaves the
// memo as it is.
void ShowResourceText(Tfurlanswer& viewer, std::string_view name);

// The licence text of the GeoIP data, shown under the caption "MaxMind License".
constexpr const char* kMaxMindLicenseResource = "maxmindl";
constexpr const char* kMaxMindLicenseCaption = "MaxMind License";

}  // namespace vel
