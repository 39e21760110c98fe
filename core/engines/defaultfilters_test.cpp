// The shipped default rule file data/filter.dat is written by our own writer from the table
// below. Run this test with VEL_WRITE_DEFAULT_FILTERS=1 to rewrite the file after a change.
// pipeline/shippedrules_test.cpp gives every rule a mail that must hit it and one that must
// not, on the real road; bench/accuracy_bench.cpp counts each rule's hits on real mail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>

#include "core/base/testutil.h"
#include "core/engines/filterlist.h"
#include "core/engines/rulestestutil.h"

namespace vel {
namespace {

using F = TFilterFlag;
using M = TMatchMode;

// The shipped rule file that both tests read. Its path is the test-source directory given to the
// build plus two levels up, so it only resolves while that directory is set and the data folder
// sits beside it.
const std::string kShipped = std::string(VEL_TEST_SOURCE_DIR) + "/../../data/filter.dat";

// Match mode of a rule whose expression is a regular expression (always caseless; "(?-i)"
// inside the pattern makes it case-sensitive).
constexpr std::optional<TMatchMode> kRegex = std::nullopt;

// One row of the rule table below. buildDefaults turns each row into a TFilter: makeRule takes
// group, name, head item, expression and match mode, and the remaining fields are copied one by
// one. The fields after comment have default values, so most rows stop at the comment and leave
// the rest to aggregate initialization.
struct DefaultRule {
  // Group the rule is filed under. Rows of one kind share it, such as "Header forgeries".
  const char* group;
  // Rule name. ShippedRulesCompileAndScore requires it to be unique across the whole table, and
  // the sub-rule built by buildDefaults reuses it.
  const char* name;
  // Item of the message the expression is tested against. It can be a header name such as
  // "message-id", or one of the items the rows use such as "Head", "Body", "HTMLBody", "Line",
  // "HeadSize" or "TextBodySize".
  const char* headItem;
  // Text, number or pattern to match. An empty string with M::Equal is used by the "No message id"
  // and "No date" rows.
  const char* expression;
  // makeRule reads a missing mode as "regular expression": it passes !matchMode to SetIsRegExpr
  // and stores Equal as the mode.
  std::optional<TMatchMode> matchMode;  // kRegex or a text/number mode
  // Flags copied into Actions. Rows that only add points use kScore; the verdict rows use
  // HitIsSpam or MarkWhite, often with Stopp.
  TFilterFlags actions;
  // Points added when the rule hits. For every rule that is not a verdict, the test requires a
  // non-zero score greater than -4, so -3 is the lowest allowed; it checks no upper bound.
  int32_t score;
  // Explanation shown with the rule. It must not be empty, and an active rule's comment must be a
  // single line.
  const char* comment;
  // Only the Examples row sets this to false. The test skips the one-line check for inactive
  // rules, which lets that row's comment carry "\r\n".
  bool active = true;
  // One sub-rule that must hit as well (none when subHead is null).
  const char* subHead = nullptr;
  // Read only when subHead is set, so null is fine in every other row.
  const char* subExpression = nullptr;
  // Defaults to Equal, so a row whose sub-rule is a pattern must pass kRegex explicitly, as the
  // relay and Base64 rows do. Without it the pattern would be compared as plain text. "Images with
  // hardly any text" passes M::LessThan instead, testing TextBodySize against 300.
  std::optional<TMatchMode> subMode = M::Equal;
};

// Action set of every rule that only adds its score. "Click here" builds its own set, adding
// IgnoreCase to HitIsScore.
const TFilterFlags kScore = {F::HitIsScore};

// A spam word with digits or signs for some of its letters: one of the spellings below that
// is not the plain word.
constexpr const char* kObfuscatedWords =
    R"((?<![a-z0-9@$|!])(?!(viagra|cialis|xanax|pharmacy|mortgage|loans?|credit|free|cash|money|)"
    R"(porn|sex|weight|casino)(?![a-z]))(v[i1!|]agr[a@4]|c[i1!|][a@4]l[i1!|]s|x[a@4]n[a@4]x|)"
    R"(ph[a@4]rm[a@4]cy|m[o0]rtg[a@4]g[e3]|l[o0][a@4]ns?|cr[e3]d[i1!|]t|fr[e3][e3]|c[a@4][s$]h|)"
    R"(m[o0]n[e3]y|p[o0]rn|s[e3]x|w[e3][i1!|]ght|c[a@4][s$][i1!|]n[o0])(?![a-z]))";

// Pieces of the header rules below, joined into their patterns by the compiler.
// Free-mail providers by name (captured, for back-references) and top-level domain.
#define VEL_FREE_MAIL                                                                          \
  R"((hotmail|yahoo|aol|msn|lycos|excite|juno|netscape|gmx|mail|email|usa|bigfoot|earthlink|)" \
  R"(compuserve|netzero|hotpop|rediffmail|iname|caramail|eudoramail|latinmail|terra)\.)"       \
  R"((?:com|net|de|at|fr|co\.uk|ru)\b)"
// From the start of the header to just after "Received: from " of the first relay from
// outside: lines that name no relay and relays from private or loopback addresses (or
// fetched by the recipient's own machine) are passed over.
#define VEL_FIRST_RELAY                                                                       \
  R"((?m)\A(?:(?:(?!received: from )|received: from (?=[^\r\n]*?(?:[\[(](?:127|10|192\.168|)" \
  R"(172\.(?:1[6-9]|2\d|3[01]))\.| by localhost\b)))[^\r\n]*\r\n)*+received: from )"
// After VEL_FIRST_RELAY: the relay has no host name (unknown [address], only an address in
// brackets, or a greeting with an address).
#define VEL_UNNAMED_RELAY R"((?:\S+ \((?:unknown )?\[\d|unknown \(helo |\[?\d+\.\d+\.\d+\.\d+\]? ))"
// At the start of the header: no header of a mailing list or a newsletter (Precedence: bulk
// or list) follows.
#define VEL_NO_LIST                                                                         \
  R"((?m)\A(?![\s\S]*^(?:list-id|list-unsubscribe|list-post|mailing-list|x-mailing-list):)" \
  R"(|[\s\S]*^precedence:\s*(?:bulk|list)\b))"
// At the start of the header: the Message-ID holds the queue id of a relay that received
// the message, written by that relay because the sender wrote none.
#define VEL_RELAY_MESSAGE_ID                                            \
  R"((?=[\s\S]*^message-id:\s*<[^@>\s]*?\.?([a-z0-9]{6,})@([\w.-]+)>))" \
  R"((?=[\s\S]*^received: from [^\r\n]*? by \2\b[^\r\n]* id \1\b))"

// Points: negative for signs of spam, positive for signs of wanted mail; they only count
// while scoring is on, and a message is spam when its points reach the spam threshold.
// No sign alone is worth more than 3, so with the first-start threshold of -5
// (pipeline/firststart.cpp) it takes two. A sign that wanted newsletters carry as well is
// worth a point at most, and so is a sign that hits more than 2% of wanted commercial mail
// or 0.2% of other wanted mail in bench/accuracy_bench, unless a second sign comes with it.
// Signs of wanted mail come first, so that they are counted before the signs of spam can
// reach the threshold.
// clang-format off
const DefaultRule kDefaults[] = {
    // ---- verdicts of filters before us
    {"Upstream filters", "Flagged by a spam filter upstream", "X-Spam-Flag", "yes", M::Equal,
     {F::HitIsSpam, F::IgnoreCase, F::Stopp}, 0,
     "A server-side filter already marked the message as spam."},
    {"Upstream filters", "Spam status says yes", "X-Spam-Status", R"(^yes\b)", kRegex,
     {F::HitIsSpam}, 0,
     "A server-side filter's status header begins with yes."},

    // ---- signs of wanted mail
    {"Conversation", "Quoted reply", "Line", ">", M::StartsWith, kScore, 3,
     "A line that quotes an earlier message is a sign of a real conversation."},
    {"Conversation", "Answer to a message", "Head", R"((?m)^(in-reply-to|references):\s*<)",
     kRegex, kScore, 2,
     "The message names the message it answers (In-Reply-To or References)."},
    {"Conversation", "Unsubscribe header", "list-unsubscribe", R"(\S)", kRegex, kScore, 1,
     "A List-Unsubscribe header, as mailing lists and real newsletters write it."},

    // ---- forged or broken headers
    {"Header forgeries", "No message id", "message-id", "", M::Equal, kScore, -2,
     "The message carries no Message-ID header."},
    {"Header forgeries", "Message id without a domain", "message-id",
     R"(^<?[^@<>\s]+>?$)", kRegex, kScore, -2,
     "The Message-ID lacks the @domain part that every mail program writes."},
    {"Header forgeries", "No date", "date", "", M::Equal, kScore, -2,
     "The message carries no Date header."},
    {"Header forgeries", "Impossible time zone", "date",
     R"([+-](1[5-9]|[2-9]\d)\d\d\b|[+-]\d\d[6-9]\d\b)", kRegex, kScore, -3,
     "The Date header names a time zone that does not exist (beyond +/-14 hours)."},
    {"Header forgeries", "Outlook headers without MIME-OLE", "Head",
     VEL_NO_LIST R"((?=[\s\S]*^x-msmail-priority:)(?![\s\S]*^x-mimeole:))", kRegex, kScore, -2,
     "Claims to come from Outlook (X-MSMail-Priority) but lacks the X-MimeOLE line Outlook "
     "writes (mailing lists and newsletters aside)."},
    {"Header forgeries", "Undisclosed recipients", "Head",
     R"((?m)^to:[^\r\n]*undisclosed[-_ ]?recipients)", kRegex, kScore, -3,
     "The To header names no recipient (a group such as undisclosed-recipients:;)."},
    {"Header forgeries", "Sender name is another address", "from",
     R"(^"?\s*'?((?>[\w.+-]+@[\w-]+(\.[\w-]+)+))'?"?\s*<(?!\1>))", kRegex, kScore, -2,
     "The display name of the sender is an address other than the real one."},
    {"Header forgeries", "Replies to a free-mail address", "reply-to",
     R"(@(hotmail|yahoo|aol|msn|live|outlook|gmail|googlemail|gmx|yandex|excite|lycos|netscape|juno|rediffmail|icloud|protonmail)\.|@(mail|bk|inbox|list)\.ru\b|@(web\.de|usa\.net|e?mail\.com)\b)",
     kRegex, kScore, -2,
     "Answers are to go to an address at a free-mail provider, as fraud and spam arrange it."},
    {"Header forgeries", "Forged Outlook message id", "Head",
     R"((?m)\A(?=[\s\S]*^x-mailer:\s*microsoft (office )?outlook(?! express macintosh))(?![\s\S]*^message-id:\s*<([0-9a-f]{12}\$[0-9a-f]{8}\$[0-9a-f]{8}@|[a-p]{28}\.[^@>]+@|[^@>\s]+@(hotmail|msn)\.com>)))",
     kRegex, kScore, -3,
     "X-Mailer names Outlook on Windows, but the Message-ID has none of the forms that Outlook "
     "(or Hotmail for it) writes."},
    {"Header forgeries", "Empty Cc header", "Head", R"((?m)^cc:[ \t]*\r?$(?!\n[ \t]))", kRegex,
     kScore, -2, "A Cc header without any address, as some mass-mailing programs write it."},
    {"Header forgeries", "Sender address of digits", "from", R"((^|[\s<"])\d+@[\w-])", kRegex,
     kScore, -1, "The sender's address has nothing but digits before the @."},
    {"Header forgeries", "Date in an unusual form", "Head",
     R"((?m)^date:(?!\s*((mon|tue|wed|thu|fri|sat|sun),\s*)?\d{1,2}\s+(jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)\s+\d{2,4}\s+\d{1,2}:\d\d(:\d\d)?\s+([+-]\d{4}|[a-z]{1,5})\s*(\([^)]*\))?\s*$))",
     kRegex, kScore, -2,
     "The Date header is not written the way mail programs write it (day, month, year, time "
     "and time zone)."},
    {"Header forgeries", "MIME without MIME-Version", "Head",
     R"((?m)\A(?![\s\S]*^mime-version:)(?=[\s\S]*^content-type:\s*(text/html|multipart/)))",
     kRegex, kScore, -2,
     "HTML or multipart content without the MIME-Version header every mail program writes."},
    {"Header forgeries", "Huge header", "HeadSize", "20000", M::MoreThan, kScore, -1,
     "The header is larger than 20000 characters."},

    // ---- relays and senders that do not fit together
    {"Relays and senders", "Relay greets with a free-mail name", "received",
     R"(^received: from )" VEL_FREE_MAIL R"(\s+\((?![^)\s]*\b\1\.))", kRegex, kScore, -3,
     "A relay greeted with the bare domain of a free-mail provider, whose own servers greet "
     "with their host names."},
    {"Relays and senders", "First relay without a reverse name", "Head",
     VEL_FIRST_RELAY VEL_UNNAMED_RELAY,
     kRegex, kScore, -1,
     "The first relay from outside has no host name for its address (unknown [address]), "
     "outside mailing lists.", true, "Head", VEL_NO_LIST, kRegex},
    {"Relays and senders", "Mail program sending from an unnamed relay", "Head",
     VEL_NO_LIST VEL_FIRST_RELAY VEL_UNNAMED_RELAY, kRegex, kScore, -2,
     "X-Mailer names a mail program, yet it handed the message straight to us from an "
     "address without a host name, as no provider's server does.", true, "x-mailer",
     R"(\S)", kRegex},
    {"Relays and senders", "HTML only from an unnamed relay", "Head",
     VEL_NO_LIST VEL_FIRST_RELAY VEL_UNNAMED_RELAY, kRegex, kScore, -2,
     "An HTML-only message from a first relay without a host name: both signs of mass "
     "mailing from hijacked machines.", true, "content-type", "^text/html", kRegex},
    {"Relays and senders", "First relay greets with an address", "Head",
     VEL_FIRST_RELAY R"(\[?\d+\.\d+\.\d+\.\d+\]? )", kRegex, kScore, -2,
     "The first relay from outside greeted with a bare address instead of a host name."},
    {"Relays and senders", "Free-mail sender not sent by its provider", "Head",
     VEL_NO_LIST R"((?=[\s\S]*^from:[^\r\n]*@)" VEL_FREE_MAIL
     R"()(?![\s\S]*^received: from [^\r\n]*\.\1\.[^\r\n]* by ))",
     kRegex, kScore, -1,
     "The sender's address is at a free-mail provider, but none of the provider's servers "
     "passed the message on (mailing lists aside)."},
    {"Relays and senders", "Free-mail sender with another domain", "Head",
     VEL_NO_LIST R"((?=[\s\S]*^from:[^\r\n]*@)" VEL_FREE_MAIL
     R"()(?=[\s\S]*^(?:reply-to|return-path|sender):[^\r\n]*@(?:[\w-]+\.)*([\w-]+)\.[a-z]+>?\s*$))"
     R"((?![\s\S]*^from:[^\r\n]*@(?:[\w-]+\.)*\2\.))",
     kRegex, kScore, -1,
     "The sender is at a free-mail provider, but Reply-To, Return-Path or Sender names "
     "another domain (mailing lists aside, they set their own)."},
    {"Relays and senders", "Envelope sender of another domain", "Head",
     VEL_NO_LIST R"((?=[\s\S]*^return-path:\s*<[^@>\s]*@(?:[\w-]+\.)*([\w-]+\.[a-z]+)>))"
     R"((?![\s\S]*^from:[^\r\n]*[@.]\1\b))",
     kRegex, kScore, -1,
     "The envelope sender (Return-Path) is at another domain than the From address (mailing "
     "lists aside)."},
    {"Relays and senders", "Message id made by a relay", "Head",
     VEL_NO_LIST VEL_RELAY_MESSAGE_ID, kRegex, kScore, -1,
     "The Message-ID was written by a relay on the way (its queue id), as the sender wrote "
     "none (mailing lists aside)."},
    {"Relays and senders", "Mail program without its message id", "Head",
     VEL_NO_LIST VEL_RELAY_MESSAGE_ID, kRegex, kScore, -1,
     "X-Mailer names a mail program, yet a relay had to write the Message-ID: every mail "
     "program writes its own.", true, "x-mailer", R"(\S)", kRegex},
    {"Relays and senders", "Date far from its arrival", "Head",
     R"((?m)\A(?:(?!received: from )[^\r\n]*\r\n)*+received: from [^\r\n]*;[^\r\n]*)"
     R"(\b(?!jan|dec)[a-z]{3} +(\d{4})\b(?=[\s\S]*^date:[^\r\n]* \d{4} ))"
     R"((?![\s\S]*^date:[^\r\n]* \1 ))",
     kRegex, kScore, -3,
     "The Date header names another year than the last relay's time stamp: invalid, far in "
     "the future or in the past (December and January aside)."},

    // ---- words hidden from filters
    {"Obfuscation", "Obfuscated spam words in the subject", "subject", kObfuscatedWords,
     kRegex, kScore, -3,
     "A spam word written with digits or signs for letters (V1agra, fr33, m0ney)."},
    {"Obfuscation", "Obfuscated spam words in the text", "Body", kObfuscatedWords,
     kRegex, kScore, -3,
     "A spam word written with digits or signs for letters (V1agra, fr33, m0ney)."},
    {"Obfuscation", "Word broken by HTML comments", "HTMLBody", R"([a-z]<!--[^>]{0,60}-->[a-z])",
     kRegex, kScore, -3,
     "An HTML comment inside a word, so that filters do not see the word."},
    {"Obfuscation", "Word broken by empty tags", "HTMLBody", R"([a-z]<([a-z]+)\b[^>]*>\s*</\1>[a-z])",
     kRegex, kScore, -3,
     "An empty pair of HTML tags inside a word, so that filters do not see the word."},

    // ---- text the reader does not see
    {"Hidden text", "Big or red text in HTML", "HTMLBody",
     R"(<font[^>]*\b(size\s*=\s*["']?\+?[5-7]|color\s*=\s*["']?#?(ff0000|red)\b))", kRegex, kScore,
     -1, "HTML text in the largest sizes or in red, as advertising shouts."},
    {"Hidden text", "Images with hardly any text", "HTMLBody", R"(<img\b)", kRegex, kScore, -2,
     "An HTML message with pictures and fewer than 300 characters of text.", true,
     "TextBodySize", "300", M::LessThan},

    // ---- links that are not what they seem
    {"Links", "Link to a numeric address", "HTMLBody",
     R"(href\s*=\s*["']?\s*https?://(\d{1,3}(\.\d{1,3}){3}|\d{8,10}|0x[0-9a-f]+)(?![\w.]))", kRegex,
     kScore, -2, "A link leads to a bare IP address instead of a named host."},
    {"Links", "Numeric address in the text", "Body",
     R"(https?://(\d{1,3}(\.\d{1,3}){3}|\d{8,10}|0x[0-9a-f]+)(?![\w.]))", kRegex, kScore, -1,
     "A web address in the text is a bare IP address instead of a named host."},
    {"Links", "Link hides its target behind @", "HTMLBody",
     R"(href\s*=\s*["']?\s*https?://[^/"'\s>]*@)", kRegex, kScore, -3,
     "A link whose host part holds @: everything before it is only decoration."},

    // ---- traces of bulk mailing
    {"Bulk mail", "Bulk-mailing program", "x-mailer",
     R"(group ?mail|(mass|bulk) ?(e-?mail|mail|sender)|(advanced|super|turbo|express|stealth) ?e?-?mail(er)?|mail ?king|send-?safe|dynamic ?mail|atlas ?mailer|e-?mail ?extractor|worldmerge|mailloop|aureate|gammadyne)",
     kRegex, kScore, -3,
     "The X-Mailer header names a program for mass mailing."},
    {"Bulk mail", "Advertisement label in the subject", "subject", R"(^\s*\[?adv\b\s*\]?\s*[:-])",
     kRegex, kScore, -3,
     "The subject begins with ADV:, the label laws ask of unsolicited advertising."},
    {"Bulk mail", "Removal instructions", "Body",
     R"(to be removed from (our|this|any|future) (mailing |e-?mail |distribution )?(list|database|mailings)|(reply|respond) with ["']?remove|["']?remove["']? in the subject|removal (instructions|request)|remove yourself|https?://\S*(remove|optout|opt-out|opt_out)|mailto:\S*\?subject=\W?(remove|delete|optout))",
     kRegex, kScore, -1,
     "Removal instructions or link, as mass mailings word them (wanted newsletters have them "
     "too: one sign, counted once, worth little)."},
    {"Bulk mail", "Claims to obey a spam law", "Body",
     R"(\b(s\.? ?1618|section 301|can-?spam act)\b|\bin (full )?complian(ce|t) (with|of|to) [^.\r\n]{0,40}\b(e-?mail|spam|bill|commercial|unsolicited)\b)",
     kRegex, kScore, -2,
     "The text claims that the mailing obeys a law or bill on unsolicited mail."},
    {"Bulk mail", "Says it is not spam", "Body",
     R"(\b(this|it) (is|was)( not|n't| never) (a |an )?(spam|unsolicited|junk)\b|\bnot (to be )?considered (as )?(an? )?(unsolicited|spam|junk)\b)",
     kRegex, kScore, -2, "The text assures the reader that it is not spam, as only spam needs to."},
    {"Bulk mail", "Mass-mailing excuses", "Body",
     R"(one[- ]time (mailing|message|offer|e-?mail)|you will not (receive|get) (any )?(further|more|another)|(do not|don't) (wish|want) to receive)",
     kRegex, kScore, -1,
     "Excuses of mass mailings (a one-time mailing, if you do not wish to receive)."},
    {"Bulk mail", "Subject padded with blanks", "subject", R"(\S[ \t]{12,}\S)", kRegex, kScore,
     -3,
     "A long run of blanks in the subject, pushing a tracking code out of sight (longer than "
     "the indent of a folded subject line)."},
    {"Bulk mail", "Highest priority", "x-priority", R"(^1\b)", kRegex, kScore, -3,
     "The message claims the highest priority."},

    // ---- what spam says
    {"Content", "Pharmacy words in the subject", "subject",
     R"(\b(v[i1!|]agra|c[i1!|]alis|pharmacy|xanax|valium)\b)", kRegex, kScore, -3,
     "Names of drugs sold by spam in the subject."},
    {"Content", "Money offers", "Body",
     R"(\b(100% (free|guaranteed|satisfaction)|risk[- ]free|no credit check|act now|limited time offer|order now|call now|apply now|while supplies last|(double|triple) your|make money|(extra|easy|fast|quick) (money|cash)|extra income|work (from|at) home|be your own boss|financial freedom|pre-?approved|cash bonus|(lowest|best) (mortgage|interest) rates?|debt consolidation|consolidate your debt|lose weight|weight loss|investment opportunit(y|ies)|home[- ]based business|business opportunit(y|ies)|no experience (necessary|required)|residual income|multi-?level marketing|(life|health|auto|term) insurance (quotes?|rates?|polic(y|ies))|lower your (monthly )?payments?)\b|\b(earn|make)\s+(up to\s+)?\$[\d,]+\+?\s*(per|a|/|every)\s*(day|week|month|hour))",
     kRegex, kScore, -1,
     "Phrases of money, loan, insurance, business and diet offers."},
    {"Content", "Advance-fee fraud wording", "Body",
     R"(\b(next of kin|barrister|transfer (of )?(the )?(sum|fund|funds|money) (of|to)|(us|u\.s\.|usd)\s?\$?\s?\d[\d,.]*\s?(m|million)\b|million (united states |us )?dollars|(strictly|highly) confidential|foreign (partner|account)|urgent (business|assistance|reply|response)|business (proposal|relationship) (with|to) you|confidential (business|transaction)|(deceased|late) (client|husband|father|customer)|over-?invoiced))",
     kRegex, kScore, -3,
     "Phrases of advance-fee fraud (next of kin, millions of dollars, a foreign partner)."},
    {"Content", "Lottery win", "Body",
     R"(\b(you (have )?been (selected|chosen)|congratulations!? you|you (are|have) (a )?(won|winner)|claim your (prize|free)|lotter(y|ies) (winner|program|promotion|draw|board)|winning (number|ticket|e-?mail)|claims? (agent|officer)))",
     kRegex, kScore, -3,
     "Phrases of prize and lottery scams (you have won, claim your prize, winning number)."},
    {"Content", "Toll-free number", "Body",
     R"(toll[- ]free|\b1[-. (]*8(00|88|77|66)\)?[-. ]\d{3}[-. ]\d{4}\b)", kRegex, kScore, -2,
     "A toll-free telephone number to call."},
    {"Content", "Spam greeting", "Body",
     R"((?m)^\s*dear\s+(friend|sir\s*/\s*madam|sir or madam|beloved|valued (customer|member)|home ?owner|winner|(e-?)?mail user|account holder|sir|madam)\b)",
     kRegex, kScore, -3,
     "A greeting that names no one (Dear Friend, Dear Sir, Dear Winner)."},
    {"Content", "Form to fill in", "Body",
     R"((?m)^\s*(full )?(name|address|city|state|zip|phone|telephone|fax|e-?mail|country)\s*:?\s*_{3,}[\s\S]*^\s*(full )?(name|address|city|state|zip|phone|telephone|fax|e-?mail|country)\s*:?\s*_{3,})",
     kRegex, kScore, -2,
     "The text asks for name, address or phone on blank lines to fill in and send back."},
    {"Content", "Click here", "Body", "click here", M::Contains, {F::HitIsScore, F::IgnoreCase}, -1,
     "The text asks the reader to click here."},
    {"Content", "Subject shouts", "subject", "!!!", M::Contains, kScore, -1,
     "Three exclamation marks in the subject."},
    {"Content", "Subject in capitals", "subject",
     R"((?-i)^\s*(\[[^\]]*\]\s*)?[^a-z]*\b[A-Z]{3,}\b[^a-z]*\b[A-Z]{3,}\b[^a-z]*$)", kRegex,
     kScore, -1,
     "The subject has no small letters (a mailing list's [tag] aside) but at least two words "
     "in capitals."},
    {"Content", "Line of random letters", "Line",
     R"(^\s*(?=[a-z]*[bcdfghjklmnpqrstvwxz]{6})[a-z]{8,}\s*$)", kRegex, kScore, -1,
     "A line that is one long word with six consonants in a row: a random code that marks "
     "each copy of a mass mailing."},
    {"Content", "Money in the subject", "subject", R"(\$\s?\d{2,}|\$\$|\d+% off\b)", kRegex,
     kScore, -1, "The subject names a sum of dollars or a discount."},

    // ---- encodings that hide text
    {"Encodings", "HTML only", "content-type", "^text/html", kRegex, kScore, -1,
     "The message is HTML alone, without the plain text part that mail programs write."},
    {"Encodings", "HTML code in a text message", "Body", R"(\A\s*<(!doctype|html|head|body)\b)",
     kRegex, kScore, -2,
     "The text of the message is HTML source, sent without saying that it is HTML."},
    {"Encodings", "Western subject in Base64", "Head",
     R"((?m)^subject:[^\r\n]*=\?(us-ascii|iso-8859-1|iso-8859-15|windows-1252)\?b\?)", kRegex,
     kScore, -2,
     "A subject in a western character set encoded in Base64, which only hides its words."},
    {"Encodings", "Text in Base64", "content-transfer-encoding", R"(^base64)", kRegex, kScore, -1,
     "The text of a single-part message is encoded in Base64, which hides its words.", true,
     "content-type", R"(^text/)", kRegex},

    // ---- examples, switched off
    {"Examples", "Mailing list passes", "list-id", R"(\S)", kRegex, {F::MarkWhite, F::Stopp}, 0,
     "Example: lets every message of a mailing list pass.\r\nSwitch it on to use it.", false},
};
// clang-format on

