#!/usr/bin/env python3
"""The title picture of vorn-ask: draws it and writes it as a BIN file.

    tools/title_art.py src/request/title_picture.bin
    tools/title_art.py --preview title.ppm src/request/title_picture.bin

The first form writes the picture (12 rows of 80 cells, two bytes a cell:
character, attribute). The second reads a BIN and renders it as a PPM at the
VGA's 8x16 cell size, to look at (ImageMagick turns it into a PNG).

The letters are drawn below as bitmaps of square pixels, two to a text row,
and coloured by pixel row; each cell then becomes a half block. Only the
colours that a half block can pair on this palette are used: on magenta
only light magenta, on grey only grey, light magenta and white.
"""
import re
import sys
from pathlib import Path

FULL, TOP, BOTTOM, LEFT, RIGHT = 0xDB, 0xDF, 0xDC, 0xDD, 0xDE
LIGHT, MEDIUM, DARK, SQUARE = 0xB0, 0xB1, 0xB2, 0xFE

ROWS, COLS = 12, 80
BLANK = (0x20, 0x07)

LETTERS = {
    "V": """
####......####
####......####
####......####
.####....####.
.####....####.
.####....####.
..####..####..
..####..####..
..####..####..
...########...
...########...
....######....
....######....
.....####.....
""",
    "O": """
..##########..
.############.
####......####
####......####
####......####
####......####
####......####
####......####
####......####
####......####
####......####
####......####
.############.
..##########..
""",
    "R": """
###########...
############..
####.....####.
####......####
####......####
####.....####.
############..
###########...
####....####..
####.....####.
####.....####.
####......####
####......####
####......####
""",
    "N": """
####......####
#####.....####
######....####
#######...####
########..####
####.####.####
####..########
####...#######
####....######
####.....#####
####......####
####......####
####......####
####......####
""",
}

# Each text row of the letters: the cell that fills it, and the colours of
# its upper and lower half where a letter's edge cuts the cell. Chrome white
# runs into grey, light magenta and magenta, dithered with the shades.
LETTER_ROWS = [
    ((FULL, 0x0F), 15, 15),
    ((MEDIUM, 0x7F), 15, 7),
    ((FULL, 0x77), 7, 7),
    ((MEDIUM, 0x7D), 7, 13),
    ((FULL, 0x0D), 13, 13),
    ((MEDIUM, 0x5D), 13, 5),
    ((DARK, 0x05), 5, 5),
]

LETTER_ROW = 0      # first text row of the letters (0-based)
LETTER_COL = 7      # first column of the V
LETTER_GAP = 3
BAND_ROW = 9        # the lettering band
SHADOW = 8


def letter_mask():
    """Pixels of the four letters: {(column, pixel row)}; two pixel rows a
    text row."""
    mask = set()
    col = LETTER_COL
    for name in "VORN":
        rows = LETTERS[name].strip().splitlines()
        for y, line in enumerate(rows):
            for x, ch in enumerate(line):
                if ch == "#":
                    mask.add((col + x, LETTER_ROW * 2 + y))
        col += len(rows[0]) + LETTER_GAP
    return mask


def half(colour_upper, colour_lower):
    """A cell with one half lit, or both in different colours."""
    if not colour_lower:
        return TOP, colour_upper
    if not colour_upper:
        return BOTTOM, colour_lower
    for fg, bg, ch in ((colour_upper, colour_lower, TOP), (colour_lower, colour_upper, BOTTOM)):
        if bg in (5, 7):
            return ch, bg << 4 | fg
    raise ValueError(f"no cell shows {colour_upper} over {colour_lower}")


def draw_letters(cells):
    mask = letter_mask()
    shadow = {(x + 1, y + 1) for x, y in mask} - mask
    for row in range(LETTER_ROW, LETTER_ROW + len(LETTER_ROWS) + 1):
        shape = LETTER_ROWS[min(row - LETTER_ROW, len(LETTER_ROWS) - 1)]
        for col in range(COLS):
            up, down = (col, row * 2) in mask, (col, row * 2 + 1) in mask
            if up and down:
                cells[row][col] = shape[0]
            elif up or down:
                cells[row][col] = half(shape[1] if up else 0, shape[2] if down else 0)
            else:
                sup, sdown = (col, row * 2) in shadow, (col, row * 2 + 1) in shadow
                if sup and sdown:
                    cells[row][col] = (LIGHT, SHADOW)
                elif sup or sdown:
                    cells[row][col] = half(SHADOW if sup else 0, SHADOW if sdown else 0)


def put(cells, row, col, text, attr):
    for i, ch in enumerate(text):
        cells[row][col + i] = (ch if isinstance(ch, int) else ord(ch), attr)


# The band's letters brighten towards its middle and fade at both ends.
BAND_WORDS = ["v o r n", "a n s i", "r e q u e s t", "g e n e r a t o r"]
BAND_RAMP = [8, 5, 5, 13, 13, 13, 15]


