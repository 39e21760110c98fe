/*
 * Tests how ReadWorkerConfig turns user.ini text into the worker's settings. It covers the
 * defaults for missing keys, the per-reader defaults of the key table, derived fields such as the
 * subject tag, the folders and the DNSBL switch, and one field carried over from the previous
 * config. The fixture parses ini text through an in-memory ini file, and ScopedFolders supplies
 * the data folder that the expected paths are built from. SplitProcessingOrder is tested on its
 * own for how it splits at '#'.
 */
#include "pipeline/workerconfig.h"

#include <gtest/gtest.h>

#include "core/base/inifiles.h"
#include "core/base/testutil.h"
#include "pipeline/userinikeys.h"

namespace vel {
namespace {

class WorkerConfigTest : public ::testing::Test {
 protected:
  // Parses iniText into a memory ini and reads it against previous, so tests can check fields
  // whose value depends on the config read before.
  TWorkerConfig read(const std::string& iniText, const TWorkerConfig& previous = {}) {
    TMemIniFile ini;
    ini.SetText(iniText);
    return ReadWorkerConfig(ini, previous);
  }
  // The expected script and orgmsgs paths are built from this fixture's data folder.
  test::ScopedFolders folders;
};

TEST_F(WorkerConfigTest, MissingKeysGiveTheWorkersDefaults) {
  // A user.ini holding [usermain] only: whitelist, blacklist and message security off,
  // duplicates on (the dialog's defaults would say the opposite).
  TWorkerConfig c = read("[usermain]\r\nenabled=1\r\n");
  EXPECT_TRUE(c.ProgramEnabled);
  EXPECT_FALSE(c.WhitelistEnabled);
  EXPECT_FALSE(c.BlacklistEnabled);
  EXPECT_FALSE(c.MsgSecurityOn);
  // With message security off the flag reads -1; the "message security" case below expects 0 once
  // it is on.
  EXPECT_EQ(c.fdomsgsecurity, -1);
  EXPECT_TRUE(c.DupesEnabled);
  EXPECT_EQ(c.DupesAgeDays, 30);
  EXPECT_EQ(c.DupesGranularity, 7);
  EXPECT_EQ(c.fpriority, 2);
  EXPECT_EQ(c.HitAgeMinutes, 4);
  EXPECT_EQ(c.MissAgeMinutes, 2);
  EXPECT_EQ(c.DropSlowSeconds, 7);
  EXPECT_EQ(c.BlastMinAmount, 3000);
  EXPECT_DOUBLE_EQ(c.GrahamSpam, 0.9);
  EXPECT_EQ(c.InspectToken, 15);
  EXPECT_TRUE(c.LearnOnlyTextPart);
  EXPECT_EQ(c.fnegativscore, -9999);
  EXPECT_EQ(c.fpositivscore, 9999);
  // The default tag already ends in a blank, matching the trailing-blank rule checked in the
  // snapshot cases.
  EXPECT_EQ(c.SubjectTag, "**SPAM** ");
  EXPECT_EQ(c.fcheckdelay, 0);
  EXPECT_EQ(c.fdiscardseconds, 300);
  // Folder defaults are the data folder plus a subfolder name ending in '/'.
  EXPECT_EQ(c.ScriptFolder, folders.dataFolder() + "scripts/");
  EXPECT_EQ(c.OrgMsgsFolder, folders.dataFolder() + "orgmsgs/");
  // With no processingorder key, the order has these six steps in exactly this sequence.
  EXPECT_EQ(c.ProcessingOrder,
            (std::vector<std::string>{"Filters", "GeoIP", "BLAST", "DNSBLs", "Scripting",
                                      "Languages"}));
  EXPECT_TRUE(c.TargetFolder.empty());
  EXPECT_TRUE(c.MailSound.empty());
}

// Every key of the worker's table must read, from an empty ini, as the string default the worker
// reader gives it; a failure names section and key.
TEST_F(WorkerConfigTest, KeyTableDefaultsAreWhatAnEmptyFileReads) {
  TMemIniFile empty;
  for (const TUserIniKey* k : WorkerIniKeys()) {
    const std::string def = KeyDefault(*k, TIniReader::Worker);
    EXPECT_EQ(ReadKeyString(empty, *k), def) << k->Section << "/" << k->Ident;
  }
  // Where the dialog and the worker disagree, each reader gets its own default.
  const struct {
    const TUserIniKey& key;
    int dialog;
    int worker;
  } differing[] = {
      {userini::WhitelistEnabled, 1, 0},  {userini::BlacklistEnabled, 1, 0},
      {userini::DupecheckerEnabled, 0, 1}, {userini::DnsblHitAge, 1440, 4},
      {userini::DnsblMissAge, 360, 2},    {userini::DnsblDropSlow, 20, 7},
      {userini::TsalbMinAmount, 100, 3000}, {userini::MsgsecureHtmlConvert, 1, 0},
  };
  for (const auto& d : differing) {
    // The same empty file is read twice, once per reader, so only the reader argument decides the
    // value.
    EXPECT_EQ(ReadKeyInt(empty, d.key, TIniReader::Dialog), d.dialog) << d.key.Ident;
    EXPECT_EQ(ReadKeyInt(empty, d.key, TIniReader::Worker), d.worker) << d.key.Ident;
  }
}

// Each case reads one small ini from an empty previous config and runs its own checks;
// SCOPED_TRACE makes a failure name its case.
TEST_F(WorkerConfigTest, SnapshotFromFixtures) {
  struct Case {
    const char* name;
    std::string ini;
    std::function<void(const TWorkerConfig&)> check;
  };
  // spamid gets one trailing blank only when it lacks one: "[SPAM]" becomes "[SPAM] ", "[S] " is
  // kept, "" becomes " ", and marksubject=0 drops the tag whatever spamid says.
  const Case cases[] = {
      {"spamid without trailing blank gets one", "[usermain]\r\nspamid=[SPAM]\r\n",
       [](const TWorkerConfig& c) { EXPECT_EQ(c.SubjectTag, "[SPAM] "); }},
      {"spamid ending in a blank is kept", "[usermain]\r\nspamid=[S] \r\n",
       [](const TWorkerConfig& c) { EXPECT_EQ(c.SubjectTag, "[S] "); }},
      {"empty spamid gives a single blank", "[usermain]\r\nspamid=\r\n",
       [](const TWorkerConfig& c) { EXPECT_EQ(c.SubjectTag, " "); }},
      {"marksubject off: no tag", "[usermain]\r\nmarksubject=0\r\nspamid=X\r\n",
       [](const TWorkerConfig& c) { EXPECT_EQ(c.SubjectTag, ""); }},
      {"dnsbl on with empty activednsbls is off",
       "[dnsbl]\r\nenabled=1\r\nhitminimum=3\r\n[activednsbls]\r\n",
       [](const TWorkerConfig& c) {
         // An empty [activednsbls] turns the switch off even with enabled=1, and HitMinimum then
         // reads 1 instead of the configured 3.
         EXPECT_FALSE(c.DnsblEnabled);
         EXPECT_EQ(c.HitMinimum, 1);
       }},
      {"dnsbl on with lists", "[dnsbl]\r\nenabled=1\r\nhitminimum=3\r\n[activednsbls]\r\nA=A\r\nB=B\r\n",
       [](const TWorkerConfig& c) {
         EXPECT_TRUE(c.DnsblEnabled);
         // The active lists are the key names of [activednsbls], in file order.
         EXPECT_EQ(c.ActiveDnsbls, (std::vector<std::string>{"A", "B"}));
         EXPECT_EQ(c.HitMinimum, 3);
       }},
      {"spam folder only with movetofolder",
       "[usermain]\r\ntargetfolder=/S\r\ntargetfolderid=E\tS\r\n[extraoptionsmorespam]\r\n"
       "distribution=2\r\n",
       [](const TWorkerConfig& c) {
         // Without movetofolder the folder and distribution are cleared even though their keys are
         // present.
         EXPECT_EQ(c.TargetFolder, "");
         EXPECT_EQ(c.Distribution, 0);
       }},
      {"spam folder read",
       "[usermain]\r\nmovetofolder=1\r\ntargetfolder=/S\r\ntargetfolderid=E\tS\r\n"
       "[extraoptionsmorespam]\r\ndistribution=2\r\ndistritype=1\r\nincludeprofilename=1\r\n",
       [](const TWorkerConfig& c) {
         EXPECT_EQ(c.TargetFolder, "/S");
         // The folder id keeps its tab as written.
         EXPECT_EQ(c.TargetFolderId, "E\tS");
         EXPECT_EQ(c.Distribution, 2);
         EXPECT_EQ(c.DistriType, 1);
         EXPECT_TRUE(c.IncludeProfileName);
       }},
      {"message security", "[msgsecure]\r\nenabled=1\r\nsecureonlyspam=0\r\n",
       [](const TWorkerConfig& c) {
         EXPECT_TRUE(c.MsgSecurityOn);
         EXPECT_EQ(c.fdomsgsecurity, 0);
         EXPECT_FALSE(c.SecureOnlySpam);
       }},
      {"languages take every key name", "[languagecheck]\r\nenabled=1\r\nscoreperhit=0\r\nrussian=russian\r\n",
       [](const TWorkerConfig& c) {
         // Every key name of [languagecheck] is taken as a language, including enabled and
         // scoreperhit.
         EXPECT_EQ(c.SpamLanguages,
                   (std::vector<std::string>{"enabled", "scoreperhit", "russian"}));
       }},
      {"geoip blocked lower-cased", "[geoip]\r\nenabled=1\r\nblocked=.CN.KR.\r\n",
       [](const TWorkerConfig& c) { EXPECT_EQ(c.GeoipBlocked, ".cn.kr."); }},
      {"mail sound only when played", "[extraoptionsmorespam]\r\nmailsound=a.wav\r\n",
       [](const TWorkerConfig& c) { EXPECT_EQ(c.MailSound, ""); }},
      {"memorydiscard in seconds, check delay", "[extraoption]\r\nmemorydiscard=0\r\ncheckdelay=30\r\n",
       [](const TWorkerConfig& c) {
         // memorydiscard=0 gives zero discard seconds, and checkdelay is taken as written.
         EXPECT_EQ(c.fdiscardseconds, 0);
         EXPECT_EQ(c.fcheckdelay, 30);
       }},
      {"fullrestoreavail off: no orgmsgs", "[usermain]\r\nfullrestoreavail=0\r\n",
       [](const TWorkerConfig& c) { EXPECT_EQ(c.OrgMsgsFolder, ""); }},
      {"processing order BLAST alone", "[special]\r\nprocessingorder=BLAST\r\n",
       [](const TWorkerConfig& c) {
         // A name without '#' gives a one-element order.
         EXPECT_EQ(c.ProcessingOrder, std::vector<std::string>{"BLAST"});
       }},
      {"grahamspam with a comma", "[tsalb]\r\ngrahamspam=0,95\r\n",
       [](const TWorkerConfig& c) { EXPECT_DOUBLE_EQ(c.GrahamSpam, 0.95); }},
  };
  // The grahamspam case shows that a decimal comma reads as 0.95.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(read(c.ini));
  }
}

// IncludeProfileName keeps the previous value while movetofolder is off. With it on, the value is
// read afresh: false here, because the key is absent.
TEST_F(WorkerConfigTest, IncludeProfileNameKeptWhileSpamFolderOff) {
  TWorkerConfig previous;
  previous.IncludeProfileName = true;
  EXPECT_TRUE(read("[usermain]\r\nmovetofolder=0\r\n", previous).IncludeProfileName);
  EXPECT_FALSE(read("[usermain]\r\nmovetofolder=1\r\n", previous).IncludeProfileName);
}

// An empty text gives no tokens, a doubled '#' gives an empty token between its neighbours, and a
// trailing '#' adds no empty last token.
TEST(ProcessingOrder, SplitsAtHashes) {
  const struct {
    const char* text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"", {}},
      {"BLAST", {"BLAST"}},
      {"a#b", {"a", "b"}},
      {"a##b", {"a", "", "b"}},
      {"a#", {"a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitProcessingOrder(c.text), c.tokens) << c.text;
}

}  // namespace
}  // namespace vel
