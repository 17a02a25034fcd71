// What the environment tells about the terminal: its character set,
// whether it has colours and whether it can move its cursor.
#pragma once

#include "host/terminal.h"
#include "host/terminal_render.h"

TermCharset ChooseCharset(TerminalOptions::Charset requested);
TermColours ChooseColours(int out_fd);
// False when TERM is "dumb" or names a terminfo entry without cursor
// addressing; a TERM that is unset or unknown is taken to have it.
bool TerminalMovesCursor(int out_fd);
// TERM, or "" when unset.
const char* TerminalType();
