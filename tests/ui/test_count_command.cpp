// Counting from the command line: decoding files, the report, exit statuses,
// errors, the JSON figures, and the real program run without a display.

#include "count/report.h"
#include "platform/qtext.h"
#include "settings_folders.h"
#include "ui/count_command.h"
#include "ui/text_file.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringDecoder>
#include <QTest>

namespace {

// The report the status window shows, with LF line ends.
QString Report(const std::array<int, 6>& figures, bool bytes) {
    // Each head is padded on the left with U+3000 to seven characters, so the six-character ones
    // gain one ideographic space; each number is right-justified in seven places with spaces and
    // is not cut if longer.
    static const QStringList heads{
        QStringLiteral("現在の文字数："), QStringLiteral("文字数比較："),
        QStringLiteral("選択文字数："),   QStringLiteral("削除後文字数："),
        QStringLiteral("貼付文字数："),   QStringLiteral("貼付後文字数：")};
    QString report;
    for (std::size_t i = 0; i < 6; ++i) {
        report += heads[static_cast<qsizetype>(i)].rightJustified(7, QChar(0x3000));
        report += QString::number(figures[i]).rightJustified(7, u' ');
        report += bytes ? QStringLiteral(" バイト\n") : QStringLiteral(" 文字\n");
        // A blank line follows the second and the fourth figure, which splits the report into
        // three groups of two.
        if (i == 1 || i == 3) {
            report += u'\n';
        }
    }
    return report;
}

// A report with nothing selected and nothing on the clipboard.
QString Report(int length, int maximum, bool bytes) {
    // The second figure is the length less the maximum, so it is negative while under. For
    // example, Report(7, 256, false) gives 7, -249, 0, 7, 0, 7.
    return Report({length, length - maximum, 0, length, 0, length}, bytes);
}

// Unlike the window's caption, the command prints this message as a whole line, so the expected
// text ends with LF.
const QString kNotNumeric = QStringLiteral("最大文字数が数値として認識できません\n");

// The result of one in-process run; status stays -1 only if CountCommand is never reached.
struct Run {
    int status = -1;
    QString output;
    QString errors;
};

// Runs the command in this process over in-memory devices rather than a child process, so standard
// input, output and errors can be set and read directly; both outputs are read as UTF-8.
Run Count(const QStringList& arguments, const QByteArray& input = {}) {
    // QBuffer takes a pointer to a modifiable array, so the const input is copied first.
    QByteArray in = input;
    QBuffer inBuffer(&in);
    QBuffer outBuffer;
    QBuffer errBuffer;
    inBuffer.open(QIODevice::ReadOnly);
    outBuffer.open(QIODevice::WriteOnly);
    errBuffer.open(QIODevice::WriteOnly);
    Run run;
    run.status = ui::CountCommand(arguments, inBuffer, outBuffer, errBuffer);
    run.output = QString::fromUtf8(outBuffer.data());
    run.errors = QString::fromUtf8(errBuffer.data());
    return run;
}

} // namespace

// Each test gets fresh settings folders and a fresh folder for its files, made in init() and
// removed in cleanup().
class TestCountCommand : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void decode_data();
    void decode();
    void encodingNames();
    void utf8AsQtDecodesIt();
    void measuredInPieces_data();
    void measuredInPieces();
    void statuses_data();
    void statuses();
    void severalFilesAreHeadedByTheirNames();
    void json();
    void jsonOfSeveralFilesIsAnArray();
    void writesNothing();
    void theProgramNeedsNoDisplay();

private:
    QString WriteFile(const QString& name, const QByteArray& bytes);

    std::unique_ptr<SettingsFolders> folders_;
    std::unique_ptr<QTemporaryDir> files_;
};

// Making both afresh for every test and row keeps a settings file written by one row from reaching
// the next.
void TestCountCommand::init() {
    folders_ = std::make_unique<SettingsFolders>();
    files_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folders_->IsValid());
    QVERIFY(files_->isValid());
}

// The objects are released in the reverse of the order they were made; resetting the QTemporaryDir
// removes the folder and its files.
void TestCountCommand::cleanup() {
    files_.reset();
    folders_.reset();
}

// A failed write is only reported as a warning, and the path is returned all the same.
QString TestCountCommand::WriteFile(const QString& name, const QByteArray& bytes) {
    const QString path = files_->filePath(name);
    if (!SetFileBytes(path, bytes)) {
        qWarning("cannot write %s", qPrintable(path));
    }
    return path;
}