std::unique_ptr<TFilter> makeRule(const char* group, const char* name, const char* headItem,
                                  const char* expression, std::optional<TMatchMode> matchMode) {
  // The new rule is held by a unique_ptr until buildDefaults moves it into a list.
  auto r = std::make_unique<TFilter>();
  r->GroupName = group;
  r->FilterName = name;
  r->HeadItem = headItem;
  // A missing mode makes the rule a regular expression. The flag is set before the expression is
  // stored.
  r->SetIsRegExpr(!matchMode);
  r->SetExpression(expression);
  // Regular-expression rules store Equal here. For example, the "Spam status says yes" row ends
  // with IsRegExpr true and MatchMode Equal; a text row such as "Quoted reply" keeps
  // M::StartsWith.
  r->MatchMode = matchMode.value_or(M::Equal);
  return r;
}

// Builds a new list from kDefaults, adding rules in table order. It is called once per writing, so
// each savetofile writes its own list.
std::unique_ptr<TFilterlist> buildDefaults() {
  auto list = std::make_unique<TFilterlist>();
  for (const DefaultRule& d : kDefaults) {
    auto r = makeRule(d.group, d.name, d.headItem, d.expression, d.matchMode);
    // Only the Examples row arrives here switched off.
    r->Active = d.active;
    // Actions, score and comment come straight from the row, with no checks at this point. The
    // limits on them are enforced by ShippedRulesCompileAndScore on the written file.
    r->Actions = d.actions;
    r->Score = d.score;
    r->Comment = d.comment;
    // A null subHead means no sub-list is created. Otherwise the rule gets a list holding exactly
    // one sub-rule, which must hit as well.
    if (d.subHead) {
      r->SubFilters = std::make_unique<TFilterlist>();
      // The sub-rule has an empty group and the parent's name. For "Text in Base64" it tests
      // content-type against the pattern "^text/", because that row passes kRegex as subMode.
      r->SubFilters->Add(makeRule("", d.name, d.subHead, d.subExpression, d.subMode));
    }
    // Ownership of the rule moves into the list.
    list->Add(std::move(r));
  }
  // Ownership of the list passes to the caller, which writes it and then drops it.
  return list;
}

