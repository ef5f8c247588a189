#pragma once

#include <QList>
#include <QString>

// One operation call as it goes on the wire: the RPC/encoded port type has
// only scalar parameters and results.
enum class SoapType { String, Int };

struct SoapParameter {
    QString name;
    SoapType type = SoapType::String;
    QString text; // a string unchanged, an int in decimal
};

struct SoapCall {
    QString operation;
    QList<SoapParameter> parameters;
    SoapType resultType = SoapType::String;
};

inline SoapParameter stringParameter(const QString& name, const QString& value) {
    return {name, SoapType::String, value};
}

inline SoapParameter intParameter(const QString& name, qint32 value) {
    return {name, SoapType::Int, QString::number(value)};
}

// Namespaces of SOAP 1.1 and XML Schema used in requests and answers.
namespace SoapNs {
inline constexpr auto Envelope = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr auto Encoding = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr auto Xsd2001 = "http://www.w3.org/2001/XMLSchema";
inline constexpr auto Xsi2001 = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr auto Xsi2000 = "http://www.w3.org/2000/10/XMLSchema-instance";
inline constexpr auto Xsi1999 = "http://www.w3.org/1999/XMLSchema-instance";
} // namespace SoapNs