// An empty forced name means the encoding is guessed; the expected text has every line break made
// CR LF.
void TestCountCommand::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("forced");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QString>("text");

    // Guessed
    QTest::newRow("ascii") << QByteArray("abc") << "" << true << "utf-8" << false << "abc";
    // The four-byte sequence is a character outside the BMP, so the expected QString holds it as a
    // surrogate pair.
    QTest::newRow("utf8") << QByteArray("\xE3\x81\x82\xF0\xA0\xAE\xB7") << "" << true << "utf-8"
                          << false << QString::fromUtf8("あ𠮷");
    QTest::newRow("utf8Bom") << QByteArray("\xEF\xBB\xBF\xE3\x81\x82") << "" << true << "utf-8"
                             << true << "あ";
    // The length is given because the bytes hold NULs, at which the one-argument QByteArray
    // constructor would stop; the LF after the character comes out as CR LF.
    QTest::newRow("utf16leBom") << QByteArray("\xFF\xFE\x42\x30\x0A\x00", 6) << "" << true
                                << "utf-16le" << true << "あ\r\n";
    QTest::newRow("utf16beBom") << QByteArray("\xFE\xFF\x30\x42\xD8\x42\xDF\xB7", 8) << "" << true
                                << "utf-16be" << true << QString::fromUtf8("あ𠮷");
    // Bytes that are not valid UTF-8 make the guess fall back to cp932.
    QTest::newRow("invalidUtf8IsCp932")
        << QByteArray("\x82\xA0\x82\xA2\xB1") << "" << true << "cp932" << false << "あいｱ";
    // An overlong UTF-8 form is refused as UTF-8, and the same two bytes are then read as two
    // one-byte cp932 characters.
    QTest::newRow("overlongUtf8IsCp932")
        << QByteArray("\xC0\xAF") << "" << true << "cp932" << false << "ﾀｯ";
    // When neither decoding works the result fails, and the last encoding tried, cp932, is still
    // reported.
    QTest::newRow("neither") << QByteArray("\x82\xA0\x80") << "" << false << "cp932" << false << "";
    // No bytes at all count as UTF-8 without a byte order mark.
    QTest::newRow("empty") << QByteArray() << "" << true << "utf-8" << false << "";
    // Line breaks, each made CR LF
    QTest::newRow("lineEnds") << QByteArray("a\nb\rc\r\nd\n\r") << "" << true << "utf-8" << false
                              << "a\r\nb\r\nc\r\nd\r\n\r\n";
    // U+2029, U+FDD0, U+FDD1, LF and a lone CR each become CR LF, while U+2028 stays; CR followed
    // by U+2029 makes two breaks, as only CR LF is taken as one. The literal is split so that the
    // next letter is not read as part of the hex escape.
    QTest::newRow("breaksTheBoxTakes")
        << QByteArray("a\xE2\x80\xA9"
                      "b\xEF\xB7\x90\n\xEF\xB7\x91\r\xE2\x80\xA9\xE2\x80\xA8")
        << "" << true << "utf-8" << false << QString::fromUtf8("a\r\nb\r\n\r\n\r\n\r\n\r\n\u2028");
    // A CR as the last byte is not held back waiting for an LF; it still becomes one break.
    QTest::newRow("crAtTheEnd") << QByteArray("a\r") << "" << true << "utf-8" << false << "a\r\n";
    // Forced
    QTest::newRow("forcedCp932OverValidUtf8")
        << QByteArray("\xC3\xA9") << "cp932" << true << "cp932" << false << "ﾃｩ";
    // The literal is split because "a" is a hex digit. A forced UTF-8 still recognises and skips
    // its own byte order mark and reports that it had one.
    QTest::newRow("forcedUtf8SkipsItsBom") << QByteArray("\xEF\xBB\xBF"
                                                         "a")
                                           << "utf-8" << true << "utf-8" << true << "a";
    // A forced UTF-16 needs no mark; without one, byteOrderMark is false.
    QTest::newRow("forcedUtf16leWithoutBom")
        << QByteArray("\x42\x30", 2) << "utf-16le" << true << "utf-16le" << false << "あ";
    // Forced big-endian, the bytes FF FE are not this encoding's mark, so they are kept as the
    // character U+FFFE.
    QTest::newRow("forcedUtf16beKeepsAnotherBom") << QByteArray("\xFF\xFE", 2) << "utf-16be" << true
                                                  << "utf-16be" << false << QString(QChar(0xFFFE));
    // A forced encoding that fails is still the one reported, with no fallback to another.
    QTest::newRow("forcedUtf8Invalid")
        << QByteArray("\x82\xA0") << "utf-8" << false << "utf-8" << false << "";
    QTest::newRow("forcedCp932Invalid")
        << QByteArray("a\x80") << "cp932" << false << "cp932" << false << "";
    // Three bytes cannot be UTF-16, whose units are two bytes each.
    QTest::newRow("forcedUtf16Odd")
        << QByteArray("abc") << "utf-16le" << false << "utf-16le" << false << "";
}

