#!/usr/bin/env python3
"""Opens 20 remote folders one after another in a connected window (a double click on the folder's row
to the frame that shows its rows) and lists the same folders in an open `sftp` session, on loopback and
through a relay that delays every byte by half of a round trip (50 ms round trip by default). Prints
each side's median time per folder and their ratio; the goal at 50 ms is a ratio of at most 1.5.
Not a test: it prints figures, with the load average at the start and end of every pass.
  python3 bench/browse_bench.py [passes]
Needs the automation build: build/test, or the build folder in VELLART_BENCH_BUILD; runs as root (sshd).
VELLART_BENCH_RTT_MS sets the delayed round trip."""

import os
import socket
import statistics
import subprocess
import sys
import threading
import time
from collections import deque

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from harness import AUTOMATION_BINARY, REPOSITORY, Application, Display, Environment  # noqa: E402
from page import CONTROL, ENTER, Page  # noqa: E402
from sshd import SshServer, current_user  # noqa: E402

BUILD = os.environ.get("VELLART_BENCH_BUILD", os.path.join(REPOSITORY, "build/test"))
RTT_MS = float(os.environ.get("VELLART_BENCH_RTT_MS", "50"))
DEPTH = 20
FILES_PER_FOLDER = 40
REMOTE = 'section[aria-label="Remote files"]'

# Records the double click in the capture phase and the first animation frame after the folder's own
# marker file is among the remote rows: that frame is the one that paints them.
ARM = """
window.__bench = {};
window.addEventListener('dblclick', () => { window.__bench.start = performance.now(); }, { capture: true, once: true });
const marker = arguments[0];
const pane = document.querySelector(arguments[1]);
const watch = () => {
  const names = [...pane.querySelectorAll('tbody tr:not(.spacer-row) .name-text')].map((cell) => cell.textContent);
  if (window.__bench.start !== undefined && names.includes(marker)) {
    requestAnimationFrame((time) => { window.__bench.shown = time; });
    return;
  }
  requestAnimationFrame(watch);
};
requestAnimationFrame(watch);
"""


def load_average():
    with open("/proc/loadavg") as file:
        return " ".join(file.read().split()[:3])


class DelayRelay:
    """Forwards every connection on 127.0.0.1 to `target_port`, each byte in each direction held back for
    `one_way` seconds, in order, with no limit on the rate."""

    def __init__(self, target_port, one_way):
        self.target_port = target_port
        self.one_way = one_way
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.port = self._listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def close(self):
        self._listener.close()

    def _accept(self):
        while True:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.target_port))
            for end in (client, server):
                end.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            for source, target in ((client, server), (server, client)):
                self._pipe(source, target)

    def _pipe(self, source, target):
        pending = deque()
        ready = threading.Condition()

        def receive():
            while True:
                try:
                    data = source.recv(65536)
                except OSError:
                    data = b""
                with ready:
                    pending.append((time.monotonic() + self.one_way, data))
                    ready.notify()
                if not data:
                    return

        def send():
            while True:
                with ready:
                    while not pending:
                        ready.wait()
                    due, data = pending.popleft()
                delay = due - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                if not data:
                    try:
                        target.shutdown(socket.SHUT_WR)
                    except OSError:
                        pass
                    return
                try:
                    target.sendall(data)
                except OSError:
                    return

        threading.Thread(target=receive, daemon=True).start()
        threading.Thread(target=send, daemon=True).start()


def make_tree(root):
    """d01/d02/.../d20, each holding its own marker file and FILES_PER_FOLDER others."""
    folder = root
    for level in range(1, DEPTH + 1):
        folder = os.path.join(folder, f"d{level:02d}")
        os.makedirs(folder)
        with open(os.path.join(folder, f"a-marker-{level:02d}.txt"), "w") as file:
            file.write("marker")
        for index in range(FILES_PER_FOLDER):
            with open(os.path.join(folder, f"file-{index:03d}.dat"), "wb") as file:
                file.write(b"x" * index)


