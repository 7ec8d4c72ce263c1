/*
 * Turns the arguments into Options, then for each file or standard input produces the report the
 * status window would make, through count::Recount. A plain run measures the text while reading
 * it. With --json the whole text is decoded, and platform::Measure's figures are added, with the
 * position of each character that code page 932 lacks. The maximum and unit come from the
 * arguments, or else from varnoku.ini through Operationini::ReadIni. Each file's status is folded
 * into the exit status by taking the largest. RunCommandLine builds the QCoreApplication and wraps
 * the standard streams in QFile before handing them to CountCommand.
 */
#include "ui/count_command.h"

#include "count/report.h"
#include "platform/figures.h"
#include "platform/qtext.h"
#include "platform/text/convert.h"
#include "platform/text/cp932.h"
#include "settings/operationini.h"
#include "ui/text_file.h"
#include "varnoku/version.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace ui {
namespace {

// The exit statuses rise in severity, so std::max over the files keeps the worst: one unreadable
// file makes the run 2 even when another is over its maximum.
constexpr int kWithin = 0;
constexpr int kOver = 1;
constexpr int kError = 2;

// Written out as raw bytes by --help; it is plain ASCII, so no encoding step is needed.
const char kUsage[] = "Usage: varnoku --count [--bytes | --characters] [--max N] [--json]\n"
                      "                       [--encoding E] [FILE...]\n"
                      "       varnoku --help | --version\n"
                      "       varnoku                 (the windows)\n"
                      "\n"
                      "Counts each FILE (standard input without one, or for -) as the status\n"
                      "window would, with nothing selected and an empty clipboard, and prints\n"
                      "its report. Line breaks (LF, CR or CR LF) count as CR LF.\n"
                      "\n"
                      "  --count          count instead of opening the windows\n"
                      "  --bytes          count code page 932 (Shift-JIS) bytes\n"
                      "  --characters     count characters (UTF-16 units)\n"
                      "                   (without either: the unit in varnoku.ini)\n"
                      "  --max N          the maximum (without it: the one in varnoku.ini)\n"
                      "  --json           print JSON with every figure: grapheme clusters, with\n"
                      "                   and without blanks, code points, UTF-16 units, UTF-8\n"
                      "                   and code page 932 bytes, lines, manuscript sheets of\n"
                      "                   400 squares, and the characters code page 932 lacks\n"
                      "  --encoding E     read the files as E: utf-8, cp932, utf-16le or\n"
                      "                   utf-16be (without it: a byte-order mark decides, else\n"
                      "                   UTF-8 when valid, else code page 932)\n"
                      "  --help           print this and end\n"
                      "  --version        print the version and end\n"
                      "\n"
                      "Exit status: 0 when every text is within its maximum, 1 when one is over\n"
                      "it, 2 on an error (a file that cannot be read or decoded, a maximum that\n"
                      "is not a number, a wrong argument).\n"
                      "Nothing is written to varnoku.ini, and no display is needed.\n";

// What Parse makes of the arguments. An option given twice keeps its last value, except that
// --bytes and --characters together are an error.
struct Options {
    bool help = false;
    bool version = false;
    bool json = false;
    // 1 for --bytes, 0 for --characters; empty when neither is given, so varnoku.ini decides.
    std::optional<int> unitState; // the check box's state the unit stands for
    // Kept as text: Recount parses it, so a maximum that is not a number is found while counting
    // and not while parsing.
    std::optional<QString> maxText;
    std::optional<TextEncoding> encoding;
    QStringList files;
    QString error; // a wrong argument
};

// The value of an option given as "--name=value" or "--name value".
std::optional<QString> OptionValue(const QStringList& arguments, qsizetype& i,
                                   const QString& name) {
    // "--max=5" and "--max 5" both give "5". The second form moves i past the value, so the loop
    // does not take it as a file. The value is taken whatever it is, even "--json".
    const QString& argument = arguments.at(i);
    if (argument.startsWith(name + u'=')) {
        return argument.mid(name.size() + 1);
    }
    // "--max" as the last argument, or a longer name such as "--maxima", matches neither form and
    // gives nothing.
    if (argument == name && i + 1 < arguments.size()) {
        return arguments.at(++i);
    }
    return std::nullopt;
}

Options Parse(const QStringList& arguments) {
    Options options;
    bool files = false; // after "--", every argument is a file
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" means standard input and is kept as a file name, like any argument that does
        // not start with '-'.
        if (files || argument == u'-' || !argument.startsWith(u'-')) {
            options.files << argument;
        } else if (argument == QStringLiteral("--")) {
            files = true;
        } else if (argument == QStringLiteral("--count")) {
        } else if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            options.help = true;
        } else if (argument == QStringLiteral("--version")) {
            options.version = true;
        } else if (argument == QStringLiteral("--json")) {
            options.json = true;
        } else if (argument == QStringLiteral("--bytes") ||
                   argument == QStringLiteral("--characters")) {
            // The number stored is the state of the unit check box: 1 stands for bytes.
            const int state = argument == QStringLiteral("--bytes") ? 1 : 0;
            // Repeating the same unit is allowed; only the other one is an error.
            if (options.unitState && *options.unitState != state) {
                options.error = QStringLiteral("--bytes and --characters exclude each other");
            }
            options.unitState = state;
        } else if (argument.startsWith(QStringLiteral("--max"))) {
            // Every argument starting with "--max" lands here, so "--maxima" becomes the error
            // below because OptionValue gives nothing for it.
            options.maxText = OptionValue(arguments, i, QStringLiteral("--max"));
            if (!options.maxText) {
                options.error = QStringLiteral("--max needs a number");
            }
        } else if (argument.startsWith(QStringLiteral("--encoding"))) {
            const std::optional<QString> name =
                OptionValue(arguments, i, QStringLiteral("--encoding"));
            if (name) {
                options.encoding = EncodingNamed(*name);
            }
            if (!options.encoding) {
                options.error =
                    QStringLiteral("--encoding takes utf-8, cp932, utf-16le or utf-16be");
            }
        } else {
            options.error = QStringLiteral("unknown option %1").arg(argument);
        }
        // The first wrong argument ends the parse, so only it is reported, and later arguments,
        // even --help, are never looked at.
        if (!options.error.isEmpty()) {
            break;
        }
    }
    return options;
}

