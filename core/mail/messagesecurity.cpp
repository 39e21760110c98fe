/*
 * Rewrites a message body with find/replacement pairs read from three sections of an INI file, and
 * can turn an HTML body into text. Each line is split at its first literal '=' before its
 * backslash-hash escapes are decoded, so an escaped '=' can appear inside a find text. Before any
 * pair is applied, the body's short numeric character references are decoded, except those that
 * would yield markup, so pairs also match words spelled with references. The process-wide
 * definitions are loaded lazily, once, behind a once flag. The four-argument DoModifyHTMLBody
 * takes its definitions explicitly instead.
 */
#include "core/mail/messagesecurity.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/base/ansitext.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/mail/htmltotext.h"

namespace vel {

namespace {

constexpr std::string_view kEscape = "\\#";
constexpr size_t kMaxReferenceDigits = 3;

TSecureDefinitions::Pairs loadSection(const TMemIniFile& ini, std::string_view section) {
  TSecureDefinitions::Pairs pairs;
  for (const std::string& line : ini.ReadSectionValues(section)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      // A line without '=' still takes a slot, so pair counts follow the section's lines. Its
      // empty find text is rejected by replaceAll.
      pairs.emplace_back(std::string(), std::string());  // never matches
      continue;
    }
    pairs.emplace_back(DecodeSecureEscapes(std::string_view(line).substr(0, eq)),
                       DecodeSecureEscapes(std::string_view(line).substr(eq + 1)));
  }
  return pairs;
}

const TSecureDefinitions& processDefinitions() {
  static std::once_flag once;
  static std::unique_ptr<TSecureDefinitions> defs;
  // call_once makes concurrent first callers wait for a single load. A failed load caches empty
  // definitions for the rest of the process, so later calls replace nothing and never retry.
  std::call_once(once, [] {
    try {
      std::unique_ptr<TMemIniFile> ini = OpenSecureIni();
      defs = std::make_unique<TSecureDefinitions>(LoadSecureDefinitions(*ini));
    } catch (const std::exception&) {
      Log("DoModifyHTMLBody.loaddef Exception");
      defs = std::make_unique<TSecureDefinitions>();
    }
  });
  return *defs;
}

bool isMarkup(unsigned char b) {
  // These are the bytes that, once decoded, would let a reference become real markup.
  return b == '<' || b == '>' || b == '&' || b == '"';
}

// Replaces every occurrence of find (ignoring case) in body; true when one was found.
bool replaceAll(std::string& body, const std::string& find, const std::string& replacement) {
  // Searching first lets a body without the find text be reported as unchanged without being
  // rebuilt.
  if (find.empty() || AnsiFindText(body, find) == std::string::npos) return false;
  body = StringReplace(body, find, replacement, true, true);
  return true;
}

}  // namespace

std::string DecodeSecureEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text.substr(i, kEscape.size()) != kEscape) {
      out += text[i++];
      continue;
    }
    const std::string_view digits = text.substr(i + kEscape.size(), 3);
    const bool ok = digits.size() == 3 && std::all_of(digits.begin(), digits.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    if (!ok) {
      Log("DoModifyHTMLBody.loaddef Exception");
      // From the malformed escape on, the text is copied verbatim, so "bad\#6x" stays as it is.
      out.append(text.substr(i));
      break;
    }
    const int value = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
    // Three digits can reach 999, so only the low byte is kept: "\#300" gives 300 & 0xFF = 44.
    out += static_cast<char>(value & 0xFF);
    i += kEscape.size() + 3;
  }
  return out;
}

TSecureDefinitions LoadSecureDefinitions(const TMemIniFile& ini) {
  TSecureDefinitions defs;
  defs.defaults = loadSection(ini, "default");
  defs.html = loadSection(ini, "html");
  defs.strict = loadSection(ini, "strict");
  return defs;
}

std::string DecodeNumericEntities(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  size_t i = 0;
  while (i < body.size()) {
    const size_t amp = body.find("&#", i);
    if (amp == std::string_view::npos) break;
    out.append(body.substr(i, amp - i));
    // At most four characters after "&#" are examined, so the ';' must close a reference of one to
    // three characters. In "&#12345;" the window "1234" has no ';', so the reference is left
    // alone.
    const std::string_view window = body.substr(amp + 2, kMaxReferenceDigits + 1);
    const size_t semi = window.find(';');
    unsigned char byte = 0;
    if (semi != std::string_view::npos && ParseEntityNumber(window.substr(0, semi), byte) &&
        !isMarkup(byte)) {
      out += static_cast<char>(byte);
      i = amp + 2 + semi + 1;
    } else {
      out += "&#";  // left as it stands
      // Resuming right after "&#" lets the rest of a rejected reference be copied as ordinary text
      // on the next pass.
      i = amp + 2;
    }
  }
  out.append(body.substr(std::min(i, body.size())));
  return out;
}

bool DoModifyHTMLBody(std::string& body, int mode, bool isHtml) {
  // Out-of-range modes return before the definitions are touched, so they never cause the file to
  // be read.
  if (mode < 1 || mode > 4) return false;
  return DoModifyHTMLBody(body, mode, isHtml, processDefinitions());
}

bool DoModifyHTMLBody(std::string& body, int mode, bool isHtml, const TSecureDefinitions& defs) {
  bool changed = false;
  if (mode == 1 || mode == 2 || mode == 4) {
    try {
      // Pairs run on the decoded copy in section order (default, html, then strict), each seeing
      // the output of the ones before. The body takes the copy whenever no exception is thrown,
      // even if nothing matched, so decoded references stay decoded while the result is false.
      std::string work = DecodeNumericEntities(body);
      bool replaced = false;
      for (const auto& [find, replacement] : defs.defaults)
        replaced |= replaceAll(work, find, replacement);
      for (const auto& [find, replacement] : defs.html)
        replaced |= replaceAll(work, find, replacement);
      if (mode == 2) {
        for (const auto& [find, replacement] : defs.strict)
          replaced |= replaceAll(work, find, replacement);
      }
      body = std::move(work);
      changed = replaced;
    } catch (const std::exception&) {
      Log("DoModifyHTMLBody.secure Exception");
    }
  }
  if ((mode == 3 || mode == 4) && isHtml) {
    try {
      // Conversion works on the body as the replacement phase left it (mode 4). A failure keeps
      // that body and the earlier result.
      body = HtmlToText(body);
      changed = true;
    } catch (const std::exception&) {
      Log("DoModifyHTMLBody.convert Exception");
    }
  }
  return changed;
}

}  // namespace vel
