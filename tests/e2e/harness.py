"""Starts what an end-to-end run needs and stops it afterwards: Xvfb on a free display, a private home
and data folder, WebKitWebDriver on a free port, and the application (built with VELLART_AUTOMATION)
in a WebDriver session."""

import os
import shutil
import socket
import subprocess
import tempfile
import time

from webdriver import Session

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
AUTOMATION_BINARY = "vellart-automation"


def automation_binary(path):
    """The automation build's binary (vellart-automation). A path to its build folder, or to the release
    name "vellart" in that folder (the binary's name before it had one of its own), means the same."""
    if os.path.isdir(path):
        return os.path.join(path, AUTOMATION_BINARY)
    if os.path.basename(path) == "vellart" and not os.path.exists(path):
        return os.path.join(os.path.dirname(path), AUTOMATION_BINARY)
    return path


APPLICATION = automation_binary(
    os.environ.get("VELLART_E2E_APP", os.path.join(REPOSITORY, "build/test/bin", AUTOMATION_BINARY))
)
ARTIFACTS = os.path.join(REPOSITORY, "tests/e2e/artifacts")
# The line the application writes once when the web content sandbox cannot start here, before the reason.
SANDBOX_OFF_LINE = "vellart: starting without the web content sandbox: "
SCREEN = "1600x1000x24"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_until(condition, what, attempts=600, pause=0.05):
    """Polls a readiness condition of a process we started (not a timing assertion)."""
    for _ in range(attempts):
        if condition():
            return
        time.sleep(pause)
    raise RuntimeError(f"gave up waiting for {what}")


class Display:
    """An Xvfb server of our own: -displayfd reports the display number it took."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp"],
            pass_fds=(write_end,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            number = reader.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Environment:
    """A private home, data folders and session bus, so runs never touch the real ones (and nothing
    but the test's own files appears in the home folder)."""

    def __init__(self, display):
        self.root = tempfile.mkdtemp(prefix="vellart-e2e-")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        runtime = os.path.join(self.root, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1", f"--address=unix:path={runtime}/bus"],
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
            text=True,
        )
        bus_address = self.bus.stdout.readline().strip()
        self.variables = {
            key: value for key, value in os.environ.items() if key not in ("USERPROFILE", "WAYLAND_DISPLAY")
        }
        self.variables.update(
            DISPLAY=display.name,
            HOME=self.home,
            XDG_DATA_HOME=os.path.join(self.root, "data"),
            XDG_CACHE_HOME=os.path.join(self.root, "cache"),
            XDG_CONFIG_HOME=os.path.join(self.root, "config"),
            XDG_RUNTIME_DIR=runtime,
            GDK_BACKEND="x11",
            DBUS_SESSION_BUS_ADDRESS=bus_address,
        )

    def remove(self):
        self.bus.terminate()
        self.bus.wait()
        self.bus.stdout.close()
        shutil.rmtree(self.root, ignore_errors=True)


class Application:
    """The application in a WebDriver session, started through WebKitWebDriver."""

    def __init__(self, environment, extra_variables=None, launcher=None, binary=APPLICATION, arguments=()):
        """`launcher`: a program and its arguments that start the application (its path and switch are
        appended), instead of the driver starting it directly. `binary`: the application to start;
        `arguments`: what it is started with after its automation switch."""
        variables = dict(environment.variables)
        variables.update(extra_variables or {})
        self.port = free_port()
        self.driver = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}"],
            env=variables,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        wait_until(self._driver_listens, "WebKitWebDriver")
        try:
            self.session = Session(
                "127.0.0.1",
                self.port,
                {"webkitgtk:browserOptions": self._browser_options(launcher, binary, list(arguments))},
            )
            self.session.set_timeouts(script_ms=60000)
        except Exception:
            self._stop_driver()
            raise

    @staticmethod
    def _browser_options(launcher, binary, arguments):
        if not launcher:
            return {"binary": binary, "args": ["--automation", *arguments]}
        return {"binary": launcher[0], "args": [*launcher[1:], binary, "--automation", *arguments]}

    def _driver_listens(self):
        with socket.socket() as probe:
            return probe.connect_ex(("127.0.0.1", self.port)) == 0

    def application_pids(self):
        """The application process and its WebKit helper processes (children of the driver)."""
        pids = []
        frontier = [self.driver.pid]
        while frontier:
            parent = frontier.pop()
            try:
                with open(f"/proc/{parent}/task/{parent}/children") as file:
                    children = [int(pid) for pid in file.read().split()]
            except FileNotFoundError:
                children = []
            pids.extend(children)
            frontier.extend(children)
        return pids

    def _stop_driver(self):
        self.driver.terminate()
        try:
            self.driver.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.driver.kill()
            self.driver.wait()

    def stop(self):
        try:
            self.session.close()
        finally:
            self._stop_driver()
