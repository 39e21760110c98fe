// The shipped default rules (data/filter.dat) on the real road: for every rule one mail that
// must hit it and one that must not, delivered into the mail host and checked by the worker.
#include <gtest/gtest.h>

#include <filesystem>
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

// The rule file in the source tree, found from the test source directory given at build time, so
// the tests read the rules exactly as shipped.
const std::string kShippedRules = std::string(VEL_TEST_SOURCE_DIR) + "/../data/filter.dat";

// A mail with the usual headers; Headers (lines ending in CR LF) replace a usual header of
// the same name or are added, and a line "-Name" drops one. Body follows the blank line.
std::string mail(const std::string& Headers, const std::string& Body) {
  // Every case mail starts from these headers, so a case can hit or miss a rule by changing just
  // the header or body it names.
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
  // Names are compared lower-cased, so "content-type:" in Headers replaces the usual Content-Type.
  std::map<std::string, bool> named;  // lower-cased name: replaced or dropped
  std::string extra;
  // Every line of Headers except a drop line is appended as written, folded continuation lines
  // included, so each stays under the header it follows.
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
  // A case that brings its own Received lines drops the usual one, so the relay chain is exactly
  // the case's. Usual headers come first and the case's own headers follow them.
  for (const auto& [name, value] : usual)
    if (!named.contains(AnsiLowerCase(name))) out += name + ": " + value + "\r\n";
  // The blank line ends the header. Body is appended unchanged and must carry its own line breaks.
  return out + extra + "\r\n" + Body;
}

// Single-part HTML mail: only Content-Type is replaced.
std::string htmlOnly(const std::string& html) {
  return mail("Content-Type: text/html; charset=us-ascii\r\n", html);
}

// Plain and HTML parts in one multipart/alternative body with boundary b1, giving the mail a text
// part beside its HTML.
std::string alternative(const std::string& text, const std::string& html) {
  return mail("Content-Type: multipart/alternative; boundary=\"b1\"\r\n",
              "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + text +
                  "\r\n--b1\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n" + html +
                  "\r\n--b1--\r\n");
}

// One hit/miss pair. A rule may appear in several entries, each pair checked on its own.
struct RuleCase {
  const char* rule;  // the rule's name in filter.dat
  std::string hit;   // a mail the rule must hit
  std::string miss;  // a mail it must not hit
};

