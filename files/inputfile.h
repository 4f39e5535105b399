// A log opened for reading, on every platform: what it promises, refuses
// and leaves to its caller. Each platform's own in inputfile_posix.cpp and
// inputfile_windows.cpp. Not the writing of files (replacefile.h).
#pragma once

#include <cstddef>
#include <string>

#include "filestate.h"
#include "systemfile.h"

namespace norvane {

// A log opened for reading. Anything but a regular file (a folder, a device,
// a pipe) and files of the kernel's pseudo file systems (proc, sysfs and
// the like) are refused, so that a run can neither hang nor read without
// end.
class TInputFile {
 public:
  // Throws "Cannot open file %s". With `shutOutWriters`, other writers
  // are shut out as below.
  explicit TInputFile(const std::string& path, bool shutOutWriters = false);
  ~TInputFile();
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  // Reads up to `size` bytes; 0 at the end. Throws "Cannot open file %s"
  // when the system fails the read.
  std::size_t Read(char* buffer, std::size_t size);

  // How the file stood when it was opened.
  const TFileState& State() const { return state_; }
  // Who may do what with it, as far as the platform tells (see
  // TFileAccess); on POSIX systems the set-id bits are left out.
  const TFileAccess& Access() const { return access_; }
  // The system's handle of the file being read (kNoFile once closed), for
  // the file replacer's copy of it: read with offsets of its own, so the
  // reading goes on where it was.
  TSystemFile SystemFile() const { return file_; }

  // Other writers are shut out, when asked, where the system allows it: on
  // Linux the file is opened under a read lease, so that a program opening it for
  // writing, or truncating it, must wait for the lease to be given back.
  // It is given back at once, in the signal that tells of the writer, and
  // the file then counts as changed. A file open for writing elsewhere is
  // waited for, up to TRunLock::kWaitMilliseconds: held by a run
  // overwriting it in place (runlock.h), it is refused at once ("Cannot
  // open file %s: another run is rewriting this log"); once the writer is
  // gone, it is read as it then stands; still open, not held, it is refused
  // ("Cannot open file %s: another program has it open for writing"). So is
  // one a run is overwriting in place under its lease (another run is
  // rewriting this log). Where no lease can be had
  // (not the file's owner, a file system without leases) the file is read
  // without one. On Windows the file is shared with readers only, asked or
  // not: no writer gets in while it is open, none holding it open for
  // writing lets it be opened, and there is no lease to break.
  bool HoldsLease() const { return leased_; }
  // A writer came since the file was opened: the lease was given back.
  bool LeaseBroken() const;
  // As LeaseBroken, and also while the signal telling of a writer is still
  // held back.
  bool BreakUnderway() const;
  // Gives the lease back and closes the file, as before this process opens
  // it for writing: on Linux the rewrite in place then holds a lease of its
  // own while it overwrites the file; on Windows the new log can take its
  // name (reading the file to its end closes it too). Nothing is read after.
  void ReleaseLease();

 private:
  std::string path_;
  TSystemFile file_ = kNoFile;
  bool leased_ = false;
  TFileState state_;
  TFileAccess access_;
};

}  // namespace norvane