// Text goes out as UTF-8, since file names and error messages may hold characters outside ASCII.
void Write(QIODevice& device, const QString& text) {
    device.write(text.toUtf8());
}

// At least four upper-case hex digits: 0xA9 gives "U+00A9" and 0x20BB7 gives "U+20BB7".
QString CodePointName(char32_t codePoint) {
    return QStringLiteral("U+%1")
        .arg(static_cast<uint>(codePoint), 4, 16, QLatin1Char('0'))
        .toUpper();
}

// Where each character code page 932 cannot hold stands.
QJsonArray UnheldCharacters(std::u16string_view text) {
    QJsonArray unheld;
    // Lines are numbered from 1, since the count rises before each line is handled.
    std::int64_t lineNumber = 0;
    platform::ForEachLine(text, [&](std::u16string_view line) {
        ++lineNumber;
        std::int64_t column = 1; // in code points, of the unit at `counted`
        // How many units of the line have been walked for `column`. Column and walk both carry
        // over from one unheld character to the next, so each line is walked once.
        std::size_t counted = 0;
        for (std::size_t at = platform::Cp932FindUnheld(line); at < line.size();
             at = platform::Cp932FindUnheld(line, at + 1)) {
            for (; counted < at; ++counted) {
                // The low half of a pair is no code point of its own.
                const char16_t unit = line[counted];
                // Example: for units D83D DE00 0078, the walk to index 2 adds a column for D83D
                // but none for DE00, so the unit at index 2 stands in column 2.
                if (!(unit >= 0xDC00 && unit <= 0xDFFF && counted > 0 &&
                      line[counted - 1] >= 0xD800 && line[counted - 1] <= 0xDBFF)) {
                    ++column;
                }
            }
            // A lone surrogate is reported as its own unit's value; a pair is combined. For D842
            // DFB7 that gives 0x10000 + (0x42 << 10) + 0x3B7 = 0x20BB7.
            char32_t codePoint = line[at];
            if (codePoint >= 0xD800 && codePoint <= 0xDBFF && at + 1 < line.size() &&
                line[at + 1] >= 0xDC00 && line[at + 1] <= 0xDFFF) {
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (line[at + 1] - 0xDC00);
                // The walk for the next character then passes both halves of the pair but adds
                // only one column for them.
                ++at; // the search goes on after the pair
            }
            // The column is that of the character's first unit.
            unheld.append(QJsonObject{{QStringLiteral("line"), static_cast<qint64>(lineNumber)},
                                      {QStringLiteral("column"), static_cast<qint64>(column)},
                                      {QStringLiteral("code_point"), CodePointName(codePoint)}});
        }
    });
    return unheld;
}

