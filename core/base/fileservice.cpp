/*
 * Routes the program's file calls through one replaceable FileService: files() returns whichever
 * service is installed, the system one unless a ScopedFileService swapped in another. The base
 * methods are thin POSIX calls that add O_CLOEXEC to every descriptor they open.
 * FailingFileService overrides each call to report an injected errno for chosen operations. It
 * matches paths by substring and remembers descriptors opened on matching paths, so later reads,
 * writes, seeks and closes on them fail too.
 */
#include "core/base/fileservice.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

namespace vel {

namespace {
// constinit makes this object ready before any dynamic initialization, so files() works during the
// static setup of other files.
constinit FileService g_systemFiles;
// Atomic so that a swap from a test and reads on other threads do not race.
std::atomic<FileService*> g_files{&g_systemFiles};

constexpr std::string_view kTemplateEnd = "XXXXXX";
}  // namespace

int FileService::open(const std::string& path, int flags, mode_t mode) {
  // O_CLOEXEC keeps descriptors from passing into programs started with exec.
  return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}

int FileService::createTemp(std::string& pathTemplate, mode_t mode) {
  // The template must end in XXXXXX, which is overwritten in place; on success pathTemplate names
  // the created file.
  if (!pathTemplate.ends_with(kTemplateEnd)) {
    errno = EINVAL;
    return -1;
  }
  // Not mkstemp: its files get mode 0600, and reading the umask to widen that races with
  // other threads that create files.
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // One generator per thread, so picking a character needs no lock.
  thread_local std::mt19937 random{std::random_device{}()};
  // sizeof counts the closing NUL, so minus 2 makes the last of the 62 characters the inclusive
  // upper bound.
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  const size_t at = pathTemplate.size() - kTemplateEnd.size();
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = at; i < pathTemplate.size(); ++i) pathTemplate[i] = kChars[pick(random)];
    // O_EXCL fails with EEXIST on a name already taken, so another name is tried; any other error
    // ends the attempts.
    const int fd = ::open(pathTemplate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;  // errno is EEXIST
}

ssize_t FileService::read(int fd, void* data, size_t size) {
  return ::read(fd, data, size);
}

ssize_t FileService::write(int fd, const void* data, size_t size) {
  return ::write(fd, data, size);
}

off_t FileService::seek(int fd, off_t offset, int whence) {
  return ::lseek(fd, offset, whence);
}

int FileService::truncate(int fd, off_t size) {
  return ::ftruncate(fd, size);
}

int FileService::sync(int fd) {
  return ::fsync(fd);
}

int FileService::syncFileSystem(int fd) {
  // Flushes the whole file system that holds fd, not just the file.
  return ::syncfs(fd);
}

int FileService::close(int fd) {
  return ::close(fd);
}

int FileService::rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}

int FileService::remove(const std::string& path) {
  return ::unlink(path.c_str());
}

int FileService::removeAt(int dirFd, const std::string& name, bool folder) {
  return ::unlinkat(dirFd, name.c_str(), folder ? AT_REMOVEDIR : 0);
}

int FileService::openAt(int dirFd, const std::string& name, int flags) {
  return ::openat(dirFd, name.c_str(), flags | O_CLOEXEC);
}

int FileService::listFolder(int dirFd, std::vector<FolderEntry>& entries) {
  // The listing reads through a descriptor of its own, so dirFd stays open and unmoved.
  const int listFd = ::dup(dirFd);
  if (listFd < 0) return -1;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    // Saved because close may change errno.
    const int error = errno;
    ::close(listFd);
    errno = error;
    return -1;
  }
  // Cleared only once the listing has opened, so a failure leaves the caller's entries as they
  // were.
  entries.clear();
  while (dirent* e = ::readdir(dir)) {
    const std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st {};
    // Symbolic links, even links to folders, count as not folders, as do entries whose stat fails,
    // for example ones removed meanwhile.
    const bool folder =
        ::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    entries.push_back({std::string(n), folder});
  }
  ::closedir(dir);
  return 0;
}

FileService& files() {
  return *g_files.load();
}

FileService& systemFiles() {
  return g_systemFiles;
}

// Goes through files(), so an installed test service applies; returns true when removed, false
// when nothing was there, and throws on any other error.
bool RemovePath(const std::string& path, bool folder) {
  if (files().removeAt(AT_FDCWD, path, folder) == 0) return true;
  const int error = errno;
  if (error == ENOENT) return false;
  throw std::filesystem::filesystem_error("cannot remove", path,
                                          std::error_code(error, std::generic_category()));
}

