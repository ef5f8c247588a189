#pragma once

#include <QString>

// The database and the request log hold password hashes, e-mails, phone
// numbers and peer addresses: they belong to the service's user alone. The
// process runs with umask 077, so what it creates is 0600 (folders 0700).

// Creates the missing folders on the way to a file, 0700. Throws on failure.
void makePrivateFolderFor(const QString& file);

// Drops group and other permissions of an existing database (and its -wal
// and -shm, which SQLite creates with the database's own mode).
void makeDatabasePrivate(const QString& file);
