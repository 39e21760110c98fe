// THttpDownload: one HTTP(S) GET into a file over libcurl, moved on by Pump() from the GUI
// thread's timer (curl's multi interface: nothing blocks). Only http and https are spoken,
// also after a redirect (at most 5); a status of 400 or above, a stalled or cut-off transfer
// and a body above the size limit end the transfer with an error. The events come from
// inside Pump(). Not thread-safe: one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace vel {

struct THttpResult {
  bool Ok = false;    // the transfer ended well with a 2xx status
  long Status = 0;    // the last HTTP status (0: none received)
  std::string Error;  // why not, for the user (empty when Ok)
};

class THttpDownload {
 public:
  // The settings of the request (the defaults are the system's).
  std::string UserAgent = "Mozilla/4.0 (compatible; ICS)";
  std::string Accept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
  int64_t MaxBytes = int64_t{512} << 20;
  long ConnectTimeoutSeconds = 30;
  long StallSeconds = 60;  // an end when no byte came for this long

  // The body starts (its announced length, -1 when unknown); a chunk arrived; the end.
  std::function<void(int64_t ContentLength)> OnDocBegin;
  std::function<void(size_t Len)> OnDocData;
  std::function<void(const THttpResult& Result)> OnDocEnd;

  THttpDownload();
  ~THttpDownload();
  THttpDownload(const THttpDownload&) = delete;
  THttpDownload& operator=(const THttpDownload&) = delete;

  // Starts the GET of Url into FileName (created or emptied). Raises std::runtime_error
  // when the file can't be made or the transfer can't be set up.
  void Start(const std::string& Url, const std::string& FileName);
  // Moves the transfer on; OnDocEnd is called from here once it ended. False once idle.
  bool Pump();
  bool Running() const { return m_running; }
  // Ends a running transfer without OnDocEnd and closes the file.
  void Cancel();

 private:
  struct Handles;
  static size_t write(char* data, size_t size, size_t count, void* self);
  void finish(int code);

  std::unique_ptr<Handles> m_handles;
  bool m_running = false;
  bool m_begun = false;
};

}  // namespace vel
