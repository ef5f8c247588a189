#pragma once

class Arguments;

// "admin --db FILE|URI COMMAND ...": keeps the service's accounts and signals.
// Returns the exit status; throws UsageError for a malformed command line.
int runAdmin(Arguments& arguments);
