#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The signals received in this run, oldest first, each exactly as the service
// sent it. Entries are only ever appended; changed() follows every append.
class SignalHistory : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void append(const QString& text);
    qsizetype count() const { return m_entries.size(); }
    const QString& at(qsizetype index) const { return m_entries.at(index); }

Q_SIGNALS:
    void changed();

private:
    QStringList m_entries;
};
