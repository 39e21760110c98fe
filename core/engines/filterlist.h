// TFilterlist: the owning, ordered list of rules; its order is the evaluation order.
// Stored forms: the record file (filter.dat), the INI rule file, the text exchange form.
//
// Every load and save catches its errors, logs them and returns normally; a failed load keeps
// the rules read so far. Not thread safe: one list is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/engines/filter.h"

namespace vel {

class TMemIniFile;
class TBufStream;

// How loaded rules join the list.
enum TFilterMergeMode : int32_t {
  kMergeAppendAll = 0,
  kMergeReplace = 1,
  kMergeAppendNew = 2,
};

class TFilterlist {
 public:
  TFilterlist();
  ~TFilterlist();  // frees the rules from the last to the first
  TFilterlist(const TFilterlist&) = delete;
  TFilterlist& operator=(const TFilterlist&) = delete;

  bool LogDetails = false;

  // List operations.
  int Count() const { return static_cast<int>(m_items.size()); }
  TFilter* Items(int Index) const { return m_items.at(Index).get(); }
  TFilter* operator[](int Index) const { return Items(Index); }
  int Add(std::unique_ptr<TFilter> Rule);
  void Insert(int Index, std::unique_ptr<TFilter> Rule);
  void Delete(int Index);  // frees the rule
  std::unique_ptr<TFilter> Extract(int Index);
  // Puts Rule in place of the rule at Index (which is freed).
  void Replace(int Index, std::unique_ptr<TFilter> Rule);
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);
  int IndexOf(const TFilter* Rule) const;
  void Clear();

  std::unique_ptr<TFilterlist> Clone() const;
  int IndexOfExpression(const std::string& Text) const;
  int IndexOfName(const TFilter& Rule) const;
  void ClearResults();
  void SetLogDetails(bool Value);
  void buildheaditemcache(bool IncludeInactive);

  // Record form. The loads return false (after their log line) when the file could not be
  // read whole; a missing file reads as complete. savetofile returns false when writing
  // failed (the old file then stays).
  bool loadfromfile(const std::string& FileName, bool KeepExpired, bool IncludeInactive,
                    int32_t Mode);
  bool LoadFromStream(TBufStream& Stream, bool KeepExpired, bool IncludeInactive, int32_t Mode);
  bool savetofile(const std::string& FileName);
  // False (after its log line) when writing failed.
  bool SaveToStream(TBufStream& Stream);

  // INI form.
  void LoadFromIniFile(const std::string& FileName, bool KeepExpired, bool IncludeInactive,
                       int32_t Mode);
  void LoadFromIniStream(TMemIniFile& Ini, bool KeepExpired, bool IncludeInactive, int32_t Mode);
  void SaveToIniFile(const std::string& FileName);
  void SaveToIniStream(TMemIniFile& Ini);

  // Text exchange form.
  void ExportToFile(const std::string& FileName);
  void ImportFromFile(const std::string& FileName, int32_t Mode);

  // Group given to rules that expire while a list is loaded with KeepExpired.
  static constexpr const char* kExpiredGroup = "Expired Filters";

 private:
  // Expiry, inactive test and merge of one loaded rule.
  void mergeLoaded(std::unique_ptr<TFilter> Rule, bool KeepExpired, bool IncludeInactive,
                   int32_t Mode, TDateTime Now);
  size_t checked(int Index) const;

  std::vector<std::unique_ptr<TFilter>> m_items;
};

}  // namespace vel
