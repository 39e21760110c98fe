// Tformabout: the about box, a borderless white window with a blue frame showing the
// product's pictures, the edition and the add-in library's version, and two links (the home
// page and the author's mail address). A click on a picture closes it; a click on "Contact
// Author" closes it and then opens the mail link. The edition comes from the subclass
// (TOLformabout). GUI thread only.
#pragma once

#include <string>

#include "dialogs/base/parentedwnd.h"

class QLabel;

namespace vel {

class TztURLLabel;

// The links of the about box.
constexpr const char* kHomePageUrl = "https://velmorant.example.org/";
constexpr const char* kAuthorMailUrl = "mailto:author@velmorant.example.org";

class Tformabout : public TParentedFormBase {
  Q_OBJECT

 public:
  explicit Tformabout(std::uintptr_t parentWindow);

  // The edition shown after "V " in the version label.
  virtual std::string GetEdition() = 0;

 protected:
  void CreateControls() override;
  void FormCreate() override;
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QLabel* m_banner = nullptr;
  QLabel* m_logo = nullptr;
  QLabel* m_version = nullptr;
  TztURLLabel* m_home = nullptr;
  TztURLLabel* m_contact = nullptr;
};

}  // namespace vel
