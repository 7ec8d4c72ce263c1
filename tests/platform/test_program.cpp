/*
 * Checks that platform::ProgramPath reports the directory that holds the running binary, with
 * symbolic links resolved, and that ScopedProgramPathOverride replaces that answer only for its
 * scope. main doubles as the child program: started with the print switch, it writes ProgramPath
 * and exits. A test can therefore launch this same binary through links in a temporary directory
 * and compare the printed path with the real binary's directory. With any other arguments main
 * runs the QTest slots.
 */
#include "platform/program.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

// Run as a child: print the program's directory and stop.
constexpr char kPrintSwitch[] = "--print-program-path";

// Resolves links and dot segments on both sides. The build directory then matches even when it is
// reached through a link, and a path that does not exist gives an empty string.
QString Canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void isTheDirectoryOfThisBinary() {
        const QString path = platform::ProgramPath();
        QCOMPARE(Canonical(path), Canonical(QStringLiteral(VARNOKU_TEST_BINARY_DIR)));
        QVERIFY(QFileInfo(path).isAbsolute());
        // The path is expected to be absolute, to have no trailing slash, and to name the
        // directory that actually holds test_program.
        QVERIFY(!path.endsWith('/'));
        QVERIFY(QFileInfo::exists(QDir(path).filePath(QStringLiteral("test_program"))));
    }

    void linksLeadToTheRealDirectory_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("absolute link") << "absolute";
        QTest::newRow("relative link") << "relative";
        QTest::newRow("link to a link") << "chain";
        QTest::newRow("linked directory") << "directory";
    }

    void linksLeadToTheRealDirectory() {
#ifdef Q_OS_UNIX
        QFETCH(QString, how);
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString binary =
            QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        QString launcher = elsewhere.filePath("varnoku");
        if (how == "absolute") {
            QVERIFY(QFile::link(binary, launcher));
        } else if (how == "relative") {
            QVERIFY(QFile::link(QDir(elsewhere.path()).relativeFilePath(binary), launcher));
        } else if (how == "chain") {
            QVERIFY(QFile::link(binary, elsewhere.filePath("first")));
            QVERIFY(QFile::link(elsewhere.filePath("first"), launcher));
        } else {
            // Links the binary's whole directory as bin and launches bin/<name>. The expected
            // answer is still the real directory, not elsewhere/bin.
            QVERIFY(QFile::link(QFileInfo(binary).absolutePath(), elsewhere.filePath("bin")));
            launcher = elsewhere.filePath("bin/" + QFileInfo(binary).fileName());
        }

        QProcess child;
        // The child gets only the switch, so main sees exactly two arguments and prints instead of
        // running the tests.
        child.start(launcher, {kPrintSwitch});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QString printed = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        QCOMPARE(printed, QFileInfo(binary).absolutePath());
#else
        QSKIP("symbolic links are a POSIX matter here");
#endif
    }

    // Overrides nest like a stack: leaving inner restores outer, leaving outer restores the real
    // path, and an override made after that works again.
    void overrideWorksAndNests() {
        const QString real = platform::ProgramPath();
        {
            platform::ScopedProgramPathOverride outer(QStringLiteral("/tmp/outer"));
            QCOMPARE(platform::ProgramPath(), QStringLiteral("/tmp/outer"));
            {
                platform::ScopedProgramPathOverride inner(QStringLiteral("/tmp/inner"));
                QCOMPARE(platform::ProgramPath(), QStringLiteral("/tmp/inner"));
            }
            QCOMPARE(platform::ProgramPath(), QStringLiteral("/tmp/outer"));
        }
        QCOMPARE(platform::ProgramPath(), real);
        {
            platform::ScopedProgramPathOverride again(QStringLiteral("/tmp/again"));
            QCOMPARE(platform::ProgramPath(), QStringLiteral("/tmp/again"));
        }
        QCOMPARE(platform::ProgramPath(), real);
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], kPrintSwitch) == 0) {
        QTextStream(stdout) << platform::ProgramPath() << '\n';
        return 0;
    }
    TestProgram test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_program.moc"
