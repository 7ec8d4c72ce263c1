#include "platform/program.h"
#include "settings/ini_file.h"
#include "settings/operationini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using Operationini::ReadIni;
using Operationini::WriteIni;

namespace {

// Run as a child: write one key into the settings file of a directory.
constexpr char kWriterSwitch[] = "--write-one-key";

QString Repeat(const QString& piece, int count) {
    return piece.repeated(count);
}

} // namespace

class TestOperationini : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<platform::ScopedProgramPathOverride> program_;

    QString IniPath() const { return dir_->filePath(QStringLiteral("varnoku.ini")); }

    QByteArray FileBytes() const {
        QFile file(IniPath());
        if (!file.open(QIODevice::ReadOnly)) {
            return "<missing>";
        }
        return file.readAll();
    }

    void SetFileBytes(const QByteArray& bytes) const {
        QFile file(IniPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    QStringList Entries() const {
        return QDir(dir_->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        program_ = std::make_unique<platform::ScopedProgramPathOverride>(dir_->path());
    }

    void cleanup() {
        program_.reset();
        dir_.reset();
    }

    void noFileGivesTheDefaults() {
        QCOMPARE(ReadIni("Moji", "Max", "256"), QStringLiteral("256"));
        QCOMPARE(ReadIni("Moji", "Byte", "0"), QStringLiteral("0"));
        QCOMPARE(Entries(), QStringList());
    }

    void firstWritesCreateSectionAndKeysInOrder() {
        WriteIni("Moji", "Max", "300");
        QCOMPARE(FileBytes(), QByteArray("[Moji]\r\nMax=300\r\n"));
        WriteIni("Moji", "Byte", "1");
        QCOMPARE(FileBytes(), QByteArray("[Moji]\r\nMax=300\r\nByte=1\r\n"));
        QCOMPARE(ReadIni("Moji", "Max", "256"), QStringLiteral("300"));
        QCOMPARE(ReadIni("Moji", "Byte", "0"), QStringLiteral("1"));
        // Nothing but the file is left behind: no temporary or lock file.
        QCOMPARE(Entries(), QStringList{QStringLiteral("varnoku.ini")});
    }

    void followsTheProgramDirectoryAtEveryCall() {
        WriteIni("Moji", "Max", "1");
        QTemporaryDir other;
        QVERIFY(other.isValid());
        {
            platform::ScopedProgramPathOverride moved(other.path());
            QCOMPARE(ReadIni("Moji", "Max", "256"), QStringLiteral("256"));
            WriteIni("Moji", "Max", "2");
        }
        QCOMPARE(ReadIni("Moji", "Max", "256"), QStringLiteral("1"));
        QVERIFY(QFileInfo::exists(other.filePath("varnoku.ini")));
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");

        const QString a254 = QString(254, 'a');
        const QString jp = QStringLiteral("あ");
        QTest::newRow("number") << "Moji"
                                << "Max"
                                << "300"
                                << "300";
        QTest::newRow("empty") << "Moji"
                               << "Max"
                               << ""
                               << "";
        QTest::newRow("blank") << "Moji"
                               << "Max"
                               << "   "
                               << "   ";
        QTest::newRow("leading spaces") << "Moji"
                                        << "Max"
                                        << "  300"
                                        << "  300";
        QTest::newRow("trailing spaces") << "Moji"
                                         << "Max"
                                         << "300  "
                                         << "300  ";
        QTest::newRow("full-width spaces") << "Moji"
                                           << "Max"
                                           << "　300　"
                                           << "　300　";
        QTest::newRow("quoted") << "Moji"
                                << "Max"
                                << "\"300\""
                                << "\"300\"";
        QTest::newRow("quotes and spaces") << "Moji"
                                           << "Max"
                                           << " \"\" "
                                           << " \"\" ";
        QTest::newRow("one quote") << "Moji"
                                   << "Max"
                                   << "\""
                                   << "\"";
        QTest::newRow("japanese") << "Moji"
                                  << "Max"
                                  << "三百文字ゾ表ソ"
                                  << "三百文字ゾ表ソ";
        QTest::newRow("half-width katakana") << "Moji"
                                             << "Max"
                                             << "ｱｲｳ"
                                             << "ｱｲｳ";
        QTest::newRow("japanese names") << "ゾーン"
                                        << "表示"
                                        << "1"
                                        << "1";
        QTest::newRow("254 bytes") << "Moji"
                                   << "Max" << a254 << a254;
        QTest::newRow("255 bytes") << "Moji"
                                   << "Max" << a254 + "b" << a254;
        QTest::newRow("300 bytes") << "Moji"
                                   << "Max" << QString(300, 'c') << QString(254, 'c');
        QTest::newRow("254 bytes double-byte") << "Moji"
                                               << "Max" << Repeat(jp, 127) << Repeat(jp, 127);
        QTest::newRow("300 bytes double-byte") << "Moji"
                                               << "Max" << Repeat(jp, 150) << Repeat(jp, 127);
        QTest::newRow("cut inside a double-byte character")
            << "Moji"
            << "Max" << QString(253, 'a') + jp + "b" << QString(253, 'a');
        QTest::newRow("no such character in the code page") << "Moji"
                                                            << "Max"
                                                            << "a😀b"
                                                            << "a?b";
    }

    void roundTrip() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        SetFileBytes("; mine\r\n[Moji]\r\nMax=old\r\nByte=1\r\n");
        WriteIni(section, key, value);
        QCOMPARE(ReadIni(section, key, "default"), expected);
        QCOMPARE(ReadIni("Moji", "Byte", "0"), QStringLiteral("1"));
        QVERIFY(FileBytes().startsWith("; mine\r\n[Moji]\r\n"));
    }

    void readsFilesWrittenByHand_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expectedMax");

        QTest::newRow("empty value is not the default") << QByteArray("[Moji]\r\nMax=\r\n") << "";
        QTest::newRow("missing key") << QByteArray("[Moji]\r\nByte=1\r\n") << "256";
        QTest::newRow("missing section") << QByteArray("[Other]\r\nMax=1\r\n") << "256";
        QTest::newRow("lf and case") << QByteArray("[MOJI]\nmax = 5\n") << "5";
        QTest::newRow("bom and quotes") << QByteArray("\xEF\xBB\xBF[Moji]\rMax=\" 5 \"\r") << " 5 ";
        QTest::newRow("code page bytes")
            << QByteArray("[Moji]\r\nMax=\x82\xA0\x83\x5D\x95\x5C\r\n") << "あゾ表";
        QTest::newRow("invalid bytes") << QByteArray("[Moji]\r\nMax=1\x85\r\n") << "1\uFFFD";
        QTest::newRow("nul ends the value") << QByteArray("[Moji]\r\nMax=12\0003\r\n", 17) << "12";
    }

    void readsFilesWrittenByHand() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expectedMax);
        SetFileBytes(bytes);
        QCOMPARE(ReadIni("Moji", "Max", "256"), expectedMax);
    }

    void keepsForeignContentByteForByte() {
        // The NUL byte is part of the file, so the text is sized explicitly.
        static const char foreign[] = "; hand-written\n"
                                      "[Other]\r\n"
                                      "  Odd  =  \" spaced \"  \r"
                                      "\x82\xA0=\x83\x5D\n"
                                      "[Moji]\n"
                                      "Unknown=\xFF\x00junk\n"
                                      "Max = 100\n"
                                      "\n"
                                      "; next\n"
                                      "[Last]\n"
                                      "x=1";
        const QByteArray before(foreign, sizeof foreign - 1);
        SetFileBytes(before);
        WriteIni("Moji", "Max", "200");
        WriteIni("Moji", "Byte", "1");
        WriteIni("Added", "Key", "v");
        QByteArray expected = before;
        expected.replace("Max = 100\n", "Max = 200\nByte=1\r\n");
        expected.append("\r\n[Added]\r\nKey=v\r\n");
        QCOMPARE(FileBytes(), expected);
        WriteIni("Moji", "Max", "200"); // unchanged value: nothing to do
        QCOMPARE(FileBytes(), expected);
    }

    void refusedWritesChangeNothing_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");

        QTest::newRow("lf in value") << "Moji"
                                     << "Max"
                                     << "1\n[Moji]\nByte=1";
        QTest::newRow("cr lf in value") << "Moji"
                                        << "Max"
                                        << "1\r\nByte=1";
        QTest::newRow("nul in value") << "Moji"
                                      << "Max" << QString::fromUtf8("1\0002", 3);
        QTest::newRow("line break in section") << "Mo\rji"
                                               << "Max"
                                               << "1";
        QTest::newRow("line break in key") << "Moji"
                                           << "M\nax"
                                           << "1";
        QTest::newRow("bracket in section") << "Moji]"
                                            << "Max"
                                            << "1";
        QTest::newRow("equals in key") << "Moji"
                                       << "Max=2"
                                       << "1";
        QTest::newRow("empty key") << "Moji"
                                   << ""
                                   << "1";
    }

    void refusedWritesChangeNothing() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        WriteIni(section, key, value);
        QCOMPARE(Entries(), QStringList());
        const QByteArray before = "[Moji]\r\nMax=1\r\n";
        SetFileBytes(before);
        WriteIni(section, key, value);
        QCOMPARE(FileBytes(), before);
    }

    void unwritableDirectoryKeepsNothing_data() {
        QTest::addColumn<QString>("directory");
        QTest::newRow("missing directory") << "missing/deeper";
        QTest::newRow("directory is a file") << "plain-file";
    }

    void unwritableDirectoryKeepsNothing() {
        QFETCH(QString, directory);
        QFile plain(dir_->filePath("plain-file"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        platform::ScopedProgramPathOverride elsewhere(dir_->filePath(directory));
        WriteIni("Moji", "Max", "300");
        QCOMPARE(ReadIni("Moji", "Max", "256"), QStringLiteral("256"));
        QCOMPARE(Entries(), QStringList{QStringLiteral("plain-file")});
        QCOMPARE(QFileInfo(dir_->filePath("plain-file")).size(), 0);
    }

    void readOnlyDirectoryKeepsTheOldFile() {
#ifdef Q_OS_UNIX
        const QByteArray before = "[Moji]\r\nMax=1\r\n";
        SetFileBytes(before);
        QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0500) == 0);
        const bool stillWritable = ::access(QFile::encodeName(dir_->path()).constData(), W_OK) == 0;
        if (!stillWritable) {
            WriteIni("Moji", "Max", "2");
        }
        QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0700) == 0);
        if (stillWritable) {
            QSKIP("running as root: a read-only directory is still writable");
        }
        QCOMPARE(FileBytes(), before);
        QCOMPARE(Entries(), QStringList{QStringLiteral("varnoku.ini")});
