#pragma once

#include <QString>

// The Exec key of a desktop entry (freedesktop Desktop Entry Specification):
// a program path quoted when it holds a space or a reserved character, with
// `"`, `` ` ``, `$` and `\` escaped inside the quotes, `%` doubled, and the
// escapes of the string type (`\\`, `\n`, `\t`, `\r`) applied last.

// The Exec value, as it goes after "Exec=", that runs the program with no arguments.
QString desktopExecValue(const QString& program);

// The program of an Exec value as found after "Exec=": the first argument,
// unescaped and unquoted. Empty when there is none.
QString programFromDesktopExec(const QString& value);
