// Where the settings are read at a start and written at a close: for a
// program in a folder its user may or may not write, built to be installed
// for everyone or not, run by an ordinary user or by root, in the
// environments and with the files a careless or a hostile setup leaves. Each
// start and close runs in a child process as the user the row names, with
// only the environment the row gives it.

#include "platform/program.h"
#include "settings/operationini.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// CHILD start|close PROGRAM_DIR INSTALLED: reads the settings as a start does
// and prints Max and Byte, or writes them as a close does after the maximum
// was changed to 300.
constexpr char kChild[] = "--settings-child";

// The ordinary user the program runs as: nobody.
constexpr uid_t kUser = 65534;
constexpr gid_t kUserGroup = 65534;

enum class Runner { User, Root };

// What a row puts in the scene before the start, paths relative to it.
struct Entry {
    // A ReadOnlyFolder takes no new entry, even from its owner.
    enum Kind { File, Fifo, Folder, ReadOnlyFolder, Link } kind;
    QString path;
    QByteArray bytes; // a file's contents, or where a link leads
};

// The administrator's file beside the program, and a user's own copy.
const QByteArray kShared = "; for everyone\r\n[Moji]\r\nMax=111\r\nByte=0\r\n";
const QByteArray kSharedChanged = "; for everyone\r\n[Moji]\r\nMax=300\r\nByte=0\r\n";
const QByteArray kOwn = "; mine\r\n[Moji]\r\nMax=222\r\nByte=0\r\n";
const QByteArray kOwnChanged = "; mine\r\n[Moji]\r\nMax=300\r\nByte=0\r\n";
const QByteArray kNewChanged = "[Moji]\r\nMax=300\r\nByte=0\r\n";

const QString kBeside = QStringLiteral("program/varnoku.ini");
const QString kUserCopy = QStringLiteral("home/.config/varnoku/varnoku.ini");

// Entries that stand for what is not a plain file.
const QByteArray kMissing = "<missing>";
const QByteArray kFifo = "<fifo>";
const QByteArray kFolder = "<folder>";
const QByteArray kLink = "<link>";

struct Row {
    const char* name;
    std::vector<Runner> runners;
    bool installed;        // built to keep the settings per user
    bool ownProgramFolder; // the program folder is the runner's
    std::vector<Entry> entries;
    // Variables besides LANG and PATH; "{scene}" stands for the scene's
    // folder. HOME is the scene's home unless given here; an empty value
    // leaves the variable unset.
    std::vector<std::pair<const char*, QString>> environment;
    QString startMax;
    // After the close: each path and what it holds.
    std::vector<std::pair<QString, QByteArray>> after;
    // What the one line on standard error says at the close; no line at all
    // when empty.
    QStringList says;
};

const std::vector<Runner> kBoth{Runner::User, Runner::Root};
const std::vector<Runner> kUserOnly{Runner::User};
const std::vector<Runner> kRootOnly{Runner::Root};