def draw_band(cells):
    text = "  \xfe  ".join(BAND_WORDS)
    start = (COLS - len(text)) // 2
    middle = (len(text) - 1) / 2
    for i, ch in enumerate(text):
        if ch == " ":
            continue
        if ch == "\xfe":
            cells[BAND_ROW][start + i] = (SQUARE, 5)
            continue
        step = 1 - abs(i - middle) / middle
        colour = BAND_RAMP[min(int(step * len(BAND_RAMP)), len(BAND_RAMP) - 1)]
        cells[BAND_ROW][start + i] = (ord(ch), colour)
    ends = [SQUARE, 0x20, LIGHT, MEDIUM, DARK, FULL, LEFT]
    put(cells, BAND_ROW, start - len(ends) - 2, ends, 8)
    put(cells, BAND_ROW, start + len(text) + 2, [RIGHT] + ends[-2::-1], 8)
    cells[BAND_ROW][start - 9] = (SQUARE, 7)
    cells[BAND_ROW][start + len(text) + 8] = (SQUARE, 7)
    # Thin rules close the band above and below, between its end caps.
    for col in range(start - 3, start + len(text) + 3):
        cells[BAND_ROW - 1][col] = (BOTTOM, 8)
        cells[BAND_ROW + 1][col] = (TOP, 8)


def draw_wings(cells):
    """Thin rails that run out of the V and the N to the screen's edges."""
    for row, ch, attr in ((LETTER_ROW + 1, BOTTOM, 0x08), (LETTER_ROW + 5, TOP, 0x05)):
        for col in range(COLS):
            if cells[row][col] == BLANK:
                cells[row][col] = (ch, attr)
            else:
                break
        for col in range(COLS - 1, -1, -1):
            if cells[row][col] == BLANK:
                cells[row][col] = (ch, attr)
            else:
                break


def draw_tag(cells):
    put(cells, ROWS - 1, COLS - 9, "mrl", 8)
    put(cells, ROWS - 1, COLS - 6, [SQUARE], 5)
    put(cells, ROWS - 1, COLS - 5, "vorn", 8)


# The picture's palette: these attributes and no others (attribute 0 is
# only the cell the program adds after the last row).
ATTRIBUTES = {5, 7, 8, 13, 15, 0x5D, 0x77, 0x7D, 0x7F}


def check(cells):
    used = {attr for row in cells for _, attr in row}
    if used != ATTRIBUTES:
        raise ValueError(f"attributes {sorted(used)}, not {sorted(ATTRIBUTES)}")


def draw():
    cells = [[BLANK] * COLS for _ in range(ROWS)]
    draw_letters(cells)
    draw_wings(cells)
    draw_band(cells)
    draw_tag(cells)
    check(cells)
    return cells


def write_bin(cells, path):
    data = bytearray()
    for row in cells:
        for ch, attr in row:
            data += bytes((ch, attr))
    Path(path).write_bytes(data)


# --- preview ---------------------------------------------------------------

VGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]


def rom_font():
    source = Path(__file__).resolve().parent.parent / "src/platform/rom_font.cpp"
    numbers = re.findall(r"0x([0-9A-Fa-f]{2})", source.read_text())
    return [int(n, 16) for n in numbers]


def glyph(ch, font):
    """16 rows of 8 bits for one character."""
    shades = {LIGHT: (0x22, 0x88), MEDIUM: (0x55, 0xAA), DARK: (0xDD, 0x77)}
    if ch in shades:
        return [shades[ch][y % 2] for y in range(16)]
    if ch == FULL:
        return [0xFF] * 16
    if ch == TOP:
        return [0xFF] * 8 + [0] * 8
    if ch == BOTTOM:
        return [0] * 8 + [0xFF] * 8
    if ch == LEFT:
        return [0xF0] * 16
    if ch == RIGHT:
        return [0x0F] * 16
    if ch == SQUARE:
        return [0] * 4 + [0x7C] * 7 + [0] * 5
    if ch < 128:
        rows = font[ch * 8:ch * 8 + 8]
        return [rows[y // 2] for y in range(16)]
    return [0x81] * 16


def preview(bin_path, ppm_path):
    data = Path(bin_path).read_bytes()
    rows = len(data) // (COLS * 2)
    font = rom_font()
    width, height = COLS * 8, rows * 16
    image = bytearray(width * height * 3)
    for row in range(rows):
        for col in range(COLS):
            ch, attr = data[(row * COLS + col) * 2:(row * COLS + col) * 2 + 2]
            fg, bg = VGA[attr & 15], VGA[(attr >> 4) & 7]
            for y, bits in enumerate(glyph(ch, font)):
                for x in range(8):
                    rgb = fg if bits & (0x80 >> x) else bg
                    at = ((row * 16 + y) * width + col * 8 + x) * 3
                    image[at:at + 3] = rgb.to_bytes(3, "big")
    Path(ppm_path).write_bytes(b"P6 %d %d 255\n" % (width, height) + image)


def main(args):
    if len(args) == 3 and args[0] == "--preview":
        preview(args[2], args[1])
    elif len(args) == 1:
        write_bin(draw(), args[0])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
