/*
 * Tests TSettingsStore against real files in a temporary data and program folder. Each test writes
 * the files a profile would hold, then builds a fresh store and TSettingsData through load(). It
 * edits the data as a page would and checks the files after Save. Concurrency tests run Save
 * beside other writers (a rival user.ini writer, the add-in's list additions, the worker's
 * TWBList) and count entries that got lost. Failures are provoked with FailingFileService, or by
 * putting a folder where a file is expected.
 */
#include "dialogs/settings/settingsstore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/base/ansitext.h"
#include "core/base/fileservice.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/testutil.h"
#include "core/base/userinilock_testutil.h"
#include "core/engines/filter.h"
#include "core/engines/listfiles.h"
#include "core/engines/wblist.h"
#include "core/engines/wblistlock.h"
#include "core/engines/wblistsupport.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/settings/settingsdata.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Appends v as four bytes, lowest first, whatever the host's byte order; a negative v goes in as
// its two's-complement bits through the uint32_t cast. E.g. 258 (0x102) appends 02 01 00 00.
void putInt(std::string& s, int32_t v) {
  for (int i = 0; i < 4; ++i)
    s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
}

// A languages.def naming these languages (one gram each).
std::string languagesDef(const Lines& names) {
  std::string s;
  // The file starts with the int 0 and the number of names, so an empty names vector gives eight
  // bytes and no entries.
  putInt(s, 0);
  putInt(s, static_cast<int32_t>(names.size()));
  // Each name adds the int 0, its length and its text, a single byte 1, the ints 1 and 3 and the
  // name's first three letters.
  for (const auto& name : names) {
    putInt(s, 0);
    putInt(s, static_cast<int32_t>(name.size()));
    s += name;
    s.push_back(1);
    putInt(s, 1);
    putInt(s, 3);
    s += name.substr(0, 3);
  }
  return s;
}

// Three lists: listA and listC of type IP4, listB of type URL. Only listA carries a display name
// and visible=1. The defaults section names listA and listB, which Load shows as chosen when the
// profile has no [activednsbls].
constexpr const char* kCatalogue =
    "[control:groupings]\r\nIP4=example.org\r\n"
    "[control:defaults]\r\na=listA\r\nb=listB\r\n"
    "[listA]\r\ntype=IP4\r\nzone=a.example.org\r\nname=List A\r\nvisible=1\r\n"
    "[listB]\r\ntype=URL\r\nzone=b.example.net\r\nname=List B\r\n"
    "[listC]\r\ntype=IP4\r\nzone=c.example.org\r\n";

