// WrapCompressedRTFStream and RTFSync over the store's LZFu codec and RTF conversions.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "mailhost/api/hosterror.h"
#include "mailhost/api/mapi.h"
#include "mailhost/store/lzfu.h"
#include "mailhost/store/mapistream.h"
#include "mailhost/store/rtfsync.h"

namespace mailhost {
namespace {

// Bounds the compressed input read into memory.
constexpr std::uint64_t kMaxCompressedRtf = 256u * 1024u * 1024u;

// Reads the whole stream from offset 0, whatever its current position. Stat rejects an oversized
// stream up front; if Stat fails, the size is checked again as bytes arrive. For example, a 300
// MiB stream whose Stat fails is read until the buffer passes 256 MiB, and then
// MAPI_E_NOT_ENOUGH_MEMORY is returned.
HRESULT readAll(Stream& s, std::string& out) {
  out.clear();
  STATSTG st;
  if (Succeeded(s.Stat(st, 0)) && st.cbSize > kMaxCompressedRtf) return MAPI_E_NOT_ENOUGH_MEMORY;
  HRESULT r = s.Seek(0, STREAM_SEEK_SET, nullptr);
  if (Failed(r)) return r;
  char buf[8192];
  for (;;) {
    ULONG got = 0;
    r = s.Read(buf, sizeof buf, &got);
    if (Failed(r)) return r;
    if (got == 0) break;
    out.append(buf, got);
    if (out.size() > kMaxCompressedRtf) return MAPI_E_NOT_ENOUGH_MEMORY;
  }
  return S_OK;
}

// Truncates before writing, so no tail of a longer old value survives. A short write is reported
// as STG_E_MEDIUMFULL.
HRESULT writeAll(Stream& s, const std::string& bytes) {
  HRESULT r = s.SetSize(0);
  if (Failed(r)) return r;
  r = s.Seek(0, STREAM_SEEK_SET, nullptr);
  if (Failed(r)) return r;
  ULONG written = 0;
  r = s.Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  if (Failed(r)) return r;
  return written == bytes.size() ? S_OK : STG_E_MEDIUMFULL;
}

// The wrapper's own lock: the wrapped stream takes the host lock itself.
struct WrapLock {
  std::recursive_mutex mutex;  // guards the wrapping stream's data
};

// The base class holds the mutex only by reference. Holding the WrapLock here ties the mutex's
// lifetime to the stream, and each wrapper gets a lock of its own.
class RtfWrapStream : public MapiStream {
 public:
  RtfWrapStream(std::shared_ptr<WrapLock> lock, std::string rtf, bool writable, CommitFn commit)
      : MapiStream(lock->mutex, std::move(rtf), writable, std::move(commit)),
        m_lock(std::move(lock)) {}
  // The read-only form has no commit function, so Commit on it does nothing.
  RtfWrapStream(std::shared_ptr<WrapLock> lock, std::shared_ptr<StreamSource> rtf)
      : MapiStream(lock->mutex, std::move(rtf), false, nullptr), m_lock(std::move(lock)) {}

 private:
  std::shared_ptr<WrapLock> m_lock;  // outlives the base's reference
};

// The RTF text, decoded as far as it is read.
class DecodedRtf : public StreamSource {
 public:
  explicit DecodedRtf(std::string compressed) : m_decoder(std::move(compressed)) {}

  // The header's size until the end marker is read (it may come early).
  std::uint64_t size() const override {
    return m_decoder.done() ? m_decoder.produced() : m_decoder.size();
  }

  // Decodes lazily up to the end of the requested range, appending to m_text. An LzfuError is
  // rethrown as a HostError, which MapiStream turns into MAPI_E_CORRUPT_DATA. For example,
  // read(100, out, 50) with a header size of 120 decodes up to byte 120 and copies at most 20
  // bytes. It copies fewer, or none, if the end marker came early.
  std::size_t read(std::uint64_t offset, char* out, std::size_t n) override {
    if (offset >= m_decoder.size()) return 0;
    const std::size_t end =
        static_cast<std::size_t>(std::min<std::uint64_t>(offset + n, m_decoder.size()));
    try {
      m_decoder.decodeTo(m_text, end);
    } catch (const LzfuError& e) {
      throw HostError(MAPI_E_CORRUPT_DATA, e.what());
    }
    if (offset >= m_text.size()) return 0;
    const std::size_t count = std::min<std::size_t>(n, m_text.size() - offset);
    std::memcpy(out, m_text.data() + offset, count);
    return count;
  }

