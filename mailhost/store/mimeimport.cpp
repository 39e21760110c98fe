// GMime (and the glib it brings) stays inside this file: its headers clash with Qt's.
#include "mailhost/store/mimeimport.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "core/base/ansitext.h"
#include "mailhost/store/headerwords.h"
#include "mailhost/store/iconvrun.h"

namespace mailhost {

namespace {

// --- ownership of library objects -------------------------------------------------

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GString = std::unique_ptr<char, GFreeDeleter>;

struct ParserOptionsDeleter {
  void operator()(GMimeParserOptions* p) const { g_mime_parser_options_free(p); }
};

void initGMime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

using ParserOptions = std::unique_ptr<GMimeParserOptions, ParserOptionsDeleter>;

// The options of every parse: raw 8-bit header text is read as UTF-8, else as Windows-1252.
ParserOptions importOptions() {
  ParserOptions options(g_mime_parser_options_new());
  const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
  g_mime_parser_options_set_fallback_charsets(options.get(), fallback);
  return options;
}

// --- text conversion -----------------------------------------------------------------

bool isValidUtf8(std::string_view s) {
  return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
}

// UTF-8 conversion of bytes in a charset: an invalid byte becomes U+FFFD. Unless `last`, a
// sequence cut at the end is left for the next piece: the number of its bytes is returned.
std::size_t runToUtf8(const Iconv& cd, std::string_view bytes, std::string& out, bool last) {
  return runIconv(
      cd, bytes, out,
      [&](std::string_view) {
        out.append("\xEF\xBF\xBD");
        return std::size_t{1};
      },
      last);
}

// Converts bytes in charset "from" to UTF-8; an invalid byte becomes U+FFFD.
// False when the charset is unknown.
bool toUtf8(std::string_view bytes, const char* from, std::string& out) {
  const Iconv cd("UTF-8", from);
  if (!cd.ok()) return false;
  out.clear();
  out.reserve(bytes.size() + bytes.size() / 4);
  runToUtf8(cd, bytes, out, true);
  return true;
}

// Appends text with its line ends as CR LF; `afterCr` carries a CR that ended the text before,
// so that a CR LF pair cut in two is still one line end.
void appendCrLf(std::string& out, std::string_view text, bool& afterCr) {
  for (const char c : text) {
    if (c == '\n' && afterCr) {
      afterCr = false;
      continue;
    }
    afterCr = c == '\r';
    if (c == '\r' || c == '\n')
      out += "\r\n";
    else
      out.push_back(c);
  }
}

}  // namespace

// Line ends as the store keeps them in bodies and headers: CR LF.
std::string withCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  bool afterCr = false;
  appendCrLf(out, text, afterCr);
  return out;
}

namespace {

// Text given in pieces, as UTF-8 with CR LF line ends appended to `out`: the same text as the
// whole would give, a character cut by the edge of a piece waiting for the next one.
class TextToUtf8 {
 public:
  enum class From { Charset, Utf8, Windows1252 };  // Utf8: valid UTF-8, kept (line ends aside)

  TextToUtf8(From from, const char* charset, std::string& out) : m_out(out) {
    if (from == From::Charset) m_toUtf8.emplace("UTF-8", charset);
    m_windows1252 = from == From::Windows1252;
  }
  // False when the charset is unknown.
  bool ok() const { return !m_toUtf8 || m_toUtf8->ok(); }
  void add(std::string_view piece) { convert(piece, false); }
  void finish() { convert({}, true); }

 private:
  void convert(std::string_view piece, bool last) {
    if (m_windows1252) {
      appendCrLf(m_out, vel::Windows1252ToUtf8(piece), m_afterCr);
      return;
    }
    if (!m_toUtf8) {
      appendCrLf(m_out, piece, m_afterCr);
      return;
    }
    std::string utf8;
    std::string_view in = piece;
    if (!m_carry.empty()) {
      m_joined.assign(m_carry);
      m_joined.append(piece);
      in = m_joined;
    }
    const std::size_t cut = runToUtf8(*m_toUtf8, in, utf8, last);
    m_carry.assign(in.substr(in.size() - cut));
    appendCrLf(m_out, utf8, m_afterCr);
  }