// A user.ini that holds every key the dialog writes, in the order it writes them, plus
// keys of other writers.
constexpr const char* kFullIni =
    "[usermain]\r\nenabled=1\r\nmarksubject=1\r\nspamid=**SPAM**\r\nmarkread=0\r\n"
    "movetofolder=1\r\ninstantdelete=0\r\ntargetfolder=/Personal Folders/Spam\r\n"
    "targetfolderid=E\tS\r\nfullrestoreavail=1\r\nshowfoldernumber=1\r\nautodelete=0\r\n"
    "autodeletevalue=10\r\nlognotes=0\r\n\r\n"
    "[dnsbl]\r\nenabled=1\r\nhitminimum=2\r\nscoreperhit=0\r\nhitagem=1440\r\nmissagem=360\r\n"
    "progressivcache=1\r\ndropslowdnsbl=20\r\ntestall=0\r\n\r\n"
    "[activednsbls]\r\nlistA=listA\r\n\r\n"
    "[whitelist]\r\nenabled=1\r\ndoautowhite=1\r\nautowhite=5\r\ncleanauto=180\r\n"
    "doautowhitesend=1\r\n\r\n"
    "[blacklist]\r\nenabled=1\r\n\r\n"
    "[searchexpre]\r\nenabled=1\r\nsearchanyway=0\r\nsearchcankill=0\r\nlogfilterusage=0\r\n\r\n"
    "[usescripting]\r\nenabled=0\r\nscriptfolder=/srv/scripts/\r\ntop=10\r\n\r\n"
    "[geoip]\r\nenabled=1\r\nsetCN=1\r\nsetKR=1\r\nblocked=.CN.KR.\r\n\r\n"
    "[tsalb]\r\nenabled=1\r\nminneeded=1\r\nminamount=100\r\nnospamscoreonly=0\r\n"
    "blastscorepoints=0\r\ncombinefiles=1\r\ncombinedelay=5\r\ncombinedperfile=1000\r\n"
    "grahamspam=0,9\r\ndoexpire=1\r\nexpiredays=180\r\ninspecttoken=15\r\nlimitmaxmessages=0\r\n"
    "maxmessagelimit=2000\r\nblastingfrequency=6\r\nstoplearning=0\r\nlearnonlytextpart=1\r\n"
    "whichfirst=0\r\n\r\n"
    "[scoring]\r\nenabled=0\r\nnegativscore=-9999\r\npositivescore=9999\r\n\r\n"
    "[dupechecker]\r\nenabled=1\r\nage=30\r\ngranularity=7\r\ninstantdeldupes=0\r\n\r\n"
    "[languagecheck]\r\nenabled=1\r\nscoreperhit=0\r\nrussian=russian\r\n\r\n"
    "[special]\r\ncheckflags=0\r\nprocessingorder=Filters#GeoIP#BLAST#DNSBLs#Scripting#"
    "Languages\r\n\r\n"
    "[msgsecure]\r\nenabled=0\r\nhtmlconvert=1\r\ndontsecwhite=0\r\ndontsecautowhite=0\r\n"
    "secureonlyspam=1\r\nphishingprotection=1\r\nsecuretype=1\r\n\r\n"
    "[extlist]\r\ncount=2\r\n0=.exe Program\r\n1=.bat Batch file\r\n\r\n"
    "[ext.exe]\r\nextaction=1\r\nsecuretype=0\r\n\r\n"
    "[extraoption]\r\nlanguage=Default\r\ndisolcaption=0\r\ndisablepulldown=0\r\ndisabletoolbar="
    "0\r\n"
    "disclpmani=0\r\nuseOL2kiconsinOLXP=0\r\nrudeprocesskill=0\r\ncheckdelay=0\r\n"
    "memorydiscard=5\r\nstartupdelay=0\r\n\r\n"
    "[feedbackloop]\r\nenabled=0\r\n\r\n"
    "[statistics]\r\nautocreatedaily=1\r\nmaxage=36\r\n\r\n"
    "[debugging]\r\nWorker Basics=Worker Basics\r\n\r\n"
    "[threadprios]\r\nworker=2\r\nblaster=2\r\nresolver=2\r\n\r\n"
    "[extraoptionsmorespam]\r\ndistribution=0\r\ndistritype=0\r\nincludeprofilename=0\r\n"
    "playmailsound=0\r\nmailsound=\r\n\r\n"
    "[extrawatchers]\r\ncount=1\r\n0=/Personal Folders/Lists/\r\n\r\n"
    "[dailyruns]\r\nblastrun=45000.25\r\nstatistics=45000\r\nzapspam=45000\r\n\r\n"
    "[yesno]\r\n1006=6\r\n\r\n"
    "[drv]\r\nversion=2\r\n\r\n";

// SetUp creates the data folder and puts the catalogue and a three-language languages.def into the
// program folder, so Load finds offers unless a test deletes them. Each test gets its own
// ScopedFolders, so no file survives into the next test.
class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folders.dataFolder());
    test::writeFile(prog(kDnsblIni), kCatalogue);
    test::writeFile(prog(kLanguagesDef), languagesDef({"english", "russian", "german"}));
  }
  std::string data(const char* name) const { return folders.dataFolder() + name; }
  std::string prog(const char* name) const { return folders.programFolder() + name; }
  std::string userIni() const { return test::readFile(data(kUserIni)); }
  // Makes a new store with each load, because the store holds what Load saw (rules record, list
  // baselines, selections) and Save works relative to that. A second load() therefore takes the
  // files as they are now as the new starting point.
  void load() {
    store = std::make_unique<TSettingsStore>();
    d = std::make_unique<TSettingsData>();
    store->Load(*d);
  }
  // Used to compare list files entry by entry, so expectations hold no line endings.
  Lines lines(const char* name) const {
    Lines out;
    for (auto& l : SplitLines(test::readFile(data(name)))) out.push_back(l);
    return out;
  }
  // Only the first occurrence of from is replaced, so each from used below must occur once in the
  // text.
  static std::string replaceLine(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  }

  test::ScopedFolders folders;
  std::unique_ptr<TSettingsStore> store;
  std::unique_ptr<TSettingsData> d;
};

// First round: a save with nothing changed must keep every byte of kFullIni, since each key's
// stored text already holds the dialog's value. Second round: only the changed keys differ.
TEST_F(SettingsStore, RoundTripLeavesUserIniByteIdenticalButTheChangedKeys) {
  test::writeFile(data(kUserIni), kFullIni);
  load();
  store->Save(*d);
  EXPECT_EQ(userIni(), kFullIni);

  load();
  d->SetBool(userini::MsgsecureEnabled, true);
  d->SetInt(userini::DupecheckerAge, 60);
  d->BlockedCountries = {"CN"};
  store->Save(*d);
  std::string expected =
      replaceLine(kFullIni, "[msgsecure]\r\nenabled=0", "[msgsecure]\r\nenabled=1");
  expected = replaceLine(expected, "age=30", "age=60");
  // Unblocking KR drops both its setKR flag and its part of blocked, so .CN.KR. becomes .CN.;
  // setCN=1 above stays untouched.
  expected = replaceLine(expected, "setKR=1\r\nblocked=.CN.KR.", "blocked=.CN.");
  EXPECT_EQ(userIni(), expected);
}