// Hand-built cases. The first test requires every rule name in the shipped file to appear here at
// least once.
std::vector<RuleCase> ruleCases() {
  const std::string plain = "Hello Bob,\r\nsee you on Monday.\r\nAnn\r\n";
  // A long run of text placed beside an image, so the image mail is not one with hardly any text.
  const std::string words(400, 'w');
  // Relays, topmost first, as the recipient's own server writes them.
  const std::string july = "Tue, 16 Jul 2024 10:00:00 +0000";
  // Relay lines combined by the cases: localRelay comes from the loopback address, namedRelay's
  // greeting matches its reverse name, and unknownRelay has no reverse name.
  const std::string localRelay =
      "Received: from localhost (localhost [127.0.0.1]) by mail.example.net; " + july + "\r\n";
  const std::string namedRelay =
      "Received: from mx.example.org (mx.example.org [198.51.100.7]) by mail.example.net; " + july +
      "\r\n";
  const std::string unknownRelay =
      "Received: from mx.example.org (unknown [203.0.113.9]) by mail.example.net; " + july + "\r\n";
  // A Message-ID the receiving relay wrote from its queue id.
  const std::string relayMadeId =
      "Received: from mx.example.org (mx.example.org [198.51.100.7]) by mail.example.net "
      "(8.12.5) with SMTP id QAA21873; " +
      july + "\r\nMessage-ID: <202407161000.QAA21873@mail.example.net>\r\n";
  // Grouped as the rule file groups its rules. For several rules, a second entry's miss adds a
  // List-Id or a "Precedence: bulk" header, showing the rule spares list and bulk mail.
  return {
      // verdicts of filters before us
      {"Flagged by a spam filter upstream", mail("X-Spam-Flag: YES\r\n", plain),
       mail("X-Spam-Flag: NO\r\n", plain)},
      {"Spam status says yes", mail("X-Spam-Status: Yes, score=7.2 required=5.0\r\n", plain),
       mail("X-Spam-Status: No, score=0.4 required=5.0\r\n", plain)},
      // signs of wanted mail
      {"Quoted reply", mail("Subject: Re: A note\r\n", "> your question\r\nMy answer.\r\n"),
       mail("", plain)},
      {"Answer to a message", mail("In-Reply-To: <note-0@example.org>\r\n", plain),
       mail("", plain)},
      {"Unsubscribe header", mail("List-Unsubscribe: <mailto:news-leave@example.org>\r\n", plain),
       mail("", plain)},
      // forged or broken headers
      {"No message id", mail("-Message-ID\r\n", plain), mail("", plain)},
      {"Message id without a domain", mail("Message-ID: <a1b2c3d4e5>\r\n", plain), mail("", plain)},
      {"No date", mail("-Date\r\n", plain), mail("", plain)},
      {"Impossible time zone", mail("Date: Wed, 21 Aug 2002 20:31:57 -1600\r\n", plain),
       mail("Date: Wed, 21 Aug 2002 20:31:57 -0400\r\n", plain)},
      {"Outlook headers without MIME-OLE", mail("X-MSMail-Priority: Normal\r\n", plain),
       mail("X-MSMail-Priority: Normal\r\nX-MimeOLE: Produced By Microsoft MimeOLE V6.00\r\n",
            plain)},
      {"Outlook headers without MIME-OLE", mail("X-MSMail-Priority: Normal\r\n", plain),
       mail("X-MSMail-Priority: Normal\r\nPrecedence: bulk\r\n", plain)},
      {"Undisclosed recipients", mail("To: undisclosed-recipients:;\r\n", plain), mail("", plain)},
      {"Sender name is another address",
       mail("From: \"service@bank.example\" <x@evil.example>\r\n", plain),
       mail("From: \"ann@example.org\" <ann@example.org>\r\n", plain)},
      {"Replies to a free-mail address", mail("Reply-To: claims@yahoo.com\r\n", plain),
       mail("Reply-To: ann@example.org\r\n", plain)},
      {"Forged Outlook message id",
       mail("X-Mailer: Microsoft Outlook Express 6.00.2600.0000\r\n"
            "Message-ID: <k3j4h5k6@mail.example.org>\r\n",
            plain),
       mail("X-Mailer: Microsoft Outlook Express 6.00.2600.0000\r\n"
            "Message-ID: <000801c2645b$7c2f4a40$0a01a8c0@annpc>\r\n",
            plain)},
      {"Forged Outlook message id",
       mail("X-Mailer: Microsoft Outlook IMO, Build 9.0.2416 (9.0.2910.0)\r\n"
            "Message-ID: <20020918.k3j4h5k6@mail.example.org>\r\n",
            plain),
       mail("X-Mailer: Microsoft Outlook IMO, Build 9.0.2416 (9.0.2910.0)\r\n"
            "Message-ID: <BCEFLMCEIJHPCPLGADJIGEEFCAAA.ann@example.org>\r\n",
            plain)},
      {"Empty Cc header", mail("Cc: \r\n", plain),
       mail("Cc:\r\n Carl Copy <carl@example.net>\r\n", plain)},
      {"Sender address of digits", mail("From: 84512097@example.org\r\n", plain),
       mail("From: Ann 2004 <ann2004@example.org>\r\n", plain)},
      {"Date in an unusual form", mail("Date: Sat, 14 Sep 2002 13:36:40\r\n", plain),
       mail("Date: Sat, 14 Sep 2002 13:36:40 +0200 (CEST)\r\n", plain)},
      {"MIME without MIME-Version",
       mail("-MIME-Version\r\nContent-Type: text/html; charset=us-ascii\r\n", "<p>Hi</p>\r\n"),
       mail("-MIME-Version\r\n", plain)},
      {"Huge header", mail("X-Padding: " + std::string(21000, 'x') + "\r\n", plain),
       mail("", plain)},
      // relays and senders that do not fit together
      {"Relay greets with a free-mail name",
       mail(
           "Received: from yahoo.com (unknown [203.0.113.9]) by mail.example.net; " + july + "\r\n",
           plain),
       mail("Received: from yahoo.com (web12.mail.yahoo.com [203.0.113.9]) by "
            "mail.example.net; " +
                july + "\r\n",
            plain)},
      {"First relay without a reverse name", mail(localRelay + unknownRelay, plain),
       mail(localRelay + namedRelay + unknownRelay, plain)},
      {"First relay without a reverse name", mail(localRelay + unknownRelay, plain),
       mail(localRelay + unknownRelay + "List-Id: Riverside members <members.example.org>\r\n",
            plain)},
      {"Mail program sending from an unnamed relay",
       mail(localRelay + unknownRelay + "X-Mailer: Eudora 5.1\r\n", plain),
       mail(localRelay + namedRelay + "X-Mailer: Eudora 5.1\r\n", plain)},
      {"HTML only from an unnamed relay",
       mail(unknownRelay + "Content-Type: text/html; charset=us-ascii\r\n", "<p>Hi</p>\r\n"),
       mail(unknownRelay, plain)},
      {"First relay greets with an address",
       mail(localRelay + "Received: from 203.0.113.9 ([203.0.113.9]) by mail.example.net; " + july +
                "\r\n",
            plain),
       mail("Received: from [192.168.1.5] ([192.168.1.5]) by mail.example.net; " + july + "\r\n" +
                namedRelay,
            plain)},
      {"Free-mail sender not sent by its provider", mail("From: Ann <ann@yahoo.com>\r\n", plain),
       mail("From: Ann <ann@yahoo.com>\r\n"
            "Received: from web12.mail.yahoo.com (web12.mail.yahoo.com [198.51.100.7]) by "
            "mail.example.net; " +
                july + "\r\n",
            plain)},
      {"Free-mail sender not sent by its provider", mail("From: Ann <ann@yahoo.com>\r\n", plain),
       mail("From: Ann <ann@yahoo.com>\r\nList-Id: Riverside members <members.example.org>\r\n",
            plain)},
      {"Free-mail sender with another domain",
       mail("From: Ann <ann@hotmail.com>\r\nReply-To: sales@offers.example\r\n", plain),
       mail("From: Ann <ann@hotmail.com>\r\nReply-To: ann.b@hotmail.com\r\n", plain)},
      {"Free-mail sender with another domain",
       mail("From: Ann <ann@hotmail.com>\r\nReply-To: sales@offers.example\r\n", plain),
       mail("From: Ann <ann@hotmail.com>\r\nReply-To: members@example.org\r\n"
            "List-Id: Riverside members <members.example.org>\r\n",
            plain)},
      {"Envelope sender of another domain", mail("Return-Path: <bounce@mailer.example>\r\n", plain),
       mail("Return-Path: <bounce-7@news.example.org>\r\n", plain)},
      {"Envelope sender of another domain", mail("Return-Path: <bounce@mailer.example>\r\n", plain),
       mail("Return-Path: <bounce@mailer.example>\r\nPrecedence: bulk\r\n", plain)},
      {"Message id made by a relay", mail(relayMadeId, plain), mail("", plain)},
      {"Mail program without its message id", mail(relayMadeId + "X-Mailer: Eudora 5.1\r\n", plain),
       mail(relayMadeId, plain)},
      {"Date far from its arrival",
       mail(namedRelay + "Date: Sun, 16 Jul 2034 10:00:00 +0000\r\n", plain),
       mail(namedRelay + "Date: Tue, 16 Jul 2024 09:58:00 +0000\r\n", plain)},
      {"Date far from its arrival",
       mail(namedRelay + "Date: Sun, 16 Jul 0124 10:00:00 +0000\r\n", plain),
       mail("Received: from mx.example.org (mx.example.org [198.51.100.7]) by mail.example.net; "
            "Wed, 1 Jan 2025 00:01:00 +0000\r\nDate: Tue, 31 Dec 2024 23:59:00 +0000\r\n",
            plain)},
      // words hidden from filters
      {"Obfuscated spam words in the subject", mail("Subject: Cheap V1AGRA here\r\n", plain),
       mail("Subject: FREE! software release\r\n", plain)},
      {"Obfuscated spam words in the text", mail("", "Get fr33 m0ney now.\r\n"),
       mail("", "FREE! Write to free@example.org for money.\r\n")},
      {"Word broken by HTML comments", htmlOnly("<p>V<!-- x -->iagra</p>"),
       htmlOnly("<p>Viagra</p><!-- footer -->")},
      {"Word broken by empty tags", htmlOnly("<p>Via<b></b>gra</p>"),
       htmlOnly("<p><b>bold</b> text</p>")},
      // text the reader does not see
      {"Big or red text in HTML", htmlOnly("<font size=\"+5\">SALE</font>"),
       htmlOnly("<font size=\"2\" color=\"#000080\">Hi</font>")},
      {"Images with hardly any text", htmlOnly("<img src=\"http://x.example/a.gif\">"),
       htmlOnly("<img src=\"http://x.example/a.gif\"><p>" + words + "</p>")},
      // links that are not what they seem
      {"Link to a numeric address", htmlOnly("<a href=\"http://192.0.2.7/offer\">Offer</a>"),
       htmlOnly("<a href=\"http://www.example.org/\">Home</a>")},
      {"Numeric address in the text", mail("", "See http://192.0.2.7/offer\r\n"),
       mail("", "See http://www.example.org/ for version 1.2.3.4\r\n")},
      {"Link hides its target behind @",
       htmlOnly("<a href=\"http://www.bank.example@198.51.100.7/\">Bank</a>"),
       htmlOnly("<a href=\"mailto:ann@example.org\">Ann</a>")},
      // traces of bulk mailing
      {"Bulk-mailing program", mail("X-Mailer: Advanced Mass Sender 4.2\r\n", plain),
       mail("X-Mailer: Microsoft Outlook Express 6.00.2800.1106\r\n", plain)},
      {"Advertisement label in the subject", mail("Subject: ADV: Low rates\r\n", plain),
       mail("Subject: Advice on rates\r\n", plain)},
      {"Removal instructions",
       mail("", "To be removed from our mailing list, reply with REMOVE.\r\n"),
       mail("", "The old file needs to be removed from the build.\r\n")},
      {"Claims to obey a spam law",
       mail("", "This message is sent in compliance of the new e-mail bill S. 1618.\r\n"),
       mail("", "The build is in compliance with the style guide.\r\n")},
      {"Says it is not spam", mail("", "This is NOT spam: you signed up with us.\r\n"),
       mail("", "This is not what I ordered.\r\n")},
      {"Mass-mailing excuses", mail("", "This is a one-time mailing.\r\n"),
       mail("", "This is a one-time password.\r\n")},
      {"Removal instructions", mail("", "Click on the link below to remove yourself.\r\n"),
       mail("", "Remove the old battery yourself.\r\n")},
      {"Removal instructions", mail("", "http://offers.example/remove.html\r\n"),
       mail("", "http://www.example.org/removable-media.html\r\n")},
      {"Subject padded with blanks",
       mail("Subject: Your offer" + std::string(20, ' ') + "8812x\r\n", plain),
       mail("Subject: Agenda for the\r\n         meeting\r\n", plain)},
      {"Highest priority", mail("X-Priority: 1 (Highest)\r\n", plain),
       mail("X-Priority: 3 (Normal)\r\n", plain)},
      // what spam says
      {"Pharmacy words in the subject", mail("Subject: Cheap Viagra\r\n", plain),
       mail("Subject: Lunch with the pharmacist\r\n", plain)},
      {"Money offers", mail("", "Work from home and double your income!\r\n"),
       mail("", "I worked at home yesterday.\r\n")},
      {"Money offers", mail("", "Are you interested in making some extra money?\r\n"),
       mail("", "The extra monitor cost money.\r\n")},
      {"Advance-fee fraud wording", mail("", "I am the barrister of your late relative.\r\n"),
       mail("", "The bar was full.\r\n")},
      {"Advance-fee fraud wording",
       mail("", "Transfer of the sum of US$25.5 million to a foreign account.\r\n"),
       mail("", "The transfer of data took 25 seconds.\r\n")},
      {"Lottery win", mail("", "Congratulations! You have won in our lottery program.\r\n"),
       mail("", "Our team won the match.\r\n")},
      {"Toll-free number", mail("", "Call 1-800-555-0199 now.\r\n"),
       mail("", "Call 555-0199 now.\r\n")},
      {"Spam greeting", mail("", "Dear Friend,\r\nread this.\r\n"),
       mail("", "Dear Ann,\r\nread this.\r\n")},
      {"Form to fill in", mail("", "Name: ________\r\nPhone: ________\r\n"),
       mail("", "Name: Ann\r\nPhone: 555-0199\r\n")},
      {"Click here", mail("", "Click here to see the offer.\r\n"),
       mail("", "Press the button on the left.\r\n")},
      {"Subject shouts", mail("Subject: Act fast!!!\r\n", plain),
       mail("Subject: Thanks!\r\n", plain)},
      {"Subject in capitals", mail("Subject: MAKE MONEY FAST\r\n", plain),
       mail("Subject: Meeting at IBM HQ\r\n", plain)},
      {"Subject in capitals", mail("Subject: [Club-Talk] MAKE MONEY FAST\r\n", plain),
       mail("Subject: [Club-Talk] Meeting at IBM HQ\r\n", plain)},
      {"Line of random letters", mail("", "Hello Bob,\r\nxkqtrmzbvh\r\nAnn\r\n"),
       mail("", "Hello Bob,\r\nstrengths\r\nAnn\r\n")},
      {"Money in the subject", mail("Subject: Earn $500 a week\r\n", plain),
       mail("Subject: Budget for Q3\r\n", plain)},
      // encodings that hide text
      {"HTML only", htmlOnly("<html><body><p>Big sale</p></body></html>\r\n"),
       alternative("Big sale", "<html><body><p>Big sale</p></body></html>")},
      {"HTML code in a text message", mail("", "<html><body>Hi</body></html>\r\n"),
       mail("", "Use <b> for bold.\r\n")},
      {"Western subject in Base64",
       mail("Subject: =?iso-8859-1?B?U3BlY2lhbCBvZmZlcg==?=\r\n", plain),
       mail("Subject: =?iso-8859-1?Q?Gr=FC=DFe?=\r\n", plain)},
      {"Text in Base64", mail("Content-Transfer-Encoding: base64\r\n", "SGVsbG8gQm9iLA0K\r\n"),
       mail("Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n",
            "SGVsbG8gQm9iLA0K\r\n")},
      // examples
      {"Mailing list passes", mail("List-Id: Riverside members <members.example.org>\r\n", plain),
       mail("", plain)},
  };
}

