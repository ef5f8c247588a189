// The reference service's reader of requests: any body a client may post.
// Whatever expat reads within the bounds, QXmlStreamReader must read the same.
#include "tools/signal-service/expat_request_reader.h"
#include "tools/signal-service/soap_wire.h"
#include "xml/bounded_xml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const SoapRequest request = parseSoapRequest(body);
        (void)writeSoapResponse(request, ResultType::String,
                                request.parameters.value(QStringLiteral("login")));
    } catch (const SoapRequestError&) {
        // the reader's own refusal of a bad request
    }
    if (halvecor::checkXmlShape(body))
        return 0; // refused before either parser sees it
    if (const auto quick = readRequestWithExpat(body, 4096)) {
        try {
            const SoapRequest reference = parseSoapRequestWithQt(body);
            if (reference.operation != quick->operation ||
                reference.namespaceUri != quick->namespaceUri ||
                reference.parameters != quick->parameters)
                std::abort(); // the two parsers read one call differently
        } catch (const SoapRequestError&) {
            std::abort(); // expat read a call the reference refuses
        }
    }
    return 0;
}
