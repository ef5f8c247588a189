/*
 * Prepares the reference service for the load benchmarks: subscriber accounts "sub0", "sub1", …
 * with password "pw" and one published signal, plus a CheckSignal request as raw HTTP bytes for
 * those accounts.
 */
#include "bench_service_common.h"

bool startLoadedService(SignalService& service, int accounts) {
    if (!service.start())
        return false;
    for (int i = 0; i < accounts; ++i) {
        service.admin({"add-user", QStringLiteral("sub%1").arg(i), "pw", "--balance", "10",
                       "--account", QString::number(1000 + i)});
    }
    service.admin({"publish", "EURUSD BUY 1.0850"});
    return true;
}

std::string checkSignalRequest(const QString& login, int lastId) {
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>"
        "<ns1:CheckSignal xmlns:ns1=\"urn:halvecor\"><login xsi:type=\"xsd:string\">" +
        login.toStdString() +
        "</login><pass xsi:type=\"xsd:string\">pw</pass><lastid xsi:type=\"xsd:int\">" +
        std::to_string(lastId) + "</lastid></ns1:CheckSignal></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // Content-Length is body.size() in bytes of the UTF-8 text, so a login with non-ASCII
    // characters is still counted correctly.
    return "POST /soap/halvecor.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: text/xml; charset=utf-8\r\n"
           "SOAPAction: \"urn:halvecor#CheckSignal\"\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}
