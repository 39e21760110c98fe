// The BLAST database builder and the rater (Paul Graham's method).
//
// Each object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/engines/blastbase.h"

namespace vel {

inline constexpr const char* kBlastDatabaseFile = "blast.dat";

// A database (mode 3) built from the learning files of a spam and a ham folder.
class TBlastWordlistBuilder : public TSimpleBlastBase {
 public:
  // Both folders end with '/'. Files that cannot be read completely are skipped.
  TBlastWordlistBuilder(const std::string& SpamFolder, const std::string& HamFolder);
};

// A rater: the inherited word list is the loaded database; msg is the message to rate.
class TBlastRaterAbstract : public TSimpleBlastBase {
 public:
  TBlastRaterAbstract();
  ~TBlastRaterAbstract() override;

  bool ExplainTokens = false;
  // Lines word=value of the last analysis with ExplainTokens (empty before).
  std::vector<std::string> Explanation;
  TSimpleBlast msg;
  bool MessageDirty = true;
  bool DatabaseDirty = true;
  long double SpamProbability = 0;
  long double HamProbability = 0;

  // Loads what is needed and analyses when dirty; the spam probability 0..1.
  long double GetSpamProbability();
  // -1..1: (spam - ham) / (spam + ham), 0 when both are 0.
  long double GetRating();

  virtual void prepare() = 0;
  virtual void analyse() = 0;
  void Changed() override;

 private:
  void update();
};

class TBlastRaterPaulGraham : public TBlastRaterAbstract {
 public:
  TBlastRaterPaulGraham();

  int32_t MaxWords = 16;

  // The spam probability of one database word (h, s counts; nham, nspam messages).
  static double WordProbability(int32_t HamCount, int32_t SpamCount, int32_t HamMessages,
                                int32_t SpamMessages);
  // Probability of a message word that the database does not know.
  static constexpr double kUnknownWordProbability = 0.4;
  // Probability of a rare word (2h + s below kMinOccurrence).
  static constexpr double kRareWordProbability = 0.2;
  static constexpr int64_t kMinOccurrence = 5;

  void prepare() override;
  void analyse() override;

 private:
  // The loaded database lacks spam or ham messages: every rating is 0.5.
  bool m_neutral = false;
};

}  // namespace vel