#else
        QSKIP("POSIX permissions only");
#endif
    }

    void failureBeforeTheRenameKeepsTheOldBytes() {
        const QByteArray before = "; old\r\n[Moji]\r\nMax=1\r\n";
        SetFileBytes(before);
        bool called = false;
        QByteArray seenWhileWriting;
        QStringList entriesWhileWriting;
        {
            settings::ScopedBeforeCommit failing([&] {
                called = true;
                seenWhileWriting = FileBytes();
                entriesWhileWriting = Entries();
                return false;
            });
            WriteIni("Moji", "Max", "2");
        }
        QVERIFY(called);
        // The new bytes went to a file of their own, not into the old one.
        QCOMPARE(seenWhileWriting, before);
        QVERIFY(entriesWhileWriting.size() > 1);
        QCOMPARE(FileBytes(), before);
        QCOMPARE(Entries(), QStringList{QStringLiteral("varnoku.ini")});
        // With the failure gone the same write goes through.
        WriteIni("Moji", "Max", "2");
        QCOMPARE(ReadIni("Moji", "Max", "256"), QStringLiteral("2"));
    }

    void writesThroughALinkedFile() {
#ifdef Q_OS_UNIX
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString target = elsewhere.filePath("real.ini");
        QFile real(target);
        QVERIFY(real.open(QIODevice::WriteOnly));
        real.write("[Moji]\r\nMax=1\r\n");
        real.close();
        QVERIFY(QFile::link(target, IniPath()));
        WriteIni("Moji", "Max", "2");
        QVERIFY(QFileInfo(IniPath()).isSymLink());
        QFile updated(target);
        QVERIFY(updated.open(QIODevice::ReadOnly));
        QCOMPARE(updated.readAll(), QByteArray("[Moji]\r\nMax=2\r\n"));
#else
        QSKIP("symbolic links are a POSIX matter here");
#endif
    }

    void hostileFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expectedMax");
        QTest::addColumn<bool>("writable");

        const QByteArray tail = "\r\n[Moji]\r\nMax=7\r\n";
        QByteArray junk;
        for (quint32 i = 0; i < (1u << 20); ++i) {
            junk.append(static_cast<char>((i * 7919u) >> 3));
        }
        junk.replace("[", "("); // no section can start inside the junk
        QTest::newRow("binary junk") << junk + tail << "7" << true;
        QTest::newRow("nul bytes") << QByteArray(100000, '\0') + tail << "7" << true;
        QTest::newRow("very long line")
            << QByteArray("[Moji]\r\nMax=") + QByteArray(3 << 20, '9') << QString(254, '9') << true;
        QTest::newRow("large file with room for the write")
            << QByteArray(settings::kMaxFileBytes - 100, ';') + tail << "7" << true;
        // Growing it further would make a file that reading refuses.
        QTest::newRow("largest file read")
            << QByteArray(settings::kMaxFileBytes - tail.size(), ';') + tail << "7" << false;
        // One byte over: only the final LF is past the limit, and the CR
        // before it already ends the line.
        QTest::newRow("too large to rewrite")
            << QByteArray(settings::kMaxFileBytes + 1 - tail.size(), ';') + tail << "7" << false;
        QTest::newRow("many megabytes") << QByteArray(20 << 20, 'x') + tail << "256" << false;
        QTest::newRow("settings before megabytes of junk")
            << QByteArray("[Moji]\r\nMax=12\r\n") + junk.repeated(5) + tail << "12" << false;
        // The line that the limit cuts through is not read at all.
        QTest::newRow("value cut by the limit")
            << QByteArray("[Moji]\r\nMax=") + QByteArray(settings::kMaxFileBytes, '8') + "\r\n"
            << "256" << false;
    }

    void hostileFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expectedMax);
        QFETCH(bool, writable);
        SetFileBytes(bytes);
        QCOMPARE(ReadIni("Moji", "Max", "256"), expectedMax);
        WriteIni("Moji", "Byte", "1");
        if (writable) {
            QCOMPARE(ReadIni("Moji", "Byte", "0"), QStringLiteral("1"));
            QVERIFY(FileBytes().startsWith(bytes.left(bytes.size() - 4)));
        } else {
            QCOMPARE(FileBytes(), bytes);
        }
    }

    void notARegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("directory") << "directory";