  std::string& m_out;
  std::optional<Iconv> m_toUtf8;
  bool m_windows1252 = false;
  std::string m_carry;
  std::string m_joined;
  bool m_afterCr = false;
};

// A text read piece by piece, as often as asked.
using PieceSink = std::function<void(std::string_view)>;
using PieceReader = std::function<void(const PieceSink&)>;

bool isValidUtf8(const PieceReader& read) {
  bool valid = true;
  std::string carry;
  std::string joined;
  read([&](std::string_view piece) {
    if (!valid) return;
    std::string_view in = piece;
    if (!carry.empty()) {
      joined = carry;
      joined.append(piece);
      in = joined;
    }
    const gchar* end = nullptr;
    if (g_utf8_validate(in.data(), static_cast<gssize>(in.size()), &end)) {
      carry.clear();
      return;
    }
    const std::string_view rest = in.substr(static_cast<std::size_t>(end - in.data()));
    // A character cut by the edge of the piece waits for the next one.
    if (rest.size() < 4 &&
        g_utf8_get_char_validated(rest.data(), static_cast<gssize>(rest.size())) ==
            static_cast<gunichar>(-2)) {
      carry.assign(rest);
      return;
    }
    valid = false;
  });
  return valid && carry.empty();
}

// The name iconv knows a charset label of mail by. Mail labelled Latin-1 or ASCII is in
// practice Windows-1252 (its superset).
std::string iconvCharset(std::string_view label) {
  std::string name = vel::LowerCase(label);
  if (name == "us-ascii" || name == "ascii" || name == "iso-8859-1" || name == "latin1" ||
      name == "windows-1252" || name == "cp1252")
    name = "windows-1252";
  const char* iconvName = g_mime_charset_iconv_name(name.c_str());
  return iconvName ? iconvName : name;
}

// Text of a MIME part in its charset, as UTF-8 with CR LF line ends. sizeHint: the bytes the
// text is expected to take.
std::string textToUtf8(const PieceReader& read, std::size_t sizeHint, const char* charset,
                       std::vector<std::string>& problems) {
  const std::string name = charset ? vel::LowerCase(charset) : std::string();
  std::string out;
  out.reserve(sizeHint + sizeHint / 16 + 16);
  using From = TextToUtf8::From;
  std::optional<TextToUtf8> text;
  if (!name.empty()) {
    text.emplace(From::Charset, iconvCharset(name).c_str(), out);
    if (!text->ok()) {
      problems.push_back("unknown charset \"" + name + "\"");
      text.reset();
    }
  }
  if (!text) {
    // No usable charset: UTF-8 when the bytes are valid UTF-8, else Windows-1252.
    if (isValidUtf8(read))
      text.emplace(From::Utf8, nullptr, out);
    else
      text.emplace(From::Windows1252, nullptr, out);
  }
  read([&](std::string_view piece) { text->add(piece); });
  text->finish();
  return out;
}

std::string textToUtf8(std::string_view bytes, const char* charset,
                       std::vector<std::string>& problems) {
  return textToUtf8([&](const PieceSink& put) { put(bytes); }, bytes.size(), charset, problems);
}

// A decoded header value as UTF-8: GMime's text when it is valid UTF-8, else read as
// Windows-1252.
std::string headerUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  std::string fixed;
  toUtf8(text, "WINDOWS-1252", fixed);
  return fixed;
}

std::string headerUtf8(const char* text) {
  return text ? headerUtf8(std::string_view(text)) : std::string();
}

// --- encoded words --------------------------------------------------------------------

