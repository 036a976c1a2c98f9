"""Start-up time and idle memory of the desktop application against a bare GTK + WebKit window that
loads an empty page (bench/bare_webview.cpp), both built in the test build (build/test) and both
started and observed the same way, through WebKitWebDriver under Xvfb. Not a test.

  /usr/bin/python3 bench/shell_startup.py [runs]

Start-up: from the application process's start (its start time in /proc) to the moment the page holds
the home folder's rows (for the yardstick: the empty page's load event), read from the page's own clock.
The observer is installed as soon as the WebDriver session exists; should the rows already be there,
the time is taken then (an upper bound).
Memory: after 3 s idle, the resident set (RSS) and proportional set (PSS, shared pages divided among
the processes) summed over the application process and its WebKit helper processes.
Prints medians and ratios (application / yardstick)."""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests/e2e"))
import harness  # noqa: E402

# Another build folder (a copy of an earlier build, for a before/after comparison) through VELLART_BENCH_BUILD.
BUILD = os.environ.get("VELLART_BENCH_BUILD", os.path.join(harness.REPOSITORY, "build/test"))
VELLART = os.path.join(BUILD, "bin", harness.AUTOMATION_BINARY)
BARE = os.path.join(BUILD, "bin/bare-webview")
IDLE_SECONDS = 3
HOME_FILES = 40

# Resolves with the epoch time (ms) at which the condition first held: at once if it already holds,
# otherwise when a DOM change makes it hold.
WHEN_ROWS = """
const done = arguments[0];
// A row of the listing: a body row with cells that is not a layout spacer.
const hasRows = () => document.querySelector('tbody tr:not([aria-hidden]) td') !== null;
const report = (already) => done({ observedAt: performance.timeOrigin + performance.now(), already });
if (hasRows()) report(true);
else new MutationObserver((_, observer) => { if (hasRows()) { observer.disconnect(); report(false); } })
  .observe(document, { childList: true, subtree: true });
"""
WHEN_LOADED = """
const done = arguments[0];
const loadedAt = () => performance.timing.loadEventEnd;
if (loadedAt() > 0) done({ loadedAt: loadedAt() });
else window.addEventListener('load', () => setTimeout(() => done({ loadedAt: loadedAt() }), 0), { once: true });
"""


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


def memory_kib(pids):
    rss = pss = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as file:
                for line in file:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except FileNotFoundError:
            pass
    return rss, pss


def load_average():
    with open("/proc/loadavg") as file:
        return " ".join(file.read().split()[:3])


def measure(binary, script, key, environment):
    app = harness.Application(environment, binary=binary)
    try:
        pids = app.application_pids()
        started = process_start_epoch(pids[0])
        result = app.session.execute_async(script)
        ready_ms = result[key] - started * 1000
        if result.get("already"):
            print(f"note: rows were drawn before the observer was installed; {ready_ms:.0f} ms is an upper bound")
        time.sleep(IDLE_SECONDS)
        rss, pss = memory_kib(app.application_pids())
        return ready_ms, rss, pss, len(app.application_pids())
    finally:
        app.stop()


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    display = harness.Display()
    environment = harness.Environment(display)
    for index in range(HOME_FILES):
        with open(os.path.join(environment.home, f"file-{index:02}.txt"), "w") as file:
            file.write("x" * index)
    results = {"vellart": [], "bare": []}
    try:
        for run in range(runs):
            before = load_average()
            results["vellart"].append(measure(VELLART, WHEN_ROWS, "observedAt", environment))
            results["bare"].append(measure(BARE, WHEN_LOADED, "loadedAt", environment))
            ours, bare = results["vellart"][-1], results["bare"][-1]
            print(
                f"run {run + 1}: vellart {ours[0]:.0f} ms {ours[1] / 1024:.1f}/{ours[2] / 1024:.1f} MiB, "
                f"bare {bare[0]:.0f} ms {bare[1] / 1024:.1f}/{bare[2] / 1024:.1f} MiB (RSS/PSS); "
                f"load average {before} -> {load_average()}",
                flush=True,
            )
    finally:
        environment.remove()
        display.stop()

    def median(name, index):
        return statistics.median(run[index] for run in results[name])

    print(f"runs: {runs} each, alternating; processes: vellart {results['vellart'][0][3]}, bare {results['bare'][0][3]}")
    for label, index, unit in (("start to rows / empty page loaded", 0, "ms"), ("idle RSS", 1, "MiB"), ("idle PSS", 2, "MiB")):
        ours, bare = median("vellart", index), median("bare", index)
        if unit == "MiB":
            ours, bare = ours / 1024, bare / 1024
        print(f"{label:36} vellart {ours:8.1f} {unit}   bare {bare:8.1f} {unit}   ratio {ours / bare:5.2f}")


if __name__ == "__main__":
    main()
