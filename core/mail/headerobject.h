// The per-message view of a mail item through the host's MAPI layer (TMapiMailObject), and
// the routines the worker uses on the raw item: transport headers, body kind, body write-back,
// the spam-tag check of a subject.
// A TMapiMailObject is created, used and freed on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/mail/internetheader.h"
#include "mailhost/api/mapi.h"
#include "mailhost/api/outlook.h"

namespace vel {

using mailhost::ULONG;

// Body kinds of getbodytype.
constexpr int btPlainText = 1;
constexpr int btRTF = 2;
constexpr int btHTML = 3;

// Bytes of a body that judging reads (the message check, the rules, the scripts): the first
// MiB, so that the cost of a check does not grow with the size of a mail.
constexpr uint64_t kJudgedBodyBytes = 1ull << 20;
// Largest body read whole (what rewrites a body needs all of it).
constexpr uint64_t kWholeBodyBytes = 256ull << 20;

// The result of reading one body property.
struct TMMOGB {
  std::string Body;
  bool FromRTF = false;  // converted from compressed RTF
  bool Failed = false;   // the property could not be opened
  bool Cut = false;      // longer than the limit it was read with
};

// Brackets MAPI use with MAPIInitialize / MAPIUninitialize when asked to (RAII).
class MapiInitGuard {
 public:
  explicit MapiInitGuard(bool on);
  ~MapiInitGuard();
  MapiInitGuard(const MapiInitGuard&) = delete;
  MapiInitGuard& operator=(const MapiInitGuard&) = delete;

 private:
  bool m_on;
};

class TMapiMailObject {
 public:
  // Reads sender, subject, transport header and recipients at once. With mapiInit each MAPI
  // use is bracketed by MAPIInitialize / MAPIUninitialize. Never throws.
  TMapiMailObject(std::shared_ptr<mailhost::OutlookItem> item, bool mapiInit, bool unused = true);
  ~TMapiMailObject();
  TMapiMailObject(const TMapiMailObject&) = delete;
  TMapiMailObject& operator=(const TMapiMailObject&) = delete;

  const std::string& FromAddr() const { return m_fromAddr; }
  const std::string& FromUsername() const { return m_fromUsername; }
  const std::string& Subject() const { return m_subject; }
  const std::string& MessageID() const { return m_messageId; }  // always empty
  TInternetHeaderObject& Header() { return *m_header; }
  const std::shared_ptr<mailhost::OutlookItem>& Item() const { return m_item; }

  // Entries of the To list (k = 0) or Cc list (k = 1).
  int getTOCCCounter(int k) const;
  // Entry i of the To (0) or Cc (1) list; k = 2 and 3 give only the entry's address.
  std::string getTOCC(int i, int k) const;
  // 0 FromAddr, 1 "name" <addr>, 2 Subject, 3 FromUsername, 7 MessageID, 8 To, 9 Cc.
  std::string getheaditem(int n) const;
  // The plain-text body, at most limit bytes of it; empty when missing. cut (when given) tells
  // whether the body was longer.
  std::string getbody(uint64_t limit = kWholeBodyBytes, bool* cut = nullptr);
  // The HTML body, else the HTML of the compressed RTF; empty when neither exists.
  std::string gethtmlbody(uint64_t limit = kWholeBodyBytes, bool* cut = nullptr);
  // 0 header, 1 both bodies, 2 plain body, 3 HTML body, 4 attachments, 5 item size; else -1.
  int64_t GetSize(int k);
  // Writes the subject of the stored message (creating the property when it has none); the
  // object's own Subject stays as it was.
  void SetSubject(const std::string& text);

 private:
  // The item; throws mailhost::HostError when there is none.
  mailhost::OutlookItem& item() const;

  const std::shared_ptr<mailhost::OutlookItem> m_item;
  const bool m_mapiInit;
  std::string m_fromAddr;
  std::string m_fromUsername;
  std::string m_subject;
  std::string m_messageId;
  std::vector<std::string> m_toList;
  std::vector<std::string> m_ccList;
  std::unique_ptr<TInternetHeaderObject> m_header;
};

// The item's MAPI message; throws mailhost::HostError when it has none.
inline std::shared_ptr<mailhost::Message> MessageOf(mailhost::OutlookItem& item) {
  return mailhost::QueryInterface<mailhost::Message>(item.MAPIOBJECT());
}

// PR_TRANSPORT_MESSAGE_HEADERS_A of the item, trimmed; empty when it can't be read.
std::string GetTransportHeaders(mailhost::OutlookItem& item);
// One property, read through a stream when it is too large for HrGetOneProp.
mailhost::HRESULT GetOnePropViaStream(mailhost::MAPIProp& message, ULONG tag,
                                      std::unique_ptr<mailhost::SPropValue>& value);
// Reads one body property, at most limit bytes of it (PR_RTF_COMPRESSED is turned into HTML
// by RtfToHtml, from at most limit bytes of RTF).
void ReadBodyProperty(mailhost::OutlookItem& item, bool mapiInit, ULONG tag, TMMOGB& rec,
                      uint64_t limit = kWholeBodyBytes);
// btPlainText, btRTF or btHTML.
int getbodytype(mailhost::OutlookItem& item, bool mapiInit);
// Writes a body back (tag PR_BODY_A, or PR_RTF_COMPRESSED for RTF text); true when stored.
bool setbody(mailhost::OutlookItem& item, bool mapiInit, const std::string& text, ULONG tag);
// The placeholders of the subject tag ([usermain] spamid), matched without regard to case.
constexpr const char* kSpamReasonTag = "$spamreason";
constexpr const char* kSpamDetectorTag = "$spamdetector";

// Position (1-based) in subject just after an existing spam tag; 0 when there is none. A tag
// with "$": a subject "**...** ..." has one; any other placeholder tag is found by its fixed
// text around the placeholders.
int duplicatesubjectmodifycheck(const std::string& subject, const std::string& tag);
// Writes nothing (the stored copies of messages are not made).
void SaveMessageToFile(mailhost::OutlookItem& item, const std::string& fileName);

}  // namespace vel
