#pragma once

// The whole start-up sequence and the message loop; returns the exit code,
// which is 0 in every case. Errors that escape start-up are shown once.
int runHalvecor(int& argc, char** argv);