// On success the mark and the text are compared; on failure only a non-empty error message is
// checked.
void TestCountCommand::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, forced);
    QFETCH(bool, ok);
    QFETCH(QString, encoding);
    QFETCH(bool, bom);
    QFETCH(QString, text);

    std::optional<ui::TextEncoding> force;
    if (!forced.isEmpty()) {
        // QVERIFY here means a misspelt name in a row fails the test instead of silently turning
        // the row into a guessed one.
        force = ui::EncodingNamed(forced);
        QVERIFY(force);
    }
    const ui::DecodedText decoded = ui::DecodeTextFile(bytes, force);
    QCOMPARE(decoded.ok, ok);
    QCOMPARE(ui::EncodingName(decoded.encoding), encoding);
    if (ok) {
        QCOMPARE(decoded.byteOrderMark, bom);
        QCOMPARE(decoded.text, text);
    } else {
        QVERIFY(!decoded.error.isEmpty());
    }
}

// Names are taken regardless of case and Shift_JIS is taken for cp932, while UTF-16 without a byte
// order and Latin-1 are refused.
void TestCountCommand::encodingNames() {
    QCOMPARE(ui::EncodingNamed(QStringLiteral("UTF-8")), ui::TextEncoding::Utf8);
    QCOMPARE(ui::EncodingNamed(QStringLiteral("Shift_JIS")), ui::TextEncoding::Cp932);
    QCOMPARE(ui::EncodingNamed(QStringLiteral("utf-16")), std::nullopt);
    QCOMPARE(ui::EncodingNamed(QStringLiteral("latin1")), std::nullopt);
}

// The decoder the command line measures with takes and refuses exactly what
// Qt's strict UTF-8 decoder does, and gives the same text: every sequence of
// one to three bytes, and four-byte ones with each lead and first
// continuation byte; each also cut short, and after eight ASCII bytes.
void TestCountCommand::utf8AsQtDecodesIt() {
    // Stateless makes a sequence cut short at the end an error instead of holding it for more
    // input, and ConvertInitialBom keeps a leading EF BB BF as U+FEFF rather than dropping it.
    const auto qtDecodes = [](const std::string& bytes) -> std::optional<std::u16string> {
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless |
                                   QStringConverter::Flag::ConvertInitialBom);
        const QString text =
            decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        if (decoder.hasError()) {
            return std::nullopt;
        }
        return std::u16string(platform::View(text));
    };
    const auto byte = [](unsigned value) { return static_cast<char>(value); };
    std::vector<std::string> cases;
    // Every pair of bytes: 65,536 cases, and with the cut-short variant below, every single byte
    // too.
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            cases.push_back({byte(a), byte(b)});
        }
    }
    // Three-byte leads E0 to EF with every second and third byte: 16 × 65,536 = 1,048,576 cases.
    for (unsigned a = 0xE0; a < 0xF0; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            for (unsigned c = 0; c < 256; ++c) {
                cases.push_back({byte(a), byte(b), byte(c)});
            }
        }
    }
    // For the four-byte leads, the third and fourth bytes are limited to 7F, 80, BF and C0, the
    // edges of the continuation range 80 to BF and the values just outside it: 16 × 256 × 16 =
    // 65,536 cases.
    for (unsigned a = 0xF0; a < 0x100; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            for (const unsigned c : {0x7F, 0x80, 0xBF, 0xC0}) {
                for (const unsigned d : {0x7F, 0x80, 0xBF, 0xC0}) {
                    cases.push_back({byte(a), byte(b), byte(c), byte(d)});
                }
            }
        }
    }
    // The longest input is eight ASCII bytes plus four, at most twelve UTF-16 units, so 32 units
    // are always enough.
    std::u16string out(32, u'\0');
    for (const std::string& sequence : cases) {
        for (const std::string& bytes :
             {sequence, sequence.substr(0, sequence.size() - 1), "abcdefgh" + sequence}) {
            const std::optional<std::u16string> expected = qtDecodes(bytes);
            const std::optional<std::size_t> units = ui::DecodeUtf8(bytes, out.data());
            // DecodeUtf8 returns the number of units it wrote; the two agree when both refuse, or
            // when both accept with the same units.
            const bool same = expected ? units && out.substr(0, *units) == *expected : !units;
            // The first disagreement ends the test and prints the bytes in hex.
            if (!same) {
                QFAIL(qPrintable("differs from Qt on " +
                                 QByteArray::fromStdString(bytes).toHex(' ')));
            }
        }
    }
}

