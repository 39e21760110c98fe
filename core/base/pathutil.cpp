/*
 * Implements the path helpers: splitting a name on '/' into folder, name and extension, and thin
 * std::filesystem wrappers that pass a std::error_code and so report errors as false, -1 or an
 * empty list rather than throwing. Deleting and renaming go through files(), the installed file
 * service, while existence, size and listing ask the file system directly. ListFolder filters
 * entries with MatchesMask, which lowers both sides and hands the mask to fnmatch with brackets
 * and backslashes escaped, then sorts the names without regard to case.
 */
#include "core/base/pathutil.h"

#include <fnmatch.h>

#include <filesystem>

#include "core/base/ansitext.h"
#include "core/base/fileservice.h"

namespace fs = std::filesystem;

namespace vel {

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string r(path);
  if (r.empty() || r.back() != '/') r += '/';
  return r;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  std::string r(path);
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

std::string ExtractFilePath(std::string_view fileName) {
  size_t p = fileName.rfind('/');
  // p + 1 keeps the delimiter: "/a/b.c" gives "/a/".
  return p == std::string_view::npos ? std::string() : std::string(fileName.substr(0, p + 1));
}

std::string ExtractFileName(std::string_view fileName) {
  size_t p = fileName.rfind('/');
  return std::string(p == std::string_view::npos ? fileName : fileName.substr(p + 1));
}

std::string ExtractFileExt(std::string_view fileName) {
  std::string name = ExtractFileName(fileName);
  // Searching only the name part keeps a dot in a folder, as in "/a.d/b", from counting as an
  // extension.
  size_t p = name.rfind('.');
  return p == std::string::npos ? std::string() : name.substr(p);
}

std::string ChangeFileExt(std::string_view fileName, std::string_view ext) {
  std::string name = ExtractFileName(fileName);
  size_t p = name.rfind('.');
  // The folder part is fileName less its name, so dots in folders are left alone.
  std::string base(fileName.substr(0, fileName.size() - name.size()));
  base += p == std::string::npos ? name : name.substr(0, p);
  base += ext;
  return base;
}

std::string WindowsPathToPosix(std::string_view path) {
  std::string r(path);
  for (char& c : r)
    if (c == '\\') c = '/';
  return r;
}

bool FileExists(const std::string& fileName) {
  std::error_code ec;
  return fs::is_regular_file(fileName, ec);
}

bool DirectoryExists(const std::string& folder) {
  std::error_code ec;
  return fs::is_directory(folder, ec);
}

bool ForceDirectories(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  // Success is judged by DirectoryExists afterwards, so a folder that was already there also gives
  // true.
  fs::create_directories(ExcludeTrailingPathDelimiter(folder), ec);
  return DirectoryExists(folder);
}

bool DeleteFile(const std::string& fileName) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder is removed like a file while a
  // real folder is refused.
  if (fs::is_directory(fs::symlink_status(fileName, ec))) return false;
  return files().remove(fileName) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return files().rename(from, to) == 0;
}

long long FileSize(const std::string& fileName) {
  std::error_code ec;
  auto s = fs::file_size(fileName, ec);
  // Any failed query, such as a missing file, gives -1.
  return ec ? -1 : static_cast<long long>(s);
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask == "*.*" || mask == "*") return true;
  std::string n = AnsiLowerCase(name), m = AnsiLowerCase(mask);
  // Brackets are literal in Windows masks.
  std::string escaped;
  for (char c : m) {
    if (c == '[' || c == ']' || c == '\\') escaped += '\\';
    escaped += c;
  }
  // With flags 0, a leading dot is matched by '*' like any other character.
  return fnmatch(escaped.c_str(), n.c_str(), 0) == 0;
}

std::vector<std::string> ListFolder(const std::string& folder, std::string_view mask,
                                    ListKind kind) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  // increment(ec) ends the loop on an iteration error instead of throwing.
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!MatchesMask(name, mask)) continue;
    std::error_code e2;
    // is_directory follows links; when it fails, e2 is set and the result is false, so the entry
    // counts as a file.
    bool isDir = it->is_directory(e2);
    if ((kind == ListKind::Files && isDir) || (kind == ListKind::Folders && !isDir)) continue;
    names.push_back(std::move(name));
  }
  AnsiSortText(names);
  return names;
}

}  // namespace vel
