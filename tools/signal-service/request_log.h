#pragma once

#include <QString>

#include <cstdio>
#include <mutex>
#include <string>

// Appends "METHOD PATH OPERATION" per request to a file, flushed at once so a
// test can read it while the service runs. Without a path it records nothing.
class RequestLog {
public:
    explicit RequestLog(const QString& path);
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    void record(const std::string& method, const std::string& path, const QString& operation);

private:
    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
};