// Another writer changes user.ini after Load but before Save. Save rereads the file and writes
// only the dialog's keys. So [dailyruns], [tsalb] whichfirst and [spaminfodlg], a section the
// dialog never loaded, come through.
TEST_F(SettingsStore, KeysOthersWroteMeanwhileSurvive) {
  test::writeFile(data(kUserIni), kFullIni);
  load();
  d->SetBool(userini::TsalbStopLearning, true);
  // The BLAST thread and the clean-up write their keys while the dialog is open.
  {
    TMemIniFile ini(data(kUserIni));
    ini.WriteFloat("dailyruns", "blastrun", 45001.5);
    ini.WriteInteger("dailyruns", "zapspam", 45001);
    ini.WriteInteger("tsalb", "whichfirst", 1);
    ini.WriteString("spaminfodlg", "top", "12");
    ini.UpdateFile();
  }
  store->Save(*d);
  TMemIniFile ini(data(kUserIni));
  EXPECT_EQ(ini.ReadString("dailyruns", "blastrun", ""), "45001.5");
  EXPECT_EQ(ini.ReadString("dailyruns", "zapspam", ""), "45001");
  EXPECT_EQ(ini.ReadString("tsalb", "whichfirst", ""), "1");
  EXPECT_EQ(ini.ReadString("spaminfodlg", "top", ""), "12");
  EXPECT_EQ(ini.ReadString("tsalb", "stoplearning", ""), "1");
  // [yesno] was not edited here and survives the save.
  EXPECT_EQ(ini.ReadString("yesno", "1006", ""), "6");
}

// The add-in's threads (the BLAST thread, the old-spam clean-up) write user.ini while the
// dialog saves: the save waits for them and is written onto their keys, for the settings and
// for the window's place.
TEST_F(SettingsStore, SavesWaitForAnotherWriterOfUserIni) {
  test::writeFile(data(kUserIni), kFullIni);
  load();
  d->SetBool(userini::TsalbStopLearning, true);
  // The rival must still find its key after the save, and the dialog's stoplearning must be there
  // too, so neither write overwrote the other.
  test::RunBesideUserIniRival([this] { store->Save(*d); });
  EXPECT_TRUE(test::UserIniHasRivalKey());
  EXPECT_EQ(TMemIniFile(data(kUserIni)).ReadString("tsalb", "stoplearning", ""), "1");

  // The file is reset to kFullIni first, so the rival key checked below can only come from this
  // second round. That round tests the static SavePlacement, which reads user.ini afresh for
  // [setupdlg].
  test::writeFile(data(kUserIni), kFullIni);
  test::RunBesideUserIniRival([this] { store->SavePlacement(11, 22, 333, 444); });
  EXPECT_TRUE(test::UserIniHasRivalKey());
  EXPECT_EQ(
      TMemIniFile(data(kUserIni)).ReadInteger(kSetupDlgSection, userini::SetupdlgWidth.Ident, 0),
      333);
}

TEST_F(SettingsStore, DirectEditsAreReplayedOntoTheFreshFile) {
  test::writeFile(data(kUserIni), kFullIni);
  load();
  // IniEdits queues direct edits (a key in a section absent from kFullIni, and erasing [yesno]).
  // d->Ini() shows them at once, before any save.
  d->IniEdits.WriteInteger("ext.bat", "extaction", 2);
  d->IniEdits.EraseSection("yesno");
  EXPECT_EQ(d->Ini().ReadInteger("ext.bat", "extaction", 0), 2);
  {
    TMemIniFile ini(data(kUserIni));
    ini.WriteInteger("tsalb", "whichfirst", 1);
    ini.UpdateFile();
  }
  // Save replays the queued edits onto a fresh read, so the whichfirst written in between is kept
  // next to them.
  store->Save(*d);
  TMemIniFile ini(data(kUserIni));
  EXPECT_EQ(ini.ReadInteger("ext.bat", "extaction", 0), 2);
  EXPECT_FALSE(ini.SectionExists("yesno"));
  EXPECT_EQ(ini.ReadString("tsalb", "whichfirst", ""), "1");
}

