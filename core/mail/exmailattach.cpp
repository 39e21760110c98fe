/*
 * Reads, exports and deletes the by-value attachments of one mail item through its MAPI message.
 * GetCount reads the attachment table once and caches names and attachment numbers, with -1
 * meaning not yet read and -2 meaning the read failed. Deleting resets that cache. Exports copy
 * the attachment's data stream in chunks and succeed only when the bytes written equal the
 * stream's reported size. HandleMailAttachment reads a setting per file extension from the user
 * ini and deletes or exports attachments into a folder named by the current time.
 */
#include "core/mail/exmailattach.h"

#include <fcntl.h>

#include <filesystem>
#include <iostream>

#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"
#include "core/base/clock.h"
#include "core/base/datetime.h"
#include "core/base/fileservice.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/mail/headerobject.h"

namespace vel {

using namespace mailhost;

namespace {

constexpr size_t kCopyChunk = 8192;
constexpr size_t kMaxFileNameBytes = 200;
// The ini section is this prefix plus the extension with its dot, such as "ext.pdf".
constexpr std::string_view kAttachmentSectionPrefix = "ext";

std::shared_ptr<Message> messageOf(const std::shared_ptr<OutlookItem>& item) {
  // Turns a null item into an exception, so each caller's catch block handles it like any other
  // host failure.
  if (!item) throw HostError(E_POINTER, "no item");
  return MessageOf(*item);
}

}  // namespace

std::string UniqueFileName(const std::filesystem::path& folder, const std::string& name) {
  // If "a.txt" is taken, "a (2).txt", then "a (3).txt" and so on are tried until one is free. A
  // name whose only dot is at index 0, such as ".profile", counts as having no extension.
  if (!std::filesystem::exists(folder / name)) return name;
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  for (int n = 2;; ++n) {
    const std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
    if (!std::filesystem::exists(folder / candidate)) return candidate;
  }
}

std::string SafeAttachmentFileName(const std::string& name) {
  const size_t sep = name.find_last_of("/\\");
  // Keeps only the part after the last slash or backslash, then drops control characters.
  std::string base = sep == std::string::npos ? name : name.substr(sep + 1);
  std::erase_if(base, [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
  // Keeps the last 200 bytes rather than the first, so the extension survives the cut.
  if (base.size() > kMaxFileNameBytes) base = base.substr(base.size() - kMaxFileNameBytes);
  if (base.empty() || base == "." || base == "..") base = "attachment";
  return base;
}

TExMailAttach::TExMailAttach(std::shared_ptr<OutlookItem> item) : m_item(std::move(item)) {}

int TExMailAttach::GetCount() {
  // A failed read leaves -2 here, which is also returned until DeleteAttachmentById resets the
  // cache.
  if (m_count != -1) return m_count;
  m_count = 0;
  m_names.clear();
  try {
    const std::shared_ptr<Message> message = messageOf(m_item);
    std::shared_ptr<MAPITable> table;
    if (Failed(message->GetAttachmentTable(0, table)) || !table) throw HostError("no table");
    const SPropTagArray columns{PR_ATTACH_NUM, PR_ATTACH_FILENAME_A, PR_ATTACH_METHOD};
    SRowSet rows;
    if (Failed(HrQueryAllRows(*table, &columns, rows))) throw HostError("no rows");
    for (const SRow& row : rows.aRow) {
      // Column order follows the tag array above: 0 number, 1 file name, 2 method.
      if (row.lpProps.size() < 3) continue;
      const SPropValue& method = row.lpProps[2];
      // Only by-value attachments are listed, the same filter openFileAttachment applies when it
      // counts to n.
      if (method.isError() || method.l != static_cast<int32_t>(ATTACH_BY_VALUE)) continue;
      const SPropValue& name = row.lpProps[1];
      // An unreadable name is stored as empty so the entry keeps its index.
      m_names.push_back({name.isError() ? std::string() : name.bin, row.lpProps[0].l});
      ++m_count;
    }
  } catch (const std::exception&) {
    m_count = -2;
    m_names.clear();
  }
  return m_count;
}

std::string TExMailAttach::GetName(int i) {
  // When GetCount returned -2, every index fails this check and an empty name comes back.
  if (i < 0 || i >= GetCount()) return {};
  return m_names[i].name;
}

int TExMailAttach::FindAttachmentNumber(const std::string& name) {
  GetCount();
  for (const Entry& e : m_names) {
    // Case-insensitive, and the first of several equal names wins.
    if (AnsiSameText(e.name, name)) return e.number;
  }
  return -1;
}

std::shared_ptr<Attach> TExMailAttach::openFileAttachment(int n) {
  if (n < 0) return nullptr;
  const std::shared_ptr<Message> message = messageOf(m_item);
  std::shared_ptr<MAPITable> table;
  if (Failed(message->GetAttachmentTable(0, table)) || !table) return nullptr;
  const SPropTagArray columns{PR_ATTACH_NUM};
  SRowSet rows;
  if (Failed(HrQueryAllRows(*table, &columns, rows))) return nullptr;
  int index = 0;
  for (const SRow& row : rows.aRow) {
    if (row.lpProps.empty() || row.lpProps[0].isError()) continue;
    std::shared_ptr<Attach> attach;
    // Each attachment is opened to read its method, because only the table's number column was
    // queried here.
    if (Failed(message->OpenAttach(static_cast<ULONG>(row.lpProps[0].l), &iid::IAttachment,
                                   MAPI_BEST_ACCESS, attach)) ||
        !attach) {
      continue;
    }
    std::unique_ptr<SPropValue> method;
    if (Failed(HrGetOneProp(*attach, PR_ATTACH_METHOD, method)) || !method ||
        method->l != static_cast<int32_t>(ATTACH_BY_VALUE)) {
      continue;
    }
    // n counts by-value attachments in table order, not table rows.
    if (index++ == n) return attach;
  }
  return nullptr;
}

std::shared_ptr<Stream> TExMailAttach::openData(Attach& attach) {
  std::shared_ptr<Stream> stream;
  if (Failed(attach.OpenStream(PR_ATTACH_DATA_BIN, 0, stream))) return nullptr;
  return stream;
}

bool TExMailAttach::copyData(Attach& attach, const std::function<bool(const char*, size_t)>& out,
                             int64_t& written) {
  written = 0;
  const std::shared_ptr<Stream> data = openData(attach);
  if (!data) return false;
  STATSTG stat;
  // Without a size from Stat, the copy can never count as complete.
  const bool sized = Succeeded(data->Stat(stat, 0));
  char buffer[kCopyChunk];
  for (;;) {
    ULONG read = 0;
    // A failed read ends the loop like the end of data; the size check below then decides the
    // result.
    if (Failed(data->Read(buffer, sizeof buffer, &read)) || read == 0) break;
    if (!out(buffer, read)) return false;
    written += read;
  }
  // For a 10000-byte attachment, chunks of 8192 and 1808 bytes must both reach the sink, and
  // written must equal cbSize.
  return sized && static_cast<uint64_t>(written) == stat.cbSize;
}

bool TExMailAttach::SaveAttachmentToStream(int n, std::iostream& stream) {
  bool ok = false;
  try {
    const std::shared_ptr<Attach> attach = openFileAttachment(n);
    int64_t written = 0;
    if (attach)
      ok = copyData(
          *attach,
          [&](const char* data, size_t size) {
            // write returns the stream, and its bool value reports whether the write failed.
            return static_cast<bool>(stream.write(data, static_cast<std::streamsize>(size)));
          },
          written);
  } catch (const std::exception&) {
    ok = false;
  }
  // Errors are cleared and both positions rewound whether or not the copy worked, so the caller
  // can read the stream from the start.
  stream.clear();
  stream.seekg(0);
  stream.seekp(0);
  return ok;
}

bool TExMailAttach::exportAttach(Attach& attach, const std::string& fileName) {
  int64_t written = 0;
  // O_TRUNC overwrites an existing file of that name.
  const int fd = files().open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = copyData(
      attach,
      [&](const char* data, size_t size) {
        try {
          WriteAllToFd(fd, data, size, fileName);
          return true;
        } catch (const EFileError&) {
          return false;
        }
      },
      written);
  // The descriptor is closed even after a failed copy; a failed close also fails the export.
  ok = files().close(fd) == 0 && ok;
  std::error_code ec;
  // The size on disk must equal the bytes written; on error file_size gives a value that cannot
  // match.
  return ok && std::filesystem::file_size(fileName, ec) == static_cast<uintmax_t>(written) && !ec;
}

bool TExMailAttach::SaveAttachmentToFile(int n, const std::string& fileName) {
  try {
    const std::shared_ptr<Attach> attach = openFileAttachment(n);
    return attach && exportAttach(*attach, fileName);
  } catch (const std::exception&) {
    return false;
  }
}

bool TExMailAttach::ExportAttachmentById(int number, const std::string& fileName) {
  try {
    const std::shared_ptr<Message> message = messageOf(m_item);
    std::shared_ptr<Attach> attach;
    if (number < 0 ||
        Failed(message->OpenAttach(static_cast<ULONG>(number), &iid::IAttachment, MAPI_BEST_ACCESS,
                                   attach)) ||
        !attach) {
      return false;
    }
    return exportAttach(*attach, fileName);
  } catch (const std::exception&) {
    return false;
  }
}

bool TExMailAttach::ExportAttachment(const std::string& name, const std::string& fileName) {
  const int number = FindAttachmentNumber(name);
  return number >= 0 && ExportAttachmentById(number, fileName);
}

void TExMailAttach::DeleteAttachment(const std::string& name) {
  const int number = FindAttachmentNumber(name);
  if (number >= 0) DeleteAttachmentById(number);
}

void TExMailAttach::DeleteAttachmentById(int number) {
  // Reset first, so the next GetCount rereads the table even if the deletion fails.
  m_count = -1;
  try {
    const std::shared_ptr<Message> message = messageOf(m_item);
    const HRESULT r = message->DeleteAttach(static_cast<ULONG>(number), 0, nullptr, 0);
    if (Failed(r)) {
      Log("TExMailAttach.DeleteAttachmentById failed: " + std::to_string(r));
    }
    // The item is saved even when DeleteAttach reported failure; that failure is only logged.
    if (m_item) m_item->Save();
  } catch (const std::exception&) {
    Log("TExMailAttach.DeleteAttachmentById Exception");
  }
}

int64_t TExMailAttach::GetAttachmentSize(int n) {
  try {
    const std::shared_ptr<Attach> attach = openFileAttachment(n);
    if (!attach) return 0;
    const std::shared_ptr<Stream> data = openData(*attach);
    STATSTG stat;
    if (!data || Failed(data->Stat(stat, 0))) return 0;
    // Only the low 32 bits of the stream size are returned.
    return static_cast<int64_t>(stat.cbSize & 0xFFFFFFFFu);
  } catch (const std::exception&) {
    return 0;
  }
}

int64_t TExMailAttach::GetTotalSize() {
  int64_t total = 0;
  const int count = GetCount();
  // A failed GetCount returns -2, so the loop does not run and the total is 0.
  for (int n = 0; n < count; ++n) total += GetAttachmentSize(n);
  return total;
}

int TExMailAttach::GetNumber(int i) {
  if (i < 0 || i >= GetCount()) return -1;
  return m_names[i].number;
}

void HandleMailAttachment(std::shared_ptr<OutlookItem> item) {
  TExMailAttach view(item);
  struct Present {
    std::string name;
    int number;
  };
  std::vector<Present> present;
  const int count = view.GetCount();
  // Names and numbers are copied before any action, because deleting resets the view's cache and
  // later indices could point at other attachments; the actions below go by number only.
  for (int i = 0; i < count; ++i) present.push_back({view.GetName(i), view.GetNumber(i)});

  std::unique_ptr<TMemIniFile> ini;
  for (const Present& a : present) {
    const size_t dot = a.name.rfind('.');
    if (dot == std::string::npos) continue;
    // The ini is opened only once a name with an extension appears, and then reused.
    if (!ini) ini = OpenUserIni();
    // The extension starts at the last dot: "report.final.pdf" gives section "ext.pdf".
    const std::string section = std::string(kAttachmentSectionPrefix) + a.name.substr(dot);
    const int action = ini->ReadInteger(section, "extaction", 0);
    const bool secure = ini->ReadBool(section, "securetype", false);
    // Values 1, 2 and 3 mean delete, export, and export then delete; other positive values still
    // create the folder but do nothing else.
    if (action <= 0) continue;
    std::string exportFile;
    try {
      // Attachments handled within the same second share one folder; UniqueFileName keeps their
      // names apart.
      const std::filesystem::path folder = std::filesystem::path(GetDataFolder()) / kFilesFolder /
                                           FormatDateTime("yyyy-mm-dd hh-nn-ss", Now());
      std::filesystem::create_directories(folder);
      std::string exportName = SafeAttachmentFileName(a.name);
      // With securetype set, "run.exe" is saved as "run.exe.txt".
      if (secure) exportName += ".txt";
      exportFile = (folder / UniqueFileName(folder, exportName)).string();
      switch (action) {
        case 1:
          view.DeleteAttachmentById(a.number);
          break;
        case 2:
          if (!view.ExportAttachmentById(a.number, exportFile)) throw HostError("export failed");
          break;
        case 3:
          // Deleted only when the export is there whole.
          if (!view.ExportAttachmentById(a.number, exportFile)) throw HostError("export failed");
          view.DeleteAttachmentById(a.number);
          break;
        default:
          break;
      }
    } catch (const std::exception&) {
      // exportFile is still empty if the failure came before the name was built; the loop goes on
      // with the next attachment.
      Log("HandleMailAttachment export failed to expfn=" + exportFile);
    }
  }
}

}  // namespace vel
