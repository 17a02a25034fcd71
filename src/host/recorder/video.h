// Video: the displayed frames piped raw, as they are made, to the ffmpeg
// program, which writes an MP4 to share, a lossless MKV to keep, or a GIF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/recorder/recorder.h"
#include "platform/machine.h"

enum class VideoKind { kUnknown, kMp4, kMkv, kGif };

// By the file name's extension, in any case.
VideoKind VideoKindOf(std::string_view path);

struct VideoOptions {
  std::string path;
  RecorderRun run;
};

// The program's exit code, with the video complete under `path`; otherwise
// no file is left: 1 after a failure (said why), 255 after Ctrl-C, SIGTERM
// or a hang-up, within a second whatever ffmpeg does.
int RunVideo(const VideoOptions& options, const std::function<void(Machine&)>& program);