// Writes the table to a scratch file with the same writer used for the shipped file and compares
// the two byte for byte. Any change to a row, or to the row order, fails until the file is
// rewritten.
TEST(DefaultFilters, ShippedFileIsWhatOurWriterWrites) {
  test::TempDir dir;
  // The fresh copy goes into the scratch directory, never over the shipped file.
  const std::string fresh = dir.file("filter.dat");
  // The fresh copy is written before the optional rewrite, so the comparison below always runs
  // against this run's table.
  buildDefaults()->savetofile(fresh);
  // Only the exact value "1" rewrites the file; values such as "true" or "yes" leave it alone and
  // the comparison still runs.
  if (const char* w = std::getenv("VEL_WRITE_DEFAULT_FILTERS"); w && std::string(w) == "1") {
    // This writes over the shipped file in the source tree. It is read back below, so a rewritten
    // file is compared against the fresh copy just like an untouched one.
    buildDefaults()->savetofile(kShipped);
  }
  // Both reads use the readFile from core/base/testutil.h. If the shipped file is missing, the
  // result differs from the fresh copy and the test fails with the hint below.
  EXPECT_EQ(test::readFile(kShipped), test::readFile(fresh))
      << "run with VEL_WRITE_DEFAULT_FILTERS=1 to rewrite data/filter.dat";
}

