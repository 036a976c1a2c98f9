#!/usr/bin/env python3
"""Runs the Linux programs of the Windows build's tests on the host.

A Windows test program under Wine cannot start a Linux program and wait for it, yet its fixtures need
real ones: sshd, ssh-keygen, ssh-agent, minisign, the Python test servers. scripts/test.d/windows.sh
starts this service on 127.0.0.1 and gives its port to the tests (VELLART_TEST_HOST_PORT); the tests'
process support (tests/support/child_process_win32.cpp) hands every Linux program to it.

One TCP connection per program. The first line the client sends is a JSON request:
  {"run": [program, arguments...], "environment": ["NAME=value", ...]}
      runs the program to its end; answers {"exit": status, "stdout": hex, "stderr": hex};
  {"start": [program, arguments...], "environment": [...], "log": path or "", "pipe": bool}
      starts it in the background; answers {"started": true}, then takes further lines on the same
      connection: {"ended": true} -> {"exit": status or null}; {"stop": signal} -> {"exit": status};
      {"wait": true} -> {"exit": status}; {"read_line": milliseconds} -> {"line": text or null}.
      When the connection closes (the test program ended, however it ended) the program is killed.
  {"free_port": true} -> {"port": a free port on 127.0.0.1}
  {"user": true} -> {"user": the name of the account the programs run as}
A program that cannot be started answers {"error": text}. The status of a program a signal ended is
128 + the signal's number. Standard input is /dev/null; without a log, output goes to this service's
standard error.
"""

import json
import os
import pwd
import selectors
import signal
import socket
import socketserver
import subprocess
import sys
import threading


def status_of(process):
    code = process.returncode
    return 128 - code if code < 0 else code


def environment_with(entries):
    environment = dict(os.environ)
    for entry in entries:
        name, _, value = entry.partition("=")
        environment[name] = value
    return environment


RUNNING = set()
RUNNING_LOCK = threading.Lock()


class Background:
    def __init__(self, request):
        log = request.get("log") or ""
        self.log = open(log, "ab") if log else None
        errors = self.log if self.log else sys.stderr.buffer
        self.piped = bool(request.get("pipe"))
        output = subprocess.PIPE if self.piped else errors
        self.process = subprocess.Popen(request["start"], env=environment_with(request.get("environment", [])),
                                        stdin=subprocess.DEVNULL, stdout=output, stderr=errors,
                                        start_new_session=True)
        self.unread = b""
        with RUNNING_LOCK:
            RUNNING.add(self)

    def read_line(self, milliseconds):
        if not self.piped:
            return None
        selector = selectors.DefaultSelector()
        selector.register(self.process.stdout, selectors.EVENT_READ)
        deadline = milliseconds / 1000
        while b"\n" not in self.unread:
            if not selector.select(timeout=deadline):
                return None
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                return None
            self.unread += chunk
        line, _, self.unread = self.unread.partition(b"\n")
        return line.decode("utf-8", "replace")

    def stop(self, number):
        if self.process.poll() is None:
            try:
                self.process.send_signal(number)
            except ProcessLookupError:
                pass
        self.process.wait()
        return status_of(self.process)

    def close(self):
        with RUNNING_LOCK:
            RUNNING.discard(self)
        self.stop(signal.SIGKILL)
        if self.log:
            self.log.close()
        if self.piped:
            self.process.stdout.close()


class Handler(socketserver.StreamRequestHandler):
    def answer(self, value):
        self.wfile.write((json.dumps(value) + "\n").encode())
        self.wfile.flush()

    def handle(self):
        line = self.rfile.readline()
        if not line:
            return
        request = json.loads(line)
        try:
            if "run" in request:
                done = subprocess.run(request["run"], env=environment_with(request.get("environment", [])),
                                      stdin=subprocess.DEVNULL, capture_output=True)
                self.answer({"exit": status_of(done), "stdout": done.stdout.hex(), "stderr": done.stderr.hex()})
            elif "start" in request:
                self.serve_background(Background(request))
            elif "free_port" in request:
                with socket.socket() as probe:
                    probe.bind(("127.0.0.1", 0))
                    self.answer({"port": probe.getsockname()[1]})
            elif "user" in request:
                self.answer({"user": pwd.getpwuid(os.geteuid()).pw_name})
            else:
                self.answer({"error": "unknown request"})
        except OSError as error:
            self.answer({"error": str(error)})

    def serve_background(self, background):
        try:
            self.answer({"started": True})
            for line in self.rfile:
                request = json.loads(line)
                if "ended" in request:
                    ended = background.process.poll() is not None
                    self.answer({"exit": status_of(background.process) if ended else None})
                elif "stop" in request:
                    self.answer({"exit": background.stop(int(request["stop"]))})
                elif "wait" in request:
                    background.process.wait()
                    self.answer({"exit": status_of(background.process)})
                elif "read_line" in request:
                    self.answer({"line": background.read_line(int(request["read_line"]))})
        finally:
            background.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    # The first line of output is the port, once it listens.
    print(server.server_address[1], flush=True)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    server.serve_forever()
    # Whatever the tests left running ends with this service.
    with RUNNING_LOCK:
        left = list(RUNNING)
    for background in left:
        background.stop(signal.SIGKILL)


if __name__ == "__main__":
    main()
