// The sixel terminal host: the frame buffer drawn as sixel graphics in the
// caller's terminal at every displayed frame, on the real clock as in the
// window; keys through the terminal's key decoder.
#pragma once

#include <functional>
#include <string>

#include "host/sixel/sixel_frame.h"
#include "host/terminal/terminal.h"

// The largest scale that shows the 320 x 200 picture in `width` x `height`
// terminal pixels, pixels 1.2 times as tall as wide as near as whole pixels
// allow (5 x 6 exactly, 4 x 5, 3 x 4; 2 x 2 and 1 x 1 square); false when
// even 1 x 1 does not fit.
bool SixelFit(int width, int height, SixelScale& scale);

// Where the picture goes on a terminal of `columns` x `rows` cells of
// cell_w x cell_h pixels: the largest scale that fits above the last row
// (an image reaching it would scroll the screen), centred on cells. False
// when it does not fit.
bool SixelPlace(int columns, int rows, int cell_w, int cell_h, SixelPlacement& at);

// "advert: the picture needs a terminal of at least 33x11 characters; this one is 30x10"
std::string SixelSizeLine(const char* program_name, int columns, int rows, int cell_w, int cell_h);

inline constexpr char kNoSixelLine[] = ": this terminal shows no sixel graphics";

// Runs `program` on a fresh machine shown on the terminal of `options`
// (in_fd, out_fd, link, typed_ahead, program_name, farewell; fixed_screen:
// the size is the one the link told, or 80 x 24). Returns the exit code: the program's,
// 1 for a terminal without sixel or too small, 255 for a break or a caller
// who went. The terminal is restored on every path out.
int RunOnSixelTerminal(const TerminalOptions& options,
                       const std::function<void(Machine&)>& program);
