#include "platform/program.h"
#include "settings/ini_file.h"
#include "settings/operationini.h"
#include "settings_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using Operationini::ReadIni;
using Operationini::WriteIni;
using Operationini::WriteIniEntries;

namespace {

QString Repeat(const QString& piece, int count) {
    return piece.repeated(count);
}

#ifdef Q_OS_UNIX

// A user that owns nothing here, for files that must not be the tester's.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// Whether this process may create a file in `dir`.
bool CanCreateIn(const QString& dir) {
    const QByteArray probe = Native(QDir(dir).filePath(QStringLiteral("probe")));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

#endif

// Takes from the code under test the right to write in the program folder, by
// the first means that works here: the folder's permissions for an ordinary
// user; for root, whom permissions do not stop, running as an ordinary user
// for the time being; failing both, the file layer's own "not writable"
// answer. The user's configuration folder stays writable.
class UnwritableProgramFolder {
public:
    explicit UnwritableProgramFolder(const SettingsFolders& folders) : folders_(folders) {
#ifdef Q_OS_UNIX
        const QByteArray program = Native(folders.ProgramDir());
        if (::geteuid() != 0) {
            ::chmod(program.constData(), 0555);
            means_ = "folder permissions";
        } else if (BecomeOtherUser()) {
            means_ = "folder permissions, as an ordinary user";
        }
        if (means_ != nullptr && CanCreateIn(folders.ProgramDir())) {
            Restore();
            means_ = nullptr;
        }
#endif
        if (means_ == nullptr) {
            injected_ = std::make_unique<settings::ScopedUnwritableFolder>(folders.ProgramDir());
            means_ = "the file layer's injected answer";
        }
    }

    ~UnwritableProgramFolder() {
        Restore();
    }

    UnwritableProgramFolder(const UnwritableProgramFolder&) = delete;
    UnwritableProgramFolder& operator=(const UnwritableProgramFolder&) = delete;

    const char* Means() const {
        return means_;
    }

private:
#ifdef Q_OS_UNIX
    // Hands both folders to the other user, the program folder without write
    // permission, and takes that user's identity until Restore.
    bool BecomeOtherUser() {
        const QByteArray program = Native(folders_.ProgramDir());
        const QByteArray config = Native(folders_.ConfigHome());
        QList<QByteArray> owned{program, config};
        for (const QString& name : Entries(folders_.ProgramDir())) {
            owned.append(Native(QDir(folders_.ProgramDir()).filePath(name)));
        }
        for (const QByteArray& path : owned) {
            if (::lchown(path.constData(), kOtherUser, kOtherGroup) != 0) {
                return false;
            }
        }
        // The file beside the program stays root's: it is the administrator's.
        ::lchown(Native(folders_.ProgramIni()).constData(), 0, 0);
        ::chmod(program.constData(), 0555);
        groups_.resize(::getgroups(0, nullptr));
        ::getgroups(static_cast<int>(groups_.size()), groups_.data());
        const gid_t other = kOtherGroup;
        if (::setgroups(1, &other) != 0 || ::setegid(kOtherGroup) != 0 ||
            ::seteuid(kOtherUser) != 0) {
            RestoreIdentity();
            return false;
        }
        switched_ = true;
        return true;
    }

    void RestoreIdentity() {
        if (::seteuid(0) != 0 || ::setegid(0) != 0 ||
            ::setgroups(groups_.size(), groups_.data()) != 0) {
            qFatal("could not become root again");
        }
    }
#endif

    void Restore() {
        injected_.reset();
#ifdef Q_OS_UNIX
        if (switched_) {
            RestoreIdentity();
            switched_ = false;
        }
        ::chmod(Native(folders_.ProgramDir()).constData(), 0700);
#endif
    }

    const SettingsFolders& folders_;
    const char* means_ = nullptr;
    std::unique_ptr<settings::ScopedUnwritableFolder> injected_;
#ifdef Q_OS_UNIX
    std::vector<gid_t> groups_;
    bool switched_ = false;
#endif
};

} // namespace

class TestOperationini : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SettingsFolders> folders_;
    bool userCopyAllowed_ = false;

