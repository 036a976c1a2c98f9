#!/usr/bin/env python3
"""Checks that the host's program service (host_programs.py) serves only its own run's tests.

Starts the service with a secret of its own, then: a connection whose first request lacks the secret,
or carries a wrong one, or is not a request at all, is closed unanswered and runs nothing; with the
secret, the service answers, but runs only the fixtures' programs, python3 only with a test server of
tests/servers/, and hands the secret to none of them. Exits 1 with the reasons when any of that fails.
scripts/test.d/windows.sh runs it before the Windows tests.
"""

import json
import os
import secrets
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.realpath(__file__))
TOKEN = secrets.token_hex(32)


def exchange(port, line):
    """Sends one line; returns the answer, None when the service closed without answering, or
    {"timeout": ...} when it neither answered nor closed (it runs what it was asked to)."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        connection.sendall(line)
        answer = b""
        while not answer.endswith(b"\n"):
            try:
                chunk = connection.recv(65536)
            except TimeoutError:
                return {"timeout": "no answer after 10 s"}
            if not chunk:
                return None
            answer += chunk
        return json.loads(answer)


def proc_file(pid, name):
    """/proc/<pid>/<name>'s bytes; nothing when the process is gone or out of reach."""
    try:
        with open(f"/proc/{pid}/{name}", "rb") as file:
            return file.read()
    except OSError:
        return b""


def request(port, body, token=None):
    if token is not None:
        body = dict(body, token=token)
    return exchange(port, (json.dumps(body) + "\n").encode())


def main():
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        marker = os.path.join(folder, "ran")
        environment = dict(os.environ, VELLART_TEST_HOST_TOKEN=TOKEN)
        service = subprocess.Popen([sys.executable, os.path.join(HERE, "host_programs.py")], env=environment,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            port = int(service.stdout.readline())
            touch = {"run": ["/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", marker]}
            for name, line in [
                ("no token", (json.dumps(touch) + "\n").encode()),
                ("a wrong token", (json.dumps(dict(touch, token=secrets.token_hex(32))) + "\n").encode()),
                ("the token's first half", (json.dumps(dict(touch, token=TOKEN[:32])) + "\n").encode()),
                ("a token that is not text", (json.dumps(dict(touch, token=[TOKEN])) + "\n").encode()),
                ("a line that is not JSON", b"hello\n"),
                ("a request that is not an object", b"[1, 2]\n"),
            ]:
                answer = exchange(port, line)
                if answer is not None:
                    failures.append(f"a request with {name} was answered: {answer}")
            if os.path.exists(marker):
                failures.append("a request without the token ran its program")

            user = request(port, {"user": True}, TOKEN)
            if not user or "user" not in user:
                failures.append(f"a request with the token was not served: {user}")
            for name, command in [
                ("a program the tests never start", ["/usr/bin/id"]),
                ("a relative program", ["sh", "-c", "true"]),
                ("python3 with code of its own", ["/usr/bin/python3", "-c", "print(1)"]),
                ("python3 with a script elsewhere", ["/usr/bin/python3", os.path.join(folder, "x.py")]),
            ]:
                for kind in ("run", "start"):
                    answer = request(port, {kind: command}, TOKEN)
                    if not answer or "error" not in answer:
                        failures.append(f"{kind} of {name} was not refused: {answer}")

            shown = request(port, {"run": ["/usr/bin/openssl", "version"],
                                   "environment": ["PATH=" + os.environ.get("PATH", "")]}, TOKEN)
            if not shown or shown.get("exit") != 0:
                failures.append(f"a fixture's program did not run: {shown}")
            # A program started in the background: its environment, read from /proc, lacks the token.
            agent_socket = os.path.join(folder, "agent")
            with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
                connection.sendall((json.dumps({"start": ["/usr/bin/ssh-agent", "-D", "-a", agent_socket],
                                                "token": TOKEN, "log": os.path.join(folder, "agent.log")})
                                    + "\n").encode())
                started = connection.makefile("rb").readline()
                if b'"started"' not in started:
                    failures.append(f"a fixture's program did not start: {started!r}")
                else:
                    environments = []
                    deadline = time.monotonic() + 10
                    while not environments and time.monotonic() < deadline:
                        environments = [proc_file(pid, "environ") for pid in os.listdir("/proc")
                                        if pid.isdigit() and agent_socket.encode() in proc_file(pid, "cmdline")]
                        time.sleep(0.05)
                    if not environments:
                        failures.append("the started program is not running")
                    if any(TOKEN.encode() in environment for environment in environments):
                        failures.append("the token was passed on to a program")
        finally:
            service.terminate()
            service.wait()
    if failures:
        print("host_programs_check: " + "\n host_programs_check: ".join(failures), file=sys.stderr)
        sys.exit(1)
    print("host_programs_check: the service refuses connections without its run's token")


if __name__ == "__main__":
    main()
