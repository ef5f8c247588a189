#pragma once

#include <QString>

#include <chrono>
#include <string>

// What one answered request leaves in the log.
struct RequestRecord {
    std::string peer; // "127.0.0.1:54321", "[::1]:54321"
    std::string method;
    std::string path;
    QString operation; // the SOAP operation, empty for pages and unreadable calls
    int status = 0;
    std::chrono::microseconds duration{0};
};

// Appends one line per request to a file created 0600:
//   2026-12-16T04:05:06.123Z 127.0.0.1:54321 POST /soap/halvecor.php Login 200 3ms
// (time in UTC, peer, method, path, operation or "-", HTTP status, time taken),
// written at once so a test or an operator can follow it while the service
// runs. Never a parameter of the call. Without a path it records nothing.
class RequestLog {
public:
    explicit RequestLog(const QString& path);
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    void record(const RequestRecord& request);

private:
    int m_fd = -1;
};