const Entry kSharedFile{Entry::File, kBeside, kShared};
const Entry kOwnCopy{Entry::File, kUserCopy, kOwn};
const Entry kUserFolder{Entry::Folder, QStringLiteral("home/.config/varnoku"), {}};
const Entry kDotfiles{Entry::Folder, QStringLiteral("home/dotfiles"), {}};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows{
        {"own program folder, a copy left from the package",
         kBoth,
         false,
         true,
         {kSharedFile, kUserFolder, kOwnCopy},
         {},
         "111",
         {{kBeside, kSharedChanged}, {kUserCopy, kOwn}},
         {}},
        {"protected program folder",
         kUserOnly,
         false,
         false,
         {kSharedFile},
         {},
         "111",
         {{kBeside, kShared}, {kUserCopy, kSharedChanged}},
         {}},
        {"protected program folder, a copy there",
         kUserOnly,
         false,
         false,
         {kSharedFile, kUserFolder, kOwnCopy},
         {},
         "222",
         {{kBeside, kShared}, {kUserCopy, kOwnChanged}},
         {}},
        // A folder the user protected, a file in it the user may write: the
        // file is written in place, as no new file can take its place.
        {"protected program folder, a copy there in a protected folder",
         kUserOnly,
         false,
         false,
         {kSharedFile, {Entry::ReadOnlyFolder, kUserFolder.path, {}}, kOwnCopy},
         {},
         "222",
         {{kBeside, kShared}, {kUserCopy, kOwnChanged}},
         {}},
        // Built to run from its folder: root's folder is root's to write.
        {"root's program folder",
         kRootOnly,
         false,
         false,
         {kSharedFile},
         {},
         "111",
         {{kBeside, kSharedChanged}, {kUserCopy, kMissing}},
         {}},
        {"installed",
         kBoth,
         true,
         false,
         {kSharedFile},
         {},
         "111",
         {{kBeside, kShared}, {kUserCopy, kSharedChanged}},
         {}},
        {"installed, no file beside it",
         kBoth,
         true,
         false,
         {},
         {},
         "256",
         {{kBeside, kMissing}, {kUserCopy, kNewChanged}},
         {}},
        // The close keeps what the file beside the program gave.
        {"installed, closed with the first settings",
         kBoth,
         true,
         false,
         {{Entry::File, kBeside, kSharedChanged}},
         {},
         "300",
         {{kBeside, kSharedChanged}, {kUserCopy, kSharedChanged}},
         {}},
        {"installed, a copy there",
         kBoth,
         true,
         false,
         {kSharedFile, kUserFolder, kOwnCopy},
         {},
         "222",
         {{kBeside, kShared}, {kUserCopy, kOwnChanged}},
         {}},
        {"installed, the program folder the user's",
         kUserOnly,
         true,
         true,
         {kSharedFile},
         {},
         "111",
         {{kBeside, kShared}, {kUserCopy, kSharedChanged}},
         {}},
        {"relative XDG_CONFIG_HOME",
         kBoth,
         true,
         false,
         {kSharedFile},
         {{"XDG_CONFIG_HOME", "relcfg"}},
         "111",
         {{kBeside, kShared}, {kUserCopy, kSharedChanged}},
         {}},
        {"absolute XDG_CONFIG_HOME",
         kBoth,
         true,
         false,
         {kSharedFile},
         {{"XDG_CONFIG_HOME", "{scene}/home/config"}},
         "111",
         {{kUserCopy, kMissing}, {"home/config/varnoku/varnoku.ini", kSharedChanged}},
         {}},
        {"HOME unset",
         kBoth,
         true,
         false,
         {kSharedFile},
         {{"HOME", ""}},
         "111",
         {{kBeside, kShared}, {kUserCopy, kMissing}},
         {"settings not written", "HOME is not set"}},
        {"HOME relative",
         kBoth,
         true,
         false,
         {kSharedFile},
         {{"HOME", "home"}},
         "111",
         {{kBeside, kShared}, {kUserCopy, kMissing}},
         {"HOME is not an absolute path"}},
        {"HOME unset, XDG_CONFIG_HOME absolute",
         kBoth,
         true,
         false,
         {kSharedFile},
         {{"HOME", ""}, {"XDG_CONFIG_HOME", "{scene}/home/config"}},
         "111",
         {{"home/config/varnoku/varnoku.ini", kSharedChanged}},
         {}},
        {"HOME unset, protected program folder",
         kUserOnly,
         false,
         false,
         {kSharedFile},
         {{"HOME", ""}},
         "111",
         {{kBeside, kShared}},
         {"HOME is not set"}},
        {"XDG_CONFIG_HOME a file",
         kBoth,
         true,
         false,
         {kSharedFile, {Entry::File, "home/cfg", "x"}},
         {{"XDG_CONFIG_HOME", "{scene}/home/cfg"}},
         "111",
         {{kBeside, kShared}, {"home/cfg", "x"}},
         {"{scene}/home/cfg/varnoku/varnoku.ini", "Not a directory"}},
        {"XDG_CONFIG_HOME a FIFO",
         kBoth,
         true,
         false,
         {kSharedFile, {Entry::Fifo, "home/cfg", {}}},
         {{"XDG_CONFIG_HOME", "{scene}/home/cfg"}},
         "111",
         {{kBeside, kShared}, {"home/cfg", kFifo}},
         {"{scene}/home/cfg/varnoku/varnoku.ini", "Not a directory"}},
        {"XDG_CONFIG_HOME a link loop",
         kBoth,
         true,
         false,
         {kSharedFile, {Entry::Link, "home/cfg", "loop"}, {Entry::Link, "home/loop", "cfg"}},
         {{"XDG_CONFIG_HOME", "{scene}/home/cfg"}},
         "111",
         {{kBeside, kShared}},
         {"{scene}/home/cfg/varnoku/varnoku.ini", "Too many levels of symbolic links"}},
        {"XDG_CONFIG_HOME a folder the user cannot write",
         kUserOnly,
         true,
         false,
         {kSharedFile, {Entry::Folder, "locked", {}}},
         {{"XDG_CONFIG_HOME", "{scene}/locked"}},
         "111",
         {{kBeside, kShared}, {"locked/varnoku", kMissing}},
         {"{scene}/locked/varnoku", "Permission denied"}},
        {"the user's copy a FIFO",
         kBoth,
         true,
         false,
         {kSharedFile, kUserFolder, {Entry::Fifo, kUserCopy, {}}},
         {},
         "111",
         {{kBeside, kShared}, {kUserCopy, kFifo}},
         {"{scene}/" + kUserCopy, "not a regular file"}},
        {"the user's copy a folder",
         kBoth,
         true,
         false,
         {kSharedFile, kUserFolder, {Entry::Folder, kUserCopy, {}}},
         {},
         "111",
         {{kBeside, kShared}, {kUserCopy, kFolder}},
         {"{scene}/" + kUserCopy, "Is a directory"}},
        {"protected program folder, the user's copy a FIFO",
         kUserOnly,
         false,
         false,
         {kSharedFile, kUserFolder, {Entry::Fifo, kUserCopy, {}}},
         {},
         "111",
         {{kBeside, kShared}, {kUserCopy, kFifo}},
         {"{scene}/" + kUserCopy, "not a regular file"}},
        // As an administrator's /etc/... would be.
        {"the user's copy a link to root's file elsewhere",
         kBoth,
         true,
         false,
         {kSharedFile,
          kUserFolder,
          {Entry::File, "elsewhere/target.ini", kOwn},
          {Entry::Link, kUserCopy, "{scene}/elsewhere/target.ini"}},
         {},
         "111",
         {{kBeside, kShared}, {kUserCopy, kLink}, {"elsewhere/target.ini", kOwn}},
         {"{scene}/" + kUserCopy, "{scene}/elsewhere/target.ini"}},
        {"the user's copy a link to their own file at home",
         kBoth,
         true,
         false,
         {kSharedFile,
          kUserFolder,
          kDotfiles,
          {Entry::File, "home/dotfiles/varnoku.ini", kOwn},
          {Entry::Link, kUserCopy, "../../dotfiles/varnoku.ini"}},
         {},
         "222",
         {{kBeside, kShared}, {kUserCopy, kLink}, {"home/dotfiles/varnoku.ini", kOwnChanged}},
         {}},
        {"the user's copy a link to nothing yet at home",
         kBoth,
         true,
         false,
         {kSharedFile,
          kUserFolder,
          kDotfiles,
          {Entry::Link, kUserCopy, "{scene}/home/dotfiles/varnoku.ini"}},
         {},
         "111",
         {{kBeside, kShared}, {kUserCopy, kLink}, {"home/dotfiles/varnoku.ini", kSharedChanged}},
         {}},
        {"the user's copy a link to nothing yet elsewhere",
         kBoth,
         true,
         false,
         {kSharedFile, kUserFolder, {Entry::Link, kUserCopy, "{scene}/elsewhere/new.ini"}},
         {},
         "111",
         {{kBeside, kShared}, {kUserCopy, kLink}, {"elsewhere/new.ini", kMissing}},
         {"{scene}/" + kUserCopy, "outside the home folder"}},
        {"beside the program a link to nothing yet there",
         kBoth,
         false,
         true,
         {{Entry::Folder, "program/kept", {}}, {Entry::Link, kBeside, "kept/varnoku.ini"}},
         {},
         "256",
         {{kBeside, kLink}, {"program/kept/varnoku.ini", kNewChanged}, {kUserCopy, kMissing}},
         {}},
    };
    return rows;
}

