#include "rtf_reader/rtf_reader.h"

#include "app/errors.h"
#include "rtf_reader/rtf_parser.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

void loadRtf(QTextDocument* document, const QByteArray& rtf) {
    // Loading is not an edit the user could undo.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    document->clear();
    {
        // One edit for the whole page: the layout runs once at its end
        // instead of after every piece of text.
        QTextCursor batch(document);
        batch.beginEditBlock();
        const auto end = qScopeGuard([&batch] { batch.endEditBlock(); });
        RtfParser(document).parse(rtf);
    }
    document->setUndoRedoEnabled(undo);
    document->setModified(false);
}

void loadRtfFile(QTextDocument* document, const QString& path) {
    QFile file(path);
    const auto fail = [&](const QString& reason) {
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2")
                             .arg(QFileInfo(path).absoluteFilePath(), reason));
    };
    const QString tooLarge =
        QStringLiteral("The file is larger than %1 MiB.").arg(kMaxRtfFileBytes >> 20);
    if (!file.open(QIODevice::ReadOnly))
        fail(file.errorString());
    // Refused before reading: a page that size would take the text box
    // seconds and hundreds of megabytes to show.
    if (file.size() > kMaxRtfFileBytes)
        fail(tooLarge);
    // A pipe or device reports no size; one byte past the limit tells.
    const QByteArray rtf = file.read(kMaxRtfFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
    if (rtf.size() > kMaxRtfFileBytes)
        fail(tooLarge);
    loadRtf(document, rtf);
}

void loadRtfFile(QTextEdit* edit, const QString& path) {
    loadRtfFile(edit->document(), path);
    // The box's own cursor moved along with every insertion; the page is
    // read from its top.
    edit->moveCursor(QTextCursor::Start);
    edit->verticalScrollBar()->setValue(0);
    edit->horizontalScrollBar()->setValue(0);
}
