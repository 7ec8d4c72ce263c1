#pragma once

// Counting from the command line, without a window or a display:
//
//   varnoku --count [--bytes | --characters] [--max N] [--json]
//           [--encoding E] [FILE...]
//
// prints, for each FILE (standard input without one, or for "-"), the report
// the status window would show for that text with nothing selected and an
// empty clipboard, with LF line ends. The unit and the maximum are the
// settings file's, read as the windows read them, unless given; nothing is
// written. With several files each report is headed by a line
// "==> FILE <==" and followed by an empty line, except the last.
//
// The exit status: 0 when every text is within its maximum, 1 when one is
// over it, 2 on any error (a file that cannot be read or decoded, a maximum
// that is not a number, a wrong argument), which wins over 1.
//
// --json prints, instead, one JSON object a file (an array of them for
// several files) with the report and every figure besides: grapheme
// clusters, the same without blanks, code points, UTF-16 units, UTF-8 bytes,
// code page 932 bytes, lines, the manuscript sheets, and where each character
// code page 932 cannot hold stands: its line and column, both from 1, the
// column counted in code points, and its code point.

#include <QIODevice>
#include <QStringList>

namespace ui {

// Whether the program's arguments ask for the command line (the first is
// --count, --help or --version) rather than for the windows.
bool IsCommandLine(int argc, char* argv[]);

// Runs the command line as the program: a QCoreApplication, no window. The
// exit status.
int RunCommandLine(int argc, char* argv[]);

// The command line's work for `arguments` (the program's name not among
// them): standard input read from `input`, the reports written to `output`,
// messages to `errors`. Needs a QCoreApplication, for the settings file's
// folder. The exit status.
int CountCommand(const QStringList& arguments, QIODevice& input, QIODevice& output,
                 QIODevice& errors);

} // namespace ui