// Every figure of the text. The sheet count and the rows on the last sheet are derived from the
// manuscript rows. Each value is cast to qint64, a type QJsonValue takes.
QJsonObject FiguresObject(std::u16string_view text) {
    const platform::TextFigures figures = platform::Measure(text);
    return {
        {QStringLiteral("grapheme_clusters"), static_cast<qint64>(figures.graphemes)},
        {QStringLiteral("grapheme_clusters_without_blanks"),
         static_cast<qint64>(figures.graphemesWithoutBlanks)},
        {QStringLiteral("code_points"), static_cast<qint64>(figures.codePoints)},
        {QStringLiteral("utf16_units"), static_cast<qint64>(figures.utf16Units)},
        {QStringLiteral("utf8_bytes"), static_cast<qint64>(figures.utf8Bytes)},
        {QStringLiteral("cp932_bytes"), static_cast<qint64>(figures.cp932Bytes)},
        {QStringLiteral("lines"), static_cast<qint64>(figures.lines)},
        {QStringLiteral("manuscript"),
         QJsonObject{
             {QStringLiteral("rows"), static_cast<qint64>(figures.manuscriptRows)},
             {QStringLiteral("sheets"),
              static_cast<qint64>(platform::ManuscriptSheets(figures.manuscriptRows))},
             {QStringLiteral("rows_on_last_sheet"),
              static_cast<qint64>(platform::ManuscriptRowsOnLastSheet(figures.manuscriptRows))}}},
        {QStringLiteral("cp932_unheld"), UnheldCharacters(text)},
    };
}

// One text's outcome from Recount, shared by the plain report and --json.
struct Counted {
    int status = kWithin;
    QString report; // LF line ends
    // Empty when the maximum text did not parse; --json then writes null.
    std::optional<std::int32_t> maximum;
};

// The report is Recount's caption, its CR LF line ends made LF for printing.
Counted CountText(const count::Counts& counts, const QString& maxText, int unitState) {
    const count::RecountResult result =
        count::Recount({platform::View(maxText), unitState, counts, {}, {}});
    Counted counted;
    counted.report = platform::ToQString(result.caption);
    counted.report.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A maximum that did not parse makes the status an error. The caption is still printed as the
    // report, with a line end added after it.
    if (!result.maximum) {
        counted.report += u'\n';
        counted.status = kError;
    } else if (result.setsColor && result.color == count::kRed) {
        counted.status = kOver;
    }
    counted.maximum = result.maximum;
    return counted;
}

// The report and every figure of a text, for --json.
QJsonObject JsonReport(const DecodedText& decoded, const QString& maxText, int unitState,
                       int& status) {
    const std::u16string_view text = platform::View(decoded.text);
    const count::Counts counts = count::Measure(text);
    const Counted counted = CountText(counts, maxText, unitState);
    status = counted.status;
    QJsonObject json = FiguresObject(text);
    // Any unit state other than 1 counts as characters, both in "unit" and in which count is given
    // as "length".
    const bool bytes = unitState == 1;
    json.insert(QStringLiteral("encoding"), EncodingName(decoded.encoding));
    json.insert(QStringLiteral("byte_order_mark"), decoded.byteOrderMark);
    json.insert(QStringLiteral("unit"),
                bytes ? QStringLiteral("bytes") : QStringLiteral("characters"));
    json.insert(QStringLiteral("length"),
                static_cast<qint64>(bytes ? counts.bytes : counts.characters));
    json.insert(QStringLiteral("maximum"),
                counted.maximum ? QJsonValue(*counted.maximum) : QJsonValue());
    json.insert(QStringLiteral("over"), counted.status == kOver);
    json.insert(QStringLiteral("report"), counted.report);
    return json;
}

} // namespace

// Scans the raw bytes of argv, before any QCoreApplication exists. Any of the three names before
// "--" selects the command line, not only the first argument. "-h" alone does not select it,
// though Parse takes it as help.
bool IsCommandLine(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView argument(argv[i]);
        if (argument == "--") {
            break;
        }
        if (argument == "--count" || argument == "--help" || argument == "--version") {
            return true;
        }
    }
    return false;
}

