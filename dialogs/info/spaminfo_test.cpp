/*
 * Tests the mail information window against a real worker of the host fixture. Most cases write
 * user settings and data files (filter rules, lists, a BLAST database, a GeoIP database, language
 * profiles), start the worker, then run or deliver a message and open the window on one page. They
 * then read labels, value lists and button states by object name. The SpamInfoWindow fixture wraps
 * opening, row reading, selecting and clicking, and restartWorker must follow any settings change
 * the worker reads. Pure helpers for the filter ID, blocked countries, picks, geolocation text and
 * the BLAST level line are checked without a window, and ScreenshotHolder keeps a judged demo
 * message alive for the page screenshots.
 */
#include "dialogs/info/spaminfo.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <functional>

#include "controls/SlideBar.h"
#include "controls/modalresult.h"
#include "controls/testsupport/guitestmain.h"
#include "core/base/ansitext.h"
#include "core/base/inifiles.h"
#include "core/engines/blastrater.h"
#include "core/engines/filterlist.h"
#include "core/engines/languageanalyser.h"
#include "core/engines/languagesdef.h"
#include "core/engines/rulestestutil.h"
#include "dialogs/base/addindialogs.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/base/inputquery.h"
#include "dialogs/filters/olscriptdebugger.h"
#include "dialogs/info/geolocationlookup.h"
#include "mailhost/app/hostfixture.h"
#include "pipeline/checktestutil.h"
#include "pipeline/geoiptestutil.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using Page = Tfspaminfo2::TPage;

// ---- helpers ---------------------------------------------------------------------------------

// The tokens the tokenizer makes of a text.
std::vector<std::string> tokensOf(const std::string& text) {
  // Running the rater's own tokenizer makes the database keys the same tokens that are looked up
  // later; the header argument is empty, so only the text contributes tokens.
  TSimpleBlast b;
  b.analysemessage("", text);
  std::vector<std::string> out;
  for (const TBlastWord& w : b.Words) out.push_back(w.Text);
  return out;
}

// A database of 100 spam and 100 ham messages (or the counts given): the words of spamText
// rate 0.99, those of hamText 0.1.
void writeBlastDatabase(const std::string& dataFolder, const std::string& spamText,
                        const std::string& hamText, int32_t hamMessages = 100,
                        int32_t spamMessages = 100) {
  fs::create_directories(dataFolder + kLsfFolder);
  // The map keeps one record per token and yields the tokens in key order. A token in both texts
  // ends with the ham counts, because the ham loop runs second and overwrites SpamCount.
  std::map<std::string, TBlastWordRecord> records;
  for (const std::string& t : tokensOf(spamText)) records[t].SpamCount = 100;
  for (const std::string& t : tokensOf(hamText)) {
    // Ham tokens get 10 spam hits and 45 ham hits, against 100 spam hits for spam tokens; with the
    // default 100 messages per side these give the low and high ratings.
    records[t].SpamCount = 10;
    records[t].HamCount = 45;
  }
  std::vector<TBlastWord> items;
  for (const auto& [text, record] : records) {
    TBlastWord w;
    w.Text = text;
    w.Record = record;
    items.push_back(w);
  }
  TSimpleBlastBase db;
  db.SetMode(kBlastModeDatabase);
  db.Words.Assign(std::move(items), true);
  // The message totals are set apart from the word counts, so passing 0 for one side gives the
  // empty-side database that the neutral-value test uses.
  db.SpamMessages = spamMessages;
  db.HamMessages = hamMessages;
  db.MessageCount = spamMessages + hamMessages;
  ASSERT_TRUE(db.SaveToFile(dataFolder + kBlastDat));
}

void writeGeoDatabase(const std::string& dataFolder, const char* country) {
  fs::create_directories(dataFolder + kGeoipFolder);
  // The city database comes from the test utility for the one country code given, so a lookup of
  // the public relay reports that country.
  test::writeFile(dataFolder + kGeoLiteCityDat, test::tinyCityDatabase(country));
}

// Writes v as four bytes, least significant first; languagesDef writes every integer this way.
void putInt(std::string& s, int32_t v) {
  for (int i = 0; i < 4; ++i)
    s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
}

// A languages.def: the language named first is learnt from its text, ten others from
// pseudo-random words (detection wants a dozen languages).
std::string languagesDef(const std::string& name, const std::string& text) {
  // The named language is the first entry; ten filler languages follow, so the collection holds
  // eleven profiles, the row count the language page test expects.
  std::vector<std::pair<std::string, std::string>> langs = {{name, text}};
  // A fixed seed and a linear congruential step make the filler words identical on every run, so
  // detection does not vary between runs.
  uint32_t seed = 11;
  for (int l = 0; l < 10; ++l) {
    std::string other;
    while (other.size() < 300) {
      for (int k = 0; k < 5; ++k) {
        seed = seed * 1103515245u + 12345u;
        // The upper bits of each step pick a lowercase letter; five letters and a space make one
        // word, repeated until the text reaches at least 300 characters.
        other += char('a' + (seed >> 16) % 26);
      }
      other += ' ';
    }
    langs.emplace_back("Other" + std::to_string(l), other);
  }
  // The layout as written: a zero integer and the language count, then for each language a zero
  // integer, the name length and name, a single byte 1, the gram count, and each gram as length
  // and bytes.
  std::string s;
  putInt(s, 0);
  putInt(s, static_cast<int32_t>(langs.size()));
  for (const auto& [n, t] : langs) {
    const auto profile = TLanguageCollection::BuildProfile(t + t + t);
    putInt(s, 0);
    putInt(s, static_cast<int32_t>(n.size()));
    s += n;
    s.push_back(1);
    putInt(s, static_cast<int32_t>(profile.size()));
    for (const auto& e : profile) {
      putInt(s, static_cast<int32_t>(e.gram.size()));
      s += e.gram;
    }
  }
  return s;
}

std::string multipart(const std::string& subject, const std::string& plain,
                      const std::string& html) {
  return "Received: from mx.example.org (mx.example.org [198.51.100.7]) by mail.example.net; "
         "Mon, 15 Jan 2024 11:00:00 +0000\r\n"
         "From: a@example.org\r\nTo: bob@example.net\r\nSubject: " +
         subject +
         "\r\n"
         "Message-ID: <" +
         subject +
         "@x>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
         "--b1\r\nContent-Type: text/plain\r\n\r\n" +
         plain +
         "\r\n"
         "--b1\r\nContent-Type: text/html\r\n\r\n" +
         html + "\r\n--b1--\r\n";
}

