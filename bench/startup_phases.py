"""Where the desktop application's start-up time goes: for each run, the moments (ms after the
application process started) at which the page's clock began, its document arrived and was parsed with
its scripts, it first painted, and the home folder's rows were in the page. Read from the page's
own navigation and paint timing (WebKit lists no resource timing for the custom schemes). Not a test:
it prints medians over the runs, beside the bare window's (bench/bare_webview.cpp) empty page.

  /usr/bin/python3 bench/startup_phases.py [runs]   (build/test, or the build folder in VELLART_BENCH_BUILD)"""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests/e2e"))
import harness  # noqa: E402
from shell_startup import BARE, HOME_FILES, VELLART, WHEN_LOADED, WHEN_ROWS, load_average, process_start_epoch  # noqa: E402

# Every phase as [label, start epoch ms, end epoch ms].
PHASES = """
const origin = performance.timeOrigin;
const at = (time) => origin + time;
const phases = [];
const navigation = performance.getEntriesByType('navigation')[0];
if (navigation) {
  phases.push(['document', at(navigation.requestStart), at(navigation.responseEnd)]);
  phases.push(['document parsed (DOMContentLoaded)', at(navigation.responseEnd), at(navigation.domContentLoadedEventEnd)]);
  phases.push(['load event', at(navigation.loadEventStart), at(navigation.loadEventEnd)]);
}
for (const entry of performance.getEntriesByType('paint')) phases.push([entry.name, at(entry.startTime), at(entry.startTime)]);
return { origin, phases };
"""


def run_once(binary, script, key, environment):
    app = harness.Application(environment, binary=binary)
    try:
        started = process_start_epoch(app.application_pids()[0]) * 1000
        ready = app.session.execute_async(script)[key]
        timeline = app.session.execute(PHASES)
        phases = {"page clock starts (timeOrigin)": (timeline["origin"] - started, timeline["origin"] - started)}
        for label, begin, end in timeline["phases"]:
            phases.setdefault(label, (begin - started, end - started))
        phases["ready (rows / load event)"] = (ready - started, ready - started)
        return phases
    finally:
        app.stop()


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    display = harness.Display()
    environment = harness.Environment(display)
    for index in range(HOME_FILES):
        with open(os.path.join(environment.home, f"file-{index:02}.txt"), "w") as file:
            file.write("x" * index)
    results = {"vellart": [], "bare": []}
    try:
        for run in range(runs):
            before = load_average()
            results["vellart"].append(run_once(VELLART, WHEN_ROWS, "observedAt", environment))
            results["bare"].append(run_once(BARE, WHEN_LOADED, "loadedAt", environment))
            print(f"run {run + 1}: load average {before} -> {load_average()}", flush=True)
    finally:
        environment.remove()
        display.stop()

    for name, runs_of in results.items():
        print(f"\n{name}: median ms after the process started (begin -> end), {len(runs_of)} runs")
        labels = sorted({label for run in runs_of for label in run}, key=lambda label: statistics.median(
            run[label][0] for run in runs_of if label in run))
        for label in labels:
            values = [run[label] for run in runs_of if label in run]
            begin = statistics.median(value[0] for value in values)
            end = statistics.median(value[1] for value in values)
            print(f"  {begin:7.0f} -> {end:7.0f}  {label}" + ("" if len(values) == len(runs_of) else f"  ({len(values)} runs)"))


if __name__ == "__main__":
    main()
