"""The rendering path the window chooses at start, in the real window: the one line it logs, what the web
process then loads, and screenshots taken either way."""

import glob
import os
import subprocess
import unittest

from harness import ARTIFACTS, Application, Display, Environment
from test_shell_safety import process_tree

LOG_PREFIX = "vellart: rendering: "
SOFTWARE_LINE = (LOG_PREFIX + "the web view draws without accelerated compositing: "
                 "software GL renderer only (Mesa software device)")

def thread_names(pid):
    names = set()
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/comm") as file:
            names.add(file.read().strip())
    return names


def colour_count(path):
    """The number of distinct colours in an image, as ImageMagick counts them."""
    return int(subprocess.run(["identify", "-format", "%k", path], capture_output=True, text=True, check=True).stdout)


class RenderingPath(unittest.TestCase):
    def test_the_window_logs_its_rendering_path_once_and_screenshots_show_the_page(self):
        gpu = bool(glob.glob("/dev/dri/renderD*"))
        display = Display()
        environment = Environment(display)
        errors = os.path.join(environment.root, "stderr.log")
        for name in ("notes.txt", "Report 2026.pdf"):
            with open(os.path.join(environment.home, name), "w") as file:
                file.write(name)
        try:
            # The driver starts the application through a shell that sends its standard error to a file.
            app = Application(environment, launcher=["/bin/sh", "-c", 'exec "$@" 2>>"$0"', errors])
            try:
                session = app.session
                session.execute("localStorage.setItem('vellart.welcome.v1', '1');")
                session.navigate("app://localhost/index.html")
                session.execute_async(
                    "const done = arguments[0];"
                    "(function wait() {"
                    "  if (!document.querySelector('tbody tr:not([aria-hidden]) td')) return setTimeout(wait, 20);"
                    "  document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));"
                    "})();"
                )
                os.makedirs(ARTIFACTS, exist_ok=True)
                shot = os.path.join(ARTIFACTS, "rendering-path-files.png")
                session.screenshot(shot)
                # A drawn page, not a blank or single-colour surface.
                self.assertGreater(colour_count(shot), 20)
                # Accelerated compositing runs a compositor thread in the web process ("ThreadedCompositor",
                # cut to 15 characters) and, on Mesa's software renderer, its rasteriser threads.
                web_threads = thread_names(process_tree(app)["web"])
            finally:
                app.stop()
            with open(errors) as file:
                lines = [line for line in file.read().splitlines() if line.startswith(LOG_PREFIX)]
            if gpu:
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("keeps accelerated compositing: GPU renderer ", lines[0])
            else:
                self.assertEqual(lines, [SOFTWARE_LINE])
                compositing = sorted(name for name in web_threads if name.endswith("Compositor") or name.startswith("llvmpipe"))
                self.assertEqual(compositing, [])
        finally:
            environment.remove()
            display.stop()


if __name__ == "__main__":
    unittest.main()