// The text of an encoded word's bytes (see WordTextToUtf8). A charset iconv does not know
// reads as Windows-1252, each byte a character; a byte invalid in its charset becomes U+FFFD.
std::string wordTextUtf8(std::string_view bytes, std::string_view charset) {
  if (charset.empty()) return headerUtf8(bytes);
  charset = charset.substr(0, charset.find('*'));  // a language suffix
  std::string text;
  if (!charset.empty() && toUtf8(bytes, iconvCharset(charset).c_str(), text)) return text;
  return vel::Windows1252ToUtf8(bytes);
}

std::string lowerName(GMimeHeader* header) {
  const char* name = g_mime_header_get_name(header);
  return name ? vel::LowerCase(name) : std::string();
}

std::optional<std::string> rewrittenWords(const char* raw) {
  if (!raw || !std::strstr(raw, "=?")) return std::nullopt;
  return rewriteEncodedWords(raw, wordTextUtf8);
}

// GMime decodes the headers of a message again with their encoded words rewritten (see
// rewriteEncodedWords). Every header of a rewritten one's name is given again, in order, so
// that of a repeated field GMime keeps the one it kept before. Not for the Content headers of
// a part: GMime parses those again from their decoded text, which decodes the words twice.
void rewriteHeaderWords(GMimeMessage* message) {
  GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(message));
  const int count = list ? g_mime_header_list_get_count(list) : 0;
  std::vector<std::optional<std::string>> rewritten(static_cast<std::size_t>(count));
  std::unordered_set<std::string> names;
  for (int i = 0; i < count; ++i) {
    GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
    auto& value = rewritten[static_cast<std::size_t>(i)];
    value = rewrittenWords(g_mime_header_get_raw_value(header));
    if (value) names.insert(lowerName(header));
  }
  if (names.empty()) return;
  for (int i = 0; i < count; ++i) {
    GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
    if (!names.contains(lowerName(header))) continue;
    const char* raw = g_mime_header_get_raw_value(header);
    const auto& value = rewritten[static_cast<std::size_t>(i)];
    // A copy: GMime frees the value it had.
    const std::string text = value ? *value : std::string(raw ? raw : "");
    g_mime_header_set_raw_value(header, text.c_str());
  }
}

// The raw value of an object's last header Name (any case): the one GMime keeps of a repeated
// field. Null when there is none.
const char* lastRawHeader(GMimeObject* object, const char* name) {
  GMimeHeaderList* list = g_mime_object_get_header_list(object);
  const int count = list ? g_mime_header_list_get_count(list) : 0;
  const char* raw = nullptr;
  for (int i = 0; i < count; ++i) {
    GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
    const char* headerName = g_mime_header_get_name(header);
    if (headerName && g_ascii_strcasecmp(headerName, name) == 0)
      raw = g_mime_header_get_raw_value(header);
  }
  return raw;
}

std::optional<std::string> copied(const char* text) {
  return text ? std::optional<std::string>(text) : std::nullopt;
}

// A parameter of an object's Content-Disposition or Content-Type. GMime's reading of it, but
// where the header holds encoded words, read from the header with its words rewritten.
std::optional<std::string> contentParameter(GMimeObject* object, bool disposition,
                                            const char* param) {
  const std::optional<std::string> rewritten =
      rewrittenWords(lastRawHeader(object, disposition ? "Content-Disposition" : "Content-Type"));
  if (!rewritten && disposition) {
    GMimeContentDisposition* d = g_mime_object_get_content_disposition(object);
    return copied(d ? g_mime_content_disposition_get_parameter(d, param) : nullptr);
  }
  if (!rewritten) return copied(g_mime_object_get_content_type_parameter(object, param));
  const ParserOptions options = importOptions();
  const GString value(g_mime_utils_header_unfold(rewritten->c_str()));
  if (disposition) {
    const GPtr<GMimeContentDisposition> d(
        g_mime_content_disposition_parse(options.get(), value.get()));
    return copied(d ? g_mime_content_disposition_get_parameter(d.get(), param) : nullptr);
  }
  const GPtr<GMimeContentType> type(g_mime_content_type_parse(options.get(), value.get()));
  return copied(type ? g_mime_content_type_get_parameter(type.get(), param) : nullptr);
}

