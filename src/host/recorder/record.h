// Recording: every displayed frame written as an indexed PNG into a folder
// that was empty or new, 000000.png on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/recorder/recorder.h"
#include "platform/machine.h"

struct RecordOptions {
  std::string directory;
  RecorderRun run;
};

int RunRecording(const RecordOptions& options, const std::function<void(Machine&)>& program);
