#!/usr/bin/env python3
"""Runs the Linux programs of the Windows build's tests on the host.

A Windows test program under Wine cannot start a Linux program and wait for it, yet its fixtures need
real ones: sshd, ssh-keygen, ssh-agent, minisign, the Python test servers. scripts/test.d/windows.sh
starts this service on 127.0.0.1 and gives its port to the tests (VELLART_TEST_HOST_PORT); the tests'
process support (tests/support/child_process_win32.cpp) hands every Linux program to it.

Any local process can reach a port on 127.0.0.1, and CI runs as root, so the service serves only the
tests of its own run: windows.sh makes a random secret for each run and gives it to this service and to
the tests in VELLART_TEST_HOST_TOKEN. A connection whose first request does not carry it ("token") is
closed unanswered. The programs it runs are only those the fixtures start (PROGRAMS), and python3 runs
only the test servers beside this file. The secret is never passed on to the programs.

One TCP connection per program. The first line the client sends is a JSON request, with "token":
  {"run": [program, arguments...], "environment": ["NAME=value", ...]}
      runs the program to its end; answers {"exit": status, "stdout": hex, "stderr": hex};
  {"start": [program, arguments...], "environment": [...], "log": path or "", "pipe": bool}
      starts it in the background; answers {"started": true}, then takes further lines on the same
      connection: {"ended": true} -> {"exit": status or null}; {"stop": signal} -> {"exit": status};
      {"wait": true} -> {"exit": status}; {"read_line": milliseconds} -> {"line": text or null}.
      When the connection closes (the test program ended, however it ended) the program is killed.
  {"user": true} -> {"user": the name of the account the programs run as}
A program that cannot be started answers {"error": text}. The status of a program a signal ended is
128 + the signal's number. Standard input is /dev/null; without a log, output goes to this service's
standard error.
"""

import hmac
import json
import os
import pwd
import selectors
import signal
import socketserver
import subprocess
import sys
import threading


def status_of(process):
    code = process.returncode
    return 128 - code if code < 0 else code


TOKEN_VARIABLE = "VELLART_TEST_HOST_TOKEN"
TOKEN = os.environ.get(TOKEN_VARIABLE, "")

# The Linux programs the Windows tests' fixtures start (tests/servers/, tests/update/); sshd comes through
# private_sshd.py.
PROGRAMS = {
    "/usr/bin/ssh-keygen",
    "/usr/bin/ssh-agent",
    "/usr/bin/ssh-add",
    "/usr/bin/openssl",
    "/usr/sbin/useradd",
    "/usr/sbin/userdel",
    "/usr/bin/minisign",
    "/usr/bin/python3",
}
PYTHON = "/usr/bin/python3"
SERVERS = os.path.dirname(os.path.realpath(__file__))


class Refused(Exception):
    pass


def allowed(command):
    """Raises Refused unless `command` is one of the fixtures' programs; python3 may only run a test
    server of this folder (with "-W ignore" before it at most)."""
    if not isinstance(command, list) or not command or not all(isinstance(part, str) for part in command):
        raise Refused("a command is a list of texts")
    if command[0] not in PROGRAMS:
        raise Refused(f"not a program the tests start: {command[0]}")
    if command[0] == PYTHON:
        arguments = command[1:]
        if arguments[:2] == ["-W", "ignore"]:
            arguments = arguments[2:]
        script = os.path.realpath(arguments[0]) if arguments else ""
        if os.path.dirname(script) != SERVERS or not script.endswith(".py"):
            raise Refused(f"python3 runs only the test servers of {SERVERS}")
    return command


def carries_token(request):
    offered = request.get("token") if isinstance(request, dict) else None
    return isinstance(offered, str) and hmac.compare_digest(offered.encode(), TOKEN.encode())


def environment_with(entries):
    environment = dict(os.environ)
    environment.pop(TOKEN_VARIABLE, None)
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
        self.process = subprocess.Popen(allowed(request["start"]), env=environment_with(request.get("environment", [])),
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
        if self.process.poll() is None:
            # What it started goes with it (the sshd of tests/servers/private_sshd.py): it leads its own
            # process group.
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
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
        line = self.rfile.readline(65536)
        try:
            request = json.loads(line)
        except ValueError:
            request = None
        if not carries_token(request):
            print(f"host_programs: refused a connection from {self.client_address[0]}:{self.client_address[1]} "
                  "without this run's token", file=sys.stderr, flush=True)
            return
        try:
            if "run" in request:
                done = subprocess.run(allowed(request["run"]), env=environment_with(request.get("environment", [])),
                                      stdin=subprocess.DEVNULL, capture_output=True)
                self.answer({"exit": status_of(done), "stdout": done.stdout.hex(), "stderr": done.stderr.hex()})
            elif "start" in request:
                self.serve_background(Background(request))
            elif "user" in request:
                self.answer({"user": pwd.getpwuid(os.geteuid()).pw_name})
            else:
                self.answer({"error": "unknown request"})
        except (OSError, Refused) as error:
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
    if len(TOKEN) < 32:
        sys.exit(f"host_programs: {TOKEN_VARIABLE} must hold this run's secret (at least 32 characters)")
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
