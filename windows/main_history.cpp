// Paging through the signals of the run.

#include "windows/UnitMain.h"

#include "app/messages.h"
#include "ui_UnitMain.h"
#include "windows/signal_history.h"
#include "windows/signal_text.h"

namespace {

// The box lays a paragraph out in time that grows faster than its length
// (100 KB of one word: seconds), and it shows about a thousand characters at
// once; so it is given the beginning of a longer signal and a note, while the
// history and the journals keep the whole text.
constexpr qsizetype kShownCharacters = 8192;

// The part of text (line breaks as CR LF) the box shows, with LF breaks.
// Only that part is converted: the rest is counted, never copied.
QString shownPart(const QString& text) {
    const qsizetype whole = text.size() - text.count(QLatin1String("\r\n"));
    // Each shown character takes at most two of text, so this holds enough.
    QString shown = text.left(2 * kShownCharacters + 1);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (whole <= kShownCharacters)
        return shown;
    qsizetype cut = kShownCharacters;
    if (shown.at(cut - 1).isHighSurrogate())
        --cut; // never half a character
    return shown.left(cut) +
           QStringLiteral("\n[…] Показаны первые %1 из %2 символов сигнала; целиком он записан "
                          "в журнал.")
               .arg(cut)
               .arg(whole);
}

} // namespace

void Tfrm_Main::HistoryChange() {
    FCurrent = static_cast<int>(FHistory->count()) - 1;
    ShowHistoryEntry();
}

void Tfrm_Main::ShowHistoryEntry() {
    const int last = static_cast<int>(FHistory->count()) - 1;
    // Without its id line, in one change of the box.
    setMemoText(SignalText::withoutFirstLine(SignalText::withCrLf(FHistory->at(FCurrent))));
    ui->Panel1->setText(QStringLiteral("%1 / %2").arg(FCurrent + 1).arg(last + 1));
    if (FCurrent == 0) {
        ui->SpeedButton1->setEnabled(false);
        ui->SpeedButton2->setEnabled(false);
    }
    if (FCurrent > 0) {
        ui->SpeedButton1->setEnabled(true);
        ui->SpeedButton2->setEnabled(true);
    }
    if (FCurrent == last) {
        ui->SpeedButton3->setEnabled(false);
        ui->SpeedButton4->setEnabled(false);
    }
    if (FCurrent < last) {
        ui->SpeedButton3->setEnabled(true);
        ui->SpeedButton4->setEnabled(true);
    }
}

// The buttons' enabling keeps FCurrent inside the list; they are clicked by mouse only.
void Tfrm_Main::SpeedButton1Click() {
    guarded([this] {
        FCurrent = 0;
        ShowHistoryEntry();
    });
}

void Tfrm_Main::SpeedButton2Click() {
    guarded([this] {
        --FCurrent;
        ShowHistoryEntry();
    });
}

void Tfrm_Main::SpeedButton3Click() {
    guarded([this] {
        ++FCurrent;
        ShowHistoryEntry();
    });
}

void Tfrm_Main::SpeedButton4Click() {
    guarded([this] {
        FCurrent = static_cast<int>(FHistory->count()) - 1;
        ShowHistoryEntry();
    });
}

void Tfrm_Main::setMemoText(const QString& text) {
    m_memoText = text;
    ui->Memo1->setPlainText(shownPart(text));
}
