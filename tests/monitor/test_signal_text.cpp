/*
 * Table-driven Qt tests pin down SignalText: when a text counts as a signal by its length, how
 * line breaks become CR LF and split into a first line and the rest, and which id lines parse to
 * an int. Each _data slot builds rows that the slot of the same name fetches by column name, so
 * names and types must match. For every rejected id, parseId must throw EConvertError with a fixed
 * message.
 */
#include "app/errors.h"
#include "windows/signal_text.h"

#include <QTest>

class TestSignalText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lengthDecides_data();
    void lengthDecides();
    void lines_data();
    void lines();
    void id_data();
    void id();
};

void TestSignalText::lengthDecides_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("signal");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("zero balance") << "-1" << false;
    // CR and LF count as characters: 1, CR, LF, a, b make five, which is not yet a signal; one
    // more letter makes six, which is.
    QTest::newRow("five characters") << "1\r\nab" << false;
    QTest::newRow("six characters") << "1\r\nabc" << true;
    QTest::newRow("six Cyrillic letters") << "АБВГДЕ" << true;
}

void TestSignalText::lengthDecides() {
    QFETCH(QString, text);
    QFETCH(bool, signal);
    QCOMPARE(SignalText::isSignal(text), signal);
}

void TestSignalText::lines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("crlf");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("rest");
    QTest::newRow("CR LF") << "12\r\nBUY\r\nSTOP"
                           << "12\r\nBUY\r\nSTOP"
                           << "12"
                           << "BUY\r\nSTOP";
    QTest::newRow("LF only") << "12\nBUY\nSTOP"
                             << "12\r\nBUY\r\nSTOP"
                             << "12"
                             << "BUY\r\nSTOP";
    QTest::newRow("CR only") << "12\rBUY\rSTOP"
                             << "12\r\nBUY\r\nSTOP"
                             << "12"
                             << "BUY\r\nSTOP";
    // LF then CR is not read as one pair: each becomes its own CR LF, so the rest starts with an
    // empty line.
    QTest::newRow("LF CR is two breaks") << "12\n\rBUY"
                                         << "12\r\n\r\nBUY"
                                         << "12"
                                         << "\r\nBUY";
    QTest::newRow("final break kept") << "12\r\nBUY\n"
                                      << "12\r\nBUY\r\n"
                                      << "12"
                                      << "BUY\r\n";
    // With no line break, the whole text is the first line and the rest is empty.
    QTest::newRow("id line only") << "123456"
                                  << "123456"
                                  << "123456"
                                  << "";
    QTest::newRow("id and break only") << "123456\r\n"
                                       << "123456\r\n"
                                       << "123456"
                                       << "";
}

void TestSignalText::lines() {
    QFETCH(QString, text);
    QFETCH(QString, crlf);
    QFETCH(QString, first);
    QFETCH(QString, rest);
    QCOMPARE(SignalText::withCrLf(text), crlf);
    // firstLine and withoutFirstLine get the normalised text, not the row's raw text.
    QCOMPARE(SignalText::firstLine(crlf), first);
    QCOMPARE(SignalText::withoutFirstLine(crlf), rest);
}

void TestSignalText::id_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "1234" << true << 1234;
    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("negative") << "-17" << true << -17;
    QTest::newRow("leading zeros") << "007" << true << 7;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    // Written as -2147483647 - 1 because 2147483648 does not fit an int, so the literal
    // -2147483648 would be a negated wider value.
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
    // One past the int range is rejected instead of wrapping.
    QTest::newRow("one past the largest") << "2147483648" << false << 0;
    QTest::newRow("far too long") << "99999999999999999999999" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
    QTest::newRow("trailing space") << "12 " << false << 0;
    QTest::newRow("leading space") << " 12" << false << 0;
    QTest::newRow("text after the number") << "12 BUY" << false << 0;
    QTest::newRow("hexadecimal") << "$1F" << false << 0;
    QTest::newRow("words") << "EURUSD" << false << 0;
    // Only ASCII digits are accepted, so digits from other scripts fail.
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\u0661\u0662") << false << 0;
}

void TestSignalText::id() {
    QFETCH(QString, line);
    QFETCH(bool, valid);
    QFETCH(int, value);
    if (valid) {
        QCOMPARE(SignalText::parseId(line), value);
        return;
    }
    try {
        SignalText::parseId(line);
        // Reaching this line means parseId returned a value instead of throwing.
        QFAIL("accepted as an id");
    } catch (const EConvertError& e) {
        QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(line));
    }
}

// Runs without a QCoreApplication, since only strings are tested.
QTEST_APPLESS_MAIN(TestSignalText)
#include "test_signal_text.moc"
