#include "request_log.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Client-chosen text: one word, so the log stays one line per request.
std::string word(std::string text, std::size_t maxBytes) {
    if (text.empty())
        return "-";
    if (text.size() > maxBytes)
        text.resize(maxBytes);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f')
            c = '_';
    }
    return text;
}

std::string utcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    // Many lines fall in one second: its text is made once per thread.
    thread_local std::time_t shownSecond = -1;
    thread_local char secondText[32] = "";
    thread_local int secondLength = 0;
    if (seconds != shownSecond) {
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        secondLength = static_cast<int>(
            std::strftime(secondText, sizeof secondText, "%Y-%m-%dT%H:%M:%S", &utc));
        shownSecond = seconds;
    }
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%.*s.%03dZ", secondLength, secondText,
                  static_cast<int>(millis));
    return stamp;
}

} // namespace

RequestLog::RequestLog(const QString& path) {
    if (path.isEmpty())
        return;
    m_fd = ::open(QFile::encodeName(path).constData(),
                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (m_fd < 0)
        throw std::runtime_error("cannot open the request log " + path.toStdString() + ": " +
                                 std::strerror(errno));
    // A log left by an older version may be readable by others: it names peers.
    ::fchmod(m_fd, 0600);
}

RequestLog::~RequestLog() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void RequestLog::record(const RequestRecord& request) {
    if (m_fd < 0)
        return;
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(request.duration).count();
    const std::string line = utcNow() + ' ' + word(request.peer, 64) + ' ' +
                             word(request.method, 16) + ' ' + word(request.path, 512) + ' ' +
                             word(request.operation.toStdString(), 64) + ' ' +
                             std::to_string(request.status) + ' ' + std::to_string(millis) + "ms\n";
    // One append per line: lines from several threads never interleave.
    [[maybe_unused]] const ssize_t written = ::write(m_fd, line.data(), line.size());
}
