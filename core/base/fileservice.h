// The file operations of the writers, the streams and the script pack, behind one service, so
// that a test can make any of them fail (permissions do not stop root; a fake does). Code asks
// files() for the service in use; tests install a FailingFileService with ScopedFileService.
//
// The operations are those of POSIX on the system's descriptors: on failure they return -1
// and set errno, so callers report the cause as before.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vel {

// An entry of a folder as listFolder gives it.
struct FolderEntry {
  std::string name;
  bool folder = false;  // a folder itself (a link to one is not)
};

// The system's files. Thread-safe; holds no state.
class FileService {
 public:
  constexpr FileService() = default;
  virtual ~FileService() = default;
  FileService(const FileService&) = delete;
  FileService& operator=(const FileService&) = delete;

  virtual int open(const std::string& path, int flags, mode_t mode = 0666);
  // Creates a new file of a unique name (O_EXCL; the umask applies to mode), open for reading
  // and writing. pathTemplate ends in "XXXXXX", which is replaced by the name's unique part.
  virtual int createTemp(std::string& pathTemplate, mode_t mode = 0666);
  virtual ssize_t read(int fd, void* data, size_t size);
  virtual ssize_t write(int fd, const void* data, size_t size);
  virtual off_t seek(int fd, off_t offset, int whence);
  virtual int truncate(int fd, off_t size);
  virtual int sync(int fd);
  // Syncs the whole file system that holds fd's file (syncfs).
  virtual int syncFileSystem(int fd);
  virtual int close(int fd);
  virtual int rename(const std::string& from, const std::string& to);
  virtual int remove(const std::string& path);
  // Removes name in the open folder dirFd (AT_FDCWD: name is a path), an empty folder when
  // folder is set, else a file or link (unlinkat).
  virtual int removeAt(int dirFd, const std::string& name, bool folder);
  // Opens name in the open folder dirFd (openat; O_NOFOLLOW in flags keeps a final link from
  // being followed).
  virtual int openAt(int dirFd, const std::string& name, int flags);
  // The entries of the open folder dirFd but "." and ".."; each is told a folder by what it is
  // itself, a link never followed. dirFd stays open.
  virtual int listFolder(int dirFd, std::vector<FolderEntry>& entries);
};

// The service in use (the system's unless a test installed another).
FileService& files();

// The system's files whatever a test installed: for writers on threads of their own (the
// log), which must never reach a service that a test is about to destroy.
FileService& systemFiles();

// Removes path through files() as std::filesystem::remove does (an empty folder when folder
// is set): false when it was gone already; raises std::filesystem::filesystem_error
// ("cannot remove") when it stays.
bool RemovePath(const std::string& path, bool folder = false);

// Installs a service for the lifetime of this object (tests only; not nested across threads).
class ScopedFileService {
 public:
  explicit ScopedFileService(FileService& service);
  ~ScopedFileService();
  ScopedFileService(const ScopedFileService&) = delete;
  ScopedFileService& operator=(const ScopedFileService&) = delete;

 private:
  FileService* m_previous;
};

// A service for tests: the chosen operations fail with the chosen error on files whose name
// contains pathPart (every file when it is empty); the rest goes to the system. Operations on
// a descriptor fail when it was opened or created here under a matching name. A failing close
// still closes the descriptor. Thread-safe.
class FailingFileService : public FileService {
 public:
  enum Op : unsigned {
    kOpen = 1u << 0,
    kCreateTemp = 1u << 1,
    kRead = 1u << 2,
    kWrite = 1u << 3,
    kSeek = 1u << 4,
    kTruncate = 1u << 5,
    kSync = 1u << 6,  // sync and syncFileSystem
    kClose = 1u << 7,
    kRename = 1u << 8,   // the source or the target matches
    kRemove = 1u << 9,   // remove, and removeAt where the name matches
    kOpenAt = 1u << 10,  // where the name matches
    kList = 1u << 11,
  };

  explicit FailingFileService(unsigned ops, int error, std::string pathPart = {});

  // How many operations failed so far.
  int failures() const { return m_failures.load(); }

  int open(const std::string& path, int flags, mode_t mode) override;
  int createTemp(std::string& pathTemplate, mode_t mode) override;
  ssize_t read(int fd, void* data, size_t size) override;
  ssize_t write(int fd, const void* data, size_t size) override;
  off_t seek(int fd, off_t offset, int whence) override;
  int truncate(int fd, off_t size) override;
  int sync(int fd) override;
  int syncFileSystem(int fd) override;
  int close(int fd) override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int removeAt(int dirFd, const std::string& name, bool folder) override;
  int openAt(int dirFd, const std::string& name, int flags) override;
  int listFolder(int dirFd, std::vector<FolderEntry>& entries) override;

 private:
  bool matches(const std::string& path) const;
  bool failsOn(unsigned op, const std::string& path);
  bool failsOn(unsigned op, int fd);
  void noteFd(int fd, const std::string& path);

  const unsigned m_ops;
  const int m_error;
  const std::string m_pathPart;
  std::atomic<int> m_failures{0};

  std::mutex m_mutex;
  std::map<int, std::string> m_names;  // guarded by m_mutex: descriptors opened here
};

}  // namespace vel