#ifdef Q_OS_UNIX
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("link to an endless device") << "zero";
        QTest::newRow("dangling link") << "dangling";
#endif
    }

    void notARegularFile() {
        QFETCH(QString, kind);
        if (kind == "directory") {
            QVERIFY(QDir(dir_->path()).mkdir("varnoku.ini"));
#ifdef Q_OS_UNIX
        } else if (kind == "pipe") {
            QVERIFY(::mkfifo(QFile::encodeName(IniPath()).constData(), 0600) == 0);
        } else if (kind == "zero") {
            QVERIFY(QFile::link("/dev/zero", IniPath()));
        } else {
            QVERIFY(QFile::link(dir_->filePath("nowhere"), IniPath()));
#endif
        }
        const QFileInfo before(IniPath());
        QCOMPARE(ReadIni("Moji", "Max", "256"), QStringLiteral("256"));
        WriteIni("Moji", "Max", "300");
        const QFileInfo after(IniPath());
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(Entries(), QStringList{QStringLiteral("varnoku.ini")});
    }

    void copiesWritingAtOnceLoseNoKey() {
        // Each copy writes its own key; a copy that rewrote the file from a
        // stale read would drop the keys the others had just stored.
        constexpr int copies = 6;
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < copies; ++i) {
            auto process = std::make_unique<QProcess>();
            process->start(QCoreApplication::applicationFilePath(),
                           {kWriterSwitch, dir_->path(), QString("Key%1").arg(i)});
            processes.push_back(std::move(process));
        }
        for (auto& process : processes) {
            QVERIFY(process->waitForFinished(60000));
            QCOMPARE(process->exitCode(), 0);
        }
        for (int i = 0; i < copies; ++i) {
            const QString key = QString("Key%1").arg(i);
            QCOMPARE(ReadIni("Moji", key, "missing"), QString("Value%1").arg(i));
        }
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], kWriterSwitch) == 0) {
        const platform::ScopedProgramPathOverride directory(QString::fromLocal8Bit(argv[2]));
        const QString key = QString::fromLocal8Bit(argv[3]);
        // Several rounds, so the copies' writes overlap.
        for (int round = 0; round < 5; ++round) {
            WriteIni("Moji", key, QString(key).replace("Key", "Value"));
        }
        return 0;
    }
    TestOperationini test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_operationini.moc"
