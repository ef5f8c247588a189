#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

// Sets environment variables for a test and puts the old values back after.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment() {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second.isNull())
                qunsetenv(it->first.constData());
            else
                qputenv(it->first.constData(), it->second);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const char* name, const QByteArray& value) {
        save(name);
        qputenv(name, value);
    }

    void unset(const char* name) {
        save(name);
        qunsetenv(name);
    }

    // Loopback tests must not be routed through a proxy the machine may have.
    void withoutProxies() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            unset(name);
    }

    // Points the service client at host over http.
    void serviceAt(const QString& host) {
        set("HALVECOR_SERVICE_HOST", host.toUtf8());
        set("HALVECOR_SERVICE_SCHEME", "http");
    }

private:
    void save(const char* name) {
        m_saved.append(
            {QByteArray(name), qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
    }

    QList<std::pair<QByteArray, QByteArray>> m_saved;
};
