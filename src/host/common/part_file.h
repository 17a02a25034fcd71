// A file written whole under a temporary name beside its target, then put in
// place in one step: a reader never sees half a file, and a crash leaves at
// most the temporary file.
//
// The temporary file is made new (never through a symlink, never one that
// was there) under a random name, so that nobody can plant it in advance. A
// file that stood at the target when the temporary was made is replaced; a
// file that appeared at the target since is never replaced.
#pragma once

#include <sys/types.h>

#include <string>

struct PartFile {
  std::string path;       // the target
  std::string part;       // the temporary name; "" when none is held
  int fd = -1;            // open for writing until PartPlace or PartDiscard
  bool replaces = false;  // something stood at the target at PartCreate
  dev_t dev = 0;          // and which
  ino_t ino = 0;
};

// Makes "PATH.<16 random hex digits>.part". "" or the reason (a directory at
// the target is refused with EISDIR's text).
std::string PartCreate(PartFile& f, const std::string& path);
// Closes the temporary file and puts it at the target; on failure the
// temporary file is removed. "" or the reason.
std::string PartPlace(PartFile& f);
// Closes and removes the temporary file, if one is held.
void PartDiscard(PartFile& f);
