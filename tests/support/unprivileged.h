#pragma once

// Permission cases mean nothing to root, whom no permission bit stops. When
// the test runs as root (as CI runs it), rerunUnprivileged() runs the current
// test function and data row again in a child process as the unprivileged
// test user (tests/support/run-as-test-user.sh), reports a failure of the
// child as this test's failure and returns true: the caller then returns at
// once. As any other user it returns false and the case runs here.
//
//     if (rerunUnprivileged())
//         return;
[[nodiscard]] bool rerunUnprivileged();
