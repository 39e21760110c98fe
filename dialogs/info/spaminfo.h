// Tfspaminfo2: everything the program knows about one mail item, one page at a time:
// basics (processed when, why it was judged), the program's user properties, selected MAPI
// properties, the raw header and bodies with their host names and relay addresses, the
// language, the BLAST rating as the worker rates it (its [tsalb] settings, its body text)
// and the country of each relay address. From it the user picks addresses for the white or
// the black list, blocks or unblocks a country, steps to the previous or next mail of the
// folder, and opens the BLAST word information and the script editor. "DNSBLs" and
// "Filters" end it with mrYes and mrNo: the command dispatcher runs that check and shows
// this same window again, so loaded pages and picks survive. Each page is loaded at most once
// per message. Everything from mail is shown as plain text. GUI thread only.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/base/parentedwnd.h"
#include "dialogs/info/spaminfodata.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

namespace mailhost {
class MailItem;
}

namespace vel {

class TSlideBar;

constexpr int kSpamInfoFormId = 1100;

class Tfspaminfo2 : public TParentedFormBase {
  Q_OBJECT

 public:
  // The pages in the order of their labels' tags.
  enum TPage { pgBasics = 1, pgInternet, pgLanguage, pgMapi, pgBlast, pgFields, pgGeolocation };

  explicit Tfspaminfo2(std::uintptr_t parentWindow);
  ~Tfspaminfo2() override;

  // Set by the creator before showing.
  std::shared_ptr<mailhost::MailItem> Item;
  // Read back after mrOk (addresses picked here) and for the filter tester.
  std::vector<std::string> WhitelistPicks;
  std::vector<std::string> BlacklistPicks;
  std::string FilterID;

  // Hides the other pages, loads the page when it is not loaded for this message, shows it.
  void ChoosePage(TPage Page);
  TPage CurrentPage() const { return m_currentPage; }
  bool PageLoaded(TPage Page) const;
  // The text "Copy to Clipboard" puts on the clipboard for the visible page.
  QString ClipboardText() const;

  // The button handlers.
  void NextUp();
  void NextDown();
  void BlockCountry(bool Block);
  void PickAddress(bool White);

  void done(int result) override;

 protected:
  void CreateControls() override;
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;

 private:
  enum TFlag { flBasics, flMapi, flInternet, flLanguage, flBlast, flGeolocation, flCount };

  QWidget* createBasics();
  QWidget* createFields();
  QWidget* createMapi();
  QWidget* createInternet();
  QWidget* createLanguage();
  QWidget* createBlast();
  QWidget* createGeolocation();
  QTableWidget* valueList(QWidget* parent, const char* name, const char* key, const char* value);
  void addCopyMenu(QWidget* control);

  void formShow();
  void loadPage(TPage Page);
  void loadBasics();
  void loadMapi();
  void loadInternet();
  void loadLanguage();
  void loadBlast();
  void loadGeolocation();
  void newItem(const std::shared_ptr<mailhost::MailItem>& Mail);
  void savePlacement();
  void updatePickButtons();
  void updateDatabase();
  void showLicense();
  void showScriptDebugger();
  QString text(int index) const;

  TPage m_currentPage = pgBasics;
  std::array<bool, flCount> m_loaded{};
  TSpamInfoBlastSettings m_blast;
  // The raw texts of the message (the memos show them converted for display).
  std::string m_headers;
  std::string m_plain;
  std::string m_html;

  QStackedWidget* m_pages = nullptr;
  std::vector<QWidget*> m_panels;  // by page - 1
  std::vector<QLabel*> m_pageLabels;
  QPushButton* m_nextDown = nullptr;
  QPushButton* m_nextUp = nullptr;
  // Basics
  QLabel* m_processInfo = nullptr;
  QLabel* m_folderName = nullptr;
  QLabel* m_from = nullptr;
  QLabel* m_subject = nullptr;
  QLabel* m_to = nullptr;
  QPlainTextEdit* m_reason = nullptr;
  QLineEdit* m_entryId = nullptr;
  QLineEdit* m_storeId = nullptr;
  QTableWidget* m_fields = nullptr;
  // MAPI properties
  QTableWidget* m_mapi = nullptr;
  QPushButton* m_whitelist = nullptr;
  QPushButton* m_blacklist = nullptr;
  QCheckBox* m_prompt = nullptr;
  // Internet items
  QTabWidget* m_tabs = nullptr;
  std::array<QPlainTextEdit*, 4> m_memos{};
  QLineEdit* m_ips = nullptr;
  // Language
  QLabel* m_language = nullptr;
  QTableWidget* m_languages = nullptr;
  QLabel* m_languageOnOff = nullptr;
  // BLAST
  TSlideBar* m_spaminess = nullptr;
  QLabel* m_blastLevel = nullptr;
  QTableWidget* m_blastData = nullptr;
  QLabel* m_blastOnOff = nullptr;
  // Geolocation
  QTableWidget* m_geolocation = nullptr;
};

}  // namespace vel
