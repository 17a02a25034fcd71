// Recording: runs a program headless on the virtual clock and writes every
// displayed frame as an indexed PNG.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/machine.h"

struct RecordOptions {
  std::string directory;
  uint64_t key_at_frame = 700;
};

int RunRecording(const RecordOptions& options, const std::function<void(Machine&)>& program);
