// The reader of the service's answers. An input is one HTTP answer as text:
//   <status>\n<content type>\n<body>
// (a status that is not a number reads as 200), so that seeds stay readable.
#include "app/errors.h"
#include "service/soap_response.h"

#include <cstddef>
#include <cstdint>

namespace {

QByteArray takeLine(QByteArrayView& rest) {
    const qsizetype end = rest.indexOf('\n');
    const QByteArrayView line = end < 0 ? rest : rest.first(end);
    rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
    return line.toByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArrayView rest(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    HttpReply reply;
    bool isNumber = false;
    const int status = takeLine(rest).left(3).toInt(&isNumber);
    reply.status = isNumber ? status : 200;
    reply.reasonPhrase = "Reason";
    reply.contentType = takeLine(rest);
    reply.body = rest.toByteArray();

    try {
        const SoapResult result =
            readSoapResponse(reply, QStringLiteral("http://127.0.0.1:8080/soap/halvecor.php"));
        (void)stringResult(result);
        (void)intResult(result);
    } catch (const Exception&) {
        // the reader's own refusal of a bad answer
    }
    return 0;
}
