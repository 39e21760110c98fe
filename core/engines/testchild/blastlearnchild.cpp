// Child of the BLAST kill test: learns the messages of learntexts.h as ham over and over,
// alternating their two versions, through the BLAST thread's job steps, until it is killed.
//   blastlearnchild DATA_ROOT   (the data folder is DATA_ROOT/velmorant ol/)
// After its first full round it creates DATA_ROOT/ready.
#include <fstream>

#include "core/base/killtestutil.h"
#include "core/engines/testchild/learntexts.h"

int main(int argc, char** argv) {
  const std::string root = vel::test::useChildDataRoot(argc, argv);
  if (root.empty()) return 2;
  vel::TBlastThread blast;  // never started: its steps run here
  for (int round = 0;; ++round) {
    for (int i = 0; i < vel::killtest::kIds; ++i)
      blast.AddJob(std::string(1, vel::kBlastJobLearnHam) + vel::killtest::learnId(i),
                   vel::killtest::learnText(round % 2, i));
    while (blast.RunOneJob()) {
    }
    if (round == 0) std::ofstream(root + "/ready") << "1";
  }
}