// Check fixture whose worker runs the shipped rules. Each test installs them before start(), so
// the worker reads them from the data folder.
class ShippedRulesTest : public CheckTest {
 protected:
  // Every shipped rule switched on (the examples ship switched off).
  void installShippedRules() {
    // Loaded with the same arguments TReasonLine uses to read rule names, then saved as the data
    // folder's rule file with every rule active.
    TFilterlist rules;
    rules.loadfromfile(kShippedRules, false, true, kMergeAppendAll);
    for (int i = 0; i < rules.Count(); ++i) rules[i]->Active = true;
    rules.savetofile(data() + kFilterDat);
  }
  // The shipped rule of that name in the worker's processor, or null.
  TFilter* rule(const std::string& name) {
    // Searches the started worker's live processor, so LastResult reflects the latest check. The
    // first rule with that name is returned.
    TFilterlist& rules = w->Engines().RuleProcessor->Filters;
    for (int i = 0; i < rules.Count(); ++i)
      if (rules[i]->FilterName == name) return rules[i];
    return nullptr;
  }
};

// For each case, the hit mail and then the miss mail are delivered and checked, and the named
// rule's LastResult is read right after each check.
TEST_F(ShippedRulesTest, EveryRuleHitsItsMailAndNotTheOther) {
  installShippedRules();
  // Rule search on, processing order set to Filters, and the dupe checker off, since many of these
  // mails differ in only one header or line and a dupe verdict must not come before the rules.
  userIni(
      "[searchexpre]\r\nenabled=1\r\n[dupechecker]\r\nenabled=0\r\n[special]\r\nprocessingorder="
      "Filters\r\n");
  start();
  const std::vector<RuleCase> cases = ruleCases();
  // Names of rules that received a pair, compared at the end with the shipped file so that a rule
  // without cases fails.
  std::set<std::string> tested;
  int n = 0;
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.rule);
    tested.insert(c.rule);
    // ASSERT ends the test at the first case naming no shipped rule, because rule() would return
    // null in the reads below.
    ASSERT_NE(rule(c.rule), nullptr) << "no shipped rule of that name";
    // true checks the case's hit mail, false its miss mail.
    for (const bool hit : {true, false}) {
      // Each mail is new to the store: its own subject suffix and message id.
      const std::string tag = " #" + std::to_string(++n);
      std::string raw = hit ? c.hit : c.miss;
      auto item = deliver(raw);
      // The tag is added after delivery and saved before the check runs, so the stored item the
      // check reads carries it.
      item->SetSubject(item->Subject() + tag);
      item->Save();
      check->CheckMessageItem(*w, keyOf(item));
      // Read before the next delivery, whose check overwrites LastResult.
      const TFilterFlags result = rule(c.rule)->LastResult;
      if (hit) {
        EXPECT_TRUE(result.contains(TFilterFlag::ResultHIT)) << "must hit";
      } else {
        // NOHIT proves the rule was evaluated and missed. The absence of HIT alone would also pass
        // for a rule the processor never ran.
        EXPECT_TRUE(result.contains(TFilterFlag::ResultNOHIT)) << "must be evaluated and miss";
        EXPECT_FALSE(result.contains(TFilterFlag::ResultHIT)) << "must not hit";
      }
    }
  }
  // Read fresh from the shipped file rather than from the worker, so each rule counts here whether
  // or not it ships active.
  TFilterlist shipped;
  shipped.loadfromfile(kShippedRules, false, true, kMergeAppendAll);
  for (int i = 0; i < shipped.Count(); ++i)
    EXPECT_TRUE(tested.contains(shipped[i]->FilterName))
        << "no hit / no-hit mails for the shipped rule " << shipped[i]->FilterName;
}

