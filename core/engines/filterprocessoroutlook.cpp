/*
 * Fills a rule's message data from one mail item, for a rule run or for a single lookup. Execute
 * installs a TMapiMailObject in m_mail through a RunMail guard, so every GetHeadData call during
 * the base run shares that one object, and the guard clears it again on return or on an exception.
 * Outside a run, GetHeadData builds a temporary object from Item for each call. With no Item it
 * gives an empty OneLine value. fetch maps the lowercased head item name to a value and a
 * TMsgDataMode: fixed names read header items, bodies or joined header lines, size names give a
 * Number, and any other name is read as a header field.
 */
#include "core/engines/filterprocessoroutlook.h"

#include "core/base/ansitext.h"
#include "core/base/loggingTS.h"
#include "core/engines/filter.h"
#include "core/mail/headerobject.h"

namespace vel {

namespace {

// Ends every line of a Lines value, empty lines included.
constexpr const char* kCrLf = "\r\n";

// Header fields that "Any-Sender" and "Any-Recipient" add to the sender / recipients.
constexpr const char* kSenderFields[] = {"sender", "reply-to", "x-sender", "envelope-from",
                                         "x-envelope-from"};
constexpr const char* kRecipientFields[] = {"envelope-to", "x-envelope-to"};

// Pseudo-fields of a size, with their GetSize kind.
struct SizeItem {
  const char* name;
  // Passed to GetSize unchanged.
  int kind;
};
// Matched against the lowercased name, so "HeadSize" and "HEADSIZE" both reach kind 0.
constexpr SizeItem kSizeItems[] = {{"headsize", 0},     {"fullbodysize", 1}, {"textbodysize", 2},
                                   {"htmlbodysize", 3}, {"attachsize", 4},   {"entiresize", 5}};

// Drops the mail object of a run, also when the run raises.
class RunMail {
 public:
  RunMail(std::unique_ptr<TMapiMailObject>& slot, std::unique_ptr<TMapiMailObject> mail)
      : m_slot(slot) {
    // Replaces whatever the slot held; a null mail leaves the slot empty, so head items read
    // during the run come out empty.
    m_slot = std::move(mail);
  }
  // Runs on normal return and during unwinding, so m_mail is always empty once Execute has left.
  ~RunMail() { m_slot.reset(); }
  // Not copyable, so only one guard resets the slot.
  RunMail(const RunMail&) = delete;
  RunMail& operator=(const RunMail&) = delete;