// Each row must give the same result when measured in pieces as when decoded whole; line breaks,
// multibyte characters and byte order marks give piece ends places to fall inside them.
void TestCountCommand::measuredInPieces_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("forced");

    QTest::newRow("mixedUtf8") << QByteArray("a\xE3\x81\x82\xF0\xA0\xAE\xB7\xC3\xA9\xEF\xBD\xB1z")
                               << "";
    QTest::newRow("lineEnds") << QByteArray("\r\na\n\rb\r\r\n\n\xE3\x81\x82\r") << "";
    QTest::newRow("utf8Bom") << QByteArray("\xEF\xBB\xBF\r\xEF\xBB\xBF") << "";
    QTest::newRow("otherBreaks") << QByteArray("\r\xE2\x80\xA9\n\xEF\xB7\x90\r\n\xEF\xB7\x91\r")
                                 << "";
    QTest::newRow("utf16Bom") << QByteArray("\xFF\xFE\x42\x30\x0D\x00", 6) << "";
    // The bytes that are not UTF-8 come only after eight ASCII bytes and a CR LF, so with small
    // pieces the fallback is found after part of the file has already been read.
    QTest::newRow("notUtf8Late") << QByteArray("abcdefgh\r\n\x82\xA0\x82\xA2") << "";
    QTest::newRow("neitherLate") << QByteArray("abcdefgh\x80") << "";
    QTest::newRow("truncatedAtTheEnd") << QByteArray("ab\xE3\x81") << "utf-8";
    // Split because "cd" would otherwise be read as hex digits of the escape before it.
    QTest::newRow("strayContinuation") << QByteArray("ab\x81\x81\x81\x81"
                                                     "cd")
                                       << "utf-8";
    QTest::newRow("utf8BomThenInvalid") << QByteArray("\xEF\xBB\xBF\x82\xA0") << "";
    QTest::newRow("forcedCp932") << QByteArray("\x82\xA0\r\n\xB1") << "cp932";
}

// Measured a piece at a time, a file gives what its whole text gives,
// wherever the pieces end.
void TestCountCommand::measuredInPieces() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, forced);

    const std::optional<ui::TextEncoding> force =
        forced.isEmpty() ? std::nullopt : ui::EncodingNamed(forced);
    const ui::DecodedText decoded = ui::DecodeTextFile(bytes, force);
    // Pieces of one to seven bytes put piece ends at every position in these short inputs; 1 << 20
    // reads each file in a single piece.
    for (const qsizetype piece : {1, 2, 3, 4, 5, 7, 1 << 20}) {
        // A new buffer for each size, so that each measurement starts from the first byte.
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const ui::MeasuredText measured = ui::MeasureTextFile(buffer, force, piece);
        const QByteArray where = "in pieces of " + QByteArray::number(piece);
        QVERIFY2(measured.ok == decoded.ok, where);
        QVERIFY2(measured.encoding == decoded.encoding, where);
        // The counts are compared only when the whole file decodes; otherwise only the failure and
        // the encoding must agree.
        if (decoded.ok) {
            QVERIFY2(measured.byteOrderMark == decoded.byteOrderMark, where);
            // What the whole decoded text measures is the reference for every piece size.
            const count::Counts whole = count::Measure(platform::View(decoded.text));
            QVERIFY2(measured.counts == whole,
                     where + ": " + QByteArray::number(measured.counts.characters) + " " +
                         QByteArray::number(measured.counts.bytes) + " instead of " +
                         QByteArray::number(whole.characters) + " " +
                         QByteArray::number(whole.bytes));
        }
    }
}

