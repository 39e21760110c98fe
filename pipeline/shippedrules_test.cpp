// The shipped default rules (data/filter.dat) on the real road: for every rule one mail that
// must hit it and one that must not, delivered into the mail host and checked by the worker.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/base/ansitext.h"
#include "core/base/folders.h"
#include "core/base/testutil.h"
#include "core/engines/filterlist.h"
#include "pipeline/checktestutil.h"
#include "pipeline/workerengines.h"

namespace vel {
namespace {

const std::string kShippedRules = std::string(VEL_TEST_SOURCE_DIR) + "/../data/filter.dat";

// A mail with the usual headers; Headers (lines ending in CR LF) replace a usual header of
// the same name or are added, and a line "-Name" drops one. Body follows the blank line.
std::string mail(const std::string& Headers, const std::string& Body) {
  const std::vector<std::pair<std::string, std::string>> usual = {
      {"Received",
       "from mx.example.org (mx.example.org [198.51.100.7]) by mail.example.net; "
       "Mon, 15 Jan 2024 11:00:00 +0000"},
      {"From", "Ann Sender <ann@example.org>"},
      {"To", "Bob Reader <bob@example.net>"},
      {"Subject", "A note"},
      {"Message-ID", "<note-1@example.org>"},
      {"Date", "Mon, 15 Jan 2024 11:00:00 +0000"},
      {"MIME-Version", "1.0"},
      {"Content-Type", "text/plain; charset=us-ascii"},
  };
  std::map<std::string, bool> named;  // lower-cased name: replaced or dropped
  std::string extra;
  for (const std::string& line : SplitLines(Headers)) {
    if (line.starts_with("-")) {
      named[AnsiLowerCase(line.substr(1))] = true;
      continue;
    }
    const size_t colon = line.find(':');
    if (colon != std::string::npos && !line.starts_with(" ") && !line.starts_with("\t"))
      named[AnsiLowerCase(line.substr(0, colon))] = true;
    extra += line + "\r\n";
  }
  std::string out;
  for (const auto& [name, value] : usual)
    if (!named.contains(AnsiLowerCase(name))) out += name + ": " + value + "\r\n";
  return out + extra + "\r\n" + Body;
}

std::string htmlOnly(const std::string& html) {
  return mail("Content-Type: text/html; charset=us-ascii\r\n", html);
}

std::string alternative(const std::string& text, const std::string& html) {
  return mail("Content-Type: multipart/alternative; boundary=\"b1\"\r\n",
              "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + text +
                  "\r\n--b1\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n" + html +
                  "\r\n--b1--\r\n");
}

struct RuleCase {
  const char* rule;  // the rule's name in filter.dat
  std::string hit;   // a mail the rule must hit
  std::string miss;  // a mail it must not hit
};

std::vector<RuleCase> ruleCases() {
  const std::string plain = "Hello Bob,\r\nsee you on Monday.\r\nAnn\r\n";
  return {
      {"Flagged by a spam filter upstream", mail("X-Spam-Flag: YES\r\n", plain),
       mail("X-Spam-Flag: NO\r\n", plain)},
      {"Spam status says yes", mail("X-Spam-Status: Yes, score=7.2 required=5.0\r\n", plain),
       mail("X-Spam-Status: No, score=0.4 required=5.0\r\n", plain)},
      {"Pharmacy words in the subject", mail("Subject: Cheap V1agra today\r\n", plain),
       mail("Subject: Notes from the pharmacology course\r\n", plain)},
      {"Money offers", mail("", "Apply today, no credit check needed.\r\n"),
       mail("", "The credit check came back fine.\r\n")},
      {"Click here", mail("", "Click here to see the offer.\r\n"),
       mail("", "Press the button on the left.\r\n")},
      {"Undisclosed recipients", mail("To: undisclosed-recipients:;\r\n", plain), mail("", plain)},
      {"No message id", mail("-Message-ID\r\n", plain), mail("", plain)},
      {"Subject shouts", mail("Subject: Act fast!!!\r\n", plain),
       mail("Subject: Thanks!\r\n", plain)},
      {"Quoted reply", mail("Subject: Re: A note\r\n", "> your question\r\nMy answer.\r\n"),
       mail("", plain)},
      {"HTML only", htmlOnly("<html><body><p>Big sale</p></body></html>\r\n"),
       alternative("Big sale", "<html><body><p>Big sale</p></body></html>")},
      {"Huge header", mail("X-Padding: " + std::string(21000, 'x') + "\r\n", plain),
       mail("", plain)},
      {"Mailing list passes", mail("List-Id: Riverside members <members.example.org>\r\n", plain),
       mail("", plain)},
  };
}

class ShippedRulesTest : public CheckTest {
 protected:
  // Every shipped rule switched on (the examples ship switched off).
  void installShippedRules() {
    TFilterlist rules;
    rules.loadfromfile(kShippedRules, false, true, kMergeAppendAll);
    for (int i = 0; i < rules.Count(); ++i) rules[i]->Active = true;
    rules.savetofile(data() + kFilterDat);
  }
  // The shipped rule of that name in the worker's processor, or null.
  TFilter* rule(const std::string& name) {
    TFilterlist& rules = w->Engines().RuleProcessor->Filters;
    for (int i = 0; i < rules.Count(); ++i)
      if (rules[i]->FilterName == name) return rules[i];
    return nullptr;
  }
};

TEST_F(ShippedRulesTest, EveryRuleHitsItsMailAndNotTheOther) {
  installShippedRules();
  userIni(
      "[searchexpre]\r\nenabled=1\r\n[dupechecker]\r\nenabled=0\r\n[special]\r\nprocessingorder="
      "Filters\r\n");
  start();
  const std::vector<RuleCase> cases = ruleCases();
  std::set<std::string> tested;
  int n = 0;
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.rule);
    tested.insert(c.rule);
    ASSERT_NE(rule(c.rule), nullptr) << "no shipped rule of that name";
    for (const bool hit : {true, false}) {
      // Each mail is new to the store: its own subject suffix and message id.
      const std::string tag = " #" + std::to_string(++n);
      std::string raw = hit ? c.hit : c.miss;
      auto item = deliver(raw);
      item->SetSubject(item->Subject() + tag);
      item->Save();
      check->CheckMessageItem(*w, keyOf(item));
      const TFilterFlags result = rule(c.rule)->LastResult;
      if (hit) {
        EXPECT_TRUE(result.contains(TFilterFlag::ResultHIT)) << "must hit";
      } else {
        EXPECT_TRUE(result.contains(TFilterFlag::ResultNOHIT)) << "must be evaluated and miss";
        EXPECT_FALSE(result.contains(TFilterFlag::ResultHIT)) << "must not hit";
      }
    }
  }
  TFilterlist shipped;
  shipped.loadfromfile(kShippedRules, false, true, kMergeAppendAll);
  for (int i = 0; i < shipped.Count(); ++i)
    EXPECT_TRUE(tested.contains(shipped[i]->FilterName))
        << "no hit / no-hit mails for the shipped rule " << shipped[i]->FilterName;
}

}  // namespace
}  // namespace vel