int RunChild(const QStringList& args) {
    platform::ScopedProgramPathOverride program(args.value(2));
    Operationini::ScopedPerUserSettings installed(args.value(3) == "installed");
    if (args.value(1) == "start") {
        std::printf("%s\n%s\n", qPrintable(Operationini::ReadIni("Moji", "Max", "256")),
                    qPrintable(Operationini::ReadIni("Moji", "Byte", "0")));
        return 0;
    }
    if (args.value(1) == "close") {
        Operationini::WriteIniEntries({{"Moji", "Max", "300"}, {"Moji", "Byte", "0"}});
        return 0;
    }
    return 2;
}

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// What is at `path`, links not followed: a file's bytes, or one of the
// stand-ins for what is not a file.
QByteArray Describe(const QString& path) {
    struct stat entry {};
    if (::lstat(Native(path).constData(), &entry) != 0) {
        return kMissing;
    }
    if (S_ISLNK(entry.st_mode)) {
        return kLink;
    }
    if (S_ISFIFO(entry.st_mode)) {
        return kFifo;
    }
    if (S_ISDIR(entry.st_mode)) {
        return kFolder;
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every path in the scene, links not followed.
QSet<QString> Listing(const QString& scene) {
    QSet<QString> paths;
    QDirIterator it(scene, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        paths.insert(QDir(scene).relativeFilePath(it.next()));
    }
    return paths;
}

struct ChildRun {
    bool finished = false;
    int exitCode = -1;
    QStringList out;
    QStringList errors;
};

} // namespace

class TestSettingsPlaces : public QObject {
    Q_OBJECT

private:
    QTemporaryDir bin_;
    QString child_;

    ChildRun Run(Runner runner, const QString& scene, const Row& row, const QString& what) {
        QProcessEnvironment env;
        env.insert("LANG", "C.UTF-8");
        env.insert("PATH", "/usr/bin:/bin");
        // The sanitizers' settings, suppressions included.
        const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        for (const QString& name : own.keys()) {
            if (name.endsWith("SAN_OPTIONS")) {
                env.insert(name, own.value(name));
            }
        }
        env.insert("HOME", scene + "/home");
        for (const auto& [name, value] : row.environment) {
            if (value.isEmpty()) {
                env.remove(name);
            } else {
                env.insert(name, QString(value).replace("{scene}", scene));
            }
        }
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(scene + "/work");
        if (runner == Runner::User) {
            process.setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(kUserGroup) != 0 ||
                    ::setuid(kUser) != 0) {
                    ::_exit(97);
                }
            });
        }
        process.start(
            child_, {kChild, what, scene + "/program", row.installed ? "installed" : "own folder"});
        ChildRun run;
        run.finished = process.waitForFinished(20000);
        if (!run.finished) {
            process.kill();
            process.waitForFinished(5000);
            return run;
        }
        run.exitCode = process.exitCode();
        run.out = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
        run.errors =
            QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        return run;
    }