// Each row may write a settings file, then runs the command once and checks its output, exit
// status and errors.
void TestCountCommand::statuses_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors"); // a part of the messages

    // An empty settings column means that no settings file is written at all.
    const QByteArray noIni;
    // "あいう\nab": 3 + 2 + 2 characters, 6 + 2 + 2 bytes.
    const QByteArray text("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\nab");
    QTest::newRow("defaults") << noIni << QStringList{"--count"} << text << 0
                              << Report(7, 256, false) << "";
    // Byte=1 makes the unit bytes: 10 bytes against a maximum of 9 is over, so the status is 1.
    QTest::newRow("unitAndMaximumFromTheSettings")
        << QByteArray("[Moji]\r\nMax=9\r\nByte=1\r\n") << QStringList{"--count"} << text << 1
        << Report(10, 9, true) << "";
    // Byte=2 counts characters, and 7 against 7 is not over: being equal to the maximum gives
    // status 0.
    QTest::newRow("grayedUnitCountsCharacters")
        << QByteArray("[Moji]\r\nMax=7\r\nByte=2\r\n") << QStringList{"--count"} << text << 0
        << Report(7, 7, false) << "";
    // --bytes and --max 10 replace the settings' unit and 1000: 10 bytes against 10 gives 0.
    QTest::newRow("argumentsOverTheSettings") << QByteArray("[Moji]\r\nMax=1000\r\nByte=0\r\n")
                                              << QStringList{"--count", "--bytes", "--max", "10"}
                                              << text << 0 << Report(10, 10, true) << "";
    // --characters replaces Byte=1: 7 characters against 6 is over, so 1.
    QTest::newRow("charactersOverTheSettings")
        << QByteArray("[Moji]\r\nMax=6\r\nByte=1\r\n") << QStringList{"--count", "--characters"}
        << text << 1 << Report(7, 6, false) << "";
    QTest::newRow("maxWithEquals")
        << noIni << QStringList{"--count", "--max=6"} << text << 1 << Report(7, 6, false) << "";
    // Full-width digits are read as the number 10.
    QTest::newRow("fullWidthMax") << noIni << QStringList{"--count", "--max", "１０"} << text << 0
                                  << Report(7, 10, false) << "";
    // Empty input against -1: 0 is over a negative maximum, and the second figure is 0 - (-1) = 1.
    QTest::newRow("negativeMax") << noIni << QStringList{"--count", "--max", "-1"} << QByteArray()
                                 << 1 << Report(0, -1, false) << "";
    // A lone dash reads standard input, and one input is printed without a name header.
    QTest::newRow("dashIsStandardInput")
        << noIni << QStringList{"--count", "-"} << text << 0 << Report(7, 256, false) << "";
    // Errors
    QTest::newRow("maxNotANumber")
        << noIni << QStringList{"--count", "--max", "abc"} << text << 2 << kNotNumeric << "";
    QTest::newRow("maxNotANumberInTheSettings")
        << QByteArray("[Moji]\r\nMax=abc\r\n") << QStringList{"--count"} << text << 2 << kNotNumeric
        << "";
    // A value that does not fit in 32 bits is taken as not a number rather than cut down.
    QTest::newRow("maxBeyond32Bits")
        << noIni << QStringList{"--count", "--max", "3000000000"} << text << 2 << kNotNumeric << "";
    QTest::newRow("missingFile") << noIni << QStringList{"--count", "/nonexistent/a.txt"} << text
                                 << 2 << ""
                                 << "/nonexistent/a.txt";
    // A folder is refused with a message starting with the program name and the path.
    QTest::newRow("aFolder") << noIni << QStringList{"--count", "/"} << text << 2 << ""
                             << "varnoku: /:";
    // Standard input is over the maximum of 1, which alone would give 1, but the missing file
    // raises the status to 2; the first report is still printed, headed because there are two
    // inputs.
    QTest::newRow("missingWinsOverOver")
        << noIni << QStringList{"--count", "--max", "1", "-", "/nonexistent/a.txt"} << text << 2
        << "==> standard input <==\n" + Report(7, 1, false) << "/nonexistent/a.txt";
    QTest::newRow("undecodableForced") << noIni << QStringList{"--count", "--encoding", "utf-8"}
                                       << QByteArray("\x82\xA0") << 2 << ""
                                       << "standard input: not valid utf-8";
    QTest::newRow("undecodableGuessed")
        << noIni << QStringList{"--count"} << QByteArray("\x82\xA0\xFF") << 2 << ""
        << "standard input: neither";
    QTest::newRow("unknownOption") << noIni << QStringList{"--count", "--bite"} << text << 2 << ""
                                   << "unknown option --bite";
    QTest::newRow("maxWithoutValue") << noIni << QStringList{"--count", "--max"} << text << 2 << ""
                                     << "--max needs a number";
    QTest::newRow("bothUnits") << noIni << QStringList{"--count", "--bytes", "--characters"} << text
                               << 2 << ""
                               << "exclude each other";
    QTest::newRow("unknownEncoding")
        << noIni << QStringList{"--count", "--encoding", "latin1"} << text << 2 << ""
        << "--encoding takes";
    // Help and version
    QTest::newRow("version") << noIni << QStringList{"--version"} << text << 0
                             << "varnoku (ぱるきね) 2.00.0001\n"
                             << "";
}

