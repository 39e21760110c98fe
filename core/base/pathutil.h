// Path and file helpers over std::filesystem. Paths are byte strings with '/' as
// delimiter; folder names end in '/' where the system's texts end in a backslash.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vel {

std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
// Folder part with its trailing '/' ("" when there is none).
std::string ExtractFilePath(std::string_view fileName);
std::string ExtractFileName(std::string_view fileName);
// Extension with its dot ("" when none).
std::string ExtractFileExt(std::string_view fileName);
std::string ChangeFileExt(std::string_view fileName, std::string_view ext);
// A path written the Windows way (backslashes) as a POSIX path.
std::string WindowsPathToPosix(std::string_view path);

bool FileExists(const std::string& fileName);
bool DirectoryExists(const std::string& folder);
// Creates the folder with all missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& folder);
bool DeleteFile(const std::string& fileName);
bool RenameFile(const std::string& from, const std::string& to);
// Size in bytes, -1 when missing.
long long FileSize(const std::string& fileName);

// Case-insensitive wildcard match ('*', '?'); "*.*" and "*" match every name.
bool MatchesMask(std::string_view name, std::string_view mask);

enum class ListKind { Files, Folders, Both };
// Names (not paths) in folder matching mask, sorted without regard to case. Symbolic links
// are listed by what they point to, with ListKind::Files counting broken ones as files.
// Missing folders give an empty list.
std::vector<std::string> ListFolder(const std::string& folder, std::string_view mask = "*",
                                    ListKind kind = ListKind::Files);

}  // namespace vel
