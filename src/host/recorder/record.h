// Recording: every displayed frame written as an indexed PNG into a folder
// that was empty or new, 000000.png on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/machine.h"

struct RecordOptions {
  std::string directory;
  uint64_t key_at_frame = 700;
  uint64_t total_frames = 0;  // for the progress line
};

int RunRecording(const RecordOptions& options, const std::function<void(Machine&)>& program);
