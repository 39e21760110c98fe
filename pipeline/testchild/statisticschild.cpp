// Child of the statistics kill test: counts statistics the way the worker does and saves
// them as fast as it can, until it is killed.
//   statisticschild DATA_ROOT   (the data folder is DATA_ROOT/velmorant ol/)
// Each round counts every key of kSections x kKeys once; after its first saved round it
// creates DATA_ROOT/ready.
#include <fstream>

#include "core/base/killtestutil.h"
#include "pipeline/testchild/statisticskeys.h"
#include "pipeline/workerthread.h"

int main(int argc, char** argv) {
  const std::string root = vel::test::useChildDataRoot(argc, argv);
  if (root.empty()) return 2;
  auto worker = vel::TWorker::Create(true, nullptr, false);
  worker->Inihasbeenchanged();  // the month's statistics, with the counts on disk
  const std::vector<vel::StatIncrement> round =
      vel::killtest::statisticsRound(worker->Engines().Statistics->FileName());
  for (bool first = true;; first = false) {
    worker->ApplyStatistics(round);
    worker->SaveResults(true);
    if (first) std::ofstream(root + "/ready") << "1";
  }
}