// The file name a part gives: the filename of its Content-Disposition, else the name of its
// Content-Type.
std::optional<std::string> fileNameOf(GMimeObject* object) {
  if (std::optional<std::string> name = contentParameter(object, true, "filename")) return name;
  return contentParameter(object, false, "name");
}

// --- the header block ------------------------------------------------------------------

bool isFieldNameChar(char c) {
  return c > ' ' && c < 127 && c != ':';
}

// Whether a line starts a header field ("Name:" with a valid name).
bool isFieldLine(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && isFieldNameChar(line[i])) ++i;
  // Allow blanks between the name and the colon, as old mailers wrote them.
  const std::size_t nameEnd = i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return nameEnd > 0 && i < line.size() && line[i] == ':';
}

struct HeaderBlock {
  std::size_t start = 0;  // after an mbox "From " line
  std::size_t end = 0;    // after the last header line and its line end
};

HeaderBlock findHeaderBlock(std::string_view raw) {
  HeaderBlock block;
  if (raw.substr(0, 5) == "From ") {
    const auto eol = raw.find('\n');
    block.start = eol == std::string_view::npos ? raw.size() : eol + 1;
  }
  std::size_t pos = block.start;
  bool first = true;
  while (pos < raw.size()) {
    auto eol = raw.find('\n', pos);
    const std::size_t next = eol == std::string_view::npos ? raw.size() : eol + 1;
    std::string_view line = raw.substr(pos, next - pos);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) break;
    const bool continuation = !first && (line.front() == ' ' || line.front() == '\t');
    if (!continuation && !isFieldLine(line)) break;
    first = false;
    pos = next;
  }
  block.end = pos;
  return block;
}

// --- MIME walk -------------------------------------------------------------------------

// The content of a part with its transfer encoding undone, read piece by piece (as often as
// asked) rather than as a whole.
class DecodedContent {
 public:
  explicit DecodedContent(GMimePart* part) : m_content(g_mime_part_get_content(part)) {}

  // The bytes of the content as it stands in the message (0 when not known).
  std::size_t encodedSize() const {
    GMimeStream* source = m_content ? g_mime_data_wrapper_get_stream(m_content) : nullptr;
    const gint64 n = source ? g_mime_stream_length(source) : -1;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

  void read(const PieceSink& put) const {
    GMimeStream* source = m_content ? g_mime_data_wrapper_get_stream(m_content) : nullptr;
    if (!source) return;
    g_mime_stream_reset(source);
    GPtr<GMimeStream> filtered(g_mime_stream_filter_new(source));
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(m_content);
    if (encoding == GMIME_CONTENT_ENCODING_BASE64 ||
        encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
        encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
      GPtr<GMimeFilter> decoder(g_mime_filter_basic_new(encoding, FALSE));
      g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), decoder.get());
    }
    std::vector<char> buf(64 * 1024);
    while (!g_mime_stream_eos(filtered.get())) {
      const gssize n = g_mime_stream_read(filtered.get(), buf.data(), buf.size());
      if (n < 0) break;
      if (n > 0) put(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    }
    g_mime_stream_reset(source);
  }

 private:
  GMimeDataWrapper* m_content;
};

std::string decodedContent(GMimePart* part) {
  const DecodedContent content(part);
  std::string out;
  out.reserve(content.encodedSize());
  content.read([&](std::string_view piece) { out.append(piece); });
  return out;
}

std::string objectBytes(GMimeObject* object) {
  GPtr<GMimeStream> mem(g_mime_stream_mem_new());
  g_mime_object_write_to_stream(object, nullptr, mem.get());
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->data), bytes->len)
               : std::string();
}

std::string mimeTypeOf(GMimeObject* object) {
  GMimeContentType* type = g_mime_object_get_content_type(object);
  if (!type) return "application/octet-stream";
  GString s(g_mime_content_type_get_mime_type(type));
  return s ? vel::LowerCase(s.get()) : std::string("application/octet-stream");
}

