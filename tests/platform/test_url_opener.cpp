/*
 * Runs openWebPage on one address per data row and checks what a browser stub received.
 * Well-formed http and https addresses must arrive exactly once and unchanged, while malformed or
 * empty ones must not arrive at all. init and cleanup build a new stub around each row, so its
 * opened list starts empty every time.
 */
#include "platform/url_opener.h"
#include "tests/support/browser_stub.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrl>

#include <optional>

class TestUrlOpener : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void opens_data();
    void opens();

private:
    // An optional, so init can emplace a new stub and cleanup destroy it for each row instead of
    // one stub living through the whole test.
    std::optional<BrowserStub> m_browser;
};

void TestUrlOpener::init() {
    m_browser.emplace();
}

void TestUrlOpener::cleanup() {
    m_browser.reset();
}

void TestUrlOpener::opens_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("start page") << "http://127.0.0.1:8080/?from=app" << true;
    QTest::newRow("subscription page, https")
        << "https://signals.example:8443/stat.php?from=app" << true;
    QTest::newRow("space in the host") << "http://exa mple.com/" << false;
    QTest::newRow("bad percent escape") << "http://example.com/%zz" << false;
    QTest::newRow("empty") << "" << false;
}

void TestUrlOpener::opens() {
    QFETCH(QString, address);
    QFETCH(bool, opened);

    openWebPage(address);
    if (opened) {
        QCOMPARE(m_browser->opened.size(), 1);
        // Comparing the string form checks that the address reached the browser exactly as given,
        // not rewritten or re-encoded.
        QCOMPARE(m_browser->opened.first().toString(), address);
    } else {
        QCOMPARE(m_browser->opened, QList<QUrl>());
    }
}

QTEST_MAIN(TestUrlOpener)
#include "test_url_opener.moc"