 private:
  // Refers to the processor's own member; the guard lives only as a local of Execute.
  std::unique_ptr<TMapiMailObject>& m_slot;
};

}  // namespace

TOutlookFilterProcessor::TOutlookFilterProcessor(const std::string& FileName,
                                                 std::shared_ptr<mailhost::OutlookItem> Item_,
                                                 bool KeepExpired, bool IncludeInactive,
                                                 bool DeactivateOnError)
    : TBaseFilterProcessor(FileName, KeepExpired, IncludeInactive, DeactivateOnError),
      Item(std::move(Item_)) {}

TOutlookFilterProcessor::~TOutlookFilterProcessor() {
  Item.reset();
  m_mail.reset();
}

TFilterFlags TOutlookFilterProcessor::Execute(bool TestAll) {
  // One mail object serves every rule of the run instead of one per GetHeadData call.
  RunMail run(m_mail, Item ? std::make_unique<TMapiMailObject>(Item, true, true) : nullptr);
  return TBaseFilterProcessor::Execute(TestAll);
}

void TOutlookFilterProcessor::GetHeadData(TFilter& Rule) {
  // Holds a per-call mail object when no run is active; it is freed on return.
  std::unique_ptr<TMapiMailObject> own;
  TMapiMailObject* mail = m_mail.get();
  if (mail == nullptr && Item) {
    own = std::make_unique<TMapiMailObject>(Item, true, true);
    mail = own.get();
  }
  // Cleared for every name, known or not, and also when there is no item.
  Rule.Actions.exclude(TFilterFlag::UnknownHeader);
  // Also overwrites stale data left in the rule from an earlier fetch.
  if (mail == nullptr) {
    Rule.fMsgData.clear();
    Rule.fMsgDataMode = TMsgDataMode::OneLine;
    return;
  }
  fetch(*mail, Rule);
}

void TOutlookFilterProcessor::fetch(TMapiMailObject& Mail, TFilter& Rule) {
  // Lowercasing makes every head item name case-insensitive.
  const std::string name = AnsiLowerCase(Rule.HeadItem);
  const bool debug = DebugOn(dbgFilterOutlook);
  if (debug) Log("tfilterprocessor.getheaddata headitem=" + name);

  std::string value;
  TMsgDataMode kind = TMsgDataMode::OneLine;
  if (name == "subject") {
    value = Mail.getheaditem(2);
  } else if (name == "fromname") {
    value = Mail.getheaditem(3);
  } else if (name == "fromaddr") {
    value = Mail.getheaditem(0);
  } else if (name == "from") {
    value = Mail.getheaditem(1);
  } else if (name == "to") {
    value = Mail.getheaditem(8);
  } else if (name == "cc") {
    value = Mail.getheaditem(9);
  } else if (name == "head") {
    value = Mail.Header().GetItem(8);
  } else if (name == "body" || name == "textbody") {
    // "body" and "textbody" are the same item; both are cut to kJudgedBodyBytes.
    value = Mail.getbody(kJudgedBodyBytes);
  } else if (name == "htmlbody") {
    value = Mail.gethtmlbody(kJudgedBodyBytes);
  } else if (name == "line") {
    value = Mail.getbody(kJudgedBodyBytes);
    // Same text as "body", but in Lines mode a rule is tried against each line, so "> you" can
    // start a line without starting the body.
    kind = TMsgDataMode::Lines;
  } else if (name == "received") {
    TInternetHeaderObject& header = Mail.Header();
    const int count = header.GetCounter(2);
    // Every Received field in header order, each ended by CR LF.
    for (int i = 0; i < count; ++i) value += header.GetIndexedItem(i, 2) + kCrLf;
    kind = TMsgDataMode::Lines;
  } else if (name == "any-sender" || name == "any-recipient") {
    TInternetHeaderObject& header = Mail.Header();
    if (name == "any-sender") {
      // Each listed field adds a line even when it is empty, so absent fields first leave empty
      // lines.
      value = Mail.getheaditem(1) + kCrLf;
      for (const char* f : kSenderFields) value += header.GetHeader(f) + kCrLf;
    } else {
      value = Mail.getheaditem(8) + kCrLf + Mail.getheaditem(9) + kCrLf;
      for (const char* f : kRecipientFields) value += header.GetHeader(f) + kCrLf;
    }
    // One pass that does not look at replaced text again.
    value = StringReplace(value, "\r\n\r\n", kCrLf);
    kind = TMsgDataMode::Lines;
  } else {
    // None marks "no size name matched yet".
    kind = TMsgDataMode::None;
    for (const SizeItem& s : kSizeItems) {
      if (name == s.name) {
        value = std::to_string(Mail.GetSize(s.kind));
        kind = TMsgDataMode::Number;
      }
    }
    // Any other name is a header field looked up by its lowercase name; a missing field gives "".
    if (kind == TMsgDataMode::None) {
      value = Mail.Header().GetHeader(name);
      kind = TMsgDataMode::OneLine;
    }
  }
  Rule.fMsgData = std::move(value);
  Rule.fMsgDataMode = kind;
  if (debug) {
    // The mode is logged as its integer value.
    Log("tfilterprocessor.getheaddata fMsgDataMode=" +
        std::to_string(static_cast<int>(Rule.fMsgDataMode)));
    Log("tfilterprocessor.getheaddata fMsgData=" + Rule.fMsgData);
  }
}

}  // namespace vel