// A file name without folder parts or control characters: names come from the
// sender and must not lead anywhere else on disk.
std::string safeFileName(const std::optional<std::string>& utf8) {
  if (!utf8) return {};
  std::string name = headerUtf8(*utf8);
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  name.erase(std::remove_if(name.begin(), name.end(),
                            [](char c) {
                              const auto u = static_cast<unsigned char>(c);
                              return u < 0x20 || u == 0x7F;
                            }),
             name.end());
  if (name == "." || name == "..") name.clear();
  return name;
}

bool isSmimeType(std::string_view mimeType) {
  return mimeType == "application/pkcs7-mime" || mimeType == "application/x-pkcs7-mime";
}

bool isSmimeSignature(std::string_view mimeType) {
  return mimeType == "application/pkcs7-signature" || mimeType == "application/x-pkcs7-signature";
}

class Walker {
 public:
  explicit Walker(ParsedMessage& msg) : m_msg(msg) {}

  void walk(GMimeObject* object, int depth) {
    if (!object) return;
    if (depth > kMimeMaxDepth) {
      note("MIME nesting deeper than " + std::to_string(kMimeMaxDepth) + " levels skipped");
      return;
    }
    if (++m_parts > kMimeMaxParts) {
      note("more than " + std::to_string(kMimeMaxParts) + " MIME parts; the rest skipped");
      return;
    }
    if (GMIME_IS_MULTIPART(object)) {
      GMimeMultipart* multi = GMIME_MULTIPART(object);
      const int count = g_mime_multipart_get_count(multi);
      for (int i = 0; i < count; ++i) {
        GMimeObject* child = g_mime_multipart_get_part(multi, i);
        if (GMIME_IS_MULTIPART_SIGNED(object) && child && isSmimeSignature(mimeTypeOf(child)))
          continue;  // the signature belongs to the message class, not to the attachments
        walk(child, depth + 1);
      }
      return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
      GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
      ParsedAttachment att;
      att.mimeType = mimeTypeOf(object);
      att.data = inner ? objectBytes(GMIME_OBJECT(inner)) : std::string();
      // Only after its bytes are taken: they keep the headers as they came.
      if (inner) rewriteHeaderWords(inner);
      att.fileName = safeFileName(fileNameOf(object));
      if (att.fileName.empty() && inner)
        att.fileName = safeFileName(copied(g_mime_message_get_subject(inner)));
      m_msg.attachments.push_back(std::move(att));
      return;
    }
    if (GMIME_IS_PART(object)) leaf(GMIME_PART(object));
  }

 private:
  void note(std::string text) {
    if (std::find(m_msg.problems.begin(), m_msg.problems.end(), text) == m_msg.problems.end())
      m_msg.problems.push_back(std::move(text));
  }

  void leaf(GMimePart* part) {
    GMimeObject* object = GMIME_OBJECT(part);
    const std::string type = mimeTypeOf(object);
    GMimeContentDisposition* disp = g_mime_object_get_content_disposition(object);
    const char* dispName = disp ? g_mime_content_disposition_get_disposition(disp) : nullptr;
    const bool attachmentDisposition = dispName && vel::LowerCase(dispName) == "attachment";
    const std::optional<std::string> fileName = fileNameOf(object);
    const bool named = fileName.has_value();
    const bool bodyCandidate = !attachmentDisposition && !named;

    if (bodyCandidate && type == "text/plain" && !m_msg.hasPlainBody) {
      m_msg.plainBody = partText(part);
      m_msg.hasPlainBody = true;
      return;
    }
    if (bodyCandidate && type == "text/html" && !m_msg.hasHtmlBody) {
      m_msg.htmlBody = partText(part);
      m_msg.hasHtmlBody = true;
      return;
    }
    ParsedAttachment att;
    att.mimeType = type;
    att.fileName = safeFileName(fileName);
    att.data = decodedContent(part);
    if (const char* cid = g_mime_object_get_content_id(object)) att.contentId = cid;
    att.isInline = dispName ? vel::LowerCase(dispName) == "inline" : !att.contentId.empty();
    if (att.fileName.empty() && isSmimeType(type)) att.fileName = "smime.p7m";
    m_msg.attachments.push_back(std::move(att));
  }

