#include "request_log.h"

#include <QFile>

#include <stdexcept>

RequestLog::RequestLog(const QString& path) {
    if (path.isEmpty())
        return;
    m_file = std::fopen(QFile::encodeName(path).constData(), "a");
    if (!m_file)
        throw std::runtime_error("cannot open the request log " + path.toStdString());
}

RequestLog::~RequestLog() {
    if (m_file)
        std::fclose(m_file);
}

void RequestLog::record(const std::string& method, const std::string& path,
                        const QString& operation) {
    if (!m_file)
        return;
    // The path comes from the client: keep the log one line per request.
    std::string safePath = path;
    for (char& c : safePath) {
        if (static_cast<unsigned char>(c) <= ' ')
            c = '_';
    }
    const std::string line = method + ' ' + safePath + ' ' +
                             (operation.isEmpty() ? "-" : operation.toStdString()) + '\n';
    std::lock_guard lock(m_mutex);
    std::fputs(line.c_str(), m_file);
    std::fflush(m_file);
}
