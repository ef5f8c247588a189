/*
 * Checks the error-presentation helpers: how errorBoxText ends a message, how an Exception chain
 * yields its innermost non-empty message, and how guarded shows a critical box and then lets the
 * caller go on.
 */
#include "app/errors.h"
#include "app/messages.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/widget_test_main.h"

#include <QApplication>
#include <QTest>

class TestErrorBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void periodRule_data();
    void periodRule();
    void innermostMessage();
    void guardShowsBoxAndGoesOn();
};

void TestErrorBox::periodRule_data() {
    // The rows pin the rule down: a period follows letters, digits, '?' and '/', but not '.', '!',
    // '-', an apostrophe or a space, and an empty message stays empty.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty stays empty") << QString() << QString();
    QTest::newRow("letter gets a period") << "Нет связи"
                                          << "Нет связи.";
    QTest::newRow("ends in a period") << "Done."
                                      << "Done.";
    QTest::newRow("question mark, code 63") << "Why?"
                                            << "Why?.";
    QTest::newRow("exclamation, code 33") << "Stop!"
                                          << "Stop!";
    QTest::newRow("slash, code 47") << "a/"
                                    << "a/.";
    QTest::newRow("hyphen, code 45") << "a-"
                                     << "a-";
    QTest::newRow("quote, code 39") << "for 'x'"
                                    << "for 'x'";
    QTest::newRow("digit") << "404"
                           << "404.";
    QTest::newRow("trailing space") << "text "
                                    << "text ";
}

void TestErrorBox::periodRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(errorBoxText(message), shown);
}

void TestErrorBox::innermostMessage() {
    const Exception innermost(QStringLiteral("inner"));
    // An empty message in the middle of the chain is passed over: outer, then empty, then inner
    // yields "inner".
    const Exception empty(QString(), innermost);
    const Exception outer(QStringLiteral("outer"), empty);
    QCOMPARE(outer.innermostMessage(), QStringLiteral("inner"));
    // A default-constructed inner Exception has no message, so the walk falls back to the outer
    // one's.
    const Exception emptyInner(QStringLiteral("outer"), Exception());
    QCOMPARE(emptyInner.innermostMessage(), QStringLiteral("outer"));
}

void TestErrorBox::guardShowsBoxAndGoesOn() {
    ModalAnswerer answerer;
    QStringList steps;
    // The throw leaves the lambda but not guarded: control comes back here, as the step "next" and
    // the box count show.
    guarded([&] {
        steps << QStringLiteral("before");
        throw ERegistryException(QStringLiteral("Нет доступа"));
    });
    // The box was shown and answered before the guard returned.
    QCOMPARE(answerer.boxes().size(), 1);
    steps << QStringLiteral("next");
    guarded([&] {
        steps << QStringLiteral("other");
        // An int is no Exception, yet it is caught too and still gives a critical box, only with
        // empty text.
        throw 42;
    });
    steps << QStringLiteral("last");

    QCOMPARE(steps, QStringList({"before", "next", "other", "last"}));
    QCOMPARE(answerer.boxes().size(), 2);
    QCOMPARE(answerer.boxes()[0].caption, QStringLiteral("Halvecor"));
    QCOMPARE(answerer.boxes()[0].text, QStringLiteral("Нет доступа."));
    QCOMPARE(answerer.boxes()[0].icon, QMessageBox::Critical);
    QCOMPARE(answerer.boxes()[1].caption, QStringLiteral("Halvecor"));
    QCOMPARE(answerer.boxes()[1].text, QString());
    QCOMPARE(answerer.boxes()[1].icon, QMessageBox::Critical);
}

HALVECOR_WIDGET_TEST_MAIN(TestErrorBox)
#include "test_error_box.moc"
