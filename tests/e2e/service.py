"""The reference signal service as a real process, for end-to-end runs."""

import os
import subprocess
import time

from desktop import Failure, wait_for


class Service:
    def __init__(self, bin_dir, workdir):
        self.program = os.path.join(bin_dir, "halvecor-signal-service")
        self.db = os.path.join(workdir, "signals.sqlite")
        self.log = os.path.join(workdir, "requests.log")
        self.proc = None
        self.port = 0
        self.admin("init")

    def admin(self, *args):
        result = subprocess.run([self.program, "admin", "--db", self.db, *args],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise Failure(f"admin {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout.strip()

    def start(self, port=0, timeout=30.0):
        """Starts serving; a fixed port that is not free yet (the previous
        process still closing its sockets) is tried again until the timeout."""
        deadline = time.monotonic() + timeout
        while True:
            self.proc = subprocess.Popen(
                [self.program, "serve", "--db", self.db, "--listen", "127.0.0.1", "--port",
                 str(port), "--request-log", self.log],
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            line = self.proc.stdout.readline().strip()
            if line.startswith("listening on "):
                self.port = int(line.rsplit(":", 1)[1])
                return self
            self.proc.kill()
            self.proc.wait()
            self.proc = None
            if port == 0 or time.monotonic() > deadline:
                raise Failure(f"signal service did not start: {line!r}")
            time.sleep(0.2)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)
        self.proc = None

    @property
    def host(self):
        return f"127.0.0.1:{self.port}"

    def requests(self):
        try:
            with open(self.log, encoding="utf-8") as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

    def count(self, operation):
        # A log line: TIME PEER METHOD PATH OPERATION STATUS DURATION
        return sum(1 for line in self.requests()
                   if len(line.split(" ")) >= 5 and line.split(" ")[4] == operation)

    def wait_for_request(self, operation, at_least=1, timeout=20.0):
        wait_for(f"{at_least} {operation} request(s)", lambda: self.count(operation) >= at_least,
                 timeout)