// Both catalogues are deleted before Load, so no DNSBL list and no language is offered. A page can
// then only save empty selections, and Save must keep every stored entry it did not offer.
TEST_F(SettingsStore, MissingCataloguesKeepTheSelections) {
  test::writeFile(data(kUserIni),
                  "[activednsbls]\r\nlistA=listA\r\nlistC=listC\r\n"
                  "[languagecheck]\r\nenabled=1\r\nscoreperhit=0\r\nrussian=russian\r\n"
                  "[geoip]\r\nenabled=1\r\nsetZZ=1\r\nsetCN=1\r\nblocked=.ZZ.CN.\r\n");
  fs::remove(prog(kDnsblIni));
  fs::remove(prog(kLanguagesDef));
  load();
  EXPECT_TRUE(d->Dnsbls.Lists.empty());
  EXPECT_TRUE(d->Languages.empty());
  // What a page would save: the entries it showed (none), and China unticked.
  d->ActiveDnsbls.clear();
  d->SpamLanguages.clear();
  d->BlockedCountries.clear();
  store->Save(*d);
  TMemIniFile ini(data(kUserIni));
  EXPECT_EQ(ini.ReadSection("activednsbls"), (Lines{"listA", "listC"}));
  EXPECT_EQ(ini.ReadSection("languagecheck"), (Lines{"enabled", "scoreperhit", "russian"}));
  // ZZ is no country of the tables: kept; CN was offered and unticked: gone.
  EXPECT_EQ(ini.ReadString("geoip", "blocked", ""), ".ZZ.");
  // setCN went away with CN, while enabled and setZZ stay, in the file's order.
  EXPECT_EQ(ini.ReadSection("geoip"), (Lines{"enabled", "setZZ", "blocked"}));
}

// With catalogues present, Load shows stored entries the catalogue lacks (gone, klingon) next to
// offered ones. Save replaces the offered ones with the user's choice and keeps the others; here
// the chosen entries come first.
TEST_F(SettingsStore, OfferedEntriesFollowTheUsersChoice) {
  test::writeFile(data(kUserIni),
                  "[activednsbls]\r\nlistA=listA\r\ngone=gone\r\n"
                  "[languagecheck]\r\nenabled=1\r\nrussian=russian\r\nklingon=klingon\r\n");
  load();
  EXPECT_EQ(d->ActiveDnsbls, (Lines{"listA", "gone"}));
  EXPECT_EQ(d->SpamLanguages, (Lines{"russian", "klingon"}));
  EXPECT_EQ(d->Languages, (Lines{"english", "russian", "german"}));
  d->ActiveDnsbls = {"listB"};
  d->SpamLanguages = {"german"};
  store->Save(*d);
  TMemIniFile ini(data(kUserIni));
  EXPECT_EQ(ini.ReadSection("activednsbls"), (Lines{"listB", "gone"}));
  // scoreperhit appears although the file lacked it, because Save writes every key the dialog owns
  // in [languagecheck].
  EXPECT_EQ(ini.ReadSection("languagecheck"),
            (Lines{"enabled", "scoreperhit", "german", "klingon"}));
}

// Without a user.ini, [activednsbls] is empty, so the catalogue's defaults listA and listB are
// shown as chosen. Saving writes them as the selection.
TEST_F(SettingsStore, EmptyChoiceShowsTheCataloguesDefaults) {
  load();
  EXPECT_EQ(d->ActiveDnsbls, (Lines{"listA", "listB"}));
  ASSERT_EQ(d->Dnsbls.Lists.size(), 3u);
  EXPECT_EQ(d->Dnsbls.Lists[0].Name, "List A");
  EXPECT_TRUE(d->Dnsbls.Lists[0].Visible);
  EXPECT_EQ(d->Dnsbls.Groupings.front(),
            (std::pair<std::string, std::string>{"IP4", "example.org"}));
  store->Save(*d);
  EXPECT_EQ(TMemIniFile(data(kUserIni)).ReadSection("activednsbls"), (Lines{"listA", "listB"}));
}

// From an empty profile, every key of DialogIniKeys is written. The attachment list falls back to
// the 46 defaults and is written with its count. [usermain] comes first, as in the dialog's write
// order.
TEST_F(SettingsStore, AnEmptyProfileGetsTheFullKeySet) {
  load();
  EXPECT_EQ(d->ExtList.size(), 46u);
  store->Save(*d);
  TMemIniFile ini(data(kUserIni));
  for (const TUserIniKey* key : DialogIniKeys())
    EXPECT_TRUE(ini.ValueExists(key->Section, key->Ident)) << key->Section << "/" << key->Ident;
  EXPECT_EQ(ini.ReadInteger("extlist", "count", 0), 46);
  EXPECT_EQ(ini.ReadSections().front(), "usermain");
}

