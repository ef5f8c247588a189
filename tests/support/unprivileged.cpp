/*
 * Lets a test running as root rerun the current QTest case in a child process as the unprivileged
 * test user, and turns the child's result into this test's result.
 */
#include "tests/support/unprivileged.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <unistd.h>

bool rerunUnprivileged() {
    if (::geteuid() != 0)
        return false;

    // The selector is the function name, plus ':' and the data tag when there is one (e.g.
    // testWrite:readonly), so the child runs just that row.
    const char* const tag = QTest::currentDataTag();
    QString selector = QString::fromLatin1(QTest::currentTestFunction());
    if (tag && *tag)
        selector += QLatin1Char(':') + QString::fromUtf8(tag);

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(HALVECOR_RUN_AS_TEST_USER),
                {QCoreApplication::applicationFilePath(), selector});
    // The child gets one minute to start and four to finish; a timeout counts as not finished and
    // so as a failure.
    const bool finished = child.waitForStarted(60'000) && child.waitForFinished(240'000);
    const QByteArray output = child.readAll();
    // The case must have run and passed in the child, not been skipped.
    const bool ok = finished && child.exitStatus() == QProcess::NormalExit &&
                    child.exitCode() == 0 && output.contains(", 0 failed, 0 skipped") &&
                    output.contains(QByteArray("::" + selector.section(u':', 0, 0).toUtf8() + "("));
    if (!ok) {
        const QString message =
            QStringLiteral("as the unprivileged test user, %1 did not pass:\n%2")
                .arg(selector, QString::fromLocal8Bit(output));
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    } else {
        qInfo("ran as the unprivileged test user");
    }
    // True whether the child passed or failed, since the case was judged in the child and must not
    // run here again.
    return true;
}
