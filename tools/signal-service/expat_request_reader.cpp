#include "expat_request_reader.h"

#include <expat.h>

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace {

// Between a namespace and a local name in the names expat hands over.
constexpr char kSeparator = '\x01';
const std::string_view kEnvelope = "http://schemas.xmlsoap.org/soap/envelope/\x01"
                                   "Envelope";
const std::string_view kBody = "http://schemas.xmlsoap.org/soap/envelope/\x01"
                               "Body";

std::string_view localName(std::string_view name) {
    const auto separator = name.rfind(kSeparator);
    return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

std::string_view namespaceOf(std::string_view name) {
    const auto separator = name.rfind(kSeparator);
    return separator == std::string_view::npos ? std::string_view() : name.substr(0, separator);
}

// Where the reader stands, by depth: 1 Envelope, 2 Body, 3 the operation,
// 4 a parameter, deeper the parameter's nested elements.
struct Reading {
    XML_Parser parser = nullptr;
    qsizetype maxParameterLength = 0;
    int depth = 0;
    bool envelope = false;
    int bodies = 0;
    bool inBody = false;
    bool operationSeen = false;
    bool inOperation = false; // parameters are its children alone
    bool inParameter = false;
    bool tooLong = false;
    std::string operation;
    std::string namespaceUri;
    std::string parameterName;
    std::string parameterText;
    SoapRequest request;
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char**) {
    auto& r = *static_cast<Reading*>(data);
    const std::string_view element(name);
    ++r.depth;
    if (r.depth == 1) {
        r.envelope = element == kEnvelope;
    } else if (r.depth == 2 && r.envelope && element == kBody) {
        r.inBody = true;
        ++r.bodies;
    } else if (r.depth == 3 && r.inBody && !r.operationSeen) {
        r.operationSeen = true;
        r.inOperation = true;
        r.operation = localName(element);
        r.namespaceUri = namespaceOf(element);
    } else if (r.depth == 4 && r.inOperation && !r.inParameter) {
        r.inParameter = true;
        r.parameterName = localName(element);
        r.parameterText.clear();
    }
}

void XMLCALL onEnd(void* data, const XML_Char*) {
    auto& r = *static_cast<Reading*>(data);
    if (r.depth == 4 && r.inParameter) {
        r.inParameter = false;
        const QString value = QString::fromUtf8(r.parameterText);
        if (value.size() > r.maxParameterLength) // in UTF-16 units, as the other reader counts
            r.tooLong = true;
        const QString name = QString::fromUtf8(r.parameterName);
        if (!r.request.parameters.contains(name))
            r.request.parameters.insert(name, value);
    } else if (r.depth == 3) {
        r.inOperation = false;
    } else if (r.depth == 2) {
        r.inBody = false;
    }
    --r.depth;
}

void XMLCALL onText(void* data, const XML_Char* text, int length) {
    auto& r = *static_cast<Reading*>(data);
    if (!r.inParameter || r.tooLong)
        return;
    r.parameterText.append(text, static_cast<std::size_t>(length));
    // No UTF-16 unit takes more than three bytes of UTF-8: past this, the
    // text is too long whatever it holds.
    if (static_cast<qsizetype>(r.parameterText.size()) > 3 * r.maxParameterLength)
        r.tooLong = true;
}

// The other reader knows XML 1.0 alone.
void XMLCALL onDeclaration(void* data, const XML_Char* version, const XML_Char*, int) {
    auto& r = *static_cast<Reading*>(data);
    if (version && std::strcmp(version, "1.0") != 0)
        XML_StopParser(r.parser, XML_FALSE);
}

// Encodings beyond those expat knows are left to the other reader.
int XMLCALL onUnknownEncoding(void*, const XML_Char*, XML_Encoding*) {
    return XML_STATUS_ERROR;
}

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// Left unset, expat draws a fresh salt for its hash tables at each document
// from the system; one drawn per process serves as well.
unsigned long processSalt() {
    static const unsigned long salt = [] {
        std::random_device device;
        return (static_cast<unsigned long>(device()) << 32 | device()) | 1;
    }();
    return salt;
}

} // namespace

std::optional<SoapRequest> readRequestWithExpat(const QByteArray& body,
                                                qsizetype maxParameterLength) {
    if (body.size() > std::numeric_limits<int>::max())
        return std::nullopt;
    // One parser per thread, reset for each document.
    thread_local std::unique_ptr<XML_ParserStruct, ParserDeleter> kept(
        XML_ParserCreateNS(nullptr, kSeparator));
    XML_Parser parser = kept.get();
    if (!parser || !XML_ParserReset(parser, nullptr))
        return std::nullopt;
    XML_SetHashSalt(parser, processSalt());
    Reading reading;
    reading.parser = parser;
    reading.maxParameterLength = maxParameterLength;
    XML_SetUserData(parser, &reading);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    XML_SetXmlDeclHandler(parser, onDeclaration);
    XML_SetUnknownEncodingHandler(parser, onUnknownEncoding, nullptr);
    if (XML_Parse(parser, body.constData(), static_cast<int>(body.size()), XML_TRUE) !=
        XML_STATUS_OK)
        return std::nullopt;
    if (!reading.envelope || reading.bodies != 1 || reading.operation.empty() || reading.tooLong)
        return std::nullopt;
    reading.request.operation = QString::fromUtf8(reading.operation);
    reading.request.namespaceUri = QString::fromUtf8(reading.namespaceUri);
    return std::move(reading.request);
}
