// What the environment tells about the terminal: its character set and
// whether it has colours.
#pragma once

#include "host/terminal/terminal.h"
#include "host/terminal/terminal_render.h"

TermCharset ChooseCharset(TerminalOptions::Charset requested);
TermColours ChooseColours(int out_fd);
