// The ffmpeg program as the video's encoder: its command line for each kind,
// and the process, fed through a pipe that never holds up a signal, with its
// chatter kept to its last lines.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/recorder/video.h"

// The last lines ffmpeg wrote, in bounded memory whatever it writes: a line
// is cut at kLogLineBytes, and only the last kLogLines are kept.
inline constexpr int kLogLines = 6;
inline constexpr size_t kLogLineBytes = 300;

struct FfmpegLog {
  std::vector<std::string> lines;  // oldest first
  std::string line;                // the one being written
  bool cut = false;                // `line` reached its cap
};

// '\n' and '\r' end a line; empty lines are dropped.
void LogTake(FfmpegLog& log, std::string_view bytes);
// Each line kept, the unfinished one too, as "\n  line".
std::string LogTail(const FfmpegLog& log);

// ffmpeg's whole command line, argv[0] included; the output is given with
// the "file:" prefix, so that no name is taken for an option.
std::vector<std::string> FfmpegArguments(VideoKind kind, const std::string& output);

struct Ffmpeg {
  pid_t pid = -1;  // also its process group
  int pidfd = -1;
  int input = -1;  // non-blocking
  int log = -1;    // non-blocking
  FfmpegLog tail;
};

// Starts `program` with `args` (argv[0] included), `output_fd` as its
// descriptor 3, in a process group of its own. "" or the reason.
std::string FfmpegStart(Ffmpeg& f, const std::string& program, const std::vector<std::string>& args,
                        int output_fd);
// Writes all of `bytes`, reading its log meanwhile; false when ffmpeg no
// longer reads (it ended) or when an End signal came.
bool FfmpegSend(Ffmpeg& f, const uint8_t* bytes, size_t size);
// Ends its input and waits for it to end; with `stop`, or when an End signal
// comes meanwhile, its group is asked to end and killed after a short grace.
// "" when it ended well, else why not: "ffmpeg failed:" and its last lines,
// or how it ended when it said nothing.
std::string FfmpegFinish(Ffmpeg& f, bool stop);
