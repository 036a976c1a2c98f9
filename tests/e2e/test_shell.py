"""The desktop shell end to end: the real application in a real web view under Xvfb, driven through
WebKitWebDriver. One application serves the whole class; every test leaves the page as it found it."""

import http.server
import json
import os
import subprocess
import threading
import unittest

from harness import APPLICATION, ARTIFACTS, SANDBOX_OFF_LINE
from window_case import WindowTestCase

VELLART_CMD = os.environ.get("VELLART_E2E_CMD", os.path.join(os.path.dirname(APPLICATION), "vellart-cmd"))
LARGE_FOLDER_ENTRIES = 30_000
# More listings at once than the shell has workers (four), so that every worker is busy.
LARGE_LISTINGS = 6
CANNED_ANSWERS = {
    "shell:choose_folder": "/srv/chosen folder",
    "shell:open_files": ["/srv/a.zip", "/srv/b.tar.gz"],
    "shell:save_zip": None,
}
HOME_FILES = ["notes.txt", "Report 2026.pdf", "b.tar.gz", ".hidden", "ünïcode.md"]
HOME_FOLDERS = ["Documents", "projects"]


class RecordingServer:
    """A loopback HTTP server that records every request it receives: proof that nothing left the page."""

    def __init__(self):
        self.requests = []
        recorder = self.requests

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                recorder.append(self.path)
                self.send_response(200)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()
                self.wfile.write(b"reached")

            do_POST = do_GET

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class DesktopShell(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_display()
        home = cls.environment.home
        for name in HOME_FILES:
            with open(os.path.join(home, name), "w") as file:
                file.write(name)
        for name in HOME_FOLDERS:
            os.makedirs(os.path.join(home, name))
        cls.large_folder = os.path.join(cls.environment.root, "large")
        os.makedirs(cls.large_folder)
        for index in range(LARGE_FOLDER_ENTRIES):
            os.close(os.open(os.path.join(cls.large_folder, f"entry-{index:06}.dat"), os.O_CREAT | os.O_WRONLY))
        cls.data_folder = os.path.join(cls.environment.variables["XDG_DATA_HOME"], "com.corvanesystems.vellart")
        cls.data_folder_existed = os.path.exists(cls.data_folder)
        cls.start_application(dialog_answers=CANNED_ANSWERS)
        cls.wait_for_home_rows()

    @classmethod
    def wait_for_home_rows(cls):
        """Waits in the page until the listing is drawn (readiness, not a timing assertion)."""
        cls.session.execute_async(
            "const done = arguments[0];"
            "const ready = () => document.querySelectorAll('tr, [role=row]').length > 0;"
            "if (ready()) return done(true);"
            "new MutationObserver((_, observer) => { if (ready()) { observer.disconnect(); done(true); } })"
            "  .observe(document, { childList: true, subtree: true });"
        )

    def rows_by_role(self):
        """The rows the accessibility tree shows, as the text of each row's first cell (header rows left
        out)."""
        rows = [element for element in self.session.find_all("tr, [role=row]") if element.computed_role == "row"]
        names = [
            self.session.execute(
                "const cell = arguments[0].querySelector('td, th, [role=cell], [role=gridcell], [role=columnheader]');"
                "return !cell || cell.matches('th, [role=columnheader]') ? null : cell.textContent.trim();",
                {"element-6066-11e4-a52e-4f735466cecf": row.id},
            )
            for row in rows
        ]
        return [name for name in names if name]

    def cli(self, command, arguments):
        """The same command through vellart-cmd, with the application's environment."""
        return subprocess.run(
            [VELLART_CMD, command, json.dumps(arguments)],
            env=self.environment.variables,
            capture_output=True,
            text=True,
            check=False,
        )

    def test_the_window_opens_centred_at_its_size_and_keeps_its_minimum(self):
        self.assertEqual(self.session.title, "Vellart")
        self.assertEqual(self.session.url, "app://localhost/index.html")
        # Xvfb's screen is 1600 x 1000: centred means 140 px and 90 px from the top left.
        self.assertEqual(self.session.window_rect(), {"x": 140, "y": 90, "width": 1320, "height": 820})
        try:
            shrunk = self.session.set_window_rect(600, 400)
            self.assertEqual((shrunk["width"], shrunk["height"]), (980, 680))
        finally:
            self.session.set_window_rect(1320, 820)

    def test_the_page_shows_the_home_folder_and_its_rows_as_the_back_end_lists_them(self):
        home = self.environment.home
        listed = self.cli("list_local", {"path": home})
        self.assertEqual(listed.returncode, 0, listed.stderr)
        listing = [entry["name"] for entry in json.loads(listed.stdout)]
        self.assertEqual(sorted(listing), sorted(HOME_FILES + HOME_FOLDERS))
        # Hidden names (a leading dot) are not shown until the user asks for them.
        self.assertEqual(self.rows_by_role(), [name for name in listing if not name.startswith(".")])
        self.assertIn(os.path.basename(home), self.session.execute("return document.body.innerText;"))

    def test_the_application_starts_without_a_data_folder(self):
        self.assertFalse(self.data_folder_existed)
        self.assertEqual(self.session.invoke("local_home"), {"ok": self.environment.home})

    def test_an_inline_script_placed_into_the_page_does_not_run(self):
        outcome = self.session.execute_async(
            "const done = arguments[0];"
            "document.addEventListener('securitypolicyviolation', (event) =>"
            "  done({ ran: window.inlineScriptRan === true, directive: event.violatedDirective }), { once: true });"
            "const script = document.createElement('script');"
            "script.textContent = 'window.inlineScriptRan = true;';"
            "document.body.append(script);"
        )
        self.assertEqual(outcome, {"ran": False, "directive": "script-src-elem"})
        self.assertFalse(self.session.execute("return window.inlineScriptRan === true;"))

    def test_the_page_reaches_no_other_origin(self):
        server = RecordingServer()
        try:
            fetched = self.session.execute_async(
                "const done = arguments[1];"
                "fetch(arguments[0]).then((response) => done('answered ' + response.status), (error) => done(error.name));",
                server.url,
            )
            self.assertEqual(fetched, "TypeError")
            opened = self.session.execute("return window.open(arguments[0]) === null;", server.url)
            self.assertTrue(opened)
            self.session.execute("window.location.href = arguments[0];", server.url)
            # The refused navigation leaves the page where it was, still able to call the back end.
            self.assertEqual(self.session.invoke("local_home"), {"ok": self.environment.home})
            self.assertEqual(self.session.url, "app://localhost/index.html")
            self.assertEqual(len(self.session.window_handles), 1)
            self.assertEqual(server.requests, [])
        finally:
            server.stop()

    def test_calls_outside_the_allowed_set_are_refused(self):
        for name in ["shell:set_title", "set_window_title", "shell:exit", "shell:app_version/../set_title", ""]:
            with self.subTest(name=name):
                self.assertEqual(self.session.invoke(name, {"title": "changed"}), {"error": f'Unknown command "{name}".'})
        self.assertEqual(self.session.title, "Vellart")

    def test_shell_calls_and_command_messages_reach_the_page(self):
        cases = [
            ("shell:app_version", {}, {"ok": "0.3.2"}),
            ("shell:choose_folder", {}, {"ok": "/srv/chosen folder"}),
            ("shell:open_files", {"multiple": True, "archive": True}, {"ok": ["/srv/a.zip", "/srv/b.tar.gz"]}),
            ("shell:save_zip", {}, {"ok": None}),
        ]
        for name, arguments, expected in cases:
            with self.subTest(name=name):
                self.assertEqual(self.session.invoke(name, arguments), expected)
        unbound = self.session.invoke("shell:open_files", {"multiple": "yes", "archive": False})
        self.assertIn('"multiple"', unbound.get("error", ""))
        # A command's message arrives exactly as the command layer wrote it.
        cli = self.cli("list_local", {"path": 7})
        self.assertEqual(cli.returncode, 1)
        self.assertEqual(self.session.invoke("list_local", {"path": 7}), {"error": cli.stderr.rstrip("\n")})
        missing = os.path.join(self.environment.root, "missing")
        cli = self.cli("list_local", {"path": missing})
        self.assertEqual(self.session.invoke("list_local", {"path": missing}), {"error": cli.stderr.rstrip("\n")})

    def test_local_home_answers_while_every_worker_lists_a_large_folder(self):
        outcome = self.session.execute_async(
            "const [folder, count, done] = arguments;"
            "const bridge = window.__VELLART__;"
            "const order = [];"
            "const listings = Array.from({ length: count }, () =>"
            "  bridge.invoke('list_local', { path: folder }).then((rows) => { order.push('listing'); return rows.length; }));"
            "const home = bridge.invoke('local_home').then((path) => { order.push('home'); return path; });"
            "Promise.all([home, ...listings]).then(([path, ...counts]) => done({ path, counts, order }),"
            "  (error) => done({ error: error.message }));",
            self.large_folder,
            LARGE_LISTINGS,
        )
        self.assertEqual(outcome.get("error"), None)
        self.assertEqual(outcome["path"], self.environment.home)
        self.assertEqual(outcome["counts"], [LARGE_FOLDER_ENTRIES] * LARGE_LISTINGS)
        self.assertEqual(outcome["order"][0], "home")

    def test_a_large_answer_crosses_compressed_when_asked_and_arrives_as_the_back_end_wrote_it(self):
        listed = self.cli("list_local", {"path": self.large_folder})
        self.assertEqual(listed.returncode, 0)
        expected = json.loads(listed.stdout)
        self.assertGreater(len(listed.stdout), 64 * 1024)
        self.assertEqual(self.session.invoke("list_local", {"path": self.large_folder}), {"ok": expected})
        content_types = self.session.execute_async(
            "const [folder, done] = arguments;"
            "const call = (query) => fetch('ipc://localhost/list_local' + query, { method: 'POST',"
            "  headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ path: folder }) })"
            "  .then((response) => response.headers.get('Content-Type'));"
            "Promise.all([call('?answer=deflate'), call(''), call('?answer=other')]).then(done, (error) => done(error.message));",
            self.large_folder,
        )
        self.assertEqual(content_types, ["application/vnd.vellart.rows+zlib", "application/json", "application/json"])
        # A small answer travels as it is, even when the page could take it compressed.
        home = self.session.execute_async(
            "const done = arguments[0];"
            "fetch('ipc://localhost/local_home?answer=deflate', { method: 'POST', body: '{}' })"
            "  .then((response) => done(response.headers.get('Content-Type')), (error) => done(error.message));"
        )
        self.assertEqual(home, "application/json")

    def test_an_event_sent_from_a_worker_reaches_the_listeners_until_they_unsubscribe(self):
        payload = {"transferId": "0b6f1c2e-7d38-4a57-9f0e-2b1c9d8e7a61", "bytes": 65536, "total": 1 << 40,
                   "resumedBytes": 0, "phase": "transferring"}
        outcome = self.session.execute_async(
            "const [payload, done] = arguments;"
            "const bridge = window.__VELLART__;"
            "const event = 'vellart-transfer-progress';"
            "(async () => {"
            "  const first = [], second = [];"
            "  const stopFirst = await bridge.listen(event, (p) => first.push(p));"
            "  let arrived;"
            "  const delivered = () => new Promise((resolve) => { arrived = resolve; });"
            "  const stopSecond = await bridge.listen(event, (p) => { second.push(p); arrived(); });"
            "  let wait = delivered();"
            "  await bridge.invoke('test:emit_event', { event, payload });"
            "  await wait;"
            "  stopFirst();"
            "  wait = delivered();"
            "  await bridge.invoke('test:emit_event', { event, payload: { ...payload, phase: 'verifying' } });"
            "  await wait;"
            "  stopSecond();"
            "  return { first, second };"
            "})().then(done, (error) => done({ error: error.message }));",
            payload,
        )
        self.assertEqual(outcome.get("error"), None)
        self.assertEqual(outcome["first"], [payload])
        self.assertEqual(outcome["second"], [payload, {**payload, "phase": "verifying"}])

    def test_the_channel_refuses_calls_from_any_other_origin(self):
        # A sandboxed frame inside our own page has an opaque origin ("null"); the page itself may not be
        # framed, so the frame holds a document of its own. Its call, a simple POST that needs no
        # preflight, reaches the channel; only the Origin check keeps it from running.
        event = "vellart-origin-probe"
        self.session.execute_async(
            "const [event, done] = arguments;"
            "window.originProbe = [];"
            "window.__VELLART__.listen(event, (payload) => window.originProbe.push(payload))"
            "  .then((stop) => { window.stopOriginProbe = stop; done(true); });",
            event,
        )
        frame = self.session.execute(
            "const frame = document.createElement('iframe');"
            "frame.sandbox = 'allow-scripts'; frame.srcdoc = '<p>probe</p>';"
            "document.body.append(frame); return frame;"
        )
        try:
            self.session.switch_to_frame(self.session.element_from(frame))
            refused = self.session.execute_async(
                "const [event, done] = arguments;"
                "fetch('ipc://localhost/test%3Aemit_event', { method: 'POST', body: JSON.stringify({ event, payload: 'from the frame' }) })"
                "  .then((response) => done('status ' + response.status), (error) => done(error.name));",
                event,
            )
            self.assertEqual(refused, "TypeError")
        finally:
            self.session.switch_to_frame(None)
            self.session.execute("document.querySelector('iframe').remove();")
        # The page's own calls are accepted: two of its events arrive, and the frame's never did.
        for payload in ("from the page", "again from the page"):
            self.session.execute_async(
                "const [event, payload, done] = arguments;"
                "const count = window.originProbe.length;"
                "window.__VELLART__.invoke('test:emit_event', { event, payload }).then(function wait() {"
                "  if (window.originProbe.length > count) done(true); else setTimeout(wait, 10); });",
                event,
                payload,
            )
        self.assertEqual(self.session.execute("window.stopOriginProbe(); return window.originProbe;"),
                         ["from the page", "again from the page"])

    def test_the_bridge_cannot_be_replaced_by_the_page(self):
        outcome = self.session.execute(
            "const before = window.__VELLART__;"
            "try { window.__VELLART__ = {}; } catch (error) {}"
            "try { window.__VELLART__.invoke = null; } catch (error) {}"
            "try { window.__vellartDeliverEvent = null; } catch (error) {}"
            "return { same: window.__VELLART__ === before, frozen: Object.isFrozen(before),"
            "  invoke: typeof before.invoke, deliver: typeof window.__vellartDeliverEvent,"
            "  enumerable: Object.keys(window).includes('__vellartDeliverEvent') };"
        )
        self.assertEqual(outcome, {"same": True, "frozen": True, "invoke": "function", "deliver": "function",
                                   "enumerable": False})

    def test_screenshots_of_both_themes(self):
        os.makedirs(ARTIFACTS, exist_ok=True)
        try:
            for theme in ("light", "dark"):
                # The stored preference is read at start; the welcome is marked as seen.
                self.session.execute(
                    "localStorage.setItem('vellart.welcome.v1', '1');"
                    "localStorage.setItem('vellart.theme', JSON.stringify(arguments[0]));",
                    theme,
                )
                self.session.navigate("app://localhost/index.html")
                self.session.execute_async(
                    "const [theme, done] = arguments;"
                    "(function wait() {"
                    "  if (document.documentElement.dataset.theme !== theme || !document.querySelector('tr td'))"
                    "    return setTimeout(wait, 20);"
                    "  document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));"
                    "})();",
                    theme,
                )
                self.session.screenshot(os.path.join(ARTIFACTS, f"shell-{theme}.png"))
        finally:
            self.session.execute("localStorage.removeItem('vellart.theme');")


class StartUp(unittest.TestCase):
    def test_without_a_display_the_application_stops_with_the_fatal_message(self):
        environment = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run([APPLICATION], env=environment, capture_output=True, text=True, timeout=60, check=False)
        self.assertEqual(result.returncode, 1)
        # Where the web sandbox cannot start, the application says so first, before it looks for a display.
        errors = "".join(line for line in result.stderr.splitlines(keepends=True) if not line.startswith(SANDBOX_OFF_LINE))
        self.assertRegex(errors, r"^error while running Vellart: \S.*\n$")


if __name__ == "__main__":
    unittest.main()
