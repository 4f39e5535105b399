// The next run's rule for waiting backups a run cut short left (see
// cutshort.h), on every platform.
#include "cutshort.h"

#include <cstddef>

namespace norvane {

std::vector<TStagedBackupStep> DecideStagedBackups(const std::vector<TStagedBackupFound>& found) {
  using TRepeats = TStagedBackupFound::TRepeats;
  std::size_t differing = 0;
  for (const TStagedBackupFound& f : found) differing += f.runs && f.repeatsTheLog != TRepeats::Yes ? 1 : 0;
  std::vector<TStagedBackupStep> steps;
  steps.reserve(found.size());
  for (const TStagedBackupFound& f : found) {
    if (!f.runs) {
      steps.push_back(TStagedBackupStep::Ignore);
    } else if (f.repeatsTheLog == TRepeats::Yes) {
      steps.push_back(TStagedBackupStep::Remove);
    } else if (f.repeatsTheLog == TRepeats::No && differing == 1) {
      steps.push_back(TStagedBackupStep::PutInPlace);
    } else {
      steps.push_back(TStagedBackupStep::LeaveAlone);
    }
  }
  return steps;
}

}  // namespace norvane
