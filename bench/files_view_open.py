#!/usr/bin/env python3
"""Opens a local folder of 100,000 entries in the real window and measures, in the page:
  - the time from the double click on the folder to the frame that shows its rows (back end included);
  - the longest frame while the list is scrolled from its top to its end.
Goals: rows in under 1 s, no frame over 50 ms. Not a test: it prints figures.
  python3 bench/files_view_open.py [runs]
Needs the automation build: build/test, or the build folder in VELLART_BENCH_BUILD. Every run prints
the load average at its start and end; the first opening is the cold one (a fresh page and back end)."""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from harness import AUTOMATION_BINARY, REPOSITORY, Application, Display, Environment  # noqa: E402
from page import Page  # noqa: E402

BUILD = os.environ.get("VELLART_BENCH_BUILD", os.path.join(REPOSITORY, "build/test"))

ENTRIES = int(os.environ.get("VELLART_BENCH_ENTRIES", "100000"))
LOCAL = 'section[aria-label="Local files"]'

# Records the double click in the capture phase and the first animation frame after the rows and the
# item count are in the document: that frame is the one that paints them.
ARM = """
window.__bench = {};
window.addEventListener('dblclick', () => { window.__bench.start = performance.now(); }, { capture: true, once: true });
const expected = arguments[0] + ' items';
const pane = document.querySelector(arguments[1]);
const watch = () => {
  const rows = pane.querySelectorAll('tbody tr:not(.spacer-row)').length;
  if (window.__bench.start !== undefined && rows > 0 && pane.innerText.includes(expected)) {
    requestAnimationFrame((time) => { window.__bench.shown = time; });
    return;
  }
  requestAnimationFrame(watch);
};
requestAnimationFrame(watch);
"""

# Scrolls the list from its top in equal steps, one step per frame, until its end or the frame limit,
# and reports the frame intervals. A step of 0 means: reach the end in 400 frames.
SCROLL = """
const done = arguments[arguments.length - 1];
const scroller = document.querySelector(arguments[0] + ' .pane-scroll');
const step = arguments[1] || Math.ceil((scroller.scrollHeight - scroller.clientHeight) / 400);
const limit = arguments[2];
scroller.scrollTop = 0;
const frames = [];
let last;
const tick = (time) => {
  if (last !== undefined) frames.push(time - last);
  last = time;
  if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1 || frames.length >= limit) {
    const lastRow = [...scroller.querySelectorAll('tbody tr:not(.spacer-row) .name-text')].at(-1)?.textContent;
    done({ frames, lastRow, step });
    return;
  }
  scroller.scrollTop += step;
  requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
"""


def load_average():
    with open("/proc/loadavg") as file:
        return " ".join(file.read().split()[:3])


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    display = Display()
    environment = Environment(display)
    try:
        big = os.path.join(environment.home, "big")
        os.makedirs(big)
        for index in range(ENTRIES):
            name = f"{'Report' if index % 3 else 'résumé'}-{index:06d}{'.PDF' if index % 7 == 0 else '.txt'}"
            with open(os.path.join(big, name), "wb") as file:
                file.write(b"x" * (index % 97))
            if index % 1000 == 0:
                os.mkdir(os.path.join(big, f"Folder {index}"))
        total = ENTRIES + ENTRIES // 1000 + (1 if ENTRIES % 1000 else 0)

        application = Application(environment, binary=os.path.join(BUILD, "bin", AUTOMATION_BINARY))
        try:
            session = application.session
            session.set_window_rect(1320, 820)
            session.set_timeouts(script_ms=600000)
            page = Page(session)
            page.wait_for_role("dialog", "What would you like to do first?")
            page.by_role("button", "Browse local files", within="dialog").click()
            page.wait_for(lambda: page.all_by_role("button", "big", within=LOCAL), "the home folder")

            opened = []
            for run in range(runs):
                before = load_average()
                session.execute(ARM, total, LOCAL)
                page.double_click(page.by_role("button", "big", within=LOCAL))
                page.wait_for(lambda: session.execute("return window.__bench.shown;") is not None, "the rows", 120)
                opened.append(session.execute("return window.__bench.shown - window.__bench.start;"))
                print(f"open {run + 1}: {opened[-1]:.0f} ms; load average {before} -> {load_average()}", flush=True)
                page.by_role("button", "Parent local folder", within=LOCAL).click()
                page.wait_for(lambda: page.all_by_role("button", "big", within=LOCAL), "the home folder")

            page.double_click(page.by_role("button", "big", within=LOCAL))
            page.wait_for(lambda: f"{total} items" in session.execute("return document.querySelector(arguments[0]).innerText;", LOCAL), "the rows", 120)
            scrolls = {}
            for run in range(runs):
                for step, limit in ((600, 200), (0, 100000)):
                    before = load_average()
                    result = session.execute_async(SCROLL, LOCAL, step, limit)
                    frames = result["frames"]
                    figures = (max(frames), statistics.median(frames), len(frames), result["lastRow"])
                    scrolls.setdefault(result["step"], []).append(figures)
                    print(
                        f"scroll {run + 1}, {result['step']} px per frame: longest {figures[0]:.1f} ms, "
                        f"median {figures[1]:.1f} ms over {figures[2]} frames; load average {before} -> {load_average()}",
                        flush=True,
                    )
        finally:
            application.stop()
    finally:
        environment.remove()
        display.stop()

    print(f"folder of {total} entries, {runs} runs")
    print(
        f"double click to rows shown: first (cold) {opened[0]:.0f} ms, median {statistics.median(opened):.0f} ms, "
        f"max {max(opened):.0f} ms (runs: {', '.join(f'{value:.0f}' for value in opened)})  goal < 1000 ms"
    )
    for step, passes in scrolls.items():
        print(
            f"scroll, {step} px per frame, {len(passes)} passes: median of the passes' median frames "
            f"{statistics.median(figures[1] for figures in passes):.1f} ms, longest frame of all "
            f"{max(figures[0] for figures in passes):.1f} ms (per pass: "
            f"{', '.join(f'{figures[0]:.0f}' for figures in passes)}; last row {passes[-1][3]})  "
            f"goal: median <= 20 ms, no frame > 50 ms"
        )


if __name__ == "__main__":
    main()
