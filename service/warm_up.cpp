#include "service/halvecor_soap.h"

#include "app/service_host.h"
#include "service/http_transport.h"

#include <QCoreApplication>

namespace NS_halvecor_soap {

void WarmUpEndpoint() {
    // The GET runs on this thread, from the process's one pool of connections,
    // handling this thread's events between short waits for the network, so
    // the window stays painted and answering meanwhile. Pending events are
    // handled once before the first look at the load, so a press or a close
    // already queued is seen even when the GET is quick.
    const QString endpoint = ServiceHost::endpoint();
    try {
        HttpConnection connection;
        static_cast<void>(connection.get(endpoint, [] {
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
        }));
    } catch (...) {
        // A page that cannot be loaded ends the wait like a loaded one.
    }
}

} // namespace NS_halvecor_soap