def sftp_pass(port, key):
    """Times `ls -l` of each folder (by its path: no `cd`, which costs round trips of its own) in one open
    `sftp` session; returns seconds per folder."""
    process = subprocess.Popen(
        ["sftp", "-q", "-b", "-", "-i", key, "-P", str(port), "-o", "StrictHostKeyChecking=no",
         "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", f"{current_user()}@127.0.0.1"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1,
    )

    def until(mark):
        for line in process.stdout:
            if line.strip() == mark:
                return
        raise RuntimeError("sftp ended early")

    process.stdin.write("pwd\n!echo READY\n")
    process.stdin.flush()
    until("READY")
    times = []
    for level in range(1, DEPTH + 1):
        path = "/".join(f"d{index:02d}" for index in range(1, level + 1))
        started = time.monotonic()
        process.stdin.write(f"ls -l {path}\n!echo DONE{level}\n")
        process.stdin.flush()
        until(f"DONE{level}")
        times.append(time.monotonic() - started)
    process.stdin.close()
    process.wait()
    return times


def fill(page, role, name, text):
    page.by_role(role, name, within="dialog").click()
    page.press(CONTROL, "a")
    page.type_text(text)


def connect(page, port, key):
    page.by_role("button", "Quick Connect").click()
    page.wait_for_role("dialog", "Connect to a server")
    fill(page, "textbox", "Host", "127.0.0.1")
    fill(page, "textbox", "Username", current_user())
    fill(page, "spinbutton", "Port", str(port))
    page.by_role("radio", "Private key file", within="dialog").click()
    fill(page, "textbox", "Key file", key)
    page.press(ENTER)
    page.wait_for(lambda: page.all_by_role("checkbox", "I verified this fingerprint.")
                  or not page.all_by_role("dialog"), "the trust step", 60)
    if page.all_by_role("checkbox", "I verified this fingerprint."):
        page.by_role("checkbox", "I verified this fingerprint.").click()
        page.by_role("button", "Trust and connect", within="dialog").click()
    page.wait_for(lambda: page.all_by_role("button", "d01", within=REMOTE), "the start folder", 60)


def disconnect(page):
    page.by_role("button", "Connections").click()
    page.wait_for_role("button", "Disconnect").click()
    page.wait_for_role("button", "Connect")
    page.by_role("button", "Files").click()


def window_pass(session, page, port, key):
    """Connects, then opens d01 .. d20 in turn; returns seconds per folder, then disconnects."""
    connect(page, port, key)
    times = []
    for level in range(1, DEPTH + 1):
        session.execute(ARM, f"a-marker-{level:02d}.txt", REMOTE)
        page.double_click(page.by_role("button", f"d{level:02d}", within=REMOTE))
        page.wait_for(lambda: session.execute("return window.__bench.shown;") is not None, "the rows", 120)
        times.append(session.execute("return window.__bench.shown - window.__bench.start;") / 1000)
    disconnect(page)
    return times


def main():
    passes = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    server = SshServer()
    key = server.authorize_new_key(current_user())
    make_tree(server.folder + "/tree")
    server.sftp_folder = server.folder + "/tree"
    server.start()
    relay = DelayRelay(server.port, RTT_MS / 2000)
    display = Display()
    environment = Environment(display)
    results = {}
    try:
        application = Application(environment, binary=os.path.join(BUILD, "bin", AUTOMATION_BINARY))
        try:
            session = application.session
            session.set_window_rect(1320, 820)
            page = Page(session)
            page.wait_for_role("dialog", "What would you like to do first?")
            page.by_role("button", "Browse local files", within="dialog").click()
            for label, port in (("loopback", server.port), (f"{RTT_MS:.0f} ms round trip", relay.port)):
                for run in range(passes):
                    for side, measure in (("sftp", lambda: sftp_pass(port, key)),
                                          ("window", lambda: window_pass(session, page, port, key))):
                        before = load_average()
                        times = measure()
                        results.setdefault((label, side), []).extend(times)
                        print(f"{label}, {side}, pass {run + 1}: median {statistics.median(times) * 1000:.0f} ms "
                              f"per folder; load average {before} -> {load_average()}", flush=True)
        finally:
            application.stop()
    finally:
        environment.remove()
        display.stop()
        relay.close()
        server.remove()

    print(f"{DEPTH} folders of {FILES_PER_FOLDER + 2} entries opened one after another, {passes} passes")
    for label in ("loopback", f"{RTT_MS:.0f} ms round trip"):
        window = statistics.median(results[(label, "window")])
        sftp = statistics.median(results[(label, "sftp")])
        print(f"{label}: window {window * 1000:.0f} ms per folder, open sftp session {sftp * 1000:.0f} ms; "
              f"ratio {window / sftp:.2f}" + ("  goal <= 1.5" if label != "loopback" else ""))


if __name__ == "__main__":
    main()
