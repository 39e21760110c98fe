/*
 * Builds synthetic mail messages that depend only on their message number. The headers and body
 * words come from that number, and one of five message shapes is picked by the number modulo 5.
 * The messages can be written out as numbered .eml files. A separate routine collects the
 * SpamAssassin ham and spam files, interleaved so that a limit keeps both kinds. Nothing is
 * random, so the same count always gives the same files.
 */
#include "bench/emlgen.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace mailhost {

namespace fs = std::filesystem;

namespace {

// Fourteen words; word() picks one by its index modulo this count.
const char* const kWords[] = {"meeting", "report",  "invoice", "offer",  "update",
                              "holiday", "project", "budget",  "review", "release",
                              "network", "server",  "coffee",  "weekend"};

std::string word(std::uint64_t n) {
  return kWords[n % (sizeof kWords / sizeof kWords[0])];
}

// Word i comes from index seed*31 + 7i + i*i; e.g. seed 0, word 2 gives 14 + 4 = 18, and 18 mod 14
// = 4 gives "update".
std::string sentence(std::uint64_t seed, int words) {
  std::string s;
  for (int i = 0; i < words; ++i) {
    if (i) s += ' ';
    s += word(seed * 31 + static_cast<std::uint64_t>(i) * 7 + static_cast<std::uint64_t>(i * i));
  }
  return s;
}

// Base64 in 76-character lines, as mailers send attachments.
std::string base64(const std::string& bytes) {
  // The buffer returned by glib is held here so that g_free releases it on return.
  std::unique_ptr<gchar, decltype(&g_free)> encoded(
      g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()), &g_free);
  const std::string_view text(encoded.get());
  std::string out;
  // Each output line has 76 encoded characters plus CR LF, and the last line may be shorter; empty
  // input gives an empty string.
  for (std::size_t i = 0; i < text.size(); i += 76) out.append(text.substr(i, 76)).append("\r\n");
  return out;
}

std::string headers(std::uint64_t n, const std::string& subject) {
  char date[64];
  // Day 1..28, hour, minute and second all derive from n; e.g. n = 3661 gives day 22 (3661 mod 28
  // = 21) at 01:01:01.
  std::snprintf(date, sizeof date, "Mon, %02d Mar 2026 %02d:%02d:%02d +0100",
                1 + static_cast<int>(n % 28), static_cast<int>(n / 3600 % 24),
                static_cast<int>(n / 60 % 60), static_cast<int>(n % 60));
  const std::string id = std::to_string(n);
  std::string h;
  h += "Return-Path: <sender" + id + "@example.org>\r\n";
  // Three hops; the last address octet is (n + hop) mod 250 + 1, so it stays within 1..250.
  for (int hop = 0; hop < 3; ++hop)
    h += "Received: from relay" + std::to_string(hop) + ".example.org (relay" +
         std::to_string(hop) + ".example.org [192.0.2." + std::to_string((n + hop) % 250 + 1) +
         "])\r\n\tby mx.example.net with ESMTP id " + id + "-" + std::to_string(hop) + "; " + date +
         "\r\n";
  h += "From: Sender " + id + " <sender" + id + "@example.org>\r\n";
  h += "To: Recipient <me@example.net>, other" + std::to_string(n % 7) + "@example.net\r\n";
  // Only every third message number carries a Cc line.
  if (n % 3 == 0) h += "Cc: team@example.net\r\n";
  h += "Subject: " + subject + "\r\n";
  h += "Date: " + std::string(date) + "\r\n";
  h += "Message-ID: <" + id + ".bench@example.org>\r\n";
  h += "MIME-Version: 1.0\r\n";
  return h;
}

}  // namespace

