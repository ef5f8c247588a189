#pragma once

typedef void CURLSH;

namespace halvecor {

// The one pool of HTTP connections of the process, shared by every SOAP
// client component and the endpoint warm-up, with the name and TLS session
// caches beside it. A connection left idle by one component is reused by the
// next call of any other, so the client never holds a second connection to
// the service while its first lies idle (a server that serves one connection
// at a time would never answer on the second). Every transfer runs on the
// user-interface thread: libcurl does not support sharing connections across
// concurrent threads.
CURLSH* sharedConnections();

} // namespace halvecor
