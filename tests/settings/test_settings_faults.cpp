// The settings file against what can go wrong around it: hostile lock files
// and settings files, links, copies of the program killed in the middle of a
// write or closing at the same time. Every start and close runs in a child
// process, so one that hangs fails its test instead of stopping the suite.

#include "platform/program.h"
#include "settings/file_lock.h"
#include "settings/operationini.h"
#include "settings_folders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using Operationini::ReadIni;
using Operationini::WriteIniEntries;

namespace {

// What the children do: the settings part of a start or a close of the
// program, or one of the things another copy might be doing meanwhile.
// DIR [N]: read as a start does (N times); print the ms taken, Max and Byte.
constexpr char kStart[] = "--start";
// DIR MAX BYTE: write as a close does; print the ms taken.
constexpr char kClose[] = "--close";
// DIR: print "ready", then close with Max=n, Byte=n%2 for n = 1, 2, ... until killed.
constexpr char kCloseLoop[] = "--close-loop";
// DIR MAX BYTE N: close N times.
constexpr char kCloseRounds[] = "--close-rounds";
// DIR: take the settings lock, print "held", and keep it until killed.
constexpr char kHoldLock[] = "--hold-lock";
// DIR KEY: write KEY=Value<n> (for KEY=Key<n>) five times.
constexpr char kWriteOneKey[] = "--write-one-key";

const QStringList kChildModes{kStart, kClose, kCloseLoop, kCloseRounds, kHoldLock, kWriteOneKey};

// A start or a close that takes longer than this has hung. The program aims
// at well under a second; the machine running the tests may be busy.
constexpr int kHangMs = 5000;

int RunChild(const QStringList& args) {
    const QString mode = args.value(0);
    platform::ScopedProgramPathOverride program(args.value(1));
    QElapsedTimer timer;
    timer.start();
    if (mode == kStart) {
        QString max;
        QString byte;
        for (int round = 0; round < std::max(1, args.value(2).toInt()); ++round) {
            max = ReadIni("Moji", "Max", "256");
            byte = ReadIni("Moji", "Byte", "0");
        }
        std::printf("%.3f\n%s\n%s\n", double(timer.nsecsElapsed()) / 1e6, qPrintable(max),
                    qPrintable(byte));
    } else if (mode == kClose) {
        WriteIniEntries({{"Moji", "Max", args.value(2)}, {"Moji", "Byte", args.value(3)}});
        std::printf("%.3f\n", double(timer.nsecsElapsed()) / 1e6);
    } else if (mode == kCloseLoop) {
        std::printf("ready\n");
        std::fflush(stdout);
        for (int n = 1;; ++n) {
            WriteIniEntries(
                {{"Moji", "Max", QString::number(n)}, {"Moji", "Byte", QString::number(n % 2)}});
        }
    } else if (mode == kCloseRounds) {
        for (int round = 0; round < args.value(4).toInt(); ++round) {
            WriteIniEntries({{"Moji", "Max", args.value(2)}, {"Moji", "Byte", args.value(3)}});
        }
    } else if (mode == kHoldLock) {
        const settings::FileLock lock(QDir(args.value(1)).filePath("varnoku.ini.lock"),
                                      QDeadlineTimer(0));
        std::printf("%s\n", lock.Held() ? "held" : "not held");
        std::fflush(stdout);
        QThread::sleep(60);
    } else if (mode == kWriteOneKey) {
        const QString key = args.value(2);
        for (int round = 0; round < 5; ++round) {
            Operationini::WriteIni("Moji", key, QString(key).replace("Key", "Value"));
        }
    } else {
        return 2;
    }
    return 0;
}

struct ChildResult {
    bool finished = false;
    int exitCode = -1;
    QStringList lines;  // standard output
    QStringList errors; // standard error
    double ms = -1;     // the child's own measure of its start or close
};

void StartChild(QProcess& process, const QStringList& args) {
    process.start(QCoreApplication::applicationFilePath(), args);
}

ChildResult Finish(QProcess& process, int timeoutMs) {
    ChildResult result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.exitCode = process.exitCode();
    result.lines = QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n');
    result.errors =
        QString::fromLocal8Bit(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    result.ms = result.lines.value(0).toDouble();
    return result;
}

// Runs a child to its end, or kills it when it has hung.
ChildResult RunToEnd(const QStringList& args) {
    QProcess process;
    StartChild(process, args);
    // Generous: the child also has to start, on a machine that may be busy.
    return Finish(process, 4 * kHangMs);
}

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// The kind of entry at `path`, links not followed; 0 when there is none.
mode_t EntryType(const QString& path) {
    struct stat entry {};
    return ::lstat(Native(path).constData(), &entry) == 0 ? (entry.st_mode & S_IFMT) : 0;
}

// What tells whether the entry at `path` was replaced or changed.
QByteArray Fingerprint(const QString& path) {
    struct stat entry {};
    if (::lstat(Native(path).constData(), &entry) != 0) {
        return "<missing>";
    }
    return QByteArray::number(quint64(entry.st_ino)) + ' ' + QByteArray::number(entry.st_mode) +
           ' ' + QByteArray::number(qint64(entry.st_size)) + ' ' +
           QByteArray::number(qint64(entry.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(entry.st_mtim.tv_nsec));
}

QByteArray RandomBytes(quint32 seed, int size) {
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// Makes at `path` one of the things that must not stop or hang the program.
// A regular file among them is filled with `bytes`.
bool MakeHostile(const QString& kind, const QString& path) {
    const QByteArray native = Native(path);
    if (kind == "fifo") {
        return ::mkfifo(native.constData(), 0600) == 0;
    }
    if (kind == "directory") {
        return QDir().mkdir(path);
    }
    if (kind.startsWith("/dev/")) {
        return QFile::link(kind, path);
    }
    if (kind == "dangling link") {
        return QFile::link(path + ".nowhere", path);
    }
    if (kind == "link into a missing folder") {
        return QFile::link(path + ".gone/varnoku.ini", path);
    }
    if (kind == "link to itself") {
        return QFile::link(path, path);
    }
    if (kind == "link loop") {
        return QFile::link(path + ".other", path) && QFile::link(path, path + ".other");
    }
    if (kind == "random bytes") {
        return SetFileBytes(path, RandomBytes(12, 1 << 20));
    }
    if (kind == "empty file") {
        return SetFileBytes(path, {});
    }
    if (kind == "100 MB") {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(RandomBytes(100, 4096)) == 4096 &&
               file.resize(100 << 20);
    }
    return false;
}

// The settings file a close leaves after two copies closed with Max=n,
// Byte=n%2 one after the other: either whole state, never a mix.
const QByteArray kKept = "; kept\r\n";
const QRegularExpression kWholeState(QRegularExpression::anchoredPattern(
    QStringLiteral("; kept\\r\\n\\[Moji\\]\\r\\nMax=(\\d+)\\r\\nByte=([01])\\r\\n")));

bool IsWholeState(const QByteArray& bytes) {
    const QRegularExpressionMatch match = kWholeState.match(QString::fromLatin1(bytes));
    return match.hasMatch() && match.captured(1).toInt() % 2 == match.captured(2).toInt();
}

} // namespace

class TestSettingsFaults : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SettingsFolders> folders_;

    QString Dir() const { return folders_->ProgramDir(); }
    QString Ini() const { return folders_->ProgramIni(); }
    QString Lock() const { return Ini() + ".lock"; }

private slots:
    void init() {
        folders_ = std::make_unique<SettingsFolders>();
        QVERIFY(folders_->IsValid());
    }

    void cleanup() { folders_.reset(); }

    void hostileLock_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"fifo", "/dev/zero", "directory", "random bytes", "empty file",
                                 "dangling link", "link loop", "held by a running copy"}) {
            QTest::newRow(kind) << kind;
        }
    }

    // Whatever sits where the lock goes, the close neither hangs nor waits
    // long, and the settings are still written.
    void hostileLock() {
        QFETCH(QString, kind);
        QProcess holder;
        if (kind == "held by a running copy") {
            StartChild(holder, {kHoldLock, Dir()});
            QVERIFY(holder.waitForReadyRead(4 * kHangMs));
            QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
        } else {
            QVERIFY(MakeHostile(kind, Lock()));
        }
        const mode_t lockType = EntryType(Lock());
        QVERIFY(SetFileBytes(Ini(), "[Moji]\r\nMax=1\r\nByte=0\r\n"));

        const ChildResult close = RunToEnd({kClose, Dir(), "300", "1"});
        QVERIFY2(close.finished, "the close hung");
        QCOMPARE(close.exitCode, 0);
        qInfo("close took %.1f ms", close.ms);
        QVERIFY2(close.ms < kHangMs, qPrintable(QString("the close took %1 ms").arg(close.ms)));
        QCOMPARE(FileBytes(Ini()), QByteArray("[Moji]\r\nMax=300\r\nByte=1\r\n"));

        holder.kill();
        holder.waitForFinished(kHangMs);
        // Something that is not a lock file stays as it was; a lock file that
        // nobody held was taken, and removed after use.
        QStringList left = Entries(Dir());
        left.removeAll("varnoku.ini");
        left.removeAll("varnoku.ini.lock.other");
        if (lockType == S_IFREG && kind != "held by a running copy") {
            QCOMPARE(left, QStringList());
        } else {
            QCOMPARE(left, QStringList{"varnoku.ini.lock"});
            QCOMPARE(EntryType(Lock()), lockType);
        }
    }

    void hostileSettingsFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("closeWrites");

        QTest::newRow("100 MB") << "100 MB" << false;
        // Readable whole: a close adds the settings and keeps every byte.
        QTest::newRow("random bytes") << "random bytes" << true;
        QTest::newRow("fifo") << "fifo" << false;
        QTest::newRow("directory") << "directory" << false;
        QTest::newRow("link to /dev/zero") << "/dev/zero" << false;
        QTest::newRow("link to /dev/urandom") << "/dev/urandom" << false;
        QTest::newRow("link to a new terminal") << "/dev/ptmx" << false;
        QTest::newRow("link to the terminal") << "/dev/tty" << false;
        QTest::newRow("link into a missing folder") << "link into a missing folder" << false;
        QTest::newRow("link to itself") << "link to itself" << false;
        QTest::newRow("link loop") << "link loop" << false;
    }

    // A start gives the defaults at once and writes nothing; a close writes
    // only into a file it can read whole, and makes no user's copy for one it
    // cannot.
    void hostileSettingsFile() {
        QFETCH(QString, kind);
        QFETCH(bool, closeWrites);
        QVERIFY(MakeHostile(kind, Ini()));
        const QStringList entriesBefore = Entries(Dir());
        const QByteArray before = Fingerprint(Ini());
        const QByteArray bytesBefore = closeWrites ? FileBytes(Ini()) : QByteArray();

        const ChildResult start = RunToEnd({kStart, Dir()});
        QVERIFY2(start.finished, "the start hung");
        QCOMPARE(start.exitCode, 0);
        qInfo("start took %.1f ms", start.ms);
        QVERIFY2(start.ms < kHangMs, qPrintable(QString("the start took %1 ms").arg(start.ms)));
        QCOMPARE(start.lines.value(1), QStringLiteral("256"));
        QCOMPARE(start.lines.value(2), QStringLiteral("0"));
        QCOMPARE(Entries(Dir()), entriesBefore);
        QCOMPARE(Fingerprint(Ini()), before);

        const ChildResult close = RunToEnd({kClose, Dir(), "300", "1"});
        QVERIFY2(close.finished, "the close hung");
        qInfo("close took %.1f ms", close.ms);
        QVERIFY2(close.ms < kHangMs, qPrintable(QString("the close took %1 ms").arg(close.ms)));
        QCOMPARE(Entries(Dir()), entriesBefore);
        if (closeWrites) {
            const QByteArray after = FileBytes(Ini());
            QVERIFY(after.startsWith(bytesBefore));
            QCOMPARE(after.mid(bytesBefore.size()),
                     QByteArray("\r\n[Moji]\r\nMax=300\r\nByte=1\r\n"));
        } else {
            QCOMPARE(Fingerprint(Ini()), before);
        }
        QCOMPARE(Entries(folders_->ConfigHome()), QStringList());
    }

    // A FIFO that replaces the settings file between a look at the path and
    // its opening must not block the start.
    void fifoSwappedInWhileStarting() {
        const QByteArray ini = Native(Ini());
        const QByteArray fifo = Native(Ini() + ".fifo");
        QVERIFY(SetFileBytes(Ini(), "[Moji]\r\nMax=5\r\n"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        // One call swaps the two names, so the path flips between a file and
        // a FIFO as fast as the system allows.
        if (::renameat2(AT_FDCWD, ini.constData(), AT_FDCWD, fifo.constData(), RENAME_EXCHANGE) !=
            0) {
            QSKIP("this file system cannot swap two names at once");
        }
        std::atomic<bool> stop = false;
        std::thread swapper([&] {
            while (!stop) {
                ::renameat2(AT_FDCWD, ini.constData(), AT_FDCWD, fifo.constData(), RENAME_EXCHANGE);
            }
        });
        // Many starts' reads in one child, so the swaps meet every moment of
        // a read.
        const ChildResult start = RunToEnd({kStart, Dir(), "20000"});
        stop = true;
        swapper.join();
        QVERIFY2(start.finished, "a start hung on the FIFO");
        qInfo("20000 starts beside a swapping FIFO took %.1f ms", start.ms);
        QVERIFY(start.lines.value(1) == "5" || start.lines.value(1) == "256");
    }

    void links_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("atHome");
        QTest::addColumn<bool>("writtenThrough");
        QTest::addColumn<bool>("userCopy");

        // Settings kept in a folder of dotfiles.
        QTest::newRow("own link to own file at home") << "own" << true << true << false;
        QTest::newRow("own link to nothing yet at home") << "dangling" << true << true << false;
        // Not this user's to change: their settings go to a copy of their own.
        QTest::newRow("own link to own file elsewhere") << "own" << false << false << true;
        QTest::newRow("own link to nothing yet elsewhere") << "dangling" << false << false << true;
        QTest::newRow("own link to another user's file")
            << "file of another" << true << false << true;
        QTest::newRow("another user's link to own file")
            << "link of another" << true << false << true;
        // Nothing to write into.
        QTest::newRow("link into a missing folder")
            << "link into a missing folder" << true << false << false;
        QTest::newRow("link loop") << "link loop" << true << false << false;
        QTest::newRow("link to a device") << "/dev/zero" << true << false << false;
    }

    void links() {
        QFETCH(QString, kind);
        QFETCH(bool, atHome);
        QFETCH(bool, writtenThrough);
        QFETCH(bool, userCopy);
        const bool needsRoot = kind == "file of another" || kind == "link of another";
        if (needsRoot && ::geteuid() != 0) {
            QSKIP("only root can make a file or a link another user's");
        }
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString dotfiles =
            atHome ? QDir(folders_->Home()).filePath("dotfiles") : elsewhere.path();
        QVERIFY(QDir().mkpath(dotfiles));
        const QString target = QDir(dotfiles).filePath("varnoku.ini");
        const QByteArray before = "[Moji]\r\nMax=1\r\nByte=0\r\n";
        if (kind == "own" || needsRoot) {
            QVERIFY(SetFileBytes(target, before));
            QCOMPARE(::chmod(Native(target).constData(), 0640), 0);
            QVERIFY(QFile::link(target, Ini()));
            if (kind == "file of another") {
                QCOMPARE(::chown(Native(target).constData(), 65534, 65534), 0);
            } else if (kind == "link of another") {
                QCOMPARE(::lchown(Native(Ini()).constData(), 65534, 65534), 0);
            }
        } else if (kind == "dangling") {
            QVERIFY(QFile::link(target, Ini()));
        } else {
            QVERIFY(MakeHostile(kind, Ini()));
        }
        struct stat targetBefore {};
        const bool targetThere = ::stat(Native(target).constData(), &targetBefore) == 0;

        const ChildResult close = RunToEnd({kClose, Dir(), "300", "1"});
        QVERIFY(close.finished);
        QCOMPARE(close.exitCode, 0);
        QCOMPARE(EntryType(Ini()), mode_t(S_IFLNK));
        const QByteArray updated = "[Moji]\r\nMax=300\r\nByte=1\r\n";
        if (writtenThrough) {
            QCOMPARE(close.errors, QStringList());
            QCOMPARE(FileBytes(target), updated);
            struct stat targetAfter {};
            QCOMPARE(::stat(Native(target).constData(), &targetAfter), 0);
            if (targetThere) {
                QCOMPARE(targetAfter.st_mode, targetBefore.st_mode);
                QCOMPARE(targetAfter.st_uid, targetBefore.st_uid);
                QCOMPARE(targetAfter.st_gid, targetBefore.st_gid);
            }
            QCOMPARE(Entries(dotfiles), QStringList{"varnoku.ini"});
        } else {
            // One line says why the settings did not go there.
            QCOMPARE(close.errors.size(), 1);
            QVERIFY2(close.errors[0].startsWith("varnoku: ") && close.errors[0].contains(Ini()),
                     qPrintable(close.errors[0]));
            QCOMPARE(FileBytes(target), targetThere ? before : QByteArray("<missing>"));
            QCOMPARE(Entries(dotfiles), targetThere ? QStringList{"varnoku.ini"} : QStringList());
        }
        QCOMPARE(FileBytes(folders_->UserIni()), userCopy ? updated : QByteArray("<missing>"));
    }

    // The file is always the old one or the new one, whole, however a copy
    // is killed in the middle of its close; what a kill leaves behind holds
    // up neither the next start nor the next close, and the next close
    // clears it away.
    void killsLeaveAWholeFile() {
        const int kills = qEnvironmentVariableIsSet("VARNOKU_KILLS")
                              ? qEnvironmentVariableIntValue("VARNOKU_KILLS")
                              : 40;
        QVERIFY(SetFileBytes(Ini(), kKept + "[Moji]\r\nMax=0\r\nByte=0\r\n"));
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        int bad = 0;
        int leftLock = 0;      // kills after which a lock file was there
        int leftTemporary = 0; // and a temporary file
        QByteArray firstBad;
        for (int kill = 0; kill < kills; ++kill) {
            QProcess writer;
            StartChild(writer, {kCloseLoop, Dir()});
            QVERIFY(writer.waitForReadyRead(4 * kHangMs));
            QThread::msleep(random.bounded(0, 60));
            writer.kill();
            QVERIFY(writer.waitForFinished(kHangMs));
            const QByteArray bytes = FileBytes(Ini());
            if (!IsWholeState(bytes)) {
                ++bad;
                if (firstBad.isEmpty()) {
                    firstBad = bytes;
                }
            }
            const QStringList entries = Entries(Dir());
            leftLock += entries.contains("varnoku.ini.lock") ? 1 : 0;
            leftTemporary += entries.filter("varnoku-tmp").isEmpty() ? 0 : 1;
        }
        qInfo("%d kills (seed %u): %d left a bad file; a lock file was left after %d, a "
              "temporary file after %d",
              kills, seed, bad, leftLock, leftTemporary);
        QVERIFY2(bad == 0, firstBad.constData());

        const ChildResult start = RunToEnd({kStart, Dir()});
        QVERIFY(start.finished);
        QVERIFY(start.ms < kHangMs);
        const ChildResult close = RunToEnd({kClose, Dir(), "7", "1"});
        QVERIFY(close.finished);
        qInfo("start took %.1f ms, close %.1f ms after the kills", start.ms, close.ms);
        QVERIFY(close.ms < kHangMs);
        QCOMPARE(FileBytes(Ini()), kKept + "[Moji]\r\nMax=7\r\nByte=1\r\n");
        QCOMPARE(Entries(Dir()), QStringList{"varnoku.ini"});
    }

    // Two copies closing together: each close replaces the file whole, and
    // the one that closes last wins.
    void copiesClosingAtOnce() {
        QVERIFY(SetFileBytes(Ini(), kKept + "[Moji]\r\nMax=0\r\nByte=0\r\n"));
        QProcess first;
        QProcess second;
        StartChild(first, {kCloseRounds, Dir(), "1", "1", "30"});
        StartChild(second, {kCloseRounds, Dir(), "2", "0", "30"});
        const ChildResult a = Finish(first, 12 * kHangMs);
        const ChildResult b = Finish(second, 12 * kHangMs);
        QVERIFY(a.finished && b.finished);
        QCOMPARE(a.exitCode, 0);
        QCOMPARE(b.exitCode, 0);
        QVERIFY2(IsWholeState(FileBytes(Ini())), FileBytes(Ini()).constData());
        QCOMPARE(Entries(Dir()), QStringList{"varnoku.ini"});
    }

    // Copies writing different keys at once: a copy that rewrote the file
    // from a stale read would drop the keys the others had just stored.
    void copiesWritingAtOnceLoseNoKey() {
        constexpr int copies = 6;
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < copies; ++i) {
            processes.push_back(std::make_unique<QProcess>());
            StartChild(*processes.back(), {kWriteOneKey, Dir(), QString("Key%1").arg(i)});
        }
        for (auto& process : processes) {
            const ChildResult result = Finish(*process, 12 * kHangMs);
            QVERIFY(result.finished);
            QCOMPARE(result.exitCode, 0);
        }
        platform::ScopedProgramPathOverride program(Dir());
        for (int i = 0; i < copies; ++i) {
            const QString key = QString("Key%1").arg(i);
            QCOMPARE(ReadIni("Moji", key, "missing"), QString("Value%1").arg(i));
        }
        QCOMPARE(Entries(Dir()), QStringList{"varnoku.ini"});
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && kChildModes.contains(args[0])) {
        return RunChild(args);
    }
    TestSettingsFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settings_faults.moc"