    QString IniPath() const { return folders_->ProgramIni(); }
    QByteArray FileBytes() const { return ::FileBytes(IniPath()); }
    void SetFileBytes(const QByteArray& bytes) const { QVERIFY(::SetFileBytes(IniPath(), bytes)); }
    QStringList Entries() const { return ::Entries(folders_->ProgramDir()); }

private slots:
    void init() {
        folders_ = std::make_unique<SettingsFolders>();
        QVERIFY(folders_->IsValid());
    }

    void cleanup() {
        // Wherever the program folder could be written, no copy of the user's
        // own may have been made.
        if (!userCopyAllowed_) {
            QCOMPARE(::Entries(folders_->ConfigHome()), QStringList());
        }
        userCopyAllowed_ = false;
        folders_.reset();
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

    void entriesInOneReplacement_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("max");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("new file") << QByteArray() << "300"
                                  << QByteArray("[Moji]\r\nMax=300\r\nByte=1\r\n");
        QTest::newRow("both keys there") << QByteArray("[Moji]\r\nMax=256\r\nByte=0\r\n") << "300"
                                         << QByteArray("[Moji]\r\nMax=300\r\nByte=1\r\n");
        QTest::newRow("edited in place")
            << QByteArray("; mine\n[Moji]\nByte = 0 ; no comment\n\n[Next]\nMax=9\n") << "300"
            << QByteArray("; mine\n[Moji]\nByte = 1\nMax=300\r\n\n[Next]\nMax=9\n");
        QTest::newRow("only the value that fits is stored")
            << QByteArray("[Moji]\r\nMax=256\r\nByte=0\r\n") << "1\r\n[x]"
            << QByteArray("[Moji]\r\nMax=256\r\nByte=1\r\n");
    }

    // Both values of a close land in one replacement, in the same bytes as
    // two writes one after the other would leave.
    void entriesInOneReplacement() {
        QFETCH(QByteArray, before);
        QFETCH(QString, max);
        QFETCH(QByteArray, after);
        if (!before.isEmpty()) {
            SetFileBytes(before);
        }
        int replacements = 0;
        {
            settings::ScopedBeforeCommit counting([&] {
                ++replacements;
                return true;
            });
            WriteIniEntries({{"Moji", "Max", max}, {"Moji", "Byte", "1"}});
        }
        QCOMPARE(replacements, 1);
        QCOMPARE(FileBytes(), after);
    }

    void entriesFailTogether() {
        const QByteArray before = "[Moji]\r\nMax=256\r\nByte=0\r\n";
        SetFileBytes(before);
        {
            settings::ScopedBeforeCommit failing([] { return false; });
            WriteIniEntries({{"Moji", "Max", "300"}, {"Moji", "Byte", "1"}});
        }
        QCOMPARE(FileBytes(), before);
        QCOMPARE(Entries(), QStringList{QStringLiteral("varnoku.ini")});
    }

    void keepsPermissionsAndOwner_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner");
        QTest::addColumn<bool>("otherGroup");

        QTest::newRow("private") << 0600 << false << false;
        QTest::newRow("readable by all") << 0644 << false << false;
        QTest::newRow("group may write") << 0660 << false << false;
        QTest::newRow("another group's") << 0664 << false << true;
        QTest::newRow("another user's") << 0644 << true << true;
    }

    void keepsPermissionsAndOwner() {
#ifdef Q_OS_UNIX
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        QFETCH(bool, otherGroup);
        if ((otherOwner || otherGroup) && ::geteuid() != 0) {
            QSKIP("only root can give a file to another user or group");
        }
        SetFileBytes("[Moji]\r\nMax=1\r\n");
        const QByteArray path = QFile::encodeName(IniPath());
        QCOMPARE(::chmod(path.constData(), static_cast<mode_t>(mode)), 0);
        const uid_t owner = otherOwner ? kOtherUser : ::geteuid();
        const gid_t group = otherGroup ? kOtherGroup : ::getegid();
        QCOMPARE(::chown(path.constData(), owner, group), 0);

        WriteIniEntries({{ "Moji", "Max", "2" }});
        QCOMPARE(FileBytes(), QByteArray("[Moji]\r\nMax=2\r\n"));
        struct stat after {};
        QCOMPARE(::stat(path.constData(), &after), 0);
        QCOMPARE(after.st_mode & 07777, static_cast<mode_t>(mode));
        QCOMPARE(after.st_uid, owner);
        QCOMPARE(after.st_gid, group);
#else
        QSKIP("POSIX permissions only");
#endif
    }

    void newFileGetsTheUsualPermissions() {
#ifdef Q_OS_UNIX
        const mode_t previous = ::umask(027);
        WriteIniEntries({{ "Moji", "Max", "2" }});
        ::umask(previous);
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(IniPath()).constData(), &after), 0);
        QCOMPARE(after.st_mode & 07777, static_cast<mode_t>(0640));
