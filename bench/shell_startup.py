"""Start-up time and idle memory of the desktop application against a bare GTK + WebKit window that
loads an empty page (bench/bare_webview.cpp), both built in the test build (build/test) and both
started and observed the same way, through WebKitWebDriver under Xvfb. Not a test.

  bench/quiet /usr/bin/python3 bench/shell_startup.py [runs]
  (VELLART_BENCH_ALSO="before=/path/to/an/earlier/build" starts an earlier build in the same runs)

Start-up: from the application process's start (its start time in /proc) to the moment the page holds
the home folder's rows (for the yardstick: the empty page's load event), read from the page's own clock.
The observer is installed as soon as the WebDriver session exists; should the rows already be there,
the time is taken then (an upper bound). The welcome dialog is dismissed before the measured runs
(bench/startup_runs.py), as for a returning user.
Memory: after 3 s idle, the resident set (RSS) and proportional set (PSS, shared pages divided among
the processes) summed over the application process and its WebKit helper processes.
Prints medians and ratios (application / yardstick), and the median and quartiles of each run's own
start-up ratio (the application against the yardstick started beside it)."""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests/e2e"))
from startup_runs import alternate, load_average  # noqa: E402

IDLE_SECONDS = 3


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


def observe(name, started):
    time.sleep(IDLE_SECONDS)
    pids = started.app.application_pids()
    rss, pss = memory_kib(pids)
    print(f"  {name}: {started.ready_ms:.0f} ms, {rss / 1024:.1f}/{pss / 1024:.1f} MiB (RSS/PSS); load average {load_average()}")
    return started.ready_ms, rss, pss, len(pids)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    results = alternate(runs, observe)

    def median(name, index):
        return statistics.median(run[index] for run in results[name])

    applications = [name for name in results if name != "bare"]
    processes = ", ".join(f"{name} {results[name][0][3]}" for name in results)
    print(f"runs: {runs} each, alternating; processes: {processes}")
    for label, index, unit in (("start to rows / empty page loaded", 0, "ms"), ("idle RSS", 1, "MiB"), ("idle PSS", 2, "MiB")):
        for name in applications:
            ours, bare = median(name, index), median("bare", index)
            if unit == "MiB":
                ours, bare = ours / 1024, bare / 1024
            print(f"{label:36} {name} {ours:8.1f} {unit}   bare {bare:8.1f} {unit}   ratio {ours / bare:5.2f}")
    # The machine drifts between runs more than the two windows differ within one run: each run's own
    # ratio, taken against the bare window started beside it, is the steadier figure.
    if runs < 2:
        return
    for name in applications:
        paired = [own[0] / bare[0] for own, bare in zip(results[name], results["bare"])]
        lower, _, upper = statistics.quantiles(paired, n=4)
        print(
            f"{'start, ratio within each run':36} {name} median {statistics.median(paired):5.2f}   "
            f"quartiles {lower:5.2f} {upper:5.2f}"
        )


if __name__ == "__main__":
    main()
