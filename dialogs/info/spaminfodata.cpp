/*
 * Builds the rows a spam information dialog shows for a mail item: user properties whose names
 * start with "velmorant-", a fixed table of MAPI properties read from the item's MAPI object, one
 * named property, and the recipients. It also supplies helpers for picking the address out of
 * "name <address>" text, moving a pick between two lists, and editing a dot-delimited list of
 * two-letter country codes. For the rating view, ReadSpamInfoBlastSettings reads the ini values
 * that RateForSpamInfo passes to the rater, and BlastLevelText turns the result into one summary
 * line. No state is shared beyond the constant property table.
 */
#include "dialogs/info/spaminfodata.h"

#include <charconv>
#include <cmath>

#include "core/base/ansitext.h"
#include "core/base/floatformat.h"
#include "core/engines/blastrater.h"
#include "mailhost/api/mapi.h"
#include "mailhost/api/outlook.h"
#include "pipeline/userinikeys.h"

namespace vel {

namespace {

using mailhost::ULONG;

// Each row's Type is joined with its Id through PROP_TAG to form the tag that is read; only the
// string, boolean and long types are read, so rows of the time and bytes types are skipped.
constexpr ULONG kString = 0x001E;
constexpr ULONG kBoolean = 0x000B;
constexpr ULONG kLong = 0x0003;
constexpr ULONG kTime = 0x0040;
constexpr ULONG kBytes = 0x0102;

// One table row: the label shown in the dialog, the property id and the property type.
struct TMapiRow {
  const char* Name;
  ULONG Id;
  ULONG Type;
};

// Shown in this order; names and tags repeat where the table repeats them.
constexpr TMapiRow kMapiRows[] = {
    {"PR_DISPLAY_BCC", 0x0E02, kString},
    {"PR_DISPLAY_CC", 0x0E03, kString},
    {"PR_DISPLAY_TO", 0x0E04, kString},
    {"PR_MESSAGE_CC_ME", 0x0058, kBoolean},
    {"PR_MESSAGE_RECIP_ME", 0x0059, kBoolean},
    {"PR_MESSAGE_TO_ME", 0x0057, kBoolean},
    {"PR_ORIGINAL_DISPLAY_BCC", 0x0072, kString},
    {"PR_ORIGINAL_DISPLAY_CC", 0x0073, kString},
    {"PR_ORIGINAL_DISPLAY_TO", 0x0074, kString},
    {"PR_SENDER_NAME", 0x0C1A, kString},
    {"PR_SENDER_EMAIL_ADDRESS", 0x0C1F, kString},
    {"PR_SUBJECT", 0x0037, kString},
    {"PR_RECEIVED_BY_EMAIL_ADDRESS", 0x0076, kString},
    {"PR_CREATION_TIME", 0x3007, kTime},
    {"PR_ORIGINAL_SENDER_ADDRTYPE", 0x0066, kString},
    {"PR_ORIGINAL_SENDER_EMAIL_ADDRESS", 0x0067, kString},
    {"PR_ORIGINAL_SENDER_ENTRYID", 0x0005, kBytes},
    {"PR_ORIGINAL_SENDER_NAME", 0x005A, kString},
    {"PR_ORIGINAL_SENDER_SEARCH_KEY", 0x005C, kBytes},
    {"PR_RECEIVED_BY_ADDRTYPE", 0x0075, kString},
    {"PR_RECEIVED_BY_EMAIL_ADDRESS", 0x0076, kString},
    {"PR_RECEIVED_BY_ENTRYID", 0x003F, kBytes},
    {"PR_RECEIVED_BY_NAME", 0x0040, kString},
    {"PR_RECEIVED_BY_SEARCH_KEY", 0x0051, kBytes},
    {"PR_ORIGINAL_AUTHOR_ADDRTYPE", 0x0079, kString},
    {"PR_ORIGINAL_AUTHOR_EMAIL_ADDRESS", 0x007A, kString},
    {"PR_ORIGINAL_AUTHOR_ENTRYID", 0x004C, kBytes},
    {"PR_ORIGINAL_AUTHOR_NAME", 0x004D, kString},
    {"PR_ORIGINAL_AUTHOR_SEARCH_KEY", 0x0056, kBytes},
    {"PR_SENDER_ADDRTYPE", 0x0C1E, kString},
    {"PR_SENDER_EMAIL_ADDRESS", 0x0C1F, kString},
    {"PR_SENDER_ENTRYID", 0x0C19, kBytes},
    {"PR_SENDER_NAME", 0x0C1A, kString},
    {"PR_SENDER_SEARCH_KEY", 0x0C1D, kBytes},
    {"PR_ACCOUNT", 0x3A00, kString},
    {"PR_ACCOUNTNAME", 0x8128, kString},
    {"PR_AB_PROVIDER_ID", 0x3615, kBytes},
    {"PR_MDB_PROVIDER", 0x3414, kBytes},
    {"PR_OWN_STORE_ENTRYID", 0x3E06, kBytes},
    {"PR_PROVIDER_DISPLAY", 0x3006, kString},
    {"PR_PROVIDER_DLL_NAME", 0x300A, kString},
    {"PR_PROVIDER_ORDINAL", 0x300D, kLong},
    {"PR_PROVIDER_UID", 0x300C, kBytes},
    {"PR_RESOURCE_FLAGS", 0x3009, kLong},
    {"PR_RESOURCE_PATH", 0x3E07, kString},
    {"PR_RESOURCE_TYPE", 0x3E03, kLong},
    {"PR_STATUS_CODE", 0x3E04, kLong},
    {"PR_STATUS_STRING", 0x3E08, kString},
    {"PR_STORE_ENTRYID", 0x0FFB, kBytes},
    {"PR_STORE_RECORD_KEY", 0x0FFA, kBytes},
    {"PR_STORE_STATE", 0x340E, kLong},
    {"PR_STORE_SUPPORT_MASK", 0x340D, kLong},
    {"PR_WIZARD_NO_PAB_PAGE", 0x6701, kBoolean},
    {"PR_WIZARD_NO_PST_PAGE", 0x6700, kBoolean},
    {"PR_EMS_AB_HOME_MTA", 0x8007, kString},
    {"PR_MESSAGE_FLAGS", 0x0E07, kLong},
};
// Adding or removing a row must also change this count, or the build stops.
static_assert(std::size(kMapiRows) == 56);

// The named property "IMAP deleted" of the common property set.
constexpr int32_t kMafodeId = 0x8570;

// Returns null when the call fails, gives no value or gives an error value, so callers only need
// to test for null.
std::unique_ptr<mailhost::SPropValue> readProp(mailhost::MAPIProp& object, ULONG tag) {
  std::unique_ptr<mailhost::SPropValue> value;
  if (mailhost::Failed(mailhost::HrGetOneProp(object, tag, value)) || !value || value->isError())
    return nullptr;
  return value;
}

// Reads every recipient with three columns requested; only the first two are used. The label uses
// the row index, so when a row is skipped the numbers shown have a gap.
void addRecipients(mailhost::Message& message, std::vector<TSpamInfoRow>& rows) {
  std::shared_ptr<mailhost::MAPITable> table;
  if (mailhost::Failed(message.GetRecipientTable(0, table)) || !table) return;
  const mailhost::SPropTagArray columns{mailhost::PR_DISPLAY_NAME_A, mailhost::PR_EMAIL_ADDRESS_A,
                                        mailhost::PR_RECIPIENT_TYPE};
  mailhost::SRowSet set;
  if (mailhost::Failed(mailhost::HrQueryAllRows(*table, &columns, set))) return;
  for (std::size_t i = 0; i < set.cRows(); ++i) {
    const auto& props = set.aRow[i].lpProps;
    // Rows whose first two columns are missing or came back with other tags, such as error values,
    // are left out.
    if (props.size() < 2 || props[0].ulPropTag != mailhost::PR_DISPLAY_NAME_A ||
        props[1].ulPropTag != mailhost::PR_EMAIL_ADDRESS_A)
      continue;
    rows.emplace_back("Recipient PR_DISPLAY_NAME " + std::to_string(i),
                      "\"" + props[0].bin + "\" <" + props[1].bin + ">");
  }
}

}  // namespace

// Skips the marker plus one separator character and returns at most four characters. Example: a
// marker found at 10 with length 6 gives start 17; if fewer than four characters follow, the
// shorter tail is returned. A missing marker or nothing after the separator gives an empty string.
std::string FilterIDOf(const std::string& Reason) {
  const std::size_t at = Reason.find(kSpamDueToFilter);
  if (at == std::string::npos) return {};
  const std::size_t start = at + std::char_traits<char>::length(kSpamDueToFilter) + 1;
  return start < Reason.size() ? Reason.substr(start, 4) : std::string();
}

// Gives an empty string when the item has no user property of that name.
std::string UserPropertyText(mailhost::OutlookItem& Item, const std::string& Name) {
  auto property = Item.UserProperties()->Find(Name);
  return property ? property->Value().toString() : std::string();
}

std::vector<TSpamInfoRow> VelmorantFields(mailhost::OutlookItem& Item) {
  std::vector<TSpamInfoRow> rows;
  auto properties = Item.UserProperties();
  // User properties are indexed from 1 to Count inclusive.
  for (int i = 1; i <= properties->Count(); ++i) {
    auto property = properties->Item(i);
    const std::string name = property->Name();
    if (!name.starts_with("velmorant-")) continue;
    // Line breaks become spaces so each value fits on one row.
    rows.emplace_back(name, StringReplace(property->Value().toString(), "\r\n", " "));
  }
  return rows;
}

// Returns no rows when the item's MAPI object does not yield a Message; otherwise rows follow the
// table order, then the named property, then the recipients.
std::vector<TSpamInfoRow> ReadMapiPropertyRows(mailhost::OutlookItem& Item,
                                               const std::string& TrueText,
                                               const std::string& FalseText) {
  std::vector<TSpamInfoRow> rows;
  auto message = mailhost::QueryInterface<mailhost::Message>(Item.MAPIOBJECT());
  if (!message) return rows;
  for (const TMapiRow& row : kMapiRows) {
    if (row.Type != kString && row.Type != kBoolean && row.Type != kLong) continue;
    auto value = readProp(*message, mailhost::PROP_TAG(row.Type, row.Id));
    if (!value) continue;
    // Longs are shown in decimal, strings trimmed, and booleans as TrueText for any nonzero value,
    // otherwise FalseText.
    if (row.Type == kLong)
      rows.emplace_back(row.Name, std::to_string(value->l));
    else if (row.Type == kString)
      rows.emplace_back(row.Name, Trim(value->bin));
    else
      rows.emplace_back(row.Name, value->l != 0 ? TrueText : FalseText);
  }
  // The named property's id is looked up first; it is read only when exactly one tag comes back
  // without the error type, and then always as a long under the resolved id.
  mailhost::MAPINAMEID name;
  name.lpguid = mailhost::PSETID_Common;
  name.ulKind = mailhost::MNID_ID;
  name.lID = kMafodeId;
  mailhost::SPropTagArray tags;
  if (!mailhost::Failed(message->GetIDsFromNames({name}, 0, tags)) && tags.size() == 1 &&
      mailhost::PROP_TYPE(tags[0]) != mailhost::PT_ERROR) {
    if (auto value =
            readProp(*message, mailhost::PROP_TAG(mailhost::PT_LONG, mailhost::PROP_ID(tags[0]))))
      rows.emplace_back("PR_MAFODE", std::to_string(value->l));
  }
  // Rows added before this step are kept whatever addRecipients throws.
  try {
    addRecipients(*message, rows);
  } catch (const std::exception&) {
    // The recipients are extra information: a failure leaves them out.
  }
  return rows;
}

// Returns the text between the first '<' and the next '>'. Without '<' the whole value is
// returned; without a closing '>' everything after '<' is. Example: "x <y>" gives "y".
std::string PickedAddress(const std::string& Value) {
  const std::size_t open = Value.find('<');
  if (open == std::string::npos) return Value;
  const std::size_t close = Value.find('>', open + 1);
  return Value.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

// Every copy is removed from both lists first, so the address ends up exactly once, at the end of
// Into, and nowhere in Other.
void AddPick(std::vector<std::string>& Into, std::vector<std::string>& Other,
             const std::string& Address) {
  std::erase(Into, Address);
  std::erase(Other, Address);
  Into.push_back(Address);
}

// Value must begin with two capital letters and a space, or Blocked comes back unchanged. Codes
// are kept as ".AA.BB."; replacing ".CC." with "." removes a code and keeps the delimiters.
// Example: ".DE.FR." with "FR x" gives ".DE." when unblocking and ".DE.FR." when blocking, since
// the code is removed before it is appended. Unblocking the only code leaves ".".
std::string ChangeBlockedCountries(const std::string& Blocked, const std::string& Value,
                                   bool Block) {
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (Value.size() < 3 || !upper(Value[0]) || !upper(Value[1]) || Value[2] != ' ') return Blocked;
  const std::string code = Value.substr(0, 2);
  std::string list = StringReplace(Blocked, "." + code + ".", ".");
  if (Block) {
    // An empty list needs the leading dot before the first code is appended.
    if (list.empty()) list = ".";
    list += code + ".";
  }
  return list;
}

TSpamInfoBlastSettings ReadSpamInfoBlastSettings(const TMemIniFile& Ini) {
  TSpamInfoBlastSettings s;
  s.MaxWords = ReadKeyInt(Ini, userini::TsalbInspectToken);
  s.LearnOnlyTextPart = ReadKeyBool(Ini, userini::TsalbLearnOnlyTextPart);
  s.GrahamSpam = ReadKeyFloat(Ini, userini::TsalbGrahamSpam);
  return s;
}

// The rating is shown negated, both values with four decimals; a probability equal to GrahamSpam
// counts as no spam.
std::string BlastLevelText(long double Rating, long double Probability, double GrahamSpam) {
  auto fixed = [](long double v) { return FloatToStrF(v, TFloatFormat::ffFixed, 5, 4); };
  // + 0 makes a negative zero a plain zero.
  return " BLAST-Level: " + fixed(-Rating + 0.0L) + " Graham-Level: " + fixed(Probability) +
         (Probability > static_cast<long double>(GrahamSpam) ? " = Is Spam." : " = No Spam.");
}

// Without a loadable database, Rating keeps the default that TSpamInfoRating gives it, and
// Probability is set to the neutral 0.5. The message is reset, analysed and flagged dirty before
// the rating and the probability are read.
TSpamInfoBlastRating RateForSpamInfo(const std::string& DatabaseFile, const std::string& Headers,
                                     const std::string& Body,
                                     const TSpamInfoBlastSettings& Settings) {
  TBlastRaterPaulGraham rater;
  rater.ExplainTokens = true;
  rater.MaxWords = Settings.MaxWords;
  TSpamInfoBlastRating r;
  if (rater.LoadFromFile(DatabaseFile, false)) {
    rater.msg.Reset();
    rater.msg.analysemessage(Headers, Body);
    rater.MessageDirty = true;
    r.Rating = rater.GetRating();
    r.Probability = rater.GetSpamProbability();
  } else {
    // No database: nothing learned, nothing to compare with.
    r.Probability = 0.5L;
  }
  // Negated rating scaled by 100 and rounded to the nearest integer. Example: Rating 0.123 gives
  // -12.3, so Position is -12.
  r.Position = static_cast<int>(std::nearbyint(-r.Rating * 100));
  r.Level = BlastLevelText(r.Rating, r.Probability, Settings.GrahamSpam);
  // Each explanation line is split at its first '='; a line without '=' becomes a name with an
  // empty value. A value is negated only when all of it parses as a number, so "w=0.25" shows the
  // text for -0.25, while other text is kept unchanged.
  for (const std::string& line : rater.Explanation) {
    const std::size_t eq = line.find('=');
    TSpamInfoRow row{line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1)};
    double v = 0;
    const char* end = row.second.data() + row.second.size();
    const auto parsed = std::from_chars(row.second.data(), end, v);
    // Spam words show negative (the scale runs from spam on the left to good on the right).
    if (parsed.ec == std::errc() && parsed.ptr == end && !row.second.empty())
      row.second = FloatToStrGeneral(-v + 0.0);
    r.Words.push_back(std::move(row));
  }
  return r;
}

}  // namespace vel