private slots:
    void initTestCase() {
        if (::geteuid() != 0) {
            QSKIP("needs root: it makes a program folder only root may write and runs the "
                  "program as the user nobody (65534) as well as root");
        }
        // A copy of this program that the other user may run wherever the
        // build lies.
        QVERIFY(bin_.isValid());
        QCOMPARE(::chmod(Native(bin_.path()).constData(), 0755), 0);
        child_ = bin_.filePath("settings-child");
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), child_));
        QCOMPARE(::chmod(Native(child_).constData(), 0755), 0);
    }

    void places_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("runner");
        for (int i = 0; i < int(Rows().size()); ++i) {
            for (const Runner runner : Rows()[i].runners) {
                QTest::addRow("%s, as %s", Rows()[i].name,
                              runner == Runner::User ? "a user" : "root")
                    << i << int(runner);
            }
        }
    }

    void places() {
        QFETCH(int, row);
        QFETCH(int, runner);
        const Row& r = Rows()[row];
        const Runner as = Runner(runner);
        const uid_t uid = as == Runner::User ? kUser : 0;
        const gid_t gid = as == Runner::User ? kUserGroup : 0;

        QTemporaryDir sceneDir;
        QVERIFY(sceneDir.isValid());
        const QString scene = sceneDir.path();
        const QDir dir(scene);
        // The program folder and "elsewhere" are root's, as an
        // administrator's; the home and the working folder the runner's.
        for (const char* folder : {"program", "elsewhere", "home", "work"}) {
            QVERIFY(dir.mkdir(folder));
        }
        for (const Entry& entry : r.entries) {
            const QString path = dir.filePath(entry.path);
            const QByteArray native = Native(path);
            switch (entry.kind) {
            case Entry::File: {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly) &&
                        file.write(entry.bytes) == entry.bytes.size());
                break;
            }
            case Entry::Fifo:
                QCOMPARE(::mkfifo(native.constData(), 0644), 0);
                break;
            case Entry::Folder:
            case Entry::ReadOnlyFolder:
                QVERIFY(dir.mkpath(entry.path));
                break;
            case Entry::Link:
                QCOMPARE(::symlink(QString(entry.bytes).replace("{scene}", scene).toUtf8(),
                                   native.constData()),
                         0);
                break;
            }
        }
        QCOMPARE(::chmod(Native(scene).constData(), 0755), 0);
        for (const QString& path : Listing(scene)) {
            const bool runners = path.startsWith("home") || path.startsWith("work") ||
                                 (r.ownProgramFolder && path.startsWith("program"));
            const QByteArray native = Native(dir.filePath(path));
            QCOMPARE(::lchown(native.constData(), runners ? uid : 0, runners ? gid : 0), 0);
            struct stat entry {};
            QCOMPARE(::lstat(native.constData(), &entry), 0);
            if (S_ISDIR(entry.st_mode)) {
                QCOMPARE(::chmod(native.constData(), 0755), 0);
            }
        }
        for (const Entry& entry : r.entries) {
            if (entry.kind == Entry::ReadOnlyFolder) {
                QCOMPARE(::chmod(Native(dir.filePath(entry.path)).constData(), 0555), 0);
            }
        }
        const QSet<QString> before = Listing(scene);
        const bool rootConfigThere = QFileInfo::exists("/.config/varnoku");

        const ChildRun start = Run(as, scene, r, "start");
        QVERIFY2(start.finished, "the start hung");
        QCOMPARE(start.exitCode, 0);
        QCOMPARE(start.errors, QStringList());
        QCOMPARE(start.out.value(0), r.startMax);
        QCOMPARE(Listing(scene), before);

        const ChildRun close = Run(as, scene, r, "close");
        QVERIFY2(close.finished, "the close hung");
        QCOMPARE(close.exitCode, 0);
        if (r.says.isEmpty()) {
            QCOMPARE(close.errors, QStringList());
        } else {
            QCOMPARE(close.errors.size(), 1);
            const QString line = close.errors[0];
            QVERIFY2(line.startsWith("varnoku: settings not written"), qPrintable(line));
            for (const QString& part : r.says) {
                QVERIFY2(line.contains(QString(part).replace("{scene}", scene)), qPrintable(line));
            }
        }
        for (const auto& [path, expected] : r.after) {
            QCOMPARE(Describe(dir.filePath(path)), expected);
        }
        // Nothing else was made, or taken away: the new files the row names
        // and the folders above them only, no temporary or lock file left.
        QSet<QString> allowed = before;
        for (const auto& [path, expected] : r.after) {
            if (expected != kMissing) {
                for (QString part = path; !part.isEmpty() && part != ".";
                     part = QFileInfo(part).path()) {
                    allowed.insert(part);
                }
            }
        }
        const QSet<QString> after = Listing(scene);
        QVERIFY2(after.contains(before), "an entry was removed");
        QCOMPARE(QSet<QString>(after).subtract(allowed), QSet<QString>());
        if (!rootConfigThere) {
            QVERIFY2(!QFileInfo::exists("/.config/varnoku"),
                     "settings went to /.config at the root of the file system");
        }
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args[0] == kChild) {
        return RunChild(args);
    }
    TestSettingsPlaces test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settings_places.moc"
