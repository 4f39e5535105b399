#pragma once

#include <string>
#include <vector>

#include "stamp.h"

namespace norvane {

// What a run met that its count does not tell, in the words of each front
// end: norvane-cli writes English lines to standard error, the window adds
// a Russian paragraph to its count message, or shows its own message when
// nothing was changed. Both read the same outcome by the same rules:
//
// - in either mode, records left alone (LeftAlone) and a record cut short
//   by the end of the file (CutShort);
// - by lines, a header end sharing its line (HeaderEndInLine), records
//   spread over several lines (SpreadRecords) and lines holding several
//   records (MultiRecordLines), with a hint that ADIF's rules read such a
//   file.
//
// `adifRecords`: the run read the file by ADIF's rules.

// norvane-cli: one line each, without the program's and the file's names.
// Empty when there is nothing to tell.
std::vector<std::string> ConsoleNotes(const TApplyOutcome& outcome, bool adifRecords);

// norvane-cli: why a file without a header end was not stamped.
std::string ConsoleNoHeader(const TApplyOutcome& outcome, bool adifRecords);

// The window: the second paragraph of the count message, its lines joined
// by "\n"; empty when there is nothing to tell.
std::string WindowNotes(const TApplyOutcome& outcome, bool adifRecords);

// The window: the message of a run that changed nothing for want of a
// header end, and why.
std::string WindowNothingChanged(const TApplyOutcome& outcome, bool adifRecords);

}  // namespace norvane
