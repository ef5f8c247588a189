/*
 * Checks halvecor::moduleFunction, which loads a named shared-library module and looks up a named
 * function in it. One data-driven test looks up each module's factory function in two ways: in the
 * modules directory under HALVECOR_BIN_DIR, and through the two-argument form, which finds the
 * modules by itself. A second table fills a temporary directory with no file, junk bytes or a real
 * copy of the HTTP module. For each, it expects an Exception whose message names the full file
 * path and the loader's reason. Both tests need HALVECOR_BIN_DIR to point at the build's output.
 */
#include "app/errors.h"
#include "platform/keyring_backend.h"
#include "platform/module_loader.h"
#include "platform/sound_player.h"
#include "service/http_session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The modules loaded at first use: found beside the program, and a clear
// error where one is missing or broken.
class TestModuleLoader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modulesBesideTheProgram_data();
    void modulesBesideTheProgram();
    void refusals_data();
    void refusals();
};

// Each row pairs a module name with the factory function it must export, both taken from the
// constants the program itself uses.
void TestModuleLoader::modulesBesideTheProgram_data() {
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("function");
    QTest::newRow("http") << QString::fromLatin1(halvecor::kHttpModule)
                          << QString::fromLatin1(halvecor::kMakeHttpSession);
    QTest::newRow("sound") << QString::fromLatin1(halvecor::kSoundModule)
                           << QString::fromLatin1(halvecor::kMakeSoundPlayer);
    QTest::newRow("keyring") << QString::fromLatin1(halvecor::kKeyringModule)
                             << QString::fromLatin1(halvecor::kMakeKeyringBackend);
}

void TestModuleLoader::modulesBesideTheProgram() {
    QFETCH(QString, module);
    QFETCH(QString, function);
    // The build puts them beside the program, as the package installs them.
    QVERIFY(halvecor::moduleFunction(
        qEnvironmentVariable("HALVECOR_BIN_DIR") + QStringLiteral("/modules"),
        module.toLatin1().constData(), function.toLatin1().constData()));
    // The two-argument form is given no directory, so it must find the same modules by itself; a
    // null result fails this check as it fails the one above.
    QVERIFY(
        halvecor::moduleFunction(module.toLatin1().constData(), function.toLatin1().constData()));
}

void TestModuleLoader::refusals_data() {
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("reason");
    // The reasons are the texts the dynamic loader gives for a missing file and for a file that is
    // not a shared object; the last row expects the missing symbol's own name instead.
    QTest::newRow("missing") << QByteArray() << "halvecor_make_http_session"
                             << "No such file or directory";
    QTest::newRow("not a library") << QByteArray(4096, 'x') << "halvecor_make_http_session"
                                   << "invalid ELF header";
    // Here "copy" is a marker rather than file content: refusals copies the real HTTP module in,
    // so the file loads and only the symbol lookup can fail.
    QTest::newRow("lacks the function") << QByteArray("copy") << "halvecor_no_such_function"
                                        << "halvecor_no_such_function";
}

void TestModuleLoader::refusals() {
    QFETCH(QByteArray, content);
    QFETCH(QString, function);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file name must match the one the message reports for "halvecor_http", so each case is
    // put where moduleFunction looks for it.
    const QString path = dir.filePath(QStringLiteral("libhalvecor_http.so"));
    if (content == "copy")
        QVERIFY(QFile::copy(qEnvironmentVariable("HALVECOR_BIN_DIR") +
                                QStringLiteral("/modules/libhalvecor_http.so"),
                            path));
    else if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Any return means the module loaded, which fails the row; only an Exception lets the checks
    // below run.
    try {
        (void)halvecor::moduleFunction(dir.path(), "halvecor_http",
                                       function.toLatin1().constData());
        QFAIL("loaded");
    } catch (const Exception& e) {
        // The message must begin with the fixed text, the library's file name and then the full
        // path of the file that was refused.
        QVERIFY2(
            e.message().startsWith(
                QStringLiteral("Cannot load the program's module libhalvecor_http.so (") + path),
            qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestModuleLoader)
#include "test_module_loader.moc"
