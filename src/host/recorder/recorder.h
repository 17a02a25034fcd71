// What a recording and a video share: the program runs headless on the
// virtual clock, the caller's key comes once `key_at_frame` frames were
// shown, and every displayed frame goes to `frame`. A progress line is kept on stderr when it
// is a terminal; Ctrl-C, SIGTERM or a hang-up ends the run after the frame in hand.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/common/signals.h"
#include "platform/machine.h"

// Thrown by a frame sink: the run stops and the message is reported.
struct RecorderFailure {
  std::string message;
};

// What the caller says of the run: the name its messages begin with, the
// key it types and when, and how many frames to expect.
struct RecorderRun {
  const char* program_name = "";  // messages are "<program_name>: ..."
  std::string key;                // DOS key bytes (see ScriptKeys), typed ...
  uint64_t key_at_frame = 0;      // ... once this many frames were shown
  uint64_t total_frames = 0;      // for the progress line; 0 when not known
};

struct Recorder {
  RecorderRun run;
  std::function<void(Machine&)> frame;
};

// For the whole of a recording or a video, ffmpeg's last word included:
// Ctrl-C, SIGTERM and a hang-up end it as in the window (255); SIGPIPE is
// ignored, so that ffmpeg's early end shows as EPIPE on its pipe.
struct RecorderSignals : SignalsScope {
  RecorderSignals();
};

// Needs RecorderSignals in place. The program's exit code; 1 after a
// failure (reported as one line "<program_name>: ..."), 255 after Ctrl-C,
// SIGTERM or a hang-up.
int RunRecorder(const Recorder& recorder, const std::function<void(Machine&)>& program);
