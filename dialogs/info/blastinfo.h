// Tfblastinfo: the words of the BLAST database (lsf/blast.dat) that speak most strongly for
// spam and for good mail, with the database's message counts. The grid is filled a moment
// after the window appears (the database is read then), at most 1000 words per side: spam
// words are those of probability 0.9 and above, ham words those below 0.6, each side in
// order of interest (|p - 0.5|, largest first). GUI thread only.
#pragma once

#include <cstdint>

#include "dialogs/base/parentedwnd.h"

class QLabel;
class QTimer;

namespace vel {

class TStringAlignGrid;

constexpr int kBlastInfoFormId = 3000;
// Data rows of each side.
constexpr int kBlastInfoRows = 1000;

class Tfblastinfo : public TParentedFormBase {
  Q_OBJECT

 public:
  explicit Tfblastinfo(std::uintptr_t parentWindow);

  TStringAlignGrid* sgdata() const { return m_grid; }
  QLabel* lbbinfo() const { return m_info; }
  // Reads the database and fills the grid (the timer's tick).
  void Fill();

 signals:
  void Filled();

 protected:
  void CreateControls() override;
  void FormCreate() override;

 private:
  QLabel* m_info = nullptr;
  TStringAlignGrid* m_grid = nullptr;
  QTimer* m_showdelay = nullptr;
};

// The window over the owner window, modal.
void ShowBlastInfo(std::uintptr_t Owner);

}  // namespace vel