// Two body lines from seeds n and n+1, shared by every shape.
std::string generateEml(std::uint64_t n) {
  const std::string text = sentence(n, 40) + "\r\n" + sentence(n + 1, 30) + "\r\n";
  // n mod 5 picks the shape: 0 plain ASCII, 1 quoted-printable Latin-1 with an encoded subject, 2
  // text and HTML alternative, 3 text plus base64 PDF attachment, 4 HTML only in Windows-1252 with
  // a link.
  switch (n % 5) {
    case 0:
      return headers(n, sentence(n, 4)) + "Content-Type: text/plain; charset=us-ascii\r\n\r\n" +
             text;
    case 1:
      return headers(n, "=?ISO-8859-1?Q?Gr=FC=DFe_" + word(n) + "?=") +
             "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: "
             "quoted-printable\r\n\r\n"
             "Gr=FC=DFe aus K=F6ln, " +
             text;
    case 2:
      return headers(n, sentence(n, 3)) + "Content-Type: multipart/alternative; boundary=\"alt" +
             std::to_string(n) + "\"\r\n\r\n--alt" + std::to_string(n) +
             "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + text + "--alt" +
             std::to_string(n) +
             "\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>" + text +
             "</p><p>Caf\xc3\xa9</p></body></html>\r\n--alt" + std::to_string(n) + "--\r\n";
    case 3: {
      // A 4096-byte attachment whose byte i is (i*131 + n) & 0xFF, so it is reproducible per
      // message.
      std::string blob(4096, '\0');
      for (std::size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<char>((i * 131 + n) & 0xFF);
      return headers(n, "Attached " + word(n)) +
             "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n--mix\r\n"
             "Content-Type: text/plain; charset=us-ascii\r\n\r\n" +
             text + "--mix\r\nContent-Type: application/pdf; name=\"" + word(n) +
             ".pdf\"\r\nContent-Disposition: attachment; filename=\"" + word(n) +
             ".pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64(blob) + "--mix--\r\n";
    }
    default:
      return headers(n, "Offer " + word(n)) +
             "Content-Type: text/html; charset=windows-1252\r\n\r\n<html><body><h1>" +
             sentence(n, 5) + "</h1><p>" + text + " \x80 10</p><a href=\"http://example.com/" +
             std::to_string(n) + "\">click</a></body></html>\r\n";
  }
}

// Files are named by six zero-padded digits (000000.eml, ...), and existing files are overwritten;
// a failed write throws and leaves the earlier files in place.
std::vector<fs::path> writeGeneratedEmls(const fs::path& dir, std::size_t count) {
  fs::create_directories(dir);
  std::vector<fs::path> paths;
  paths.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%06zu.eml", i);
    paths.push_back(dir / name);
    std::ofstream out(paths.back(), std::ios::binary);
    const std::string text = generateEml(i);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) throw std::runtime_error("cannot write " + paths.back().string());
  }
  return paths;
}

std::vector<fs::path> spamAssassinFiles(fs::path root, std::size_t limit) {
  // An empty root falls back to $VEL_SPAM_CORPUS; if that is unset or empty, the result is an
  // empty list.
  if (root.empty()) {
    const char* env = std::getenv("VEL_SPAM_CORPUS");
    if (!env || !*env) return {};
    root = env;
  }
  // Accepts both the package folder and its data/ folder.
  if (fs::is_directory(root / "data")) root /= "data";
  std::vector<std::vector<fs::path>> groups;
  for (const char* group : {"easy-ham-1", "spam-1"}) {
    std::vector<fs::path> files;
    std::error_code ec;
    // Iterating with an error_code means a missing group folder gives an empty group instead of
    // throwing.
    for (fs::directory_iterator it(root / group, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".txt") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    groups.push_back(std::move(files));
  }
  // Ham and spam interleaved, so that a limit keeps both.
  std::vector<fs::path> files;
  // Order is ham0, spam0, ham1, spam1, ...; once the shorter group runs out, the rest of the
  // longer one follows.
  for (std::size_t i = 0; i < std::max(groups[0].size(), groups[1].size()); ++i)
    for (const auto& g : groups)
      if (i < g.size()) files.push_back(g[i]);
  // A limit of 0 keeps every file.
  if (limit && files.size() > limit) files.resize(limit);
  return files;
}

}  // namespace mailhost