#else
        QSKIP("POSIX permissions only");
#endif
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
        const QDir program(folders_->ProgramDir());
        QVERIFY(::SetFileBytes(program.filePath("plain-file"), {}));
        platform::ScopedProgramPathOverride elsewhere(program.filePath(directory));
        WriteIni("Moji", "Max", "300");
        QCOMPARE(ReadIni("Moji", "Max", "256"), QStringLiteral("256"));
        QCOMPARE(Entries(), QStringList{QStringLiteral("plain-file")});
        QCOMPARE(QFileInfo(program.filePath("plain-file")).size(), 0);
    }

    void userCopy_data() {
        QTest::addColumn<QByteArray>("shared");
        QTest::addColumn<QByteArray>("firstCopy");
        QTest::addColumn<QByteArray>("secondCopy");

        QTest::newRow("no file beside the program")
            << QByteArray() << QByteArray("[Moji]\r\nMax=300\r\nByte=1\r\n")
            << QByteArray("[Moji]\r\nMax=400\r\nByte=0\r\n");
        // The administrator's file gives the first settings and is copied
        // whole: its other values and comments read as before.
        QTest::newRow("an administrator's file")
            << QByteArray("; for everyone\r\n[Moji]\r\nMax=100\r\nByte=1\r\n[Other]\r\nk=v\r\n")
            << QByteArray("; for everyone\r\n[Moji]\r\nMax=300\r\nByte=1\r\n[Other]\r\nk=v\r\n")
            << QByteArray("; for everyone\r\n[Moji]\r\nMax=400\r\nByte=0\r\n[Other]\r\nk=v\r\n");
    }

    // Two runs of the program in a folder the user may not write.
    void userCopy() {
        QFETCH(QByteArray, shared);
        QFETCH(QByteArray, firstCopy);
        QFETCH(QByteArray, secondCopy);
        userCopyAllowed_ = true;
        if (!shared.isEmpty()) {
            SetFileBytes(shared);
        }
        const QByteArray sharedBefore = FileBytes();
        const QString sharedMax = shared.isEmpty() ? "256" : "100";
        {
            const UnwritableProgramFolder protectedFolder(*folders_);
            qInfo("program folder made unwritable through %s", protectedFolder.Means());

            QCOMPARE(ReadIni("Moji", "Max", "256"), sharedMax);
            WriteIniEntries({{"Moji", "Max", "300"}, {"Moji", "Byte", "1"}});
            QCOMPARE(::FileBytes(folders_->UserIni()), firstCopy);
            QCOMPARE(ReadIni("Moji", "Max", "256"), QStringLiteral("300"));
            QCOMPARE(ReadIni("Moji", "Byte", "0"), QStringLiteral("1"));

            WriteIniEntries({{"Moji", "Max", "400"}, {"Moji", "Byte", "0"}});
            QCOMPARE(::FileBytes(folders_->UserIni()), secondCopy);
            QCOMPARE(ReadIni("Moji", "Max", "256"), QStringLiteral("400"));
            QCOMPARE(ReadIni("Moji", "Byte", "0"), QStringLiteral("0"));
            if (!shared.isEmpty()) {
                QCOMPARE(ReadIni("Other", "k", ""), QStringLiteral("v"));
            }
        }
        QCOMPARE(FileBytes(), sharedBefore);
        QCOMPARE(Entries(), shared.isEmpty() ? QStringList() : QStringList{"varnoku.ini"});
        QCOMPARE(::Entries(folders_->UserDir()), QStringList{"varnoku.ini"});
    }

    // A copy of the user's own, left from a run of the program installed
    // for everyone, is not looked at while the program's folder can be
    // written: that folder keeps its own file.
    void writableProgramFolderKeepsItsOwnFile() {
        userCopyAllowed_ = true;
        SetFileBytes("[Moji]\r\nMax=100\r\nByte=1\r\n");
        QVERIFY(QDir().mkpath(folders_->UserDir()));
        const QByteArray own = "[Moji]\r\nMax=200\r\n";
        QVERIFY(::SetFileBytes(folders_->UserIni(), own));
        QCOMPARE(ReadIni("Moji", "Max", "256"), QStringLiteral("100"));
        QCOMPARE(ReadIni("Moji", "Byte", "0"), QStringLiteral("1"));
        WriteIniEntries({{"Moji", "Max", "300"}, {"Moji", "Byte", "0"}});
        QCOMPARE(FileBytes(), "[Moji]\r\nMax=300\r\nByte=0\r\n");
        QCOMPARE(::FileBytes(folders_->UserIni()), own);
    }

    // Built to be installed for everyone, the program writes only the
    // user's copy, even where it could write beside itself; the file there
    // gives the first settings until the copy exists.
    void installedProgramKeepsSettingsPerUser() {
        userCopyAllowed_ = true;
        const QByteArray shared = "; for everyone\r\n[Moji]\r\nMax=100\r\nByte=1\r\n";
        SetFileBytes(shared);
        const Operationini::ScopedPerUserSettings installed(true);
        QCOMPARE(ReadIni("Moji", "Max", "256"), QStringLiteral("100"));
        WriteIniEntries({{"Moji", "Max", "300"}});
        QCOMPARE(::FileBytes(folders_->UserIni()),
                 "; for everyone\r\n[Moji]\r\nMax=300\r\nByte=1\r\n");
        QCOMPARE(ReadIni("Moji", "Max", "256"), QStringLiteral("300"));
        QCOMPARE(FileBytes(), shared);
        QCOMPARE(Entries(), QStringList{QStringLiteral("varnoku.ini")});
    }

    void userCopyUnderHome() {
        // Without XDG_CONFIG_HOME the copy lives in ~/.config.
        userCopyAllowed_ = true;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(folders_->ConfigHome()));
        qunsetenv("XDG_CONFIG_HOME");
        {
            const UnwritableProgramFolder protectedFolder(*folders_);
            WriteIni("Moji", "Max", "300");
            QCOMPARE(ReadIni("Moji", "Max", "256"), QStringLiteral("300"));
        }
        qputenv("HOME", oldHome);
        QCOMPARE(::FileBytes(folders_->ConfigHome() + "/.config/varnoku/varnoku.ini"),
                 QByteArray("[Moji]\r\nMax=300\r\n"));
        QCOMPARE(Entries(), QStringList());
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
        QTest::newRow("link into a missing folder") << "dangling";
#endif
    }

    void notARegularFile() {
        QFETCH(QString, kind);
        if (kind == "directory") {
            QVERIFY(QDir(folders_->ProgramDir()).mkdir("varnoku.ini"));
#ifdef Q_OS_UNIX
        } else if (kind == "pipe") {
            QVERIFY(::mkfifo(QFile::encodeName(IniPath()).constData(), 0600) == 0);
        } else if (kind == "zero") {
            QVERIFY(QFile::link("/dev/zero", IniPath()));
        } else {
            QVERIFY(QFile::link(QDir(folders_->ProgramDir()).filePath("gone/nowhere"), IniPath()));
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
};

QTEST_GUILESS_MAIN(TestOperationini)

#include "test_operationini.moc"
