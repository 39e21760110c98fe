// Files that become durable together: each file of a batch is written to a temporary file
// and renamed into place at once, so no reader and no process killed at any moment ever
// sees half of it, but none is synced on its own; Sync then brings every file of the batch
// to the disk with one sync of their file system (syncfs). For many small new files (the
// BLAST learning files) this costs one sync per batch instead of one per file.
//
// What a power cut before Sync can lose: the files of the batch. A new name may then be
// missing or name an empty or short file; a file replaced by the batch may likewise be left
// empty on file systems that do not order a rename after its data. Files that must never be
// left empty after a power cut are written with WriteFileAtomic, which syncs before the
// rename.
//
// Not thread-safe: one owner thread per batch.
#pragma once

#include <cstdint>
#include <string>

namespace vel {

class TSyncBatch {
 public:
  TSyncBatch() = default;
  // Syncs what is owed; a failure is logged.
  ~TSyncBatch();
  TSyncBatch(const TSyncBatch&) = delete;
  TSyncBatch& operator=(const TSyncBatch&) = delete;

  // A file of the batch has been renamed into place in folder (its file system is synced).
  void Added(const std::string& Folder);
  // Files added since the last sync.
  int Owed() const { return m_owed; }
  // Monotonic millisecond tick of the first file owed (meaningless when nothing is owed).
  int64_t OwedSinceMs() const { return m_owedSince; }
  // One sync of the file system of the batch's files; nothing when nothing is owed. False
  // when the sync failed (the files stay as they are; the batch is cleared either way).
  bool Sync();

 private:
  std::string m_folder;  // a folder on the file system of the owed files
  int m_owed = 0;
  int64_t m_owedSince = 0;
};

}  // namespace vel
