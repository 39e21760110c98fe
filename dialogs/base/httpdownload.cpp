/*
 * Runs one HTTP(S) GET into a file with libcurl's multi interface. Start opens the file and sets
 * up a Handles bundle (easy and multi handles, header list, descriptor, error buffer). Pump calls
 * curl_multi_perform, which calls write for each body chunk, and passes the completion message to
 * finish. finish turns curl's code, the response status and the file close into a THttpResult,
 * drops the Handles and only then calls OnDocEnd. Cancel and the destructor drop the Handles
 * without any event.
 */
#include "dialogs/base/httpdownload.h"

#include <curl/curl.h>
#include <fcntl.h>

#include <mutex>
#include <stdexcept>
#include <utility>

#include "core/base/atomicfile.h"
#include "core/base/fileservice.h"

namespace vel {

namespace {

// curl_global_init runs only once per process, at the first construction; call_once makes a
// concurrent first caller wait for it.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyCleanup {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiCleanup {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListCleanup {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

struct THttpDownload::Handles {
  std::unique_ptr<CURLM, MultiCleanup> multi;
  std::unique_ptr<CURL, EasyCleanup> easy;
  std::unique_ptr<curl_slist, ListCleanup> headers;
  std::string fileName;
  int fd = -1;  // through files()
  char error[CURL_ERROR_SIZE] = {};

  // The body runs before the members are destroyed, so the easy handle is detached while the multi
  // handle still exists.
  ~Handles() {
    if (multi && easy) curl_multi_remove_handle(multi.get(), easy.get());
    if (fd >= 0) files().close(fd);
  }
};

THttpDownload::THttpDownload() {
  initCurlOnce();
}

THttpDownload::~THttpDownload() {
  Cancel();
}

void THttpDownload::Start(const std::string& Url, const std::string& FileName) {
  Cancel();
  auto h = std::make_unique<Handles>();
  h->fileName = FileName;
  // The file is opened before any curl handle is made, and O_TRUNC empties an existing file. A
  // throw below leaves the file created, but h still closes the descriptor.
  h->fd = files().open(FileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (h->fd < 0) throw std::runtime_error("can't write " + FileName);
  h->easy.reset(curl_easy_init());
  h->multi.reset(curl_multi_init());
  if (!h->easy || !h->multi) throw std::runtime_error("no HTTP client");
  CURL* e = h->easy.get();
  curl_slist* headers = curl_slist_append(nullptr, ("Accept: " + Accept).c_str());
  h->headers.reset(headers);
  curl_easy_setopt(e, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(e, CURLOPT_USERAGENT, UserAgent.c_str());
  // The list is kept in h->headers because curl keeps using this pointer for the whole transfer.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(e, CURLOPT_PROXY, "");  // no proxy
  // A status of 400 or more ends the transfer with CURLE_HTTP_RETURNED_ERROR, which finish reports
  // with the status number.
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
  // Less than 1 byte per second for StallSeconds (60 by default) aborts the transfer as stalled.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, StallSeconds);
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxBytes));
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, h->error);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &THttpDownload::write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  if (curl_multi_add_handle(h->multi.get(), e) != CURLM_OK)
    throw std::runtime_error("the transfer can't start");
  m_handles = std::move(h);
  m_running = true;
  m_begun = false;
}

size_t THttpDownload::write(char* data, size_t size, size_t count, void* self) {
  auto* d = static_cast<THttpDownload*>(self);
  const size_t len = size * count;
  CURL* e = d->m_handles->easy.get();
  if (!d->m_begun) {
    d->m_begun = true;
    curl_off_t length = -1;
    curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (d->OnDocBegin) d->OnDocBegin(length);
  }
  try {
    WriteAllToFd(d->m_handles->fd, data, len, d->m_handles->fileName);
  } catch (const EFileError&) {
    return 0;  // the transfer ends with a write error
  }
  if (d->OnDocData) d->OnDocData(len);
  return len;
}

bool THttpDownload::Pump() {
  if (!m_running) return false;
  int running = 0;
  curl_multi_perform(m_handles->multi.get(), &running);
  int left = 0;
  // finish resets m_handles, so the loop must return at once instead of reading another message.
  while (CURLMsg* msg = curl_multi_info_read(m_handles->multi.get(), &left)) {
    if (msg->msg == CURLMSG_DONE) {
      finish(msg->data.result);
      return false;
    }
  }
  return true;
}

void THttpDownload::finish(int code) {
  THttpResult result;
  curl_easy_getinfo(m_handles->easy.get(), CURLINFO_RESPONSE_CODE, &result.Status);
  // The descriptor is closed before the result is judged, so a failing close still marks an
  // otherwise good 2xx transfer as failed. Setting it to -1 keeps the Handles destructor from
  // closing it again.
  const bool closed = files().close(std::exchange(m_handles->fd, -1)) == 0;
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    result.Error = "HTTP status " + std::to_string(result.Status);
  } else if (code != CURLE_OK) {
    // The message curl wrote into the error buffer is preferred over the generic text of the code.
    result.Error =
        m_handles->error[0] ? m_handles->error : curl_easy_strerror(static_cast<CURLcode>(code));
  } else if (result.Status < 200 || result.Status > 299) {
    result.Error = "HTTP status " + std::to_string(result.Status);
  } else if (!closed) {
    result.Error = "the file could not be written";
  }
  result.Ok = result.Error.empty();
  // The transfer is gone and Running() is false before OnDocEnd, so the callback may Start the
  // next download.
  m_handles.reset();
  m_running = false;
  if (OnDocEnd) OnDocEnd(result);
}

void THttpDownload::Cancel() {
  m_handles.reset();
  m_running = false;
}

}  // namespace vel