  // The text of a body part, converted as it is decoded.
  std::string partText(GMimePart* part) {
    const DecodedContent content(part);
    return textToUtf8([&](const PieceSink& put) { content.read(put); }, content.encodedSize(),
                      charsetOf(GMIME_OBJECT(part)), m_msg.problems);
  }

  static const char* charsetOf(GMimeObject* object) {
    return g_mime_object_get_content_type_parameter(object, "charset");
  }

  ParsedMessage& m_msg;
  int m_parts = 0;
};

void addAddresses(InternetAddressList* list, RecipientType type, ParsedMessage& msg,
                  int depth = 0) {
  if (!list || depth > 2) return;
  const int count = internet_address_list_length(list);
  for (int i = 0; i < count; ++i) {
    if (msg.recipients.size() >= static_cast<std::size_t>(kMimeMaxRecipients)) return;
    InternetAddress* addr = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_GROUP(addr)) {
      addAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(addr)), type, msg,
                   depth + 1);
    } else if (INTERNET_ADDRESS_IS_MAILBOX(addr)) {
      ParsedRecipient r;
      r.name = headerUtf8(internet_address_get_name(addr));
      r.address = headerUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(addr)));
      r.type = type;
      msg.recipients.push_back(std::move(r));
    }
  }
}

bool firstMailbox(InternetAddressList* list, ParsedMessage& msg) {
  if (!list) return false;
  const int count = internet_address_list_length(list);
  for (int i = 0; i < count; ++i) {
    InternetAddress* addr = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_GROUP(addr)) {
      if (firstMailbox(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(addr)), msg))
        return true;
    } else if (INTERNET_ADDRESS_IS_MAILBOX(addr)) {
      msg.senderName = headerUtf8(internet_address_get_name(addr));
      msg.senderAddress =
          headerUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(addr)));
      return true;
    }
  }
  return false;
}

bool isSmimeMessage(GMimeObject* top) {
  if (!top) return false;
  const std::string type = mimeTypeOf(top);
  if (isSmimeType(type)) return true;
  if (type != "multipart/signed") return false;
  const char* protocol = g_mime_object_get_content_type_parameter(top, "protocol");
  return protocol && isSmimeSignature(vel::LowerCase(protocol));
}

// Bytes lent to GMime as the buffer of a memory stream, without a copy. The streams over them
// (a message's parts read from them) must be gone before the lender is.
class LentBytes {
 public:
  explicit LentBytes(std::string_view bytes)
      : m_array(g_byte_array_new_take(reinterpret_cast<guint8*>(const_cast<char*>(bytes.data())),
                                      bytes.size())),
        m_stream(g_mime_stream_mem_new()) {
    // A stream that does not own its array never frees or changes it.
    g_mime_stream_mem_set_byte_array(GMIME_STREAM_MEM(m_stream.get()), m_array);
  }
  ~LentBytes() {
    m_stream.reset();
    g_byte_array_free(m_array, FALSE);  // the bytes go back as they are
  }
  LentBytes(const LentBytes&) = delete;
  LentBytes& operator=(const LentBytes&) = delete;
  GMimeStream* stream() const { return m_stream.get(); }

 private:
  GByteArray* m_array;
  GPtr<GMimeStream> m_stream;
};

// The message GMime reads from the stream (no mbox separator line); null when it reads none.
// Raw 8-bit header text is read as UTF-8, else as Windows-1252; the message's own headers are
// decoded with their encoded words rewritten.
GPtr<GMimeMessage> constructMessage(GMimeStream* stream) {
  GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
  g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
  const ParserOptions options = importOptions();
  GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options.get()));
  if (message) rewriteHeaderWords(message.get());
  return message;
}

