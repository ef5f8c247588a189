// Hostile XML of about 600 KB (60,000 attributes on one element; 80,000
// nested elements) refused by the client's answer reader and by the reference
// service's request reader, against a normal message of the same size read by
// the same reader in the same run. The parser alone on the attribute shape, at
// growing counts, shows the cost the look before parsing keeps away.

#include "service/soap_errors.h"
#include "service/soap_response.h"
#include "tools/signal-service/soap_wire.h"

#include <QElapsedTimer>
#include <QTextStream>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

const QByteArray kEnvelope = "<?xml version=\"1.0\"?>\n<soap:Envelope "
                             "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
const QByteArray kEnd = "</soap:Body></soap:Envelope>";

QByteArray attributes(int count) {
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += " a" + QByteArray::number(i) + "=\"\"";
    return list;
}

QByteArray declarations(int count) {
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += " xmlns:p" + QByteArray::number(i) + "=\"urn:" + QByteArray::number(i) + '"';
    return list;
}

QByteArray nested(int levels) {
    return QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels);
}

QByteArray answer(const QByteArray& resultAttributes, const QByteArray& resultContent) {
    return kEnvelope + "<ns1:R xmlns:ns1=\"urn:x\"><return" + resultAttributes + ">" +
           resultContent + "</return></ns1:R>" + kEnd;
}

QByteArray request(const QByteArray& loginAttributes, const QByteArray& loginContent,
                   const QByteArray& more = "") {
    return kEnvelope + "<m:Login xmlns:m=\"urn:m\"><login" + loginAttributes + ">" + loginContent +
           "</login><pass>secret</pass>" + more + "</m:Login>" + kEnd;
}

// Parameters the service does not ask for, about bytes in all.
QByteArray extraParameters(qsizetype bytes) {
    QByteArray list;
    for (int i = 0; list.size() < bytes; ++i)
        list += "<p" + QByteArray::number(i) + ">value</p" + QByteArray::number(i) + ">";
    return list;
}

// Median nanoseconds of rounds runs of work.
double timed(int rounds, const std::function<void()>& work) {
    std::vector<qint64> times;
    QElapsedTimer clock;
    for (int i = 0; i < rounds; ++i) {
        clock.start();
        work();
        times.push_back(clock.nsecsElapsed());
    }
    std::sort(times.begin(), times.end());
    return double(times[times.size() / 2]);
}

void readAnswer(const QByteArray& body, bool refused) {
    try {
        readSoapResponse({200, "OK", "text/xml", body}, QStringLiteral("endpoint"));
        if (refused)
            qFatal("a hostile answer was read");
    } catch (const EXmlParseError&) {
        if (!refused)
            qFatal("a normal answer was refused");
    }
}

void readRequest(const QByteArray& body, bool refused) {
    try {
        parseSoapRequest(body);
        if (refused)
            qFatal("a hostile request was read");
    } catch (const SoapRequestError&) {
        if (!refused)
            qFatal("a normal request was refused");
    }
}

// The bare parser over the whole document, as the readers ran before.
void parseOnly(const QByteArray& body) {
    QXmlStreamReader xml(body);
    while (!xml.atEnd())
        xml.readNext();
}

} // namespace

int main() {
    QTextStream out(stdout);
    const int rounds = 9;

    const QByteArray manyAttributes = attributes(60'000);
    const QByteArray hostileAnswer = answer(manyAttributes, "1");
    const QByteArray deepAnswer = answer("", nested(85'000));
    const QByteArray normalAnswer = answer("", QByteArray(hostileAnswer.size(), 'x'));
    const QByteArray hostileRequest = request(manyAttributes, "demo");
    const QByteArray deepRequest = request("", nested(85'000));
    // Every limit filled but none broken: 252 declarations in scope, 64 levels,
    // elements of 256 attributes each, as many as fit.
    QByteArray filled;
    for (int level = 0; level < 59; ++level)
        filled += level < 21 ? "<d" + declarations(12) + ">" : QByteArray("<d>");
    const QByteArray element = "<e" + attributes(256) + "/>";
    const QByteArray close = QByteArray("</d>").repeated(59);
    while (filled.size() + element.size() + close.size() < normalAnswer.size() - 200)
        filled += element;
    const QByteArray atTheLimits = answer("", filled + close);
    // A normal answer that breaks a limit only at its very end.
    QByteArray late = normalAnswer;
    late.replace("</return>", QByteArray(nested(61) + "</return>"));
    const QByteArray normalRequest = request("", "demo", extraParameters(hostileRequest.size()));

    const double answerNormal = timed(rounds, [&] { readAnswer(normalAnswer, false); });
    const double answerAttributes = timed(rounds, [&] { readAnswer(hostileAnswer, true); });
    const double answerDeep = timed(rounds, [&] { readAnswer(deepAnswer, true); });
    const double answerFilled = timed(rounds, [&] { readAnswer(atTheLimits, false); });
    const double answerLate = timed(rounds, [&] { readAnswer(late, true); });
    const double requestNormal = timed(rounds, [&] { readRequest(normalRequest, false); });
    const double requestAttributes = timed(rounds, [&] { readRequest(hostileRequest, true); });
    const double requestDeep = timed(rounds, [&] { readRequest(deepRequest, true); });

    out << "client, normal answer of " << normalAnswer.size() / 1024
        << " KB read:        " << answerNormal / 1e6 << " ms (median)\n";
    out << "client, 60,000 attributes (" << hostileAnswer.size() / 1024
        << " KB) refused: " << answerAttributes / 1e6 << " ms, ratio "
        << answerAttributes / answerNormal << "\n";
    out << "client, 85,000 levels (" << deepAnswer.size() / 1024
        << " KB) refused:     " << answerDeep / 1e6 << " ms, ratio " << answerDeep / answerNormal
        << "\n";
    out << "client, every limit filled (" << atTheLimits.size() / 1024
        << " KB) read:   " << answerFilled / 1e6 << " ms, ratio " << answerFilled / answerNormal
        << "\n";
    out << "client, refused at the end (" << late.size() / 1024
        << " KB):        " << answerLate / 1e6 << " ms, ratio " << answerLate / answerNormal
        << "\n";
    out << "service, normal request of " << normalRequest.size() / 1024
        << " KB read:         " << requestNormal / 1e6 << " ms (median)\n";
    out << "service, 60,000 attributes (" << hostileRequest.size() / 1024
        << " KB) refused: " << requestAttributes / 1e6 << " ms, ratio "
        << requestAttributes / requestNormal << "\n";
    out << "service, 85,000 levels (" << deepRequest.size() / 1024
        << " KB) refused:     " << requestDeep / 1e6 << " ms, ratio " << requestDeep / requestNormal
        << "\n";

    // The parser alone: each doubling of the attributes about quadruples its time.
    double previous = 0;
    for (int count : {2'500, 5'000, 10'000, 20'000}) {
        const QByteArray body = answer(attributes(count), "1");
        const double parser = timed(3, [&] { parseOnly(body); });
        out << "parser alone, " << count << " attributes: " << parser / 1e6 << " ms";
        if (previous > 0)
            out << ", x" << parser / previous << " for twice the attributes";
        out << "\n";
        previous = parser;
    }
    return 0;
}
