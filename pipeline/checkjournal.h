// The check journal: what a kill between a message's check and the writing of the
// statistics would otherwise lose or count twice. Before a check's results are saved, its
// statistics increments are appended as a record (with the message key); once the save
// succeeded a commit line follows. Before a statistics file is written, a line names the
// file and a hash of its new content: when the file holds that content at the next start,
// every committed record before the line is counted in it; when it does not, the write
// never happened.
//
// At the next start the worker reads the file: what committed records still owe to a
// statistics file is counted now, and the keys of committed records (still in pending.ent)
// are not checked a second time, only finished (a spam message whose move to the spam
// folder may not have happened yet). A key whose last record has no commit line may have
// been killed right after its save: the record holds the processed stamp that the save
// writes, and the message tells whether it carries it (then the check is counted and
// finished) or not (then it is checked again).
//
// File format (data folder, one line per entry, LF, appended; a last line without LF is a
// torn write, cut off when the file is read). Bytes below 0x20, 0x7F and "%=@" inside
// fields are written as "%" and two hex digits:
//   R <TAB> key <TAB> move (0/1) <TAB> stamp { <TAB> "@" file | <TAB> section "=" name }
//                                     a record (stamp: what the save writes, "-" a deletion)
//   C <TAB> key                                                    its commit
//   W <TAB> file <TAB> hash                       that file is being written (FNV-1a 64)
//   D <TAB> key <TAB> move (0/1)      a committed record that is counted (after compaction)
//
// Not thread-safe: the worker thread alone uses it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/base/appendfile.h"

namespace vel {

// Name of the journal in the data folder.
constexpr const char* kCheckJournal = "checkjournal.ent";
// Stamp of a record whose results are the message's deletion.
constexpr const char* kDeletionStamp = "-";

// One statistics increment: key Name of Section in the ini file File.
struct StatIncrement {
  std::string File;
  std::string Section;
  std::string Name;
  bool operator==(const StatIncrement&) const = default;
};

class CheckJournal {
 public:
  explicit CheckJournal(std::string FileName);
  CheckJournal(const CheckJournal&) = delete;
  CheckJournal& operator=(const CheckJournal&) = delete;

  // A check that may have saved its results just before the end: its record.
  struct Unsure {
    std::string Key;
    bool Move = false;
    std::string Stamp;
    std::vector<StatIncrement> Increments;
    bool operator==(const Unsure&) const = default;
  };
  // What the last run left.
  struct Recovery {
    // Increments of committed checks that the statistics files may not hold yet.
    std::vector<StatIncrement> Unapplied;
    // Keys whose last check committed, in file order, and whether a move may still be owed.
    std::vector<std::pair<std::string, bool>> Finished;
    // Keys whose last check has no commit line.
    std::vector<Unsure> Uncommitted;
  };
  // Reads the file once (a missing file is empty).
  Recovery Read();

  // A check is about to save its results (Move: spam that goes to the spam folder; Stamp:
  // the processed stamp the save writes, kDeletionStamp when the message is deleted).
  // Raises EFileError when the record cannot be written.
  void Begin(const std::string& Key, bool Move, const std::string& Stamp,
             const std::vector<StatIncrement>& Increments);
  // The save of the last record succeeded. Raises EFileError.
  void Commit(const std::string& Key);
  // A check without save (the message was not judged): a committed record at once.
  void Record(const std::string& Key, const std::vector<StatIncrement>& Increments);
  // A statistics file is about to be written with Text (before the write), and has been
  // written (after it).
  void BeforeWrite(const std::string& File, const std::string& Text);
  void Written(const std::string& File);
  // Rewrites the file keeping committed records not yet counted, and those whose key is
  // still queued (with the uncommitted ones read at the start). Called after pending.ent was
  // rewritten.
  void Compact(const std::function<bool(const std::string&)>& StillQueued);

  // Records in memory (for tests).
  size_t RecordCount() const { return m_records.size(); }
  const std::string& FileName() const { return m_fileName; }

 private:
  struct Entry {
    std::string Key;
    bool Move = false;
    std::string Stamp;
    std::vector<StatIncrement> Increments;  // not yet known to be in their files
    bool Committed = false;
    bool Unsure = false;  // read without commit line: kept while its key is queued
  };
  void append(const std::string& Line);
  static std::string recordLine(const Entry& E);

  const std::string m_fileName;
  AppendFile m_file;  // kept open for appending; closed before the file is cut or replaced
  std::vector<Entry> m_records;
  bool m_dirty = false;  // the file holds lines that a compaction would drop
};

}  // namespace vel