// A message without usable MIME structure: all after the headers is its text.
void importAsText(ParsedMessage& msg, std::string_view body) {
  msg.plainBody = textToUtf8(body, nullptr, msg.problems);
  msg.hasPlainBody = true;
}

}  // namespace

ParsedMessage parseMimeMessage(std::string_view raw) {
  initGMime();
  ParsedMessage msg;
  msg.size = raw.size();
  msg.messageClass = kMessageClassNote;
  if (raw.size() > kMimeMaxMessageSize) {
    raw = raw.substr(0, kMimeMaxMessageSize);
    msg.problems.push_back("message larger than " + std::to_string(kMimeMaxMessageSize) +
                           " bytes cut");
  }

  const HeaderBlock block = findHeaderBlock(raw);
  // Stores keep transport headers with CR LF, whatever line ends the file used.
  msg.transportHeaders = withCrLf(raw.substr(block.start, block.end - block.start));
  if (block.end == block.start) {
    msg.problems.push_back("no headers");
    importAsText(msg, raw.substr(block.start));
    return msg;
  }

  // A message that ends inside a header line after its header block (no line end after it):
  // GMime reads no message from that. It gets the header block ended, the cut line as the body.
  std::string_view data = raw.substr(block.start);
  std::string mended;
  const std::string_view afterBlock = raw.substr(block.end);
  if (afterBlock.find('\n') == std::string_view::npos &&
      afterBlock.find_first_not_of('\r') != std::string_view::npos) {
    mended.assign(raw.substr(block.start, block.end - block.start));
    mended += "\n";
    mended.append(raw.substr(block.end));
    data = mended;
    msg.problems.push_back("message ends in its header lines");
  }
  // The parts read from the message's own bytes: the message goes before the lender.
  const LentBytes mime(data);
  GPtr<GMimeMessage> message = constructMessage(mime.stream());
  if (!message) {
    msg.problems.push_back("MIME structure unreadable");
    std::size_t body = block.end;
    while (body < raw.size() && (raw[body] == '\r' || raw[body] == '\n') && body < block.end + 2)
      ++body;
    importAsText(msg, raw.substr(body));
    return msg;
  }

  msg.subject = headerUtf8(g_mime_message_get_subject(message.get()));
  if (!firstMailbox(g_mime_message_get_from(message.get()), msg))
    firstMailbox(g_mime_message_get_sender(message.get()), msg);
  addAddresses(g_mime_message_get_to(message.get()), RecipientType::To, msg);
  addAddresses(g_mime_message_get_cc(message.get()), RecipientType::Cc, msg);
  addAddresses(g_mime_message_get_bcc(message.get()), RecipientType::Bcc, msg);
  if (GDateTime* date = g_mime_message_get_date(message.get()))
    msg.sentTime = g_date_time_to_unix(date);

  GMimeObject* top = g_mime_message_get_mime_part(message.get());
  if (isSmimeMessage(top)) msg.messageClass = kMessageClassSmime;
  Walker(msg).walk(top, 0);
  return msg;
}

ParsedMessage parseMimeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw MimeImportError("cannot open " + file.string());
  std::string raw;
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (!ec)
    raw.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, kMimeMaxMessageSize)));
  char buf[65536];
  while (raw.size() < kMimeMaxMessageSize) {
    const auto want = std::min<std::size_t>(sizeof buf, kMimeMaxMessageSize - raw.size());
    if (in.read(buf, static_cast<std::streamsize>(want)).gcount() <= 0) break;
    raw.append(buf, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) throw MimeImportError("cannot read " + file.string());
  ParsedMessage msg = parseMimeMessage(raw);
  if (!ec && size > raw.size()) {
    msg.size = size;
    msg.problems.push_back("message larger than " + std::to_string(kMimeMaxMessageSize) +
                           " bytes cut");
  }
  return msg;
}