ScopedFileService::ScopedFileService(FileService& service)
    : m_previous(g_files.exchange(&service)) {}
ScopedFileService::~ScopedFileService() {
  g_files.store(m_previous);
}

// ---- FailingFileService -----------------------------------------------------------------

FailingFileService::FailingFileService(unsigned ops, int error, std::string pathPart)
    : m_ops(ops), m_error(error), m_pathPart(std::move(pathPart)) {}

bool FailingFileService::matches(const std::string& path) const {
  // An empty pathPart matches every path.
  return m_pathPart.empty() || path.find(m_pathPart) != std::string::npos;
}

bool FailingFileService::failsOn(unsigned op, const std::string& path) {
  if (!(m_ops & op) || !matches(path)) return false;
  ++m_failures;
  errno = m_error;
  return true;
}

bool FailingFileService::failsOn(unsigned op, int fd) {
  if (!(m_ops & op)) return false;
  {
    std::lock_guard lock(m_mutex);
    // Only descriptors that this service opened on a matching path can fail.
    if (!m_names.contains(fd)) return false;
  }
  ++m_failures;
  errno = m_error;
  return true;
}

void FailingFileService::noteFd(int fd, const std::string& path) {
  // Failed opens (a negative fd) and unmatched paths are not recorded.
  if (fd < 0 || !matches(path)) return;
  std::lock_guard lock(m_mutex);
  m_names[fd] = path;
}

int FailingFileService::open(const std::string& path, int flags, mode_t mode) {
  if (failsOn(kOpen, path)) return -1;
  const int fd = FileService::open(path, flags, mode);
  noteFd(fd, path);
  return fd;
}

int FailingFileService::createTemp(std::string& pathTemplate, mode_t mode) {
  if (failsOn(kCreateTemp, pathTemplate)) return -1;
  const int fd = FileService::createTemp(pathTemplate, mode);
  noteFd(fd, pathTemplate);
  return fd;
}

ssize_t FailingFileService::read(int fd, void* data, size_t size) {
  if (failsOn(kRead, fd)) return -1;
  return FileService::read(fd, data, size);
}

ssize_t FailingFileService::write(int fd, const void* data, size_t size) {
  if (failsOn(kWrite, fd)) return -1;
  return FileService::write(fd, data, size);
}

off_t FailingFileService::seek(int fd, off_t offset, int whence) {
  if (failsOn(kSeek, fd)) return -1;
  return FileService::seek(fd, offset, whence);
}

int FailingFileService::truncate(int fd, off_t size) {
  if (failsOn(kTruncate, fd)) return -1;
  return FileService::truncate(fd, size);
}

int FailingFileService::sync(int fd) {
  if (failsOn(kSync, fd)) return -1;
  return FileService::sync(fd);
}

int FailingFileService::syncFileSystem(int fd) {
  // syncFileSystem shares the kSync bit with sync.
  if (failsOn(kSync, fd)) return -1;
  return FileService::syncFileSystem(fd);
}

int FailingFileService::close(int fd) {
  // The descriptor is really closed and forgotten even when a failure is reported; errno is set
  // again afterwards, since the real close may overwrite it.
  const bool fails = failsOn(kClose, fd);
  {
    std::lock_guard lock(m_mutex);
    m_names.erase(fd);
  }
  const int r = FileService::close(fd);
  if (fails) errno = m_error;
  return fails ? -1 : r;
}

int FailingFileService::rename(const std::string& from, const std::string& to) {
  // A rename fails when either name matches.
  if (failsOn(kRename, matches(from) ? from : to)) return -1;
  return FileService::rename(from, to);
}

int FailingFileService::remove(const std::string& path) {
  if (failsOn(kRemove, path)) return -1;
  return FileService::remove(path);
}

int FailingFileService::removeAt(int dirFd, const std::string& name, bool folder) {
  // Only the name is matched, not the folder that dirFd stands for.
  if (failsOn(kRemove, name)) return -1;
  return FileService::removeAt(dirFd, name, folder);
}

int FailingFileService::openAt(int dirFd, const std::string& name, int flags) {
  if (failsOn(kOpenAt, name)) return -1;
  const int fd = FileService::openAt(dirFd, name, flags);
  noteFd(fd, name);
  return fd;
}

int FailingFileService::listFolder(int dirFd, std::vector<FolderEntry>& entries) {
  // dirFd fails only when it was opened through this service on a matching path.
  if (failsOn(kList, dirFd)) return -1;
  return FileService::listFolder(dirFd, entries);
}

}  // namespace vel
