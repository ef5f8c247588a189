#pragma once

#include <QString>

#include <string>

struct ServeOptions {
    QString database;
    std::string address = "127.0.0.1";
    int port = 8080; // 0: any free port
    QString requestLog;
    int maxConnectionsPerPeer = 256;
};

// Serves the SOAP endpoint and the web pages until SIGTERM or SIGINT, then
// stops accepting, answers the requests already in flight, closes the
// database and returns. Prints "listening on ADDRESS:PORT" once connections
// are accepted. Throws on a database or socket failure at start.
void serve(const ServeOptions& options);
