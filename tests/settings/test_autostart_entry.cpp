/*
 * Tests that the store's autostart key is one desktop entry file in the autostart directory of the
 * config home. The tests cover quoting the program path into its Exec line and reading it back,
 * and writing, rewriting and deleting the entry through SettingsStore. They also check that the
 * entry follows XDG_CONFIG_HOME and that any value other than the "Halvecor" string is refused.
 * Each test builds its own TestEnvironment so the files land in a private home.
 */
#include "app/errors.h"
#include "settings/desktop_exec.h"
#include "settings/settings_store.h"
#include "tests/support/test_environment.h"

#include <QFile>
#include <QTest>

namespace {

QString entryPath(const QString& configHome) {
    return configHome + QStringLiteral("/autostart/Halvecor.desktop");
}

// Empty lines are dropped, so a trailing newline or blank lines do not affect comparisons; a
// missing file gives an empty list.
QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestAutostartEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void execQuoting_data();
    void execQuoting();
    void execWithArgumentsAndSpacing_data();
    void execWithArgumentsAndSpacing();
    void entryFollowsWritesAndDeletes_data();
    void entryFollowsWritesAndDeletes();
    void configHomeDefaultsToDotConfig();
    void otherValuesRefused();
};

void TestAutostartEntry::execQuoting_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec"); // as it stands after "Exec=" in the file

    // Each row is checked both ways: desktopExecValue must produce the exec text, and
    // programFromDesktopExec must recover the program from that text.
    QTest::newRow("plain") << "/usr/lib/halvecor/halvecor"
                           << "/usr/lib/halvecor/halvecor";
    QTest::newRow("cyrillic, no reserved character") << "/home/иван/Halvecor/halvecor"
                                                     << "/home/иван/Halvecor/halvecor";
    // A space puts the whole path in double quotes; so do the reserved characters in the later
    // rows, even those that need no backslash inside the quotes.
    QTest::newRow("space") << "/opt/My Apps/halvecor"
                           << "\"/opt/My Apps/halvecor\"";
    QTest::newRow("cyrillic with space") << "/home/иван/Мои программы/halvecor"
                                         << "\"/home/иван/Мои программы/halvecor\"";
    // The C++ literal holds two backslashes before the $, so the file has two backslashes there,
    // not one.
    QTest::newRow("dollar") << "/opt/a$b/halvecor"
                            << "\"/opt/a\\\\$b/halvecor\"";
    // One backslash in the path becomes four in the file.
    QTest::newRow("backslash") << "/opt/a\\b/halvecor"
                               << "\"/opt/a\\\\\\\\b/halvecor\"";
    QTest::newRow("double quote") << "/opt/a\"b/halvecor"
                                  << "\"/opt/a\\\\\"b/halvecor\"";
    QTest::newRow("backtick") << "/opt/a`b/halvecor"
                              << "\"/opt/a\\\\`b/halvecor\"";
    QTest::newRow("single quote") << "/opt/it's/halvecor"
                                  << "\"/opt/it's/halvecor\"";
    QTest::newRow("parentheses") << "/opt/x (2)/halvecor"
                                 << "\"/opt/x (2)/halvecor\"";
    QTest::newRow("other reserved") << "/opt/a&b;c|d/h"
                                    << "\"/opt/a&b;c|d/h\"";
    QTest::newRow("tilde") << "/opt/~x/h"
                           << "\"/opt/~x/h\"";
    // A percent sign is doubled but does not force quotes; in the next row the quotes come from
    // the space alone.
    QTest::newRow("percent") << "/opt/100%/halvecor"
                             << "/opt/100%%/halvecor";
    QTest::newRow("percent in quotes") << "/opt/100 %/halvecor"
                                       << "\"/opt/100 %%/halvecor\"";
    // Tab and newline become the two-character escapes \t and \n inside quotes, so the Exec value
    // stays on one line.
    QTest::newRow("tab") << "/opt/a\tb/h"
                         << "\"/opt/a\\tb/h\"";
    QTest::newRow("newline") << "/opt/a\nb/h"
                             << "\"/opt/a\\nb/h\"";
}

void TestAutostartEntry::execQuoting() {
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(desktopExecValue(program), exec);
    QCOMPARE(programFromDesktopExec(exec), program);
}

void TestAutostartEntry::execWithArgumentsAndSpacing_data() {
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("program");
    // Entries as another tool may have written them: the program is the first argument.
    QTest::newRow("field code") << "/usr/bin/halvecor %U"
                                << "/usr/bin/halvecor";
    // Only the first argument is the program: the quotes are removed and --min is ignored.
    QTest::newRow("quoted, then arguments") << "\"/opt/a b/h\" --min"
                                            << "/opt/a b/h";
    // The leading \s turns into whitespace before the first argument, so the quoted path is still
    // taken as the program.
    QTest::newRow("string escape of a space") << "\\s\"/opt/a b/h\""
                                              << "/opt/a b/h";
    // An empty Exec value gives an empty program rather than an error.
    QTest::newRow("empty") << ""
                           << "";
}