TEST_F(SettingsStore, RulesAreWrittenOnlyWhenChanged) {
  // Replaces filter.dat with count active rules named rule0 to rule(count-1).
  auto write = [this](int count) {
    TFilterlist rules;
    for (int i = 0; i < count; ++i) {
      auto r = std::make_unique<TFilter>();
      r->FilterName = "rule" + std::to_string(i);
      r->Active = true;
      rules.Add(std::move(r));
    }
    ASSERT_TRUE(rules.savetofile(data(kFilterDat)));
  };
  write(2);
  load();
  EXPECT_TRUE(d->RulesLoaded);
  ASSERT_EQ(d->RuleList->Count(), 2);
  // Someone replaces the file; unchanged rules leave it alone.
  write(3);
  const std::string replaced = test::readFile(data(kFilterDat));
  // Save compares the rules with the record taken at Load, not with the file. So the three-rule
  // file written meanwhile stays byte for byte, and no note comes back.
  EXPECT_TRUE(store->Save(*d).empty());
  EXPECT_EQ(test::readFile(data(kFilterDat)), replaced);
  // A changed rule is written.
  d->RuleList->Items(0)->Active = false;
  EXPECT_TRUE(store->RulesChanged(*d));
  EXPECT_TRUE(store->Save(*d).empty());
  TFilterlist back;
  back.loadfromfile(data(kFilterDat), true, true, kMergeAppendAll);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_FALSE(back[0]->Active);
}

TEST_F(SettingsStore, AFilterDatReadInPartIsNeverRewritten) {
  {
    TFilterlist rules;
    for (int i = 0; i < 3; ++i) {
      auto r = std::make_unique<TFilter>();
      r->FilterName = "rule" + std::to_string(i);
      rules.Add(std::move(r));
    }
    ASSERT_TRUE(rules.savetofile(data(kFilterDat)));
  }
  const std::string whole = test::readFile(data(kFilterDat));
  // Cutting off the last five bytes leaves a file Load reads only in part: two of three rules and
  // RulesLoaded false.
  const std::string damaged = whole.substr(0, whole.size() - 5);
  test::writeFile(data(kFilterDat), damaged);
  load();
  EXPECT_FALSE(d->RulesLoaded);
  EXPECT_EQ(d->RuleList->Count(), 2);
  d->RuleList->Delete(0);
  // Even after the user deletes a rule, Save leaves the damaged file as it is. It returns one note
  // naming filter.dat and still writes user.ini.
  const auto notes = store->Save(*d);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("filter.dat"), std::string::npos);
  EXPECT_EQ(test::readFile(data(kFilterDat)), damaged);
  EXPECT_TRUE(fs::exists(data(kUserIni))) << "the other settings are saved";
}

TEST_F(SettingsStore, FailedRuleSaveWritesNothing) {
  load();
  // A non-empty folder at filter.dat's path makes the rule write fail. Rules are saved before
  // user.ini, so the throw leaves no user.ini behind.
  fs::create_directories(data(kFilterDat) + std::string("/x"));
  d->RuleList->Add(std::make_unique<TFilter>());
  EXPECT_THROW(store->Save(*d), ESettingsSaveError);
  EXPECT_FALSE(fs::exists(data(kUserIni)));
}

TEST_F(SettingsStore, AnUnreadableUserIniIsNotOverwritten) {
  // user.ini is a folder, so Load cannot read it. Save raises rather than putting a file in its
  // place, and the folder is still there afterwards.
  fs::create_directories(data(kUserIni));
  load();
  EXPECT_THROW(store->Save(*d), ESettingsSaveError);
  EXPECT_TRUE(fs::is_directory(data(kUserIni)));
}

