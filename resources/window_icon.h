// Made by make-icons.py from its drawings; run it again after changing them.
// The window icon as XPM arrays: QImage reads these itself, without
// looking through the image format plugins as it does for a PNG.
#pragma once

namespace varnoku {

// clang-format off
inline const char* const kWindowIcon16[] = {
    "16 16 9 1",
    ". c None",
    "k c #000000",
    "m c #800000",
    "n c #000080",
    "s c #C0C0C0",
    "d c #808080",
    "r c #FF0000",
    "b c #0000FF",
    "w c #FFFFFF",
    "................",
    "................",
    "................",
    ".kkkkk...kkkkk..",
    "kwwwwwk.kwwwwwk.",
    "kwddddsksddddwk.",
    "kwwwwwskswwwwwk.",
    "kwddddsksddddwk.",
    "kwwwwwskswwwwwk.",
    "kwddwdsksdddwwk.",
    "kwwwwwskswwwwwk.",
    "kkkkkkkskkrmkkk.",
    "nbbbbbbkbbrmbbn.",
    ".nnnnnnbnnrmnn..",
    ".......n..rm....",
    "................"};

// The same icon at 32 by 32 pixels, in the same XPM layout as the 16-pixel one: a header string,
// then the colour strings, then one string per pixel row. Both sizes list the same nine colours
// under the same keys, so a colour changed in one belongs in the other too. Every row must be
// exactly as wide as the header says, or QImage rejects the whole array; make-icons.py writes both
// arrays, so a change is made in its drawings and not here.
inline const char* const kWindowIcon32[] = {
    "32 32 9 1",
    ". c None",
    "k c #000000",
    "m c #800000",
    "n c #000080",
    "s c #C0C0C0",
    "d c #808080",
    "r c #FF0000",
    "b c #0000FF",
    "w c #FFFFFF",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "....kkkkkkk.........kkkkkkk.....",
    "..kkwwwwwwwkk.....kkwwwwwwwkk...",
    ".kwwwwwwwwwwwk...kwwwwwwwwwwwk..",
    ".kwddddddddddwk.kwddddddddddwk..",
    ".kwwwwwwwwwwwwskswwwwwwwwwwwwk..",
    ".kwddddddddddwsdswdddddddwwwwk..",
    ".kwwwwwwwwwwwwsdswwwwwwwwwwwwk..",
    ".kwddddddwwwwwsdswddddddddddwk..",
    ".kwwwwwwwwwwwwsdswwwwwwwwwwwwk..",
    ".kwddddddddddwsdswddddddddddwk..",
    ".kwwwwwwwwwwwwsdswwwwwwwwwwwwk..",
    ".kwddddddddddwsdswddddddddddwk..",
    ".kwwwwwwwwwwwwsdswwwwwwwwwwwwk..",
    ".kwddddddddwwwsdswddddddddddwk..",
    ".kwwwwwwwwwwwwsdswwwwwwwwwwwwk..",
    ".kwddddwwwwwwwsdswdddddwwwwwwk..",
    "nkwwwwwwwwwwwwsdswwwwwwwwwwwwkn.",
    "nkwwkkkkkkkwwwsdswwwkrrmkkkwwkn.",
    "nkkkssssssskkwsdswkkkrrmksskkkn.",
    "nkssbbbbbbbssksdsksskrrmkbbsskn.",
    "nsbbnnnnnnnbbskdksbbkrrmknnbbsn.",
    "nbnn.......nnbsksbnnkrrmk..nnbn.",
    ".n...........nbsbn..krrmk....n..",
    "..............nbn...krrmk.......",
    "...............n....krkmk.......",
    "....................kk.kk.......",
    "................................"};
// clang-format on

} // namespace varnoku