void TestAutostartEntry::execWithArgumentsAndSpacing() {
    QFETCH(QString, exec);
    QTEST(programFromDesktopExec(exec), "program");
}

void TestAutostartEntry::entryFollowsWritesAndDeletes_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("execLine");
    QTest::newRow("plain path") << "/usr/lib/halvecor/halvecor"
                                << "Exec=/usr/lib/halvecor/halvecor";
    QTest::newRow("path with a space") << "/home/u/Рабочий стол/Halvecor/halvecor"
                                       << "Exec=\"/home/u/Рабочий стол/Halvecor/halvecor\"";
}

void TestAutostartEntry::entryFollowsWritesAndDeletes() {
    QFETCH(QString, program);
    QFETCH(QString, execLine);
    TestEnvironment env;
    const QString path = entryPath(env.configHome());
    const QString name = QStringLiteral("Halvecor");

    SettingsStore store;
    // Before any write, the value is absent and reads as an empty string, not an exception.
    QVERIFY(store.OpenKey(kAutostartKey, true));
    QVERIFY(!store.ValueExists(name));
    QCOMPARE(store.ReadString(name), QString());

    store.WriteString(name, program);
    QVERIFY(QFile::exists(path));
    const QStringList lines = linesOf(path);
    // lines.value(0) gives an empty string for an empty list, so a missing or empty file fails
    // this comparison instead of crashing.
    QCOMPARE(lines.value(0), QStringLiteral("[Desktop Entry]"));
    for (const char* line : {"Type=Application", "Name=Halvecor", "Icon=halvecor", "Terminal=false",
                             "X-GNOME-Autostart-enabled=true"})
        QVERIFY2(lines.contains(QLatin1String(line)), line);
    QVERIFY(lines.contains(execLine));
    QVERIFY(store.ValueExists(name));
    QCOMPARE(store.ReadString(name), program);

    // A second OK with the box ticked rewrites the same entry.
    store.WriteString(name, program);
    // Writing the same program again produces identical lines.
    QCOMPARE(linesOf(path), lines);

    // The value is the file: removed outside the program, it is gone.
    QVERIFY(QFile::remove(path));
    // ValueExists looks at the file on disk, so a removal made outside the store is seen at once.
    QVERIFY(!store.ValueExists(name));
    store.WriteString(name, program);

    QCOMPARE(store.DeleteValue(name), true);
    QVERIFY(!QFile::exists(path));
    QVERIFY(!store.ValueExists(name));
    // A second delete has nothing left to remove and reports false.
    QCOMPARE(store.DeleteValue(name), false);
}

void TestAutostartEntry::configHomeDefaultsToDotConfig() {
    TestEnvironment env;
    // With XDG_CONFIG_HOME unset, the entry is expected under $HOME/.config.
    qunsetenv("XDG_CONFIG_HOME");
    SettingsStore store;
    store.OpenKey(kAutostartKey, true);
    store.WriteString(QStringLiteral("Halvecor"), QStringLiteral("/usr/bin/halvecor"));
    QVERIFY(QFile::exists(entryPath(env.home() + QStringLiteral("/.config"))));

    qputenv("XDG_CONFIG_HOME", QFile::encodeName(env.path(QStringLiteral("elsewhere"))));
    // After the key is reopened, the new XDG_CONFIG_HOME is used: the entry under ~/.config is no
    // longer seen, and the next write goes to the new directory.
    store.CloseKey();
    store.OpenKey(kAutostartKey, true);
    QVERIFY(!store.ValueExists(QStringLiteral("Halvecor")));
    store.WriteString(QStringLiteral("Halvecor"), QStringLiteral("/usr/bin/halvecor"));
    QVERIFY(QFile::exists(entryPath(env.path(QStringLiteral("elsewhere")))));
}

void TestAutostartEntry::otherValuesRefused() {
    TestEnvironment env;
    SettingsStore store;
    store.OpenKey(kAutostartKey, true);
    QString message;
    try {
        // Any value name other than Halvecor is refused with this message.
        store.WriteString(QStringLiteral("Other"), QStringLiteral("/bin/x"));
    } catch (const ERegistryException& e) {
        message = e.message();
    }
    QCOMPARE(message, QStringLiteral("Failed to set data for 'Other'"));
    // Integer and protected writes to Halvecor are refused as well; the entry only takes a program
    // path as a string.
    QVERIFY_THROWS_EXCEPTION(ERegistryException, store.WriteInteger(QStringLiteral("Halvecor"), 1));
    QVERIFY_THROWS_EXCEPTION(ERegistryException,
                             store.WriteProtectedString(QStringLiteral("Halvecor"), "x"));
    // None of the refused writes created the autostart directory.
    QVERIFY(!QFile::exists(env.configHome() + QStringLiteral("/autostart")));
    QVERIFY(!store.ValueExists(QStringLiteral("Other")));
    QCOMPARE(store.DeleteValue(QStringLiteral("Other")), false);
}

QTEST_GUILESS_MAIN(TestAutostartEntry)
#include "test_autostart_entry.moc"
