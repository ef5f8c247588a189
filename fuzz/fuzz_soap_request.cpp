// The reference service's reader of requests: any body a client may post.
#include "tools/signal-service/soap_wire.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const SoapRequest request = parseSoapRequest(body);
        (void)writeSoapResponse(request, ResultType::String,
                                request.parameters.value(QStringLiteral("login")));
    } catch (const SoapRequestError&) {
        // the reader's own refusal of a bad request
    }
    return 0;
}