// The window on items checked by the real worker of the host fixture.
class SpamInfoWindow : public CheckTest {
 protected:
  // The code page goes to CheckTest: 1252 by default, 1251 for the Cyrillic fixture.
  explicit SpamInfoWindow(unsigned int codePage = 1252) : CheckTest(codePage) {}
  // Item must be set before show(), which displays the message; ChoosePage then switches to the
  // requested page and loads it.
  void open(const std::shared_ptr<MailItem>& item, Page page = Tfspaminfo2::pgBasics) {
    form = CreateForm<Tfspaminfo2>(0);
    form->Item = item;
    form->show();
    form->ChoosePage(page);
  }
  QString label(const char* name) { return test::child<QLabel>(form.get(), name)->text(); }
  QTableWidget* list(const char* name) { return test::child<QTableWidget>(form.get(), name); }
  // Rows of a value list as key=value.
  QStringList rows(const char* name) {
    QStringList out;
    QTableWidget* l = list(name);
    for (int r = 0; r < l->rowCount(); ++r)
      out << l->item(r, 0)->text() + "=" + l->item(r, 1)->text();
    return out;
  }
  // Selects the first row whose key is key.
  void selectRow(const char* name, const QString& key) {
    QTableWidget* l = list(name);
    for (int r = 0; r < l->rowCount(); ++r) {
      if (l->item(r, 0)->text() == key) {
        // Column 1 is chosen so that the row becomes current; the pick buttons and the context
        // actions read the current row.
        l->setCurrentCell(r, 1);
        return;
      }
    }
    // A missing key is a non-fatal failure, so the test goes on and still reports its later
    // expectations.
    ADD_FAILURE() << "no row " << key.toStdString();
  }
  // A click of the button (nothing when it is disabled); two mouse clicks in a row would
  // make a double click.
  void click(const char* name) { test::child<QPushButton>(form.get(), name)->click(); }
  bool enabled(const char* name) { return test::child<QPushButton>(form.get(), name)->isEnabled(); }
  // The old worker's connection is closed and the worker dropped before start() builds a new one,
  // so settings rewritten by userIni are read afresh.
  void restartWorker() {
    if (w) w->ExitOLConnection();
    w.reset();
    start();
  }

  // Holds the window between open() and form.reset(); each loop case resets it, so the next open
  // creates a new window on the next item.
  TFormPtr<Tfspaminfo2> form;
};

// ---- the basics page against the worker's verdict ------------------------------------------

