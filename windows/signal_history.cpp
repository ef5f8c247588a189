/*
 * Appends each signal, then emits changed(), so listeners already see the new count.
 */
#include "windows/signal_history.h"

void SignalHistory::append(const QString& text) {
    m_entries.append(text);
    Q_EMIT changed();
}
