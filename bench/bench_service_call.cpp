// One CheckSignal through the service client against the reference service on
// loopback, side by side with a bare HTTP POST of the same bytes on a raw
// libcurl handle with keep-alive. Prints both medians and their ratio: what
// the client adds (binding, writing the request, reading the answer) on top
// of the round trip itself.
//
// usage: bench_service_call [iterations]   (default 2000)

#include "app/service_host.h"
#include "service/halvecor_soap.h"
#include "service/httprio.h"
#include "service/port_registration.h"
#include "service/soap_request.h"
#include "tests/support/signal_service.h"

#include <QCoreApplication>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// libcurl write callback: appends each chunk to the std::string given through CURLOPT_WRITEDATA
// and returns the full chunk size, since returning any other count makes libcurl abort the
// transfer.
size_t keepBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The baseline: the same request on a bare easy handle, answer kept unread.
class BarePost {
public:
    // The handle and header list are built once and reused by every post(), so after the first
    // call libcurl keeps the loopback connection open instead of connecting again.
    BarePost(const QByteArray& url, const QByteArray& action, QByteArray body)
        : m_curl(curl_easy_init())
        , m_url(url)
        , m_body(std::move(body)) {
        m_headers = curl_slist_append(m_headers, "Content-Type: text/xml; charset=\"utf-8\"");
        const QByteArray soapAction = "SOAPAction: \"" + action + '"';
        m_headers = curl_slist_append(m_headers, soapAction.constData());
        // An empty "Expect:" removes the header libcurl may add to a POST, so the request never
        // waits for a 100 Continue answer.
        m_headers = curl_slist_append(m_headers, "Expect:");
        curl_easy_setopt(m_curl, CURLOPT_URL, m_url.constData());
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
        // libcurl does not copy POSTFIELDS, so the handle points into m_body, which this object
        // owns for as long as the handle lives.
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, m_body.constData());
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(m_body.size()));
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &keepBody);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_answer);
    }
    ~BarePost() {
        curl_slist_free_all(m_headers);
        curl_easy_cleanup(m_curl);
    }
    BarePost(const BarePost&) = delete;
    BarePost& operator=(const BarePost&) = delete;

    // Clears the previous answer first, so m_answer holds only this call's body; true only when
    // the transfer completes and the status is 200.
    bool post() {
        m_answer.clear();
        long status = 0;
        return curl_easy_perform(m_curl) == CURLE_OK &&
               curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
               status == 200;
    }

private:
    CURL* m_curl;
    curl_slist* m_headers = nullptr;
    QByteArray m_url;
    QByteArray m_body;
    std::string m_answer;
};

// Takes the upper middle: with 4 samples it returns the third smallest. Callers always pass at
// least 10 samples.
double medianMicroseconds(std::vector<Clock::duration> samples) {
    std::sort(samples.begin(), samples.end());
    const Clock::duration middle = samples[samples.size() / 2];
    return std::chrono::duration<double, std::micro>(middle).count();
}

} // namespace

int main(int argc, char** argv) {
    NS_halvecor_soap::registerPortType();
    QCoreApplication app(argc, argv);
    // A count below 10, or an argument that is not a number (atoi gives 0), becomes 10.
    const int iterations = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;

    // libcurl reads these proxy variables, so clearing them keeps both sides on a direct loopback
    // connection.
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    qunsetenv("all_proxy");
    qunsetenv("ALL_PROXY");
    SignalService service;
    if (!service.start()) {
        std::fprintf(stderr, "bench: the reference signal service did not start\n");
        return 1;
    }
    // One subscriber and one published signal, so CheckSignal with lastid 0 has a signal to
    // return.
    service.admin({"add-user", "bench", "pw", "--balance", "100", "--account", "1"});
    service.admin({"publish", "EURUSD BUY 1.0850 TP 1.0900 SL 1.0800"});

    const QString login = QStringLiteral("bench");
    const QString pass = QStringLiteral("pw");
    THTTPRIO HTTPRIO1;
    const auto viaClient = [&] {
        // As a window does it: bind right before the call.
        const auto port = NS_halvecor_soap::GetHalvecorPortType(false, QString(), &HTTPRIO1);
        // A call counts as answered only when the returned text is longer than five characters.
        return port && port->CheckSignal(login, pass, 0).size() > 5;
    };

    // The bare post sends the bytes writeSoapRequest builds from the same registration and call,
    // so the timed difference is the client's own binding and parsing.
    const PortTypeRegistration registration = halvecorPortTypeRegistration();
    const SoapCall call{QStringLiteral("CheckSignal"),
                        {stringParameter(QStringLiteral("login"), login),
                         stringParameter(QStringLiteral("pass"), pass),
                         intParameter(QStringLiteral("lastid"), 0)},
                        SoapType::String};
    BarePost bare(ServiceHost::endpoint().toUtf8(),
                  soapActionFor(registration, call.operation).toUtf8(),
                  writeSoapRequest(call, registration.namespaceUri));

    // Warm both connections (and the service's password check) first.
    for (int i = 0; i < 50; ++i) {
        if (!viaClient() || !bare.post()) {
            std::fprintf(stderr, "bench: a warm-up call failed\n");
            return 1;
        }
    }

    std::vector<Clock::duration> clientTimes;
    std::vector<Clock::duration> bareTimes;
    clientTimes.reserve(static_cast<size_t>(iterations));
    bareTimes.reserve(static_cast<size_t>(iterations));
    // Interleaved, so drift in the machine's load falls on both alike.
    for (int i = 0; i < iterations; ++i) {
        // Each pair times the client call first and the bare post right after, and a failure of
        // either stops the run.
        Clock::time_point start = Clock::now();
        const bool clientOk = viaClient();
        clientTimes.push_back(Clock::now() - start);
        start = Clock::now();
        const bool bareOk = bare.post();
        bareTimes.push_back(Clock::now() - start);
        if (!clientOk || !bareOk) {
            std::fprintf(stderr, "bench: call %d failed\n", i);
            return 1;
        }
    }

    const double client = medianMicroseconds(clientTimes);
    const double baseline = medianMicroseconds(bareTimes);
    std::printf("CheckSignal over loopback, %d iterations each\n", iterations);
    std::printf("  client call (bind + write + post + read): median %8.1f us\n", client);
    std::printf("  bare libcurl POST of the same bytes:       median %8.1f us\n", baseline);
    // A ratio of 1.00 means the client adds nothing over the raw round trip.
    std::printf("  ratio client / bare: %.2f (target below 1.50)\n", client / baseline);
    return 0;
}
