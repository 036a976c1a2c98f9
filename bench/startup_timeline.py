"""Where the desktop application's start-up time goes, beside the bare window's (bench/bare_webview.cpp):
for each run, the moments (ms after the application process started) at which
  - the WebKit helper processes started (network, web; from /proc, to the 10 ms clock tick),
  - the page's clock began, its document was asked for and arrived, was parsed, loaded,
  - the page's own marks (performance.mark "vellart:…": its script running, the home rows in, the first
    render done),
  - the first paint,
  - the home rows were in the page (for the bare window: the empty page's load event).
Read from the page's navigation, paint and user timing (WebKit lists no resource timing for custom
schemes, and no navigation timing for a document handed to the web view with its bytes, as the
application's start document is). Not a test: it prints the median of each moment over the runs, in order, and the span from
the moment before it.

  bench/quiet /usr/bin/python3 bench/startup_timeline.py [runs]   (build/test, or VELLART_BENCH_BUILD;
  VELLART_BENCH_ALSO="before=/path/to/an/earlier/build" starts an earlier build in the same runs)"""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests/e2e"))
from startup_runs import alternate, process_name, process_start_epoch  # noqa: E402

# Every moment as [label, start epoch ms, end epoch ms].
PAGE_MOMENTS = """
const origin = performance.timeOrigin;
const at = (time) => origin + time;
const moments = [['page clock starts (timeOrigin)', origin, origin]];
const navigation = performance.getEntriesByType('navigation')[0];
if (navigation) {
  moments.push(['document asked for and received', at(navigation.requestStart), at(navigation.responseEnd)]);
  moments.push(['document parsed (DOMContentLoaded)', at(navigation.responseEnd), at(navigation.domContentLoadedEventEnd)]);
  moments.push(['load event', at(navigation.loadEventStart), at(navigation.loadEventEnd)]);
}
for (const entry of performance.getEntriesByType('mark'))
  if (entry.name.startsWith('vellart:')) moments.push([entry.name, at(entry.startTime), at(entry.startTime)]);
for (const entry of performance.getEntriesByType('paint')) moments.push([entry.name, at(entry.startTime), at(entry.startTime)]);
return moments;
"""

HELPERS = {"WebKitNetworkPr": "network process starts", "WebKitWebProces": "web process starts"}


def observe(_name, started):
    moments = {}
    for pid in started.app.application_pids()[1:]:
        label = HELPERS.get(process_name(pid))
        if label:
            at = process_start_epoch(pid) * 1000 - started.started_ms
            moments.setdefault(label, (at, at))
    for label, begin, end in started.app.session.execute(PAGE_MOMENTS):
        moments.setdefault(label, (begin - started.started_ms, end - started.started_ms))
    moments["ready (rows / load event)"] = (started.ready_ms, started.ready_ms)
    return moments


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    results = alternate(runs, observe)
    for name, runs_of in results.items():
        print(f"\n{name}: median ms after the process started (begin -> end, +ms after the moment above), {len(runs_of)} runs")
        labels = sorted({label for run in runs_of for label in run}, key=lambda label: statistics.median(
            run[label][1] for run in runs_of if label in run))
        previous = 0.0
        for label in labels:
            values = [run[label] for run in runs_of if label in run]
            begin = statistics.median(value[0] for value in values)
            end = statistics.median(value[1] for value in values)
            missing = "" if len(values) == len(runs_of) else f"  ({len(values)} runs)"
            print(f"  {begin:7.0f} -> {end:7.0f}  +{end - previous:5.0f}  {label}{missing}")
            previous = end


if __name__ == "__main__":
    main()
