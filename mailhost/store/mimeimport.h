#pragma once
// Import of an RFC 822 / MIME message (an .eml file) into a neutral form the
// store turns into an item. What the mail brings (subject, names, addresses, recipients,
// bodies, file names) is UTF-8, so that it reads right in any code page. Malformed input is
// imported as well as it can be; parsing never throws for the content.
//
// Thread-safe: the functions keep no state (the MIME library is initialised once).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mailhost {

class MimeImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Recipient types, numbered as the store's recipient table numbers them.
enum class RecipientType { To = 1, Cc = 2, Bcc = 3 };

struct ParsedRecipient {
  std::string name;     // display name (UTF-8), empty when none was given
  std::string address;  // e-mail address (UTF-8)
  RecipientType type = RecipientType::To;

  bool operator==(const ParsedRecipient&) const = default;
};

struct ParsedAttachment {
  std::string fileName;   // UTF-8, without any folder part; empty when the part names none
  std::string mimeType;   // lower case, such as "application/pdf"
  std::string data;       // the decoded bytes
  std::string contentId;  // without the angle brackets
  bool isInline = false;  // shown in the body rather than listed
};

struct ParsedMessage {
  std::string transportHeaders;  // the header block as received, with CR LF line ends
  std::string subject;           // decoded, UTF-8
  std::string senderName;        // UTF-8
  std::string senderAddress;     // UTF-8
  std::vector<ParsedRecipient> recipients;  // To, then Cc, then Bcc
  std::string plainBody;                    // UTF-8; bodies have CR LF line ends
  bool hasPlainBody = false;
  std::string htmlBody;  // UTF-8
  bool hasHtmlBody = false;
  std::vector<ParsedAttachment> attachments;
  std::string messageClass;              // kMessageClassNote or kMessageClassSmime
  std::uint64_t size = 0;                // bytes of the message as received
  std::optional<std::int64_t> sentTime;  // the Date header, seconds since 1970 UTC
  std::vector<std::string> problems;     // what was wrong with the input, for the log
};

inline constexpr std::string_view kMessageClassNote = "IPM.Note";
inline constexpr std::string_view kMessageClassSmime = "IPM.Note.SMIME";

// Bounds on hostile input: larger messages are cut (and the cut noted in problems),
// deeper or larger MIME trees are read up to the bound.
inline constexpr std::size_t kMimeMaxMessageSize = 256u * 1024u * 1024u;
inline constexpr int kMimeMaxDepth = 32;
inline constexpr int kMimeMaxParts = 1000;
inline constexpr int kMimeMaxRecipients = 10000;

// Parses a message held in memory.
ParsedMessage parseMimeMessage(std::string_view raw);

// Reads and parses a message file. Throws MimeImportError when the file cannot be read.
ParsedMessage parseMimeFile(const std::filesystem::path& file);

// Whether a message has a header field to read (after an mbox "From " line); one without is
// imported as text.
bool hasHeaderBlock(std::string_view raw);

// Initialises the MIME library once, for other readers built on it (the parse functions
// call it themselves).
void initMimeLibrary();

// The first header field Name (any case) of a message or header block, decoded into UTF-8:
// RFC 2047 words in their charsets (one iconv does not know as Windows-1252; a word that can't
// be decoded as written), raw 8-bit text as UTF-8, else as Windows-1252. Nothing when there is
// no such field.
std::optional<std::string> headerFieldUtf8(std::string_view raw, std::string_view name);

// Which arrived header field a stored text came from: the subject, or the sender's name (the
// display name of the first mailbox of From, else its address).
enum class ArrivedField { Subject, Sender };

// 8-bit text of the store (in the process's code page; stores of earlier versions kept the
// mail's texts so) as UTF-8, with the field as it arrived in Headers (a message or header
// block) put in place of its 8-bit form where the store had to write '?' for what the code page
// lacks; text around it (a tag an add-in put there) stays. The stored text alone when the
// field is not (or no longer) in it.
std::string storedTextUtf8(std::string_view stored, std::string_view headers, ArrivedField field);

// Line ends as the store keeps them in bodies and headers: CR LF (from CR LF, LF or CR).
std::string withCrLf(std::string_view text);

// The mailboxes of an address list as a user writes it ("Ann <ann@a.example>; bob@b.example",
// separated by "," or ";"), groups flattened, at most kMimeMaxRecipients. 8-bit text (in the
// process's code page) in, UTF-8 out.
std::vector<ParsedRecipient> parseAddressList(std::string_view text, RecipientType type);

}  // namespace mailhost
