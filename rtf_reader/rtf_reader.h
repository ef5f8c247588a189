#pragma once

#include <QByteArray>
#include <QString>
#include <QTextFormat>

class QTextDocument;
class QTextEdit;

// Replaces the document's content with an RTF document: its text, character
// and paragraph formatting, lists and PNG/JPEG pictures. Malformed input is
// read as far as it makes sense; it never fails.
void loadRtf(QTextDocument* document, const QByteArray& rtf);

// A list item whose number a QTextList cannot draw carries its label as
// text; its block format holds the list's QTextListFormat::Style here.
inline constexpr int kRtfListLabelStyle = QTextFormat::UserProperty + 0x5254;

// Help pages are a few kilobytes plus pictures; anything far larger is no
// page and is refused rather than read.
inline constexpr qint64 kMaxRtfFileBytes = qint64(8) << 20;

// Reads an RTF file into the document. When the file cannot be read the
// document stays as it was and EFileError says why:
// Cannot open file "<full path>". <the system's reason, or that it is too large>
void loadRtfFile(QTextDocument* document, const QString& path);

// The rich text box's load: the file replaces the box's document, shown from
// its beginning with the cursor at the start, as a freshly opened page is.
// On failure the box keeps what it showed.
void loadRtfFile(QTextEdit* edit, const QString& path);