int CountCommand(const QStringList& arguments, QIODevice& input, QIODevice& output,
                 QIODevice& errors) {
    const Options options = Parse(arguments);
    // Argument errors come first, then --help, then --version: with both --help and --version,
    // only the usage is printed.
    if (!options.error.isEmpty()) {
        Write(errors, QStringLiteral("varnoku: %1\nTry 'varnoku --help'.\n").arg(options.error));
        return kError;
    }
    if (options.help) {
        output.write(kUsage);
        return kWithin;
    }
    if (options.version) {
        Write(output, QStringLiteral("varnoku (%1) %2\n")
                          .arg(QString::fromUtf8(varnoku::kProductName),
                               QString::fromUtf8(varnoku::kVersion)));
        return kWithin;
    }

    // As the windows read them when they start; the file is not read for
    // what the arguments give.
    const QString maxText =
        options.maxText ? *options.maxText
                        : Operationini::ReadIni(QStringLiteral("Moji"), QStringLiteral("Max"),
                                                QStringLiteral("256"));
    // UnitFromSetting turns the Byte setting's text into the check-box state; "0" is what ReadIni
    // is handed as the fallback.
    const int unitState =
        options.unitState
            ? *options.unitState
            : platform::UnitFromSetting(platform::View(Operationini::ReadIni(
                  QStringLiteral("Moji"), QStringLiteral("Byte"), QStringLiteral("0"))));

    // With no files, standard input is read once, as if "-" had been given.
    const QStringList files =
        options.files.isEmpty() ? QStringList{QStringLiteral("-")} : options.files;
    // More than one file brings the "==> FILE <==" headings, and a JSON array instead of a single
    // object.
    const bool headed = files.size() > 1;
    int status = kWithin;
    QJsonArray reports;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& name = files.at(i);
        const QString shown = name == u'-' ? QStringLiteral("standard input") : name;
        // Built even for "-". An unopened QFile keeps NoError, so the file.error() checks below
        // never fire while standard input is read.
        QFile file(name);
        QIODevice* device = &input;
        QString error;
        if (name != u'-') {
            device = &file;
            if (!file.open(QIODevice::ReadOnly)) {
                error = file.errorString();
            }
        }
        int fileStatus = kWithin;
        QString report;
        QJsonObject json;
        // --json needs the whole text, both for the figures and for finding the unheld characters.
        if (error.isEmpty() && options.json) {
            const QByteArray bytes = device->readAll();
            // A read error shows in the QFile. A short read does not show in bytes, so it is
            // checked here, before the bytes are decoded.
            if (file.error() != QFileDevice::NoError) {
                error = file.errorString();
            } else if (const DecodedText decoded = DecodeTextFile(bytes, options.encoding);
                       decoded.ok) {
                json = JsonReport(decoded, maxText, unitState, fileStatus);
            } else {
                error = decoded.error;
            }
        } else if (error.isEmpty()) {
            // The text itself is not needed: measured as it is read.
            const MeasuredText measured = MeasureTextFile(*device, options.encoding);
            if (file.error() != QFileDevice::NoError) {
                error = file.errorString();
            } else if (measured.ok) {
                Counted counted = CountText(measured.counts, maxText, unitState);
                fileStatus = counted.status;
                report = counted.report;
            } else {
                error = measured.error;
            }
        }
        // A failed file reports to `errors`, makes the status 2 and skips the heading. In --json
        // it still gets an entry with its name and the error, so the array holds one entry for
        // each file.
        if (!error.isEmpty()) {
            Write(errors, QStringLiteral("varnoku: %1: %2\n").arg(shown, error));
            status = kError;
            if (options.json) {
                reports.append(
                    QJsonObject{{QStringLiteral("file"), name}, {QStringLiteral("error"), error}});
            }
            continue;
        }
        // Only reached for a file that was read, so `fileStatus` here is 0 or 1.
        status = std::max(status, fileStatus);
        if (options.json) {
            json.insert(QStringLiteral("file"), name);
            reports.append(json);
        } else {
            if (headed) {
                // Every heading after the first index starts with an empty line, even when the
                // first file failed and printed nothing.
                Write(output, QStringLiteral("%1==> %2 <==\n")
                                  .arg(i > 0 ? QStringLiteral("\n") : QString(), shown));
            }
            Write(output, report);
        }
    }
    if (options.json) {
        // A single file gives its object, not a one-entry array. reports.at(0) exists because the
        // file list is never empty and each file appends an entry.
        const QJsonDocument document =
            headed ? QJsonDocument(reports) : QJsonDocument(reports.at(0).toObject());
        output.write(document.toJson(QJsonDocument::Indented));
    }
    return status;
}

int RunCommandLine(int argc, char* argv[]) {
    // Core only: counting needs no display, and the settings file's folder
    // is the program's.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(varnoku::kInternalName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(varnoku::kVersion));
    QStringList arguments = QCoreApplication::arguments();
    // Drops the program's name, which CountCommand does not expect.
    arguments.removeFirst();
    QFile input;
    QFile output;
    QFile errors;
    // If any standard stream cannot be wrapped, the status is 2 and nothing is written.
    if (!input.open(stdin, QIODevice::ReadOnly) || !output.open(stdout, QIODevice::WriteOnly) ||
        !errors.open(stderr, QIODevice::WriteOnly)) {
        return kError;
    }
    const int status = CountCommand(arguments, input, output, errors);
    // Pushes Qt's buffered output to the standard streams before the status is returned.
    output.flush();
    errors.flush();
    return status;
}

} // namespace ui
