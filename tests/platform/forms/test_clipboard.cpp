// The clipboard as text with CR LF line breaks.

#include "platform/forms/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

class TestClipboard : public QObject {
    Q_OBJECT

private slots:
    void clipboardLineBreaks_data();
    void clipboardLineBreaks();
    void clipboardSeesOtherWriters();
    void otherWritersLineBreaks_data();
    void otherWritersLineBreaks();
};

// Each row gives the text put through the layer, what the system clipboard then holds, and what
// the layer reads back: the system side gets LF only, the layer's reads get CR LF.
void TestClipboard::clipboardLineBreaks_data() {
    QTest::addColumn<QString>("put");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("read");
    QTest::newRow("CR LF") << "a\r\nb"
                           << "a\nb"
                           << "a\r\nb";
    QTest::newRow("LF") << "a\nb"
                        << "a\nb"
                        << "a\r\nb";
    QTest::newRow("lone CR") << "a\rb"
                             << "a\nb"
                             << "a\r\nb";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("no-break space")
        << QStringLiteral("\u00A0") << QStringLiteral("\u00A0") << QStringLiteral("\u00A0");
}

void TestClipboard::clipboardLineBreaks() {
    QFETCH(QString, put);
    QFETCH(QString, system);
    QFETCH(QString, read);
    forms::Clipboard::SetText(put);
    // Read through QClipboard directly, bypassing the layer, so it sees the converted form stored
    // on the system.
    QCOMPARE(QGuiApplication::clipboard()->text(), system);
    QCOMPARE(forms::Clipboard::GetText(), read);
}

void TestClipboard::clipboardSeesOtherWriters() {
    forms::Clipboard::SetText(QStringLiteral("mine"));
    QCOMPARE(forms::Clipboard::GetText(), QStringLiteral("mine"));
    std::uint64_t generation = forms::Clipboard::Generation();
    // With no write in between, two reads of the generation must agree.
    QCOMPARE(forms::Clipboard::Generation(), generation);

    QGuiApplication::clipboard()->setText(QStringLiteral("theirs\nnow"));
    // Polled, because another writer's change reaches the layer through events rather than at
    // once.
    QTRY_COMPARE(forms::Clipboard::GetText(), QStringLiteral("theirs\r\nnow"));
    QVERIFY(forms::Clipboard::Generation() != generation);
    generation = forms::Clipboard::Generation();

    // Clearing counts as a change too: the read becomes empty and the generation moves.
    QGuiApplication::clipboard()->clear();
    QTRY_COMPARE(forms::Clipboard::GetText(), QString());
    QVERIFY(forms::Clipboard::Generation() != generation);
    generation = forms::Clipboard::Generation();

    forms::Clipboard::SetText(QStringLiteral("mine again"));
    // The layer's own write moves the generation as well.
    QVERIFY(forms::Clipboard::Generation() != generation);
}

// Rows of another writer's text and how the layer reads it: a lone CR or LF becomes CR LF, an
// existing CR LF pair is kept whole.
void TestClipboard::otherWritersLineBreaks_data() {
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("read");
    QTest::newRow("LF first and last") << "\na\n"
                                       << "\r\na\r\n";
    QTest::newRow("CR first and last") << "\ra\r"
                                       << "\r\na\r\n";
    // LF then CR is not a pair, so each is its own break.
    QTest::newRow("LF CR is two breaks") << "a\n\rb"
                                         << "a\r\n\r\nb";
    // The first CR stands alone; the CR LF after it stays one break, giving two.
    QTest::newRow("CR CR LF") << "\r\r\n"
                              << "\r\n\r\n";
    QTest::newRow("CR LF kept") << "a\r\nb\r\n"
                                << "a\r\nb\r\n";
    QTest::newRow("only breaks") << "\n\n\r\r"
                                 << "\r\n\r\n\r\n\r\n";
    // A text box makes a line break of each of these too.
    QTest::newRow("paragraph separator and frame marks")
        << QStringLiteral("a\u2029b\uFDD0c\uFDD1") << QStringLiteral("a\r\nb\r\nc\r\n");
    // A lone CR directly before U+2029 still counts as its own break, then U+2029 and the CR LF
    // pair make two more: three in all.
    QTest::newRow("lone CR before a paragraph separator")
        << QStringLiteral("\r\u2029\r\n") << QStringLiteral("\r\n\r\n\r\n");
    // The emoji on either side of the break are surrogate pairs and must come through whole.
    QTest::newRow("beside surrogates")
        << QStringLiteral("\U0001F600\n\U0001F600") << QStringLiteral("\U0001F600\r\n\U0001F600");
}

// Another writer's text is converted where it is read.
void TestClipboard::otherWritersLineBreaks() {
    QFETCH(QString, theirs);
    QFETCH(QString, read);
    // Writing through the layer first makes the next write, done through QClipboard, a change from
    // another writer.
    forms::Clipboard::SetText(QStringLiteral("mine"));
    QGuiApplication::clipboard()->setText(theirs);
    QTRY_COMPARE(forms::Clipboard::GetText(), read);
    // What the writer put there is left as it was, and read so for a paste.
    QCOMPARE(QGuiApplication::clipboard()->text(), theirs);
    // GetTextAsGiven returns an optional; value_or puts a marker string in so that no answer
    // cannot pass as an empty text.
    QCOMPARE(forms::Clipboard::GetTextAsGiven().value_or(QStringLiteral("(no answer)")), theirs);
}

QTEST_MAIN(TestClipboard)
#include "test_clipboard.moc"
