// The HTTP module: libcurl behind HttpSession (http_session.h). Built as
// libhalvecor_http.so, loaded at the program's first call or warm-up.

#include "service/connection_pool.h"
#include "service/http_session.h"

#include <QList>
#include <QtGlobal>

#include <curl/curl.h>

#include <chrono>
#include <memory>

namespace halvecor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kDefaultStallTimeout{60'000};

// An idle connection older than this is closed instead of reused: twice the
// default polling period, so polling at that period keeps one connection,
// while one left idle longer (a long interval, polling stopped) is more
// likely to have been dropped by the server than to be worth reusing.
constexpr long kMaxIdleSeconds = 60;

// How long one wait of a stepped transfer may block before the caller's
// events are handled again.
constexpr int kStepWaitMs = 10;

// Bigger answers than this are no answers of the signal service; refusing
// them keeps a misbehaving server from filling memory.
constexpr qsizetype kMaxAnswerBytes = 16 * 1024 * 1024;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

void append(HeaderList& list, const QByteArray& header) {
    curl_slist* grown = curl_slist_append(list.get(), header.constData());
    if (!grown)
        throw std::bad_alloc();
    static_cast<void>(list.release());
    list.reset(grown);
}

// The same transfer as curl_easy_perform, driven through a multi handle in
// short waits, so the caller can handle its events between them on this same
// thread (the shared pool must not be used from two threads at once).
CURLcode performStepped(CURL* curl, const std::function<void()>& betweenSteps) {
    CURLM* multi = curl_multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_FAILED_INIT;
    if (curl_multi_add_handle(multi, curl) == CURLM_OK) {
        int running = 1;
        while (running > 0) {
            betweenSteps();
            if (curl_multi_perform(multi, &running) != CURLM_OK)
                break;
            if (running > 0)
                curl_multi_poll(multi, nullptr, 0, kStepWaitMs, nullptr);
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
                result = message->data.result;
        }
        curl_multi_remove_handle(multi, curl);
    }
    curl_multi_cleanup(multi);
    return result;
}

// How long a connection or transfer may go without any progress before the
// call gives up: 60 s, or HALVECOR_STALL_TIMEOUT_MS when set (tests shorten it).
std::chrono::milliseconds stallTimeout() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("HALVECOR_STALL_TIMEOUT_MS", &ok);
    return ok && ms > 0 ? std::chrono::milliseconds(ms) : kDefaultStallTimeout;
}

struct Exchange {
    HttpReply reply;
    bool keepBody = true;
    std::chrono::milliseconds stall{};
    Clock::time_point lastProgress;
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    bool stalled = false;
    bool tooLarge = false;

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Exchange*>(user);
        const auto bytes = static_cast<qsizetype>(size * count);
        if (!self->keepBody)
            return size * count;
        if (self->reply.body.size() + bytes > kMaxAnswerBytes) {
            self->tooLarge = true;
            return 0;
        }
        self->reply.body.append(data, bytes);
        return size * count;
    }

    // Keeps the reason phrase of the last status line (a 100 Continue comes first).
    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Exchange*>(user);
        const QByteArray line(data, static_cast<qsizetype>(size * count));
        if (line.startsWith("HTTP/")) {
            const qsizetype codeStart = line.indexOf(' ');
            const qsizetype reasonStart = codeStart < 0 ? -1 : line.indexOf(' ', codeStart + 1);
            self->reply.reasonPhrase =
                reasonStart < 0 ? QByteArray() : line.mid(reasonStart + 1).trimmed();
        }
        return size * count;
    }

    static int onProgress(void* user, curl_off_t, curl_off_t downNow, curl_off_t,
                          curl_off_t upNow) {
        auto* self = static_cast<Exchange*>(user);
        const Clock::time_point now = Clock::now();
        if (downNow != self->lastDown || upNow != self->lastUp) {
            self->lastDown = downNow;
            self->lastUp = upNow;
            self->lastProgress = now;
            return 0;
        }
        if (now - self->lastProgress < self->stall)
            return 0;
        self->stalled = true;
        return 1;
    }
};

class CurlHttpSession final : public HttpSession {
public:
    CurlHttpSession();
    ~CurlHttpSession() override;
    CurlHttpSession(const CurlHttpSession&) = delete;
    CurlHttpSession& operator=(const CurlHttpSession&) = delete;

    QString post(const QByteArray& url, const QList<QByteArray>& headers, const QByteArray& body,
                 HttpReply& reply) override;
    QString get(const QByteArray& url, const std::function<void()>& betweenSteps) override;

private:
    // Empty on success, else the failure's description. Without betweenSteps
    // the transfer blocks until it ends.
    QString perform(Exchange& exchange, const std::function<void()>& betweenSteps);

    CURL* m_curl = nullptr;
};

CurlHttpSession::CurlHttpSession()
    : m_curl(curl_easy_init()) {
    if (!m_curl)
        throw std::bad_alloc();
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // HTTP/1.1 keeps the status line's reason phrase, which error messages quote.
    curl_easy_setopt(m_curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(m_curl, CURLOPT_USERAGENT, "Halvecor");
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &Exchange::onProgress);
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_SHARE, sharedConnections());
    curl_easy_setopt(m_curl, CURLOPT_MAXAGE_CONN, kMaxIdleSeconds);
}

CurlHttpSession::~CurlHttpSession() {
    curl_easy_cleanup(m_curl);
}

QString CurlHttpSession::perform(Exchange& exchange, const std::function<void()>& betweenSteps) {
    exchange.stall = stallTimeout();
    exchange.lastProgress = Clock::now();
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(exchange.stall.count()));

    const CURLcode code =
        betweenSteps ? performStepped(m_curl, betweenSteps) : curl_easy_perform(m_curl);

    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, nullptr);

    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
        exchange.reply.status = static_cast<int>(status);
        const char* contentType = nullptr;
        curl_easy_getinfo(m_curl, CURLINFO_CONTENT_TYPE, &contentType);
        exchange.reply.contentType = QByteArray(contentType);
        return {};
    }
    if (exchange.stalled)
        return QStringLiteral("No progress for %1 ms: the service does not answer")
            .arg(exchange.stall.count());
    if (exchange.tooLarge)
        return QStringLiteral("The answer is larger than %1 bytes").arg(kMaxAnswerBytes);
    if (errorText[0] != '\0')
        return QString::fromLocal8Bit(errorText);
    return QString::fromUtf8(curl_easy_strerror(code));
}

QString CurlHttpSession::post(const QByteArray& url, const QList<QByteArray>& headerLines,
                              const QByteArray& body, HttpReply& reply) {
    HeaderList headers;
    for (const QByteArray& line : headerLines)
        append(headers, line);

    curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
    curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers.get());

    Exchange exchange;
    const QString failure = perform(exchange, {});

    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, nullptr);
    if (failure.isEmpty())
        reply = std::move(exchange.reply);
    return failure;
}

QString CurlHttpSession::get(const QByteArray& url, const std::function<void()>& betweenSteps) {
    curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);

    Exchange exchange;
    exchange.keepBody = false;
    return perform(exchange, betweenSteps);
}

} // namespace

} // namespace halvecor

extern "C" halvecor::HttpSession* halvecor_make_http_session() {
    // Thread-safe in Debian's libcurl (7.84 and later), and threads exist by
    // the time of the first call.
    static const CURLcode ready = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (ready != CURLE_OK)
        throw std::bad_alloc();
    return new halvecor::CurlHttpSession;
}
