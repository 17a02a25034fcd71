// Text files in the current directory, with the run time's output check: the
// first failed create, write or close ends the program through RunError with
// the DOS error number (3 path not found, 5 access denied, 80 file exists,
// 101 disk write error, ...).
//
// A file never replaces anything. FileCreate makes a temporary of a random
// name in the file's directory, ".NAME.XXXXXXXX.tmp" (never a name a request
// could have: it begins with "." and does not end in ".req"); FileClose
// flushes it to the disk and links it into place under NAME, or, where
// anything at all has that name (a file, a directory, a symlink, a FIFO),
// under the first free name of NAME-2.EXT, NAME-3.EXT ... NAME-999.EXT. The
// link fails when the name exists, so two programs never take one name and
// a reader sees nothing or the whole file. Every failure removes the
// temporary; only a kill between create and close can leave one behind.
#pragma once

#include <string>
#include <string_view>

#include "platform/machine.h"

// The last number of a name's series: NAME-999.EXT.
inline constexpr int kLastInSeries = 999;

// Owns its descriptor and its temporary: a run-time error unwinds past
// FileClose, and neither must outlive the file.
struct TextFile {
  int fd = -1;
  std::string wanted;   // the name asked for, CP437
  std::string temp;     // the temporary's path on disk, while it is there
  std::string name;     // after FileClose: the name the file got, CP437
  std::string failure;  // after a run-time error: the file and the system's reason

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();
};

// Starts a new file that FileClose names `name` (CP437 bytes, in the current
// directory unless it holds a path) or the next free name of its series; a
// file that `f` still held is dropped first. On Linux the name is spelled
// through the CP437 glyph table, so a byte above 127 shows in a listing as
// the character a DOS screen shows.
void FileCreate(Machine& m, TextFile& f, std::string_view name);
void FileWrite(Machine& m, TextFile& f, std::string_view bytes);
// Carriage return and line feed.
void FileWriteLineEnd(Machine& m, TextFile& f);
// Flushes the file and gives it its name; f.name tells which.
void FileClose(Machine& m, TextFile& f);

// Number `n` of the series of `name` (CP437): `name` itself for 1, else
// "-n" before the extension (AB-Vorn.req, AB-Vorn-2.req, ...).
std::string SeriesName(std::string_view name, int n);

// The DOS error number for a POSIX errno value.
int DosErrorFromErrno(int err);
