#include "rtf_reader/rtf_reader.h"
#include "tests/rtf_reader/rtf_probe.h"

#include <QMap>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

// The four help pages as the build lays them beside the executable, read
// with the program's own reader.
class TestHelpPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void page_data();
    void page();
};

void TestHelpPages::page_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<int>("pictures");
    QTest::newRow("s1") << "s1.rtf"
                        << "Начинаем" << 1;
    QTest::newRow("s2") << "s2.rtf"
                        << "Типы сигналов" << 1;
    QTest::newRow("s3") << "s3.rtf"
                        << "Правила работы" << 0;
    QTest::newRow("s4") << "s4.rtf"
                        << "Регистрация" << 0;
}

void TestHelpPages::page() {
    QFETCH(QString, file);
    QFETCH(QString, heading);
    QFETCH(int, pictures);

    QTextDocument document;
    loadRtfFile(&document, qEnvironmentVariable("HALVECOR_BIN_DIR") + u'/' + file);
    const QString text = document.toRawText();

    int cyrillic = 0;
    for (QChar c : text)
        cyrillic += c.script() == QChar::Script_Cyrillic;
    QVERIFY2(cyrillic > 1000, qPrintable(QString::number(cyrillic)));
    // Nothing of the RTF itself leaks into the text, and nothing is undecodable.
    for (QChar c : {QChar(u'\\'), QChar(u'{'), QChar(u'}'), QChar(QChar::ReplacementCharacter)})
        QVERIFY2(!text.contains(c), qPrintable(QString(c)));

    // The page opens with its title: bold and larger than the body text,
    // the size most of the page is set in.
    const QTextBlock title = document.begin();
    QCOMPARE(title.text(), heading);
    QMap<qreal, int> sizes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            sizes[it.fragment().charFormat().fontPointSize()] += it.fragment().length();
    }
    const qreal body =
        std::max_element(sizes.constKeyValueBegin(), sizes.constKeyValueEnd(), [](auto a, auto b) {
            return a.second < b.second;
        })->first;
    const QTextCharFormat titleFormat = title.begin().fragment().charFormat();
    QCOMPARE(titleFormat.fontWeight(), int(QFont::Bold));
    QVERIFY2(titleFormat.fontPointSize() > body,
             qPrintable(QStringLiteral("%1 / %2").arg(titleFormat.fontPointSize()).arg(body)));
    QCOMPARE(rtf_probe::describe(document, heading, QStringLiteral("family")),
             QStringLiteral("family=Tahoma"));

    int listItems = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        listItems += block.textList() != nullptr;
    QVERIFY(listItems >= 4);

    const QList<rtf_probe::Picture> found = rtf_probe::pictures(document);
    QCOMPARE(found.size(), pictures);
    for (const rtf_probe::Picture& picture : found) {
        QCOMPARE(picture.size, QSizeF(picture.imageSize));
        // It fits the welcome window's text box beside its scroll bar.
        QVERIFY(picture.size.width() <= 420);
    }
}

QTEST_MAIN(TestHelpPages)
#include "test_help_pages.moc"
