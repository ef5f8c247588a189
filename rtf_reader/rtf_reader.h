#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;
class QTextEdit;

// Replaces the document's content with an RTF document: its text, character
// and paragraph formatting, lists and PNG/JPEG pictures. Malformed input is
// read as far as it makes sense; it never fails.
void loadRtf(QTextDocument* document, const QByteArray& rtf);

// Reads an RTF file into the document. When the file cannot be read the
// document stays as it was and EFileError says why:
// Cannot open file "<full path>". <the system's reason>
void loadRtfFile(QTextDocument* document, const QString& path);

// The rich text box's load: the file replaces the box's document, shown from
// its beginning with the cursor at the start, as a freshly opened page is.
// On failure the box keeps what it showed.
void loadRtfFile(QTextEdit* edit, const QString& path);
