#pragma once

#include <QObject>
#include <QString>

// The SOAP client component a window owns (its HTTPRIO1): where calls go and
// the HTTP connection, kept alive between calls.
class THTTPRIO : public QObject {
    Q_OBJECT
public:
    explicit THTTPRIO(QObject* parent = nullptr);
    ~THTTPRIO() override;

    QString URL;
    QString WSDLLocation;
    QString Service;
    QString Port;
};
