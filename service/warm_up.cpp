#include "service/halvecor_soap.h"

#include "app/service_host.h"
#include "service/http_transport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace NS_halvecor_soap {

void WarmUpEndpoint() {
    // The GET runs on a worker thread with its own connection, so this
    // thread's event loop keeps the window painted and answering meanwhile.
    const QString endpoint = ServiceHost::endpoint();
    QFuture<void> load = QtConcurrent::run([endpoint] {
        try {
            HttpConnection connection;
            static_cast<void>(connection.get(endpoint));
        } catch (...) {
            // A page that cannot be loaded ends the wait like a loaded one.
        }
    });

    if (!QCoreApplication::instance()) {
        load.waitForFinished();
        return;
    }
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(load);
    // Pending events are handled once before the first look at the load, so a
    // press or a close already queued is seen even when the GET is quick.
    QCoreApplication::processEvents();
    if (!load.isFinished())
        loop.exec();
}

} // namespace NS_halvecor_soap