// The errors column is matched as a part of the messages, so only its key words must appear.
void TestCountCommand::statuses() {
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    // Rows with no settings bytes leave the fresh settings folder empty.
    if (!ini.isEmpty()) {
        QVERIFY(SetFileBytes(folders_->ProgramIni(), ini));
    }
    const Run run = Count(arguments, input);
    QCOMPARE(run.output, output);
    QCOMPARE(run.status, status);
    // An empty errors column requires that nothing at all was written to standard error.
    if (errors.isEmpty()) {
        QCOMPARE(run.errors, QString());
    } else {
        QVERIFY2(run.errors.contains(errors), qPrintable(run.errors));
    }
}

// The second file is cp932 for あ, CR LF, い: 2 + 2 + 2 = 6 bytes, over 5, while the first holds 3.
// Reports are headed by their paths and separated by a blank line.
void TestCountCommand::severalFilesAreHeadedByTheirNames() {
    const QString first = WriteFile(QStringLiteral("first.txt"), "abc");
    const QString second = WriteFile(QStringLiteral("second.txt"), "\x82\xA0\r\n\x82\xA2");
    const Run run = Count({"--count", "--bytes", "--max", "5", first, second});
    QCOMPARE(run.output, "==> " + first + " <==\n" + Report(3, 5, true) + "\n==> " + second +
                             " <==\n" + Report(6, 5, true));
    QCOMPARE(run.status, 1);

    // Only the first 14 characters of the help are checked.
    QCOMPARE(Count({"--count", "--help"}).output.left(14), QStringLiteral("Usage: varnoku"));
}

