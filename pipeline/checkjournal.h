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
// folder may not have happened yet). A record without its commit line belongs to a check
// whose save did not happen; its key is checked again.
//
// File format (data folder, one line per entry, LF, appended; a last line without LF is a
// torn write, cut off when the file is read). Bytes below 0x20, 0x7F and "%=@" inside
// fields are written as "%" and two hex digits:
//   R <TAB> key <TAB> move (0/1) { <TAB> "@" file | <TAB> section "=" name }   a record
//   C <TAB> key                                                    its commit
//   W <TAB> file <TAB> hash                       that file is being written (FNV-1a 64)
//   D <TAB> key <TAB> move (0/1)      a committed record that is counted (after compaction)
//
// Not thread-safe: the worker thread alone uses it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vel {

// Name of the journal in the data folder.
constexpr const char* kCheckJournal = "checkjournal.ent";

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

  // What the last run left.
  struct Recovery {
    // Increments of committed checks that the statistics files may not hold yet.
    std::vector<StatIncrement> Unapplied;
    // Keys of committed checks, in file order, and whether a move may still be owed.
    std::vector<std::pair<std::string, bool>> Finished;
  };
  // Reads the file once (a missing file is empty).
  Recovery Read();

  // A check is about to save its results (Move: spam that goes to the spam folder).
  // Raises EFileError when the record cannot be written.
  void Begin(const std::string& Key, bool Move, const std::vector<StatIncrement>& Increments);
  // The save of the last record succeeded. Raises EFileError.
  void Commit(const std::string& Key);
  // A check without save (the message was not judged): a committed record at once.
  void Record(const std::string& Key, const std::vector<StatIncrement>& Increments);
  // A statistics file is about to be written with Text (before the write), and has been
  // written (after it).
  void BeforeWrite(const std::string& File, const std::string& Text);
  void Written(const std::string& File);
  // Rewrites the file keeping committed records not yet counted and those whose key is still
  // queued. Called after pending.ent was rewritten.
  void Compact(const std::function<bool(const std::string&)>& StillQueued);

  // Records in memory (for tests).
  size_t RecordCount() const { return m_records.size(); }
  const std::string& FileName() const { return m_fileName; }

 private:
  struct Entry {
    std::string Key;
    bool Move = false;
    std::vector<StatIncrement> Increments;  // not yet known to be in their files
    bool Committed = false;
  };
  void append(const std::string& Line);
  static std::string recordLine(const Entry& E);

  const std::string m_fileName;
  std::vector<Entry> m_records;
  bool m_dirty = false;  // the file holds lines that a compaction would drop
};

}  // namespace vel