bool hasHeaderBlock(std::string_view raw) {
  const HeaderBlock block =
      findHeaderBlock(raw.substr(0, std::min(raw.size(), kMimeMaxMessageSize)));
  return block.end > block.start;
}

void initMimeLibrary() {
  initGMime();
}

namespace {

// A message of the header block alone (a body is not needed for a header), or none.
GPtr<GMimeMessage> headerMessage(std::string_view raw) {
  initGMime();
  const HeaderBlock block =
      findHeaderBlock(raw.substr(0, std::min(raw.size(), kMimeMaxMessageSize)));
  if (block.end == block.start) return {};
  std::string headers(raw.substr(block.start, block.end - block.start));
  headers += "\r\n";
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(headers.data(), headers.size()));
  return constructMessage(stream.get());
}

}  // namespace

std::optional<std::string> headerFieldUtf8(std::string_view raw, std::string_view name) {
  GPtr<GMimeMessage> message = headerMessage(raw);
  if (!message) return std::nullopt;
  const std::string field(name);
  const char* value = g_mime_object_get_header(GMIME_OBJECT(message.get()), field.c_str());
  if (!value) return std::nullopt;
  return headerUtf8(value);
}

namespace {

// The first mailbox of an address list (groups searched in order), or none.
InternetAddress* firstMailboxOf(InternetAddressList* list) {
  if (!list) return nullptr;
  for (int i = 0; i < internet_address_list_length(list); ++i) {
    InternetAddress* addr = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(addr)) return addr;
    if (INTERNET_ADDRESS_IS_GROUP(addr))
      if (InternetAddress* inner =
              firstMailboxOf(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(addr))))
        return inner;
  }
  return nullptr;
}

}  // namespace

namespace {

// The sender of a header block as it arrived, in UTF-8: the display name of the first mailbox
// of From, else its address. Nothing when there is none.
std::optional<std::string> headerSenderUtf8(std::string_view raw) {
  GPtr<GMimeMessage> message = headerMessage(raw);
  if (!message) return std::nullopt;
  InternetAddress* sender = firstMailboxOf(g_mime_message_get_from(message.get()));
  if (!sender) return std::nullopt;
  std::string name = headerUtf8(internet_address_get_name(sender));
  if (name.empty())
    name = headerUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(sender)));
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace

std::string storedTextUtf8(std::string_view stored, std::string_view headers, ArrivedField field) {
  std::string plain = vel::AnsiToUtf8(stored);
  // Headers are parsed only for text the code page could not hold.
  if (headers.empty() || stored.find('?') == std::string_view::npos) return plain;
  const std::optional<std::string> arrived = field == ArrivedField::Subject
                                                 ? headerFieldUtf8(headers, "Subject")
                                                 : headerSenderUtf8(headers);
  if (!arrived || arrived->empty()) return plain;
  const std::string asStored = vel::Utf8ToAnsi(*arrived);
  const std::size_t at = asStored.empty() ? std::string::npos : stored.find(asStored);
  if (at == std::string::npos || asStored == std::string_view(*arrived)) return plain;
  return vel::AnsiToUtf8(stored.substr(0, at)) + *arrived +
         vel::AnsiToUtf8(stored.substr(at + asStored.size()));
}

std::vector<ParsedRecipient> parseAddressList(std::string_view text, RecipientType type) {
  initGMime();
  // Users separate addresses with ";" as well as ",".
  std::string commas(text);
  bool quoted = false;
  for (std::size_t i = 0; i < commas.size(); ++i) {
    if (commas[i] == '\\' && quoted)
      ++i;
    else if (commas[i] == '"')
      quoted = !quoted;
    else if (commas[i] == ';' && !quoted)
      commas[i] = ',';
  }
  const std::string utf8 = vel::AnsiToUtf8(commas);
  ParsedMessage msg;
  GPtr<InternetAddressList> list(internet_address_list_parse(nullptr, utf8.c_str()));
  addAddresses(list.get(), type, msg);
  return std::move(msg.recipients);
}

}  // namespace mailhost
