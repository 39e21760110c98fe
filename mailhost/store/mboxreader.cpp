// GMime (and the glib it brings) stays inside this file: its headers clash with Qt's.
#include "mailhost/store/mboxreader.h"

#include <fcntl.h>
#include <gmime/gmime.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "mailhost/store/mimeimport.h"

namespace mailhost {
namespace {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace

struct MboxReader::Impl {
  std::filesystem::path file;
  GPtr<GMimeStream> stream;
  GPtr<GMimeParser> parser;
  std::ifstream raw;  // the bytes of each message, read apart from the parser's stream
  std::optional<gint64> nextBegin;  // where the message parsed ahead starts
  bool started = false;

  // Parses the next message; where it starts (its "From " line), or nullopt at the end.
  std::optional<gint64> parseAhead() {
    GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message) return std::nullopt;
    return g_mime_parser_get_mbox_marker_offset(parser.get());
  }

  std::string read(gint64 begin, std::optional<gint64> end) {
    raw.clear();
    raw.seekg(0, std::ios::end);
    const auto size = static_cast<std::int64_t>(raw.tellg());
    std::int64_t last = end ? std::min<std::int64_t>(*end, size) : size;
    // A larger message is cut; the importer notes the cut.
    last = std::min<std::int64_t>(last, begin + static_cast<std::int64_t>(kMimeMaxMessageSize) + 1);
    std::string text(static_cast<std::size_t>(std::max<std::int64_t>(last - begin, 0)), '\0');
    raw.seekg(begin);
    raw.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (!raw) throw MimeImportError("cannot read " + file.string());
    return text;
  }
};

MboxReader::MboxReader(const std::filesystem::path& file) : m(std::make_unique<Impl>()) {
  initMimeLibrary();
  m->file = file;
  GError* error = nullptr;
  m->stream.reset(g_mime_stream_fs_open(file.c_str(), O_RDONLY, 0, &error));
  if (!m->stream) {
    const std::string why = error && error->message ? error->message : std::strerror(errno);
    if (error) g_error_free(error);
    throw MimeImportError("cannot open " + file.string() + ": " + why);
  }
  m->parser.reset(g_mime_parser_new_with_stream(m->stream.get()));
  g_mime_parser_set_format(m->parser.get(), GMIME_FORMAT_MBOX);
  m->raw.open(file, std::ios::binary);
  if (!m->raw) throw MimeImportError("cannot open " + file.string());
}

MboxReader::~MboxReader() = default;

std::optional<std::string> MboxReader::next() {
  if (!m->started) {
    m->started = true;
    m->nextBegin = m->parseAhead();
  }
  if (!m->nextBegin) return std::nullopt;
  const gint64 begin = *m->nextBegin;
  m->nextBegin = m->parseAhead();
  return m->read(begin, m->nextBegin);
}

bool looksLikeMbox(std::string_view start) {
  return start.substr(0, 5) == "From ";
}

}  // namespace mailhost