void TestCountCommand::json() {
    // Line 2 holds an é at column 3 and 𠮷 at column 5 (code points, 𠮷
    // after the é's pair of units would be 6 in UTF-16 units).
    const QByteArray text("\xE3\x80\x8C\xE3\x81\x82\xE3\x80\x8D\n"
                          "a \xC3\xA9\xE3\x80\x80\xF0\xA0\xAE\xB7\xF0\x9F\x98\x80\n");
    const QString path = WriteFile(QStringLiteral("a.txt"), text);
    const Run run = Count({"--count", "--json", "--bytes", "--max", "10", path});
    // 17 bytes against a maximum of 10 is over, so the status is 1.
    QCOMPARE(run.status, 1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.output.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject object = document.object();
    QCOMPARE(object.value("file").toString(), path);
    QCOMPARE(object.value("encoding").toString(), "utf-8");
    QCOMPARE(object.value("unit").toString(), "bytes");
    // 「あ」 6, break 2, "a " 2, é ? 1, U+3000 2, 𠮷 ? 1, emoji ? 1, break 2
    QCOMPARE(object.value("length").toInteger(), 17);
    QCOMPARE(object.value("maximum").toInteger(), 10);
    QCOMPARE(object.value("over").toBool(), true);
    QCOMPARE(object.value("report").toString(), Report(17, 10, true));
    QCOMPARE(object.value("grapheme_clusters").toInteger(), 3 + 1 + 6 + 1);
    QCOMPARE(object.value("grapheme_clusters_without_blanks").toInteger(), 3 + 4);
    // Each break counts as the two code points of CR LF, so the text is measured with its breaks
    // made CR LF.
    QCOMPARE(object.value("code_points").toInteger(), 3 + 2 + 6 + 2);
    QCOMPARE(object.value("utf16_units").toInteger(), 3 + 2 + 8 + 2);
    // 9 + 2 + 2 + 2 + 3 + 4 + 4 + 2 = 28 UTF-8 bytes, against 17 cp932 bytes.
    QCOMPARE(object.value("utf8_bytes").toInteger(), 9 + 2 + 2 + 2 + 3 + 4 + 4 + 2);
    QCOMPARE(object.value("cp932_bytes").toInteger(), 17);
    QCOMPARE(object.value("lines").toInteger(), 2);
    const QJsonObject manuscript = object.value("manuscript").toObject();
    QCOMPARE(manuscript.value("sheets").toInteger(), 1);
    QCOMPARE(manuscript.value("rows_on_last_sheet").toInteger(), 2);
    const QJsonArray unheld = object.value("cp932_unheld").toArray();
    QCOMPARE(unheld.size(), 3);
    const QList<std::tuple<int, int, QString>> expected{
        {2, 3, "U+00E9"}, {2, 5, "U+20BB7"}, {2, 6, "U+1F600"}};
    // Columns count code points from 1 on their line: a 1, space 2, é 3, U+3000 4, 𠮷 5, emoji 6.
    for (qsizetype i = 0; i < unheld.size(); ++i) {
        const QJsonObject at = unheld.at(i).toObject();
        QCOMPARE(at.value("line").toInt(), std::get<0>(expected.at(i)));
        QCOMPARE(at.value("column").toInt(), std::get<1>(expected.at(i)));
        QCOMPARE(at.value("code_point").toString(), std::get<2>(expected.at(i)));
    }
}

void TestCountCommand::jsonOfSeveralFilesIsAnArray() {
    const QString first = WriteFile(QStringLiteral("first.txt"), QByteArray(450, 'x'));
    const Run run = Count({"--count", "--json", first, "/nonexistent/a.txt"});
    // The missing second file makes the status 2, yet it still has its own object, holding an
    // error, in the array.
    QCOMPARE(run.status, 2);
    const QJsonArray reports = QJsonDocument::fromJson(run.output.toUtf8()).array();
    QCOMPARE(reports.size(), 2);
    const QJsonObject manuscript = reports.at(0).toObject().value("manuscript").toObject();
    // A blank square and 225 squares of two letters: 12 rows.
    QCOMPARE(manuscript.value("sheets").toInteger(), 1);
    QCOMPARE(manuscript.value("rows_on_last_sheet").toInteger(), 12);
    // 450 characters against the default maximum of 256 is over.
    QCOMPARE(reports.at(0).toObject().value("over").toBool(), true);
    QCOMPARE(reports.at(1).toObject().value("file").toString(), "/nonexistent/a.txt");
    QVERIFY(!reports.at(1).toObject().value("error").toString().isEmpty());
}

// Counting reads the settings and the file but must not create, change or add any file: 4 bytes
// over 3 still gives 1.
void TestCountCommand::writesNothing() {
    const QByteArray ini("[Moji]\r\nMax=3\r\n");
    QVERIFY(SetFileBytes(folders_->ProgramIni(), ini));
    const QString path = WriteFile(QStringLiteral("a.txt"), "abcd");
    QCOMPARE(Count({"--count", "--bytes", path}).status, 1);
    QCOMPARE(FileBytes(folders_->ProgramIni()), ini);
    QCOMPARE(Entries(folders_->ProgramDir()), QStringList{"varnoku.ini"});
    QCOMPARE(Entries(folders_->ConfigHome()), QStringList());
    QCOMPARE(FileBytes(path), QByteArray("abcd"));
}

// The real program: no window system is touched, not even one that cannot
// be reached.
void TestCountCommand::theProgramNeedsNoDisplay() {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With no display variables and xcb forced, any attempt by the program to open the window
    // system would fail, so a clean run shows that it opens none.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // The configuration home points at the test's empty folder, so no settings outside the test
    // are read.
    environment.insert("XDG_CONFIG_HOME", folders_->ConfigHome());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VARNOKU_PROGRAM), {"--count", "--bytes", "--max", "3"});
    QVERIFY(program.waitForStarted());
    // あい is six bytes in UTF-8, but the report counts 4 because bytes are measured as cp932, two
    // for each character.
    program.write("\xE3\x81\x82\xE3\x81\x84");
    program.closeWriteChannel();
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), QString());
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), Report(4, 3, true));
    QCOMPARE(program.exitCode(), 1);
}

// A QCoreApplication is enough, since this test opens no windows.
QTEST_GUILESS_MAIN(TestCountCommand)
#include "test_count_command.moc"
