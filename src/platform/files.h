// Text files in the current directory, with the run time's output check: the
// first failed create, write or close ends the program through RunError with
// the DOS error number (3 path not found, 5 access denied, 101 disk write
// error, ...).
#pragma once

#include <string_view>

#include "platform/machine.h"

// Owns its descriptor: a run-time error unwinds past FileClose, and the
// descriptor must not outlive the file.
struct TextFile {
  int fd = -1;

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();
};

// Creates or truncates `name` (CP437 bytes) in the current directory; a file
// that `f` still held is closed first, unchecked. On
// Linux the name is spelled through the CP437 glyph table, so a byte above
// 127 shows in a listing as the character a DOS screen shows.
void FileCreate(Machine& m, TextFile& f, std::string_view name);
void FileWrite(Machine& m, TextFile& f, std::string_view bytes);
// Carriage return and line feed.
void FileWriteLineEnd(Machine& m, TextFile& f);
void FileClose(Machine& m, TextFile& f);

// The DOS error number for a POSIX errno value.
int DosErrorFromErrno(int err);