 private:
  LzfuDecoder m_decoder;
  std::string m_text;  // decoded so far
};

// Unlike DecodedRtf, this decodes the whole compressed value at once.
HRESULT readRtf(Message& message, std::string& rtf) {
  std::shared_ptr<Stream> s;
  HRESULT r = message.OpenStream(PR_RTF_COMPRESSED, 0, s);
  if (Failed(r)) return r;
  std::string compressed;
  r = readAll(*s, compressed);
  if (Failed(r)) return r;
  try {
    rtf = lzfuDecompress(compressed);
  } catch (const LzfuError&) {
    return MAPI_E_CORRUPT_DATA;
  }
  return S_OK;
}

}  // namespace

// With MAPI_MODIFY, the wrapper starts empty and nothing is read from the compressed stream; its
// Commit compresses the whole text and replaces the compressed stream's contents. Otherwise, the
// compressed bytes are read now. DecodedRtf's constructor may already throw LzfuError on bad
// input, which is returned as MAPI_E_CORRUPT_DATA.
HRESULT WrapCompressedRTFStream(std::shared_ptr<Stream> compressed, ULONG flags,
                                std::shared_ptr<Stream>& out) {
  out.reset();
  if (!compressed) return E_POINTER;
  auto lock = std::make_shared<WrapLock>();
  if (flags & MAPI_MODIFY) {
    // The capture keeps the compressed stream alive until the wrapper is gone. Any exception from
    // compressing or writing becomes E_FAIL.
    auto commit = [compressed](const std::string& rtf) -> HRESULT {
      try {
        return writeAll(*compressed, lzfuCompress(rtf));
      } catch (...) {
        return E_FAIL;
      }
    };
    out = std::make_shared<RtfWrapStream>(lock, std::string(), true, commit);
    return S_OK;
  }
  std::string bytes;
  HRESULT r = readAll(*compressed, bytes);
  if (Failed(r)) return r;
  std::shared_ptr<StreamSource> rtf;
  try {
    rtf = std::make_shared<DecodedRtf>(std::move(bytes));
  } catch (const LzfuError&) {
    return MAPI_E_CORRUPT_DATA;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  out = std::make_shared<RtfWrapStream>(lock, std::move(rtf));
  return S_OK;
}

// When both flags are set, only the RTF-to-body direction runs. With neither flag set, the call
// returns S_OK and updated stays false.
HRESULT RTFSync(Message& message, ULONG flags, bool& updated) {
  updated = false;
  try {
    if (flags & RTF_SYNC_RTF_CHANGED) {
      std::string rtf;
      HRESULT r = readRtf(message, rtf);
      if (Failed(r)) return r;
      RtfBodies bodies = rtfExtractBodies(rtf);
      std::vector<SPropValue> values{SPropValue::String(PR_BODY_A, bodies.text),
                                     SPropValue::Bool(PR_RTF_IN_SYNC, true)};
      if (bodies.kind == RtfBodyKind::Html)
        values.push_back(SPropValue::String(PR_BODY_HTML_A, bodies.html));
      r = message.SetProps(values);
      if (Failed(r)) return r;
      // Removes an HTML body left from an earlier sync when the RTF no longer carries HTML. The
      // result of this call is ignored.
      if (bodies.kind != RtfBodyKind::Html) message.DeleteProps({PR_BODY_HTML_A});
      updated = true;
      return S_OK;
    }
    if (flags & RTF_SYNC_BODY_CHANGED) {
      std::unique_ptr<SPropValue> body;
      std::string text;
      std::shared_ptr<Stream> s;
      // If PR_BODY_A cannot be opened, the text stays empty, and the RTF written is the one made
      // from empty text.
      if (Succeeded(message.OpenStream(PR_BODY_A, 0, s))) {
        HRESULT r = readAll(*s, text);
        if (Failed(r)) return r;
      }
      std::vector<SPropValue> values{
          SPropValue::Binary(PR_RTF_COMPRESSED, lzfuCompress(rtfFromText(text))),
          SPropValue::Bool(PR_RTF_IN_SYNC, true)};
      HRESULT r = message.SetProps(values);
      if (Failed(r)) return r;
      updated = true;
      return S_OK;
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace mailhost