TEST_F(SpamInfoWindow, TheBasicsShowTheVerdictAndReasonTheWorkerStored) {
  // One rule: subject equal to "casino" ignoring case, marked HitIsSpam. Its ID is kept to compare
  // with the window's FilterID in the rule case.
  TFilterlist rules;
  rules.Add(test::makeRule("subject", "casino", {TFilterFlag::HitIsSpam, TFilterFlag::IgnoreCase},
                           TMatchMode::Equal, true));
  const std::string ruleId = rules.Items(0)->GetFilterID();
  rules.savetofile(data() + kFilterDat);
  // The blacklist file and the ini sections switch on the blacklist and rule checks that produce
  // the first two cases' reasons.
  test::writeFile(data() + kBlacklistOn, "*@spam.example\r\n");
  userIni(
      "[blacklist]\r\nenabled=1\r\n[searchexpre]\r\nenabled=1\r\n"
      "[special]\r\nprocessingorder=Filters\r\n");
  start();
  // Each case states whether the worker checks the mail, what its stored reason must contain (if
  // anything), and which filter ID the window must find.
  struct Case {
    const char* name;
    std::string from;
    std::string subject;
    bool checked;
    const char* reason;  // part of the stored reason; null: none
    std::string filterId;
  };
  const Case cases[] = {
      {"blacklist", "x@spam.example", "Offer", true, "Blacklist-Entry *@spam.example", ""},
      {"rule", "a@example.org", "Casino night", true, "Spam due to Filter ", ruleId},
      {"good mail", "a@example.org", "Minutes", true, nullptr, ""},
      {"never checked", "a@example.org", "Unseen", false, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string raw = eml(c.from, c.subject, c.subject + "@x");
    // run() passes the mail through the worker; deliver() only places it in the folder, which
    // gives the never-checked case.
    auto item = c.checked ? run(raw) : deliver(raw);
    ASSERT_NE(item, nullptr);
    open(item);
    std::string reason = c.checked ? prop(item, kPropSpamReason) : "<none>";
    if (reason == "<none>") reason.clear();
    ASSERT_EQ(!reason.empty(), c.reason != nullptr) << reason;
    if (c.checked) {
      // The process line joins the stored processing time and the stored ID with a newline.
      EXPECT_EQ(
          label("lbprocessinfo"),
          QString::fromStdString("Processed by Velmorant OL at " + prop(item, kPropProcessed) +
                                 "\nUnique Velmorant-ID: " + prop(item, kPropID)));
    } else {
      EXPECT_EQ(label("lbprocessinfo"), "Message has not been processed by Velmorant OL");
    }
    const QString memo = test::child<QPlainTextEdit>(form.get(), "lbflagreson")->toPlainText();
    if (c.reason) {
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
      // The memo shows the reason prefixed with "Flagged due to: " and passed through DisplayText.
      EXPECT_EQ(memo, DisplayText("Flagged due to: " + reason));
    } else {
      EXPECT_TRUE(memo.isEmpty()) << memo.toStdString();
    }
    // Only the rule case yields a filter ID; the blacklist and clean mails leave FilterID empty.
    EXPECT_EQ(form->FilterID, c.filterId);
    // The program's fields: exactly the item's velmorant- properties.
    QStringList expected;
    // UserProperties is indexed from 1, hence the loop from 1 to Count. CRLF inside values is
    // flattened to spaces, as the fields list shows them.
    auto properties = item->UserProperties();
    for (int i = 1; i <= properties->Count(); ++i) {
      const std::string name = properties->Item(i)->Name();
      if (name.starts_with("velmorant-"))
        expected << QString::fromStdString(
            name + "=" + StringReplace(properties->Item(i)->Value().toString(), "\r\n", " "));
    }
    EXPECT_EQ(rows("vvlmfields"), expected);
    // Unchecked mails carry none of the program's properties, so the fields list is empty exactly
    // for them.
    EXPECT_EQ(expected.isEmpty(), !c.checked);
    EXPECT_EQ(label("lbsubject"), QString::fromStdString("Subject: " + item->Subject()));
    // The test sender has no display name, so the address stands both as the name and in angle
    // brackets.
    EXPECT_EQ(label("lbfrom").toStdString(), "From: " + c.from + " <" + c.from + ">");
    EXPECT_EQ(label("lbfoldername").toStdString(), "Foldername: " + item->Parent()->Name());
    EXPECT_EQ(test::child<QLineEdit>(form.get(), "edentryid")->text().toStdString(),
              item->EntryID());
    // Both ID edits are scrolled to position 0, so a long ID shows its beginning.
    for (const char* id : {"edentryid", "storeid"})
      EXPECT_EQ(test::child<QLineEdit>(form.get(), id)->cursorPosition(), 0)
          << id << " shows its start";
    form.reset();
  }
}

TEST_F(SpamInfoWindow, MailTextIsShownAsPlainText) {
  userIni("");
  // Subject and sender carry HTML and script markup. Every basics label must use Qt::PlainText, so
  // the markup appears as text and is not rendered.
  auto item = deliver(eml("\"<b>Boss</b>\" <boss@example.org>", "<img src=x onerror=alert(1)> hi",
                          "m@x", "<script>alert(1)</script>\r\n"));
  open(item);
  for (const char* name : {"lbsubject", "lbfrom", "lbto", "lbprocessinfo", "lbfoldername"})
    EXPECT_EQ(test::child<QLabel>(form.get(), name)->textFormat(), Qt::PlainText) << name;
  EXPECT_EQ(label("lbsubject"), "Subject: <img src=x onerror=alert(1)> hi");
  form->ChoosePage(Tfspaminfo2::pgInternet);
  // The body memo keeps the script tag literally.
  EXPECT_TRUE(test::child<QPlainTextEdit>(form.get(), "mtextbody")
                  ->toPlainText()
                  .contains("<script>alert(1)</script>"));
}

// ---- the BLAST page against the worker's rating --------------------------------------------

TEST_F(SpamInfoWindow, TheBlastPageRatesAsTheWorkerDid) {
  // These texts become the database's spam and ham tokens; the body "jackpot meeting agenda" mixes
  // one spam token with two ham tokens.
  const std::string spamWords = "jackpot casino winner viagra";
  const std::string hamWords = "meeting agenda";
  writeBlastDatabase(data(), spamWords, hamWords);
  struct Case {
    const char* name;
    const char* settings;
    std::string raw;
    bool spam;  // the worker's verdict, which these settings decide
  };
  const Case cases[] = {
      // Only the most telling word counts: the spam word.
      {"one token", "inspecttoken=1\r\n",
       eml("a@example.org", "T1", "t1@x", "jackpot meeting agenda\r\n"), true},
      {"fifteen tokens", "inspecttoken=15\r\n",
       eml("a@example.org", "T2", "t2@x", "jackpot meeting agenda\r\n"), false},
      // The spam words stand in the HTML part only.
      {"both parts", "learnonlytextpart=0\r\n",
       multipart("T3", "meeting agenda", "<html><body><p>" + spamWords + "</p></body></html>"),
       true},
      {"text part only", "learnonlytextpart=1\r\n",
       multipart("T4", "meeting agenda", "<html><body><p>" + spamWords + "</p></body></html>"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rewrites [tsalb] with minamount=1 and its own setting, and sets the processing
    // order to BLAST only; the worker is then restarted to read this.
    userIni(std::string("[tsalb]\r\nenabled=1\r\nminamount=1\r\n") + c.settings +
            "[special]\r\nprocessingorder=BLAST\r\n");
    restartWorker();
    // The restarted worker must have built its BLAST engine from the database, or the verdicts
    // below would not come from BLAST.
    ASSERT_NE(w->Engines().fBlastGraham, nullptr);
    auto item = run(c.raw);
    ASSERT_NE(item, nullptr);
    const std::string reason = prop(item, kPropSpamReason);
    // The worker's verdict is read from the stored reason: a BLAST hit starts with "BLAST L=".
    ASSERT_EQ(reason.starts_with("BLAST L="), c.spam) << reason;
    open(item, Tfspaminfo2::pgBlast);
    const std::string level = label("bblastlevel").toStdString();
    EXPECT_EQ(level.ends_with(" = Is Spam."), c.spam) << level;
    const int position = form->findChild<TSlideBar*>("sbspaminess")->Position();
    if (c.spam) {
      // The same spam probability, to the digits the reason shows.
      const std::string worker = reason.substr(8, reason.find('\r') - 8);
      EXPECT_NE(level.find(" Graham-Level: " + worker + " = Is Spam."), std::string::npos)
          << level << " / " << worker;
      // The slide bar shows spam as a negative position, and a spam verdict must put it below -80.
      EXPECT_LT(position, -80);
    }
    EXPECT_FALSE(rows("vlblastdata").isEmpty());
    for (const QString& row : rows("vlblastdata")) {
      const QString value = row.section('=', 1);
      // The word list shows spam tokens negative and ham tokens positive, so jackpot reads -0.98
      // and meeting reads 0.8.
      if (row.startsWith("jackpot=")) {
        EXPECT_EQ(value, "-0.98") << "spam words show negative";
      }
      if (row.startsWith("meeting=")) {
        EXPECT_EQ(value, "0.8");
      }
    }
    form.reset();
  }
}

// Each case gives the rating, the probability, the threshold and the exact line. BLAST-Level is
// the rating negated to four decimals. Is Spam needs the probability strictly above the threshold:
// 0.95 over 0.9 is spam, 0.9 against 0.9 is not, and 0.5 over 0.4 is spam.
TEST(SpamInfoBlast, TheLevelLine) {
  const struct {
    long double rating, probability;
    double graham;
    const char* line;
  } cases[] = {
      {0.9L, 0.95L, 0.9, " BLAST-Level: -0.9000 Graham-Level: 0.9500 = Is Spam."},
      {0.8L, 0.9L, 0.9, " BLAST-Level: -0.8000 Graham-Level: 0.9000 = No Spam."},
      {-0.5L, 0.25L, 0.9, " BLAST-Level: 0.5000 Graham-Level: 0.2500 = No Spam."},
      {0.0L, 0.5L, 0.4, " BLAST-Level: 0.0000 Graham-Level: 0.5000 = Is Spam."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BlastLevelText(c.rating, c.probability, c.graham), c.line) << c.line;
}

// Without ham (or spam) to compare with, or without a database, the page stays neutral.
TEST(SpamInfoBlast, AnEmptySideGivesFiniteNeutralValues) {
  // Cases share one scoped folder tree; the database is deleted after each case, so the
  // no-database case really finds none.
  test::ScopedFolders folders;
  const struct {
    const char* name;
    int32_t ham, spam;  // -1: no database
  } cases[] = {{"no ham", 0, 100}, {"no spam", 100, 0}, {"no database", -1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ham >= 0)
      writeBlastDatabase(folders.dataFolder(), "jackpot casino", "meeting", c.ham, c.spam);
    // The rating is computed straight from the database file, a header and a body with default
    // settings, with no window involved.
    const TSpamInfoBlastRating r = RateForSpamInfo(
        folders.dataFolder() + kBlastDat, "Subject: jackpot\r\n", "jackpot casino meeting", {});
    EXPECT_TRUE(std::isfinite(static_cast<double>(r.Probability)));
    EXPECT_TRUE(std::isfinite(static_cast<double>(r.Rating)));
    EXPECT_EQ(r.Position, 0);
    // Whichever side is missing, the result is the same neutral line: probability 0.5, rating 0
    // and slide bar position 0.
    EXPECT_EQ(r.Level, " BLAST-Level: 0.0000 Graham-Level: 0.5000 = No Spam.");
    fs::remove(folders.dataFolder() + kBlastDat);
  }
}

// ---- pure helpers --------------------------------------------------------------------------

TEST(SpamInfoData, TheFilterIdIsTheFirstIdOfTheReason) {
  // The ID is the first space-separated token after "Spam due to Filter", even with a second ID
  // behind it. No token, or another kind of reason, gives an empty ID.
  const struct {
    const char* reason;
    const char* id;
  } cases[] = {
      {"Flagged due to: Spam due to Filter  1A2B 77C0\r\n", "1A2B"},
      {"Spam due to Filter  77C0", "77C0"},
      {"Flagged due to: Blacklist-Entry x@y\r\n", ""},
      {"Spam due to Filter ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FilterIDOf(c.reason), c.id) << c.reason;
}

// The blocked list holds country codes between dots. Blocking removes the code and appends it at
// the end, and unblocking removes it; unblocking the only code leaves ".". A value that does not
// start with two capital letters changes nothing.
TEST(SpamInfoData, BlockingAndUnblockingKeepTheDottedList) {
  const struct {
    const char* blocked;
    const char* value;
    bool block;
    const char* result;
  } cases[] = {
      {"", "DE Germany", true, ".DE."},
      {".DE.", "DE Germany", false, "."},
      {".FR.", "DE Germany", true, ".FR.DE."},
      {".DE.FR.", "DE Germany", true, ".FR.DE."},
      {".FR.DE.IT.", "DE Germany", false, ".FR.IT."},
      {".FR.", "Notice: no data about IP", true, ".FR."},
      {".FR.", "no database", true, ".FR."},
      {".FR.", "?", true, ".FR."},
      {".FR.", "de Germany", true, ".FR."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChangeBlockedCountries(c.blocked, c.value, c.block), c.result)
        << c.blocked << " " << c.value << " " << c.block;
  }
}

TEST(SpamInfoData, APickIsInOneListOnce) {
  // The address is taken from inside the angle brackets, even when the closing one is missing;
  // without brackets the whole text is the address.
  EXPECT_EQ(PickedAddress("\"Bob Example\" <bob@example.net>"), "bob@example.net");
  EXPECT_EQ(PickedAddress("bob@example.net"), "bob@example.net");
  EXPECT_EQ(PickedAddress("x <open@example.net"), "open@example.net");
  std::vector<std::string> white, black;
  // AddPick(target, other, address) adds the address to the first list once and removes it from
  // the second, so it ends up in one list only.
  AddPick(white, black, "bob@example.net");
  AddPick(white, black, "bob@example.net");
  EXPECT_EQ(white, std::vector<std::string>{"bob@example.net"});
  AddPick(black, white, "bob@example.net");
  EXPECT_TRUE(white.empty());
  EXPECT_EQ(black, std::vector<std::string>{"bob@example.net"});
}

TEST(SpamInfoData, TheCountryOfAnAddress) {
  test::ScopedFolders folders;
  const std::string file = folders.dataFolder() + kGeoLiteCityDat;
  // Without the file, Describe answers "no database". Once the file exists, a public address gives
  // its code and country name, while a host name or an octet above 255 gives "Error: not an IP".
  EXPECT_EQ(TGeoLocationLookup(file).Describe("198.51.100.7"), "no database");
  writeGeoDatabase(folders.dataFolder(), "DE");
  const TGeoLocationLookup lookup(file);
  EXPECT_EQ(lookup.Describe("198.51.100.7"), "DE Germany");
  EXPECT_EQ(lookup.Describe("mx.example.org"), "Error: not an IP");
  EXPECT_EQ(lookup.Describe("1.2.3.999"), "Error: not an IP");
}

// ---- actions -------------------------------------------------------------------------------

TEST_F(SpamInfoWindow, GeolocationBlocksAndUnblocksTheCountryOfARelay) {
  userIni("[geoip]\r\nenabled=1\r\n");
  writeGeoDatabase(data(), "DE");
  auto item = deliver("Received: from a (a [10.0.0.1]) by b; Mon, 15 Jan 2024 11:00:00 +0000\r\n" +
                      eml("a@example.org", "Geo", "geo@x"));
  open(item, Tfspaminfo2::pgGeolocation);
  EXPECT_EQ(rows("geolocationid"), QStringList{"198.51.100.7=DE Germany"})
      << "private relays are left out";
  EXPECT_EQ(test::child<QLineEdit>(form.get(), "edips")->text(), "198.51.100.7");
  // Selecting the row lets the Block and Unblock actions read its country.
  list("geolocationid")->setCurrentCell(0, 1);
  auto action = [&](const char* name) {
    list("geolocationid")->findChild<QAction*>(name)->trigger();
  };
  // Blocking writes ".DE." to [geoip] blocked in the user ini and keeps the keys of other
  // sections.
  action("BlockCountry");
  TMemIniFile blocked(data() + kUserIni);
  EXPECT_EQ(blocked.ReadString("geoip", "blocked", "-"), ".DE.");
  EXPECT_TRUE(blocked.ReadBool("usermain", "enabled", false)) << "other keys stay";
  EXPECT_TRUE(blocked.ReadBool("geoip", "enabled", false));
  action("UnblockCountry");
  // Unblocking the only blocked code leaves ".".
  EXPECT_EQ(TMemIniFile(data() + kUserIni).ReadString("geoip", "blocked", "-"), ".");
}

TEST_F(SpamInfoWindow, NextUpAndDownWalkTheMailsOfTheFolder) {
  userIni("");
  auto inbox = host.folder(mailhost::olFolderInbox);
  // The folder holds First, Second, a post item and Third, in delivery order.
  auto first = deliver(eml("a@example.org", "First", "n1@x"));
  deliver(eml("a@example.org", "Second", "n2@x"));
  auto post = inbox->Items()->Add(mailhost::olPostItem);
  post->SetSubject("A post");
  post->Save();
  deliver(eml("a@example.org", "Third", "n3@x"));
  open(first, Tfspaminfo2::pgMapi);
  auto subject = [&] { return rows("vlpritems").filter("PR_SUBJECT=").value(0); };
  EXPECT_EQ(subject(), "PR_SUBJECT=First");
  // Next down from the first mail only disables the button; the item stays.
  click("bnextdown");
  EXPECT_FALSE(enabled("bnextdown"));
  EXPECT_EQ(form->Item->Subject(), "First") << "the first mail stays";
  click("bnextup");
  // Moving to another mail resets the loaded pages, so the visible MAPI page shows the new item's
  // properties.
  EXPECT_EQ(subject(), "PR_SUBJECT=Second") << "the current page is loaded again";
  EXPECT_TRUE(enabled("bnextdown"));
  EXPECT_TRUE(enabled("bnextup"));
  click("bnextup");
  // Non-mail items are skipped, so up from Second lands on Third; as the last item, Third disables
  // next up.
  EXPECT_EQ(subject(), "PR_SUBJECT=Third") << "the post item is skipped";
  EXPECT_FALSE(enabled("bnextup")) << "the last item";
  click("bnextdown");
  EXPECT_EQ(subject(), "PR_SUBJECT=Second");
  EXPECT_TRUE(enabled("bnextup"));
  // Basics was loaded for First earlier and must be loaded again for Second.
  form->ChoosePage(Tfspaminfo2::pgBasics);
  EXPECT_EQ(label("lbsubject"), "Subject: Second");
}

TEST_F(SpamInfoWindow, PicksTakeTheAddressOfTheSelectedRow) {
  userIni("");
  auto item = deliver(
      "From: Alice <alice@example.org>\r\nTo: \"Bob Example\" <bob@example.net>\r\n"
      "Subject: Picks\r\n\r\nbody\r\n");
  open(item, Tfspaminfo2::pgMapi);
  // The pick buttons start disabled and stay so while the selected row holds no address.
  EXPECT_FALSE(enabled("bwhitelist"));
  selectRow("vlpritems", "PR_SUBJECT");
  EXPECT_FALSE(enabled("bwhitelist")) << "no address in the row";
  const QString recipient = "Recipient PR_DISPLAY_NAME 0";
  // Recipients appear as numbered rows, and the display name row holds both the name and the
  // address.
  EXPECT_TRUE(rows("vlpritems").contains(recipient + "=\"Bob Example\" <bob@example.net>"))
      << rows("vlpritems").join('|').toStdString();
  selectRow("vlpritems", recipient);
  EXPECT_TRUE(enabled("bwhitelist"));
  EXPECT_TRUE(enabled("bblacklist"));
  auto* prompt = test::child<QCheckBox>(form.get(), "cbprompt");
  EXPECT_TRUE(prompt->isChecked());
  // With the prompt off the address is taken as it is: two clicks add it once, and the black pick
  // moves it out of the white list.
  prompt->setChecked(false);
  click("bwhitelist");
  click("bwhitelist");
  EXPECT_EQ(form->WhitelistPicks, std::vector<std::string>{"bob@example.net"});
  click("bblacklist");
  EXPECT_TRUE(form->WhitelistPicks.empty());
  EXPECT_EQ(form->BlacklistPicks, std::vector<std::string>{"bob@example.net"});
  // With the prompt the user's pattern is taken; Cancel takes nothing.
  prompt->setChecked(true);
  // With the prompt on, an input dialog opens holding the address, and the user's edited pattern
  // becomes the pick.
  test::whenModal([](QWidget* w) {
    auto* query = qobject_cast<TInputQueryDialog*>(w);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->windowTitle(), "Add Whitelist/Blacklist pattern");
    auto* edit = query->findChild<QLineEdit*>();
    EXPECT_EQ(edit->text(), "bob@example.net");
    edit->setText("*@example.net");
    query->accept();
  });
  click("bwhitelist");
  EXPECT_EQ(form->WhitelistPicks, std::vector<std::string>{"*@example.net"});
  // Cancelling the query leaves both lists as they were.
  test::whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  click("bblacklist");
  EXPECT_EQ(form->BlacklistPicks, std::vector<std::string>{"bob@example.net"});
  EXPECT_EQ(form->WhitelistPicks, std::vector<std::string>{"*@example.net"});
}

TEST_F(SpamInfoWindow, CopyToClipboardCopiesTheVisiblePage) {
  userIni("");
  auto item = deliver(eml("a@example.org", "Copy", "c@x"));
  open(item);
  auto copy = [&](const char* control) {
    // The action is looked up on a control of the page in view, and it copies that page's text.
    form->findChild<QWidget*>(control)->findChild<QAction*>("CopytoClipboard")->trigger();
    return QApplication::clipboard()->text();
  };
  // The basics text is To, From, Subject, the process line and the reason, each ended with CRLF.
  EXPECT_EQ(copy("lbflagreson"),
            "To: bob@example.net\r\nFrom: a@example.org <a@example.org>\r\nSubject: Copy\r\n"
            "Message has not been processed by Velmorant OL\r\n\r\n\r\n");
  form->ChoosePage(Tfspaminfo2::pgInternet);
  const QString header = copy("mheader");
  EXPECT_TRUE(header.startsWith("Received: from mx.example.org")) << header.toStdString();
  // The header page appends the relay addresses after a blank line.
  EXPECT_TRUE(header.endsWith("\r\n\r\n198.51.100.7\r\n\r\n")) << header.toStdString();
  form->ChoosePage(Tfspaminfo2::pgMapi);
  const QString mapi = copy("vlpritems");
  // Value lists copy as tab-separated rows under a Key/Value header line.
  EXPECT_TRUE(mapi.startsWith("Key\tValue\r\n")) << mapi.toStdString();
  EXPECT_TRUE(mapi.contains("PR_SUBJECT\tCopy\r\n")) << mapi.toStdString();
}

// The dispatcher's round: DNSBLs and Filters end the window, which shows again with its picks.
TEST_F(SpamInfoWindow, TheFactoryWindowKeepsItsStateAcrossFollowUps) {
  userIni("");
  auto item = deliver(eml("a@example.org", "Round", "r@x"));
  auto next = deliver(eml("a@example.org", "Next", "rn@x"));
  // The dialog factory owns the window. Its ShowModal returns mrYes for DNSBLs and mrNo for
  // Filters, and it can be called again on the same window.
  TAddinDialogs dialogs;
  auto window = dialogs.CreateSpamInfo(0, item);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Item(), item);
  // First round: pick the sender for the whitelist without the prompt, then end the round with
  // DNSBLs.
  test::whenModal([](QWidget* w) {
    auto* f = qobject_cast<Tfspaminfo2*>(w);
    ASSERT_NE(f, nullptr);
    f->ChoosePage(Tfspaminfo2::pgMapi);
    f->findChild<QCheckBox*>("cbprompt")->setChecked(false);
    auto* l = f->findChild<QTableWidget*>("vlpritems");
    for (int r = 0; r < l->rowCount(); ++r)
      if (l->item(r, 0)->text() == "PR_SENDER_EMAIL_ADDRESS") l->setCurrentCell(r, 1);
    QTest::mouseClick(f->findChild<QPushButton*>("bwhitelist"), Qt::LeftButton);
    QTest::mouseClick(f->findChild<QPushButton*>("bdnsbls"), Qt::LeftButton);
  });
  EXPECT_EQ(window->ShowModal(), mrYes);
  // Second round: the window opens on basics again, and next up moves to the second mail before
  // Filters, so Item names the mail the filter tester should check.
  test::whenModal([](QWidget* w) {
    EXPECT_TRUE(w->findChild<QWidget*>("pbasics")->isVisible()) << "shown on the basics again";
    QTest::mouseClick(w->findChild<QPushButton*>("bnextup"), Qt::LeftButton);
    QTest::mouseClick(w->findChild<QPushButton*>("bfilters"), Qt::LeftButton);
  });
  EXPECT_EQ(window->ShowModal(), mrNo);
  ASSERT_NE(window->Item(), nullptr);
  EXPECT_EQ(window->Item()->EntryID(), next->EntryID()) << "the tester checks the mail shown";
  // The last round closes with mrOk; the first round's whitelist pick is still there and the
  // placement has been saved.
  test::whenModal(
      [](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("bclose"), Qt::LeftButton); });
  EXPECT_EQ(window->ShowModal(), mrOk);
  EXPECT_EQ(window->WhitelistPicks(), std::vector<std::string>{"a@example.org"});
  EXPECT_TRUE(window->BlacklistPicks().empty());
  EXPECT_GT(TMemIniFile(data() + kUserIni).ReadInteger("spaminfodlg", "width", 0), 0);
}

TEST_F(SpamInfoWindow, SwitchesAndTranslation) {
  // Language check on and BLAST off. The language file replaces, for form 1100, the process line,
  // the BLAST label and the word list header with German texts.
  userIni("[languagecheck]\r\nenabled=1\r\n[tsalb]\r\nenabled=0\r\n");
  test::ScopedLanguage lang(folders,
                            "[1100-200]\r\n1=Nicht bearbeitet\r\n[1100-70]\r\n0=BLAST!\r\n"
                            "[1100-300]\r\n0=Wort\r\n");
  auto item = deliver(eml("a@example.org", "Lang", "l@x"));
  open(item, Tfspaminfo2::pgLanguage);
  // The on/off labels follow the enabled keys of [languagecheck] and [tsalb].
  EXPECT_EQ(label("lblanguageonoff"), "Language filter is ON");
  EXPECT_TRUE(label("lblanguage").startsWith("possible message language: "));
  EXPECT_EQ(label("lbblastonoff"), "BLAST filter is OFF");
  form->ChoosePage(Tfspaminfo2::pgBasics);
  // The basics page and the BLAST list show the translated texts in place of the built-in ones.
  EXPECT_EQ(label("lbprocessinfo"), "Nicht bearbeitet");
  EXPECT_EQ(label("lbpblastinfo"), "BLAST!");
  EXPECT_EQ(list("vlblastdata")->horizontalHeaderItem(0)->text(), "Wort");
}

// The windows it opens: each over the same owner, with what it needs; a new GeoIP database is
// used at once.
TEST_F(SpamInfoWindow, OpensItsWindows) {
  const std::string scripts = folders.dir().path() + "myscripts/";
  // A script folder inside the test folder is written to [usescripting], so the script editor can
  // be checked for it.
  userIni("[usescripting]\r\nscriptfolder=" + scripts + "\r\n");
  auto item = deliver(eml("a@example.org", "Windows", "w@x"));
  open(item, Tfspaminfo2::pgGeolocation);
  // No GeoIP database exists yet, so the relay shows "no database".
  EXPECT_EQ(rows("geolocationid"), QStringList{"198.51.100.7=no database"});
  const struct {
    const char* name;
    const char* window;
    std::function<void(QWidget*)> check;
  } cases[] = {
      {"binfoblast", "vel::Tfblastinfo", {}},
      {"lbscriptdebugger", "vel::Tfvlmolscriptdebugger",
       [&](QWidget* w) {
         auto* editor = qobject_cast<Tfvlmolscriptdebugger*>(w);
         // The editor receives the folder from the ini and the window's current mail.
         EXPECT_EQ(editor->ScriptFolder(), scripts);
         EXPECT_EQ(editor->Mail, item);
       }},
      {"bupdatedatabase", "vel::Tfgeoipdownloader",
       [&](QWidget*) { writeGeoDatabase(data(), "FR"); }},
      {"bshowlicense", "vel::Tfurlanswer",
       [](QWidget* w) { EXPECT_EQ(w->windowTitle(), "MaxMind License"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string shown;
    // whenModal runs when the next modal window appears: it records the window's class and rejects
    // it, so the click returns.
    test::whenModal([&](QWidget* w) {
      shown = w->metaObject()->className();
      if (c.check) c.check(w);
      qobject_cast<QDialog*>(w)->reject();
    });
    QWidget* control = form->findChild<QWidget*>(c.name);
    ASSERT_NE(control, nullptr);
    // Buttons are clicked directly; the script debugger control is not a button, so it takes a
    // mouse click.
    if (auto* button = qobject_cast<QPushButton*>(control))
      button->click();
    else
      QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_EQ(shown, c.window);
  }
  // After the downloader closes, the geolocation list is read again from the new file.
  EXPECT_EQ(rows("geolocationid"), QStringList{"198.51.100.7=FR France"});
}

TEST_F(SpamInfoWindow, PlacementHelpIdsAndSelectAll) {
  // The saved placement sets the window size when it opens.
  userIni("[spaminfodlg]\r\nleft=40\r\ntop=30\r\nwidth=700\r\nheight=520\r\n");
  auto item = deliver(eml("a@example.org", "Place", "p@x"));
  open(item);
  EXPECT_EQ(form->size(), QSize(700, 520));
  const struct {
    Page page;
    int help;
  } pages[] = {{Tfspaminfo2::pgBasics, 1100},     {Tfspaminfo2::pgInternet, 1110},
               {Tfspaminfo2::pgLanguage, 1120},   {Tfspaminfo2::pgMapi, 1130},
               {Tfspaminfo2::pgBlast, 1140},      {Tfspaminfo2::pgFields, 1150},
               {Tfspaminfo2::pgGeolocation, 1160}};
  // Help contexts run from 1100 to 1160 in steps of 10, in the enum's page order.
  for (const auto& p : pages) {
    form->ChoosePage(p.page);
    EXPECT_EQ(HelpContext(form.get()), p.help) << p.page;
  }
  // Choosing by the page's label.
  QTest::mouseClick(test::child<QLabel>(form.get(), "lbpmsgheader"), Qt::LeftButton);
  EXPECT_EQ(form->CurrentPage(), Tfspaminfo2::pgInternet);
  auto* header = test::child<QPlainTextEdit>(form.get(), "mheader");
  header->setFocus();
  // Ctrl+A in the header memo selects its whole text.
  QTest::keyClick(header, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(header->textCursor().selectedText().size(), header->toPlainText().size());
  EXPECT_FALSE(header->textCursor().selectedText().isEmpty());
  form->resize(600, 400);
  // Closing with mrCancel also saves the new size and keeps the other ini keys.
  form->done(mrCancel);
  const TMemIniFile ini(data() + kUserIni);
  EXPECT_EQ(ini.ReadInteger("spaminfodlg", "width", 0), 600);
  EXPECT_EQ(ini.ReadInteger("spaminfodlg", "height", 0), 400);
  EXPECT_TRUE(ini.ReadBool("usermain", "enabled", false));
}

TEST_F(SpamInfoWindow, TheLanguagePageExplainsTheDetection) {
  // This text builds the Klingon profile and also forms the body, so detection names Klingon.
  const std::string klingon =
      "nuqneH tlhIngan maH qapla batlh Heghlu'meH QaQ jajvam yIjah Qey' 'oH ghobe' ";
  std::filesystem::create_directories(folders.programFolder());
  test::writeFile(folders.programFolder() + kLanguagesDef, languagesDef("Klingon", klingon));
  userIni("");
  auto item = deliver(eml("a@example.org", "Lang", "lang@x", klingon + klingon + "\r\n"));
  open(item, Tfspaminfo2::pgLanguage);
  EXPECT_EQ(label("lblanguage"), "possible message language: Klingon") << "no HTML body";
  const QStringList explained = rows("vlelanguage");
  // One explanation row per profile, Klingon plus the ten fillers; Klingon comes first with the
  // value 0.
  EXPECT_EQ(explained.size(), 11);
  EXPECT_EQ(explained.value(0), "Klingon=0");
}

// The HTML body's language follows after " / " when the mail has an HTML body, and only then.
TEST_F(SpamInfoWindow, TheLanguageLineNamesTheHtmlLanguageOfAnHtmlMail) {
  const std::string klingon =
      "nuqneH tlhIngan maH qapla batlh Heghlu'meH QaQ jajvam yIjah Qey' 'oH ghobe' ";
  std::filesystem::create_directories(folders.programFolder());
  test::writeFile(folders.programFolder() + kLanguagesDef, languagesDef("Klingon", klingon));
  userIni("");
  const std::string html =
      "From: a@example.org\r\nTo: bob@example.net\r\nSubject: Lang\r\n"
      "Message-ID: <html@x>\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
      "--b\r\nContent-Type: text/plain\r\n\r\n" + klingon + klingon +
      "\r\n--b\r\nContent-Type: text/html\r\n\r\n<html><body><p>" + klingon + klingon +
      "</p></body></html>\r\n--b--\r\n";
  open(deliver(html), Tfspaminfo2::pgLanguage);
  // Plain and HTML parts both in Klingon give "Klingon / Klingon".
  EXPECT_EQ(label("lblanguage"), "possible message language: Klingon / Klingon");
}

// ---- under a Cyrillic code page ---------------------------------------------------------------

// A Russian user's host (code page 1251) hands the add-in the KOI8-R letter in Cyrillic: the
// window shows it so, the build's profiles of that code page find Russian, and BLAST learns its
// words.
class SpamInfoWindowCyrillic : public SpamInfoWindow {
 protected:
  // The same fixture with the host under code page 1251.
  SpamInfoWindowCyrillic() : SpamInfoWindow(1251) {}
};

TEST_F(SpamInfoWindowCyrillic, TheKoi8rLetterReadsInCyrillic) {
  // The build's code page 1251 profiles are copied to the path LanguagesDefName names.
  const std::string profiles = std::string(VEL_TEST_BINARY_DIR) + "/../bin/cp1251/languages.def";
  ASSERT_TRUE(fs::exists(profiles)) << profiles;
  fs::create_directories(folders.programFolder() + "cp1251");
  fs::copy_file(profiles, folders.programFolder() + LanguagesDefName(),
                fs::copy_options::overwrite_existing);
  // A BLAST database plus the processing order Languages then BLAST, so the worker both detects
  // the language and learns the letter's words.
  writeBlastDatabase(data(), "jackpot casino", "meeting agenda");
  userIni(
      "[languagecheck]\r\nenabled=1\r\n[tsalb]\r\nenabled=1\r\nminamount=1\r\n"
      "[special]\r\nprocessingorder=Languages#BLAST\r\n");
  start();
  auto item =
      run(test::readFile(std::string(VEL_TEST_SOURCE_DIR) + "/../samples/14-letter-koi8r.eml"));
  ASSERT_NE(item, nullptr);
  open(item);
  EXPECT_EQ(label("lbsubject"), QString::fromUtf8("Subject: Фотографии из поездки"));
  EXPECT_EQ(label("lbfrom"),
            QString::fromUtf8("From: Ольга Смирнова <olga.smirnova@volga-tours.example>"));
  form->ChoosePage(Tfspaminfo2::pgInternet);
  EXPECT_TRUE(test::child<QPlainTextEdit>(form.get(), "mtextbody")
                  ->toPlainText()
                  .startsWith(QString::fromUtf8("Здравствуйте, Пэт!")));
  form->ChoosePage(Tfspaminfo2::pgLanguage);
  EXPECT_EQ(label("lblanguage"), "possible message language: Russian");

  // What BLAST learned of it: the body's words, in the code page.
  std::vector<std::string> learned;
  // Learnt word lists are read from both folders, each file loaded as a word list; a folder that
  // does not exist is skipped.
  for (const char* folder : {kFoodFolder, kRottenFolder})
    if (fs::exists(data() + folder))
      for (const auto& f : fs::directory_iterator(data() + folder)) {
        TSimpleBlast list;
        ASSERT_TRUE(list.LoadFromFile(f.path().string(), true)) << f.path();
        for (const TBlastWord& w : list.Words) learned.push_back(w.Text);
      }
  for (const char* word : {"Спасибо", "Ярославле", "фотографии", "пожеланиями"})
    EXPECT_NE(std::find(learned.begin(), learned.end(), Utf8ToAnsi(word)), learned.end()) << word;
}

// ---- screenshots ---------------------------------------------------------------------------

// The demo's crypto offer as the demo judges it: the real worker with the demo's settings and
// shipped rules over a BLAST database, the real language profiles and a GeoIP database. The
// host and the worker live as long as the window, so every page reads what the worker wrote
// and the same databases it judged with.
class ScreenshotHolder : public QObject {
 public:
  ScreenshotHolder() {
    const std::string data = folders.dataFolder();
    const std::string top = VEL_TEST_SOURCE_DIR "/../";
    std::string settings = test::readFile(top + "tools/demo-user.ini");
    // Line endings become CRLF without doubling: CRLF first turns into LF, then each LF turns into
    // CRLF.
    settings = StringReplace(StringReplace(settings, "\r\n", "\n"), "\n", "\r\n");
    test::writeFile(data + kUserIni, settings);
    test::writeFile(data + kFilterDat, test::readFile(top + "data/filter.dat"));
    test::writeFile(data + kWhitelistOn, "alice.martin@northwind-labs.example\r\n");
    test::writeFile(data + kBlacklistOn, "deals@bulkmail-promo.example\r\n");
    writeBlastDatabase(data,
                       "investors earn daily profit bitcoin trading deposit returns guaranteed "
                       "withdraw anytime places limited",
                       "agenda review tickets invoice parcel library meeting notes plans");
    writeGeoDatabase(data, "NL");
    fs::create_directories(folders.programFolder());
    test::writeFile(folders.programFolder() + kLanguagesDef,
                    test::readFile(VEL_TEST_BINARY_DIR "/../bin/languages.def"));
    // A Spam folder is added under the first store's folders; the check moves the judged offer
    // there.
    host.ns()->Folders()->Item(1)->Folders()->Add("Spam");

    // The host app is registered as the active object and handed to the folder code before the
    // worker is created.
    cookie = mailhost::RegisterActiveObject(mailhost::clsid::OutlookApplication, host.app());
    SetOutlookAPP4folders(host.app());
    worker = TWorker::Create(true, check, false);
    worker->InitOLConnection();
    worker->AddEntry("00//00", kStampNow);
    // The worker is stepped at most 20 times, until it reports waiting, so its start-up work is
    // done before the mail arrives.
    for (int i = 0; i < 20 && worker->CurrentRunMode() != TRMWaiting; ++i) worker->Step();
    item = mailhost::QueryInterface<MailItem>(
        host.deliver(test::readFile(top + "samples/10-crypto-investment.eml")));
    const std::string subject = item->Subject();
    // The check takes the entry ID and the store ID joined with "//".
    check->CheckMessageItem(*worker, item->EntryID() + "//" + item->Parent()->StoreID());
    // Moved into the spam folder: the item as it is there.
    auto spam = host.ns()->Folders()->Item(1)->Folders()->Item("Spam")->Items();
    // Matching on the end of the subject finds the moved item even if a prefix was put before its
    // subject.
    for (int i = 1; i <= spam->Count(); ++i)
      if (auto m = mailhost::QueryInterface<MailItem>(spam->Item(i));
          m && m->Subject().ends_with(subject))
        item = m;
  }
  // Tear-down undoes the set-up in reverse: the item, the worker's connection, the registration,
  // the folder code's app.
  ~ScreenshotHolder() override {
    item.reset();
    worker->ExitOLConnection();
    worker.reset();
    mailhost::RevokeActiveObject(cookie);
    SetOutlookAPP4folders(nullptr);
  }

  test::ScopedFolders folders;
  // A fixed clock makes every timestamp the worker writes the same on each run.
  FakeClock clock{EncodeDateTime(2026, 12, 14, 7, 2, 0, 0)};
  ScopedClock scopedClock{clock};
  mailhost::HostFixture host;
  uint32_t cookie = 0;
  std::shared_ptr<TMessageCheck> check = std::make_shared<TMessageCheck>();
  std::shared_ptr<TWorker> worker;
  std::shared_ptr<MailItem> item;
};

std::unique_ptr<QWidget> screenshot(Page page) {
  // The holder is created with new and parented to the form, so the host, worker and item are
  // destroyed with the window.
  auto* holder = new ScreenshotHolder;
  auto form = CreateForm<Tfspaminfo2>(0);
  holder->setParent(form.get());
  form->Item = holder->item;
  form->show();
  form->ChoosePage(page);
  // The form is handed over as a plain QWidget, which the screenshot runner then owns.
  return std::unique_ptr<QWidget>(form.release());
}

}  // namespace

// Each screenshot builds its own holder and window and shows one page.
VEL_SCREENSHOT(dialogs_spaminfo_basics) {
  return screenshot(Tfspaminfo2::pgBasics);
}
VEL_SCREENSHOT(dialogs_spaminfo_internet) {
  return screenshot(Tfspaminfo2::pgInternet);
}
VEL_SCREENSHOT(dialogs_spaminfo_language) {
  return screenshot(Tfspaminfo2::pgLanguage);
}
VEL_SCREENSHOT(dialogs_spaminfo_mapi) {
  return screenshot(Tfspaminfo2::pgMapi);
}
VEL_SCREENSHOT(dialogs_spaminfo_blast) {
  return screenshot(Tfspaminfo2::pgBlast);
}
VEL_SCREENSHOT(dialogs_spaminfo_fields) {
  return screenshot(Tfspaminfo2::pgFields);
}
VEL_SCREENSHOT(dialogs_spaminfo_geolocation) {
  return screenshot(Tfspaminfo2::pgGeolocation);
}

}  // namespace vel