// Every rule compiles, has a name of its own and a comment, and only the upstream verdicts
// and the examples decide alone: the others add points.
TEST(DefaultFilters, ShippedRulesCompileAndScore) {
  // This test reads the shipped file, not the table, so it checks what users receive.
  test::MapProcessor p;
  // Loads the shipped rules into the processor's filter list with kMergeAppendAll.
  p.Filters.loadfromfile(kShipped, false, true, kMergeAppendAll);
  // One rule per table row. A row that the file lost, or one that the load merged away, fails here
  // before the per-rule checks run.
  ASSERT_EQ(p.Filters.Count(), static_cast<int>(std::size(kDefaults)));
  // Gives the two size items a value, so the "Huge header" rule (HeadSize more than 20000) and the
  // "Images with hardly any text" sub-rule (TextBodySize less than 300) have something to compare
  // against when the rules run.
  for (const char* size : {"headsize", "textbodysize"}) p.values[size] = "num:100";
  // Runs every rule once. The loop below then reads each rule's LastResult, so a pattern that does
  // not compile shows up as F::Error on that rule.
  p.Execute(true);
  std::set<std::string> names;
  // Rules are checked in file order, which is table order.
  for (int i = 0; i < p.Filters.Count(); ++i) {
    const TFilter& r = *p.Filters[i];
    // Puts the rule's name on every failure inside this iteration.
    SCOPED_TRACE(r.FilterName);
    // An error flag after Execute means the expression could not be used, for example a regular
    // expression that does not compile.
    EXPECT_FALSE(r.LastResult.contains(F::Error));
    // insert returns false in .second when the name is already in the set, so the second rule with
    // a given name fails here.
    EXPECT_TRUE(names.insert(r.FilterName).second) << "names are unique";
    EXPECT_FALSE(r.Comment.empty());
    // Inactive rules are exempt, which is the only thing that lets the example's two-line comment
    // pass.
    if (r.Active) {
      EXPECT_EQ(r.Comment.find('\n'), std::string::npos) << "a one-line comment";
    }
    // A rule is a verdict when it marks spam or marks wanted mail. In the table these are the two
    // upstream rows and the example, all with score 0.
    const bool verdict = r.Actions.contains(F::HitIsSpam) || r.Actions.contains(F::MarkWhite);
    // Every other rule must add points, and must not stop or decide the outcome on its own.
    if (!verdict) {
      // Without HitIsScore the rule's points would not be counted.
      EXPECT_TRUE(r.Actions.contains(F::HitIsScore));
      // A score of 0 would make the sign count for nothing.
      EXPECT_NE(r.Score, 0);
      // -3 is the lowest score that passes. A -4 in the table fails here, because the table is
      // written to the file and the file is what this test reads.
      EXPECT_GT(r.Score, -4) << "no sign alone is worth more than 3";
    }
  }
}

}  // namespace
}  // namespace vel
