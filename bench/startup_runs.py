"""What the start-up benchmarks share: the two windows (the application and the bare window of
bench/bare_webview.cpp, both from the test build), the home folder they start in, the process clock,
and the loop that starts them alternately on one display.

Each window is started once before the measured runs and left to settle: that run dismisses the
application's welcome dialog (as a returning user has) and brings both programs' files into the page
cache, so that every measured run starts the same way."""

import os
import time

import harness

# Another build folder (a copy of an earlier build, for a before/after comparison) through VELLART_BENCH_BUILD.
BUILD = os.environ.get("VELLART_BENCH_BUILD", os.path.join(harness.REPOSITORY, "build/test"))
VELLART = os.path.join(BUILD, "bin", harness.AUTOMATION_BINARY)
BARE = os.path.join(BUILD, "bin/bare-webview")
HOME_FILES = 40
WELCOME_KEY = "vellart.welcome.v1"

# Resolves with the epoch time (ms) at which the condition first held: at once if it already holds,
# otherwise when a DOM change makes it hold.
WHEN_ROWS = """
const done = arguments[0];
// A row of the listing: a body row with cells that is not a layout spacer.
const hasRows = () => document.querySelector('tbody tr:not([aria-hidden]) td') !== null;
const report = (already) => done({ readyAt: performance.timeOrigin + performance.now(), already });
if (hasRows()) report(true);
else new MutationObserver((_, observer) => { if (hasRows()) { observer.disconnect(); report(false); } })
  .observe(document, { childList: true, subtree: true });
"""
WHEN_LOADED = """
const done = arguments[0];
const loadedAt = () => performance.timing.loadEventEnd;
if (loadedAt() > 0) done({ readyAt: loadedAt() });
else window.addEventListener('load', () => setTimeout(() => done({ readyAt: loadedAt() }), 0), { once: true });
"""

# name -> (binary, what "ready" means in its page)
WINDOWS = {"vellart": (VELLART, WHEN_ROWS), "bare": (BARE, WHEN_LOADED)}
# Other builds of the application started in the same runs, for a before/after comparison on one machine
# state: VELLART_BENCH_ALSO="name=build folder[,name=build folder...]" (each folder holds bin/).
for pair in filter(None, os.environ.get("VELLART_BENCH_ALSO", "").split(",")):
    name, folder = pair.split("=", 1)
    WINDOWS[name] = (os.path.join(folder, "bin", harness.AUTOMATION_BINARY), WHEN_ROWS)


def boot_epoch():
    """The moment the system booted, in seconds since the epoch, to the microsecond. (/proc/stat's btime
    is whole seconds, truncated: up to a second too early, which would add as much to every start-up
    time measured from it, the yardstick's too, and squeeze the ratio towards 1.)"""
    return time.time() - time.clock_gettime(time.CLOCK_BOOTTIME)


def process_start_epoch(pid):
    """When the process started, in seconds since the epoch (to the clock tick, 10 ms here)."""
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return boot_epoch() + int(fields[19]) / os.sysconf("SC_CLK_TCK")


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as file:
            return file.read().strip()
    except FileNotFoundError:
        return ""


def load_average():
    with open("/proc/loadavg") as file:
        return " ".join(file.read().split()[:3])


class Started:
    """One window, started and ready: `app` (harness.Application), `started_ms` (its process's start,
    epoch ms), `ready_ms` (ms after that start at which its page was ready) and `already` (the page was
    ready before the observer was installed: `ready_ms` is then an upper bound)."""

    def __init__(self, app, started_ms, ready_ms, already):
        self.app, self.started_ms, self.ready_ms, self.already = app, started_ms, ready_ms, already


def start(name, environment):
    binary, ready_script = WINDOWS[name]
    app = harness.Application(environment, binary=binary)
    try:
        started_ms = process_start_epoch(app.application_pids()[0]) * 1000
        result = app.session.execute_async(ready_script)
        return Started(app, started_ms, result["readyAt"] - started_ms, bool(result.get("already")))
    except Exception:
        app.stop()
        raise


def settle(name, environment):
    """The unmeasured first start of a window; the application's welcome is dismissed for good."""
    started = start(name, environment)
    try:
        if WINDOWS[name][1] == WHEN_ROWS:
            started.app.session.execute(f"localStorage.setItem('{WELCOME_KEY}', '1');")
        # Local storage reaches the disk a moment after it is written.
        time.sleep(1.5)
    finally:
        started.app.stop()


def alternate(runs, observe):
    """Starts the windows alternately `runs` times each, each in turn first, in a private home folder
    of HOME_FILES files on a display of its own, after one settling start of each. `observe(name,
    started)` reads what it needs while the window runs (it is stopped afterwards) and returns a run's
    figures. Returns {name: [figures, ...]}, printing each run's load average."""
    display = harness.Display()
    environment = harness.Environment(display)
    for index in range(HOME_FILES):
        with open(os.path.join(environment.home, f"file-{index:02}.txt"), "w") as file:
            file.write("x" * index)
    results = {name: [] for name in WINDOWS}
    try:
        for name in WINDOWS:
            settle(name, environment)
        names = list(WINDOWS)
        for run in range(runs):
            before = load_average()
            # Each run starts the windows in another order, so that none is always the first after the
            # previous run's windows went away.
            for name in names[run % len(names):] + names[: run % len(names)]:
                started = start(name, environment)
                try:
                    if started.already:
                        print(f"note: {name} was ready before the observer was installed; its time is an upper bound")
                    if started.app.session.execute("return document.querySelector('dialog[open]') !== null;"):
                        print(f"note: {name} started with a dialog open")
                    results[name].append(observe(name, started))
                finally:
                    started.app.stop()
            print(f"run {run + 1}: load average {before} -> {load_average()}", flush=True)
    finally:
        environment.remove()
        display.stop()
    return results