// Feeds four oversized messages between repeated checks of one spam and expects every rule to stay
// active, the spam's hit ids and score to stay the same, and no deactivation line in the log.
TEST_F(ShippedRulesTest, AHostileMessageSwitchesNoRuleOffAndLeavesOtherVerdictsAlone) {
  // The macro skips this bulk test in thread-sanitizer builds.
  VEL_SKIP_BULK_TEST_UNDER_TSAN();
  installShippedRules();
  // Scoring is also enabled, so Score is part of the result compared before and after.
  userIni(
      "[searchexpre]\r\nenabled=1\r\n[dupechecker]\r\nenabled=0\r\n[special]\r\nprocessingorder="
      "Filters\r\n[scoring]\r\nenabled=1\r\n");
  start();
  const std::string plain = "Hello Bob,\r\nsee you on Monday.\r\nAnn\r\n";
  // A mail built to hit several rules at once (shouting pharmacy subject, highest priority,
  // free-mail Reply-To, spam greeting, click here, money offer), so the baseline hit list is not
  // empty.
  const std::string spam =
      mail("Subject: Cheap Viagra!!!\r\nX-Priority: 1 (Highest)\r\nReply-To: claims@yahoo.com\r\n",
           "Dear Friend,\r\nClick here to double your income!\r\n");
  std::string manyLines;
  // 200,000 header lines, each with its own name.
  for (int i = 0; i < 200000; ++i) manyLines += "X-Line-" + std::to_string(i) + ": value\r\n";
  // Each hostile mail is large in one place: one header line, the subject, the number of header
  // lines, or one body line.
  const struct Case {
    const char* name;
    std::string hostile;
  } cases[] = {
      {"one header line of 1 MB", mail("X-Padding: " + std::string(1 << 20, 'a') + "!\r\n", plain)},
      {"a subject of 1 MB", mail("Subject: " + std::string(1 << 20, 'A') + "!\r\n", plain)},
      {"200,000 header lines", mail(manyLines, plain)},
      {"a body of one 1 MB line", mail("", std::string(1 << 20, 'w') + "\r\n")},
  };
  // The worker's processor. HitFilterIDs and Score describe its most recent check and are read
  // before the next check replaces them.
  TBaseFilterProcessor& rules = *w->Engines().RuleProcessor;
  auto judge = [&](const std::string& raw) {
    auto item = deliver(raw);
    check->CheckMessageItem(*w, keyOf(item));
    EXPECT_NE(prop(item, kPropProcessed), "<none>") << "judged";
    return std::pair{rules.HitFilterIDs, rules.Score};
  };
  // Baseline taken before any hostile mail.
  const auto before = judge(spam);
  // An empty baseline would let the later comparison pass even if rules stopped hitting.
  ASSERT_FALSE(before.first.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    judge(c.hostile);
    // A rule switched off by the hostile mail fails here, with its name in the message.
    for (int i = 0; i < rules.Filters.Count(); ++i)
      EXPECT_TRUE(rules.Filters[i]->Active) << rules.Filters[i]->FilterName << " switched off";
    // The same spam must give the same hit ids and score after each hostile mail.
    EXPECT_EQ(judge(spam), before) << "the same spam after the hostile message";
  }
  // Flushed so the log files on disk hold every line written during the test.
  FlushLogger();
  std::string log;
  // All files in the test folder's logs directory are joined and searched together.
  for (const auto& f : std::filesystem::directory_iterator(folders.dir().path() + "logs"))
    log += test::readFile(f.path().string());
  // The text "deactivated during runtime" must not appear anywhere in the logs.
  EXPECT_EQ(log.find("deactivated during runtime"), std::string::npos);
}

}  // namespace
}  // namespace vel