TEST_F(SettingsStore, FloatsReadWithEitherSeparatorAndWrittenWithADot) {
  // Each case gives the stored text, the value Load shows, an optional value to set (null keeps
  // it) and the text expected in the file. Unchanged 0,8 keeps its comma, and a set 0,75 is
  // written with a dot. An unreadable abc and a stored 1.5 show and write 0.9, and so does a set
  // 2.
  const struct {
    const char* stored;
    const char* shown;
    const char* set;
    const char* written;
  } cases[] = {
      {"0,8", "0.8", nullptr, "0,8"},  // unchanged: left as written, readable either way
      {"0.8", "0.8", "0,75", "0.75"}, {"abc", "0.9", nullptr, "0.9"},
      {"1.5", "0.9", nullptr, "0.9"}, {"0.5", "0.5", "2", "0.9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    test::writeFile(data(kUserIni), std::string("[tsalb]\r\ngrahamspam=") + c.stored + "\r\n");
    load();
    EXPECT_EQ(d->Value(userini::TsalbGrahamSpam), c.shown);
    if (c.set) d->SetValue(userini::TsalbGrahamSpam, c.set);
    store->Save(*d);
    TMemIniFile ini(data(kUserIni));
    EXPECT_EQ(ini.ReadString("tsalb", "grahamspam", ""), c.written);
    EXPECT_NEAR(ReadKeyFloat(ini, userini::TsalbGrahamSpam), StrToFloatDef(c.written, 0), 1e-9);
  }
}

TEST_F(SettingsStore, ListFilesAndLegacySections) {
  test::writeFile(data(kWhitelistOn), "a@x.org\r\nb@x.org\r\n");
  test::writeFile(data(kWhitelistOff), "c@x.org\r\nA@X.ORG\r\n");
  test::writeFile(data(kUserIni),
                  "[whitelistc]\r\ncount=2\r\n0=d@x.org\r\n1=b@x.org\r\n"
                  "[whitelistd]\r\ncount=1\r\n0=e@x.org\r\n"
                  "[blacklistc]\r\ncount=1\r\n0=spam@y.org\r\n");
  test::writeFile(data(kListsWbd), "z@x.org|45000\r\nw@x.org|45001\r\nz@x.org|45002\r\n");
  load();
  EXPECT_EQ(d->Whitelist, (TCheckList{{"a@x.org", true},
                                      {"b@x.org", true},
                                      {"c@x.org", false},
                                      {"d@x.org", true},
                                      {"e@x.org", false}}));
  EXPECT_EQ(d->Blacklist, (TCheckList{{"spam@y.org", true}}));
  EXPECT_EQ(d->AutoWhitelist, (Lines{"w@x.org", "z@x.org"}));
  // Save writes each entry to the on or off file by its tick, and erases the legacy sections.
  store->Save(*d);
  EXPECT_EQ(lines(kWhitelistOn), (Lines{"a@x.org", "b@x.org", "d@x.org"}));
  EXPECT_EQ(lines(kWhitelistOff), (Lines{"c@x.org", "e@x.org"}));
  EXPECT_EQ(lines(kBlacklistOn), (Lines{"spam@y.org"}));
  TMemIniFile ini(data(kUserIni));
  for (const char* s : {"whitelistc", "whitelistd", "blacklistc"})
    EXPECT_FALSE(ini.SectionExists(s)) << s;
}

TEST_F(SettingsStore, ListEntriesTheWorkerAddedMeanwhileSurvive) {
  test::writeFile(data(kWhitelistOn), "a@x.org\r\nb@x.org\r\n");
  load();
  d->DeleteEntries(TAddressList::Whitelist, {0});
  test::writeFile(data(kWhitelistOn), "a@x.org\r\nb@x.org\r\nnew@x.org\r\n");
  store->Save(*d);
  EXPECT_EQ(lines(kWhitelistOn), (Lines{"b@x.org", "new@x.org"}));
}

// "Whitelist this FROM" in the mail host adds to whitelist.on while the settings save it
// (and the other way round): neither loses the other's entries.
TEST_F(SettingsStore, ListSavesAndTheAddinsAdditionsWaitForEachOther) {
  // Round one holds the list file's lock as the add-in's addition does, and starts the save on
  // another thread while holding it. The addition is written 300 ms later. All three entries at
  // the end show that the save waited for the lock and read the file after it.
  test::writeFile(data(kWhitelistOn), "a@x.org\r\n");
  load();
  d->AddEntry(TAddressList::Whitelist, "dialog@x.org");
  std::thread dialog;
  {
    // The add-in's AddLineToFile between its read and its write.
    const TWBListFilesLock lock(ListFileLockBase(data(kWhitelistOn)));
    Lines read = lines(kWhitelistOn);
    dialog = std::thread([this] { store->Save(*d); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    read.push_back("addin@x.org");
    writeTextLines(data(kWhitelistOn), read);
  }
  dialog.join();
  EXPECT_EQ(lines(kWhitelistOn), (Lines{"a@x.org", "dialog@x.org", "addin@x.org"}));

  // Many of both at once.
  constexpr int kEach = 60;
  // AddToWhitelist runs on a second thread while this thread loads, adds one entry and saves kEach
  // times. Every one of the 2 * kEach addresses must be in whitelist.on at the end.
  std::thread addin([] {
    for (int i = 0; i < kEach; ++i) AddToWhitelist("addin" + std::to_string(i) + "@x.org");
  });
  for (int i = 0; i < kEach; ++i) {
    load();
    d->AddEntry(TAddressList::Whitelist, "dialog" + std::to_string(i) + "@x.org");
    store->Save(*d);
  }
  addin.join();
  const Lines all = lines(kWhitelistOn);
  int missing = 0;
  for (int i = 0; i < kEach; ++i)
    for (const std::string who : {"addin", "dialog"})
      missing += !ContainsText(all, who + std::to_string(i) + "@x.org");
  EXPECT_EQ(missing, 0) << "of " << 2 * kEach;
}

TEST_F(SettingsStore, DeletedAndReaddedEntriesStay) {
  test::writeFile(data(kWhitelistOn), "a@x.org\r\n");
  test::writeFile(data(kBlacklistOn), "s@y.org\r\n");
  test::writeFile(data(kListsWbd), "a@x.org|45000\r\n");
  load();
  d->DeleteEntries(TAddressList::Whitelist, {0});
  d->DeleteEntries(TAddressList::Blacklist, {0});
  EXPECT_EQ(d->Queues.WhiteRemovals, (Lines{"a@x.org"}));
  d->AddEntry(TAddressList::Whitelist, "A@x.org");
  d->AddEntry(TAddressList::Blacklist, "s@y.org");
  EXPECT_TRUE(d->Queues.WhiteRemovals.empty());
  EXPECT_TRUE(d->Queues.BlackRemovals.empty());
  store->Save(*d);
  EXPECT_EQ(lines(kWhitelistOn), (Lines{"A@x.org"}));
  EXPECT_EQ(lines(kBlacklistOn), (Lines{"s@y.org"}));
  EXPECT_EQ(lines(kListsWbd), (Lines{"a@x.org|45000"})) << "no removal reached the automatic list";
}

TEST_F(SettingsStore, EditingAnEntryBackKeepsIt) {
  test::writeFile(data(kWhitelistOn), "a@x.org\r\nb@x.org\r\n");
  load();
  // EditEntry refuses a text that equals another entry when case is ignored.
  EXPECT_FALSE(d->EditEntry(TAddressList::Whitelist, 0, "B@x.org")) << "another entry already";
  d->DeleteEntries(TAddressList::Whitelist, {0});
  ASSERT_EQ(d->Whitelist.size(), 1u);
  EXPECT_TRUE(d->EditEntry(TAddressList::Whitelist, 0, "B@X.ORG")) << "letter case only";
  EXPECT_TRUE(d->EditEntry(TAddressList::Whitelist, 0, "a@x.org"));
  EXPECT_TRUE(d->Queues.WhiteRemovals.empty());
  store->Save(*d);
  EXPECT_EQ(lines(kWhitelistOn), (Lines{"a@x.org"}));
}

TEST_F(SettingsStore, MovedAutoEntriesAreQueued) {
  test::writeFile(data(kListsWbd), "p@x.org|45000\r\nq@x.org|45000\r\n");
  test::writeFile(data(kBlacklistOn), "p@x.org\r\n");
  load();
  // Both moves use index 0, because the first move takes p out and leaves q first. True queues a
  // promotion to the whitelist, false an addition to the blacklist.
  d->MoveAutoEntry(TAddressList::AutoWhitelist, 0, true);   // p to the whitelist
  d->MoveAutoEntry(TAddressList::AutoWhitelist, 0, false);  // q to the blacklist
  EXPECT_TRUE(d->AutoWhitelist.empty());
  EXPECT_EQ(d->Queues.WhitePromotions, (Lines{"p@x.org"}));
  EXPECT_EQ(d->Queues.BlackAdditions, (Lines{"q@x.org"}));
  store->Save(*d);
  // p, already on the blacklist, ends only on the whitelist. q ends only on the blacklist, and
  // lists.wbd keeps no line.
  EXPECT_EQ(lines(kWhitelistOn), (Lines{"p@x.org"}));
  EXPECT_EQ(lines(kBlacklistOn), (Lines{"q@x.org"}));
  EXPECT_TRUE(lines(kListsWbd).empty());
}

TEST_F(SettingsStore, ClearedAutomaticListsAreDeleted) {
  test::writeFile(data(kListsWbd), "p@x.org|45000\r\n");
  test::writeFile(data(kListsWbc), "c@x.org|45000|2\r\n");
  load();
  EXPECT_EQ(d->AutoCandidates, (Lines{"c@x.org"}));
  // Only the candidate list is cleared, so only lists.wbc is deleted and lists.wbd stays.
  d->ClearAutoList(TAddressList::AutoCandidates);
  store->Save(*d);
  EXPECT_TRUE(fs::exists(data(kListsWbd)));
  EXPECT_FALSE(fs::exists(data(kListsWbc)));
}

// A cleared automatic white list stays cleared while the worker saves its white list (which
// reads the file and writes it back) at the same time.
TEST_F(SettingsStore, ClearedAutomaticListStaysClearedWhileTheWorkerSaves) {
  std::atomic<bool> done{false};
  std::atomic<int> saves{0};
  // The worker thread keeps making and dropping TWBList objects. saves is bumped right after each
  // construction, and the object goes at the end of that loop pass.
  std::thread worker([&] {
    while (!done.load()) {
      TWBList list(data(kWhitelistOn), "", "", data("lists"), true, 5, 180);
      ++saves;  // counted once the list is made: its save comes when it goes
    }
  });
  constexpr int kRounds = 40;
  int resurrected = 0;
  for (int i = 0; i < kRounds; ++i) {
    writeTextLines(data(kListsWbd), {});
    MakeAutoWhite({"p@x.org"});
    load();
    ASSERT_EQ(d->AutoWhitelist, (Lines{"p@x.org"}));
    d->ClearAutoList(TAddressList::AutoWhitelist);
    store->Save(*d);
    // Every list made before the save has been saved and gone.
    const int made = saves.load();
    while (saves.load() < made + 2) std::this_thread::yield();
    const auto lines = readTextLines(data(kListsWbd));
    // readTextLines gives an optional, so a missing file counts as cleared just as an empty one
    // does.
    if (lines && !lines->empty()) ++resurrected;
  }
  done = true;
  worker.join();
  EXPECT_EQ(resurrected, 0) << "of " << kRounds;
}

// A cleared automatic list that cannot be deleted fails the save (it was reported as saved),
// and the clearing stays pending for the next save.
TEST_F(SettingsStore, AClearedListThatCannotBeDeletedFailsTheSave) {
  const struct {
    TAddressList list;
    const char* file;
  } cases[] = {{TAddressList::AutoWhitelist, kListsWbd}, {TAddressList::AutoCandidates, kListsWbc}};
  // Each automatic list is cleared in turn while the file service refuses its removal with EACCES.
  // Save must throw with a message naming the file and leave the file in place. A second Save
  // without the refusal then deletes it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test::writeFile(data(kListsWbd), "p@x.org|45000\r\n");
    test::writeFile(data(kListsWbc), "c@x.org|45000|2\r\n");
    load();
    d->ClearAutoList(c.list);
    {
      FailingFileService refused(FailingFileService::kRemove, EACCES, c.file);
      ScopedFileService use(refused);
      try {
        store->Save(*d);
        ADD_FAILURE() << "the save was reported as done";
      } catch (const ESettingsSaveError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("The lists could not be saved."), std::string::npos) << text;
        EXPECT_NE(text.find(data(c.file)), std::string::npos) << text;
      }
    }
    EXPECT_TRUE(fs::exists(data(c.file)));
    store->Save(*d);
    EXPECT_FALSE(fs::exists(data(c.file))) << "the clearing was kept for the next save";
  }
}

// Deleting an extra list file: a refused removal keeps the file, answers false and is logged
// with its cause; a file already gone is no error.
TEST_F(SettingsStore, AnExtraListThatCannotBeDeletedStaysAndIsLogged) {
  // DeleteAdditionalList(false, ...) works in whitelistfiles/. A refused removal returns false and
  // logs one line with the error text. A later removal returns true, and a call on the file
  // already gone returns false.
  const std::string file = data(kWhitelistFilesFolder) + "friends.txt";
  test::writeFile(file, "a@x.org\r\n");
  test::ScopedLog log(folders.dir().path() + "logs/");
  {
    FailingFileService refused(FailingFileService::kRemove, EACCES, "friends.txt");
    ScopedFileService use(refused);
    EXPECT_FALSE(TSettingsStore::DeleteAdditionalList(false, "friends.txt"));
  }
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(TSettingsStore::DeleteAdditionalList(false, "friends.txt"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(TSettingsStore::DeleteAdditionalList(false, "friends.txt"));
  const std::string all = log.Text();
  const std::string line = "TFormSettings.badditionalwhitelistsdeleteClick Exception ";
  const size_t at = all.find(line);
  ASSERT_NE(at, std::string::npos) << all;
  // Takes the text between the log prefix and the end of its line; EACCES reads as Permission
  // denied.
  EXPECT_EQ(all.substr(at + line.size(), all.find_first_of("\r\n", at) - at - line.size()),
            "Permission denied");
  // No second hit after the first, so the call on the missing file logged nothing.
  EXPECT_EQ(all.find(line, at + 1), std::string::npos) << "only the refused removal is logged";
}

}  // namespace
}  // namespace vel
