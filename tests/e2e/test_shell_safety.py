"""What keeps the desktop shell safe, end to end in the real application: the content policy, the IPC
channel's limits, workers that survive an exception, private data folders, the web process sandbox (and
the start without it where the system forbids it), and the automation build's own name."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

from harness import APPLICATION, AUTOMATION_BINARY, REPOSITORY, SANDBOX_OFF_LINE, Application
from window_case import WindowTestCase, display_and_environment, skip_welcome

BUNDLE = "com.corvanesystems.vellart"
BODY_LIMIT = 16 << 20
WITHOUT_NAMESPACES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "without_namespaces.py")


def process_tree(app):
    """The application process and its web process, as {"app": pid, "web": pid}."""
    found = {}
    for pid in app.application_pids():
        try:
            with open(f"/proc/{pid}/comm") as file:
                name = file.read().strip()
        except FileNotFoundError:
            continue
        if AUTOMATION_BINARY.startswith(name):
            found["app"] = pid
        elif name == "WebKitWebProces":
            found["web"] = pid
    return found


def pid_namespace(pid):
    return os.readlink(f"/proc/{pid}/ns/pid")


class ShellSafety(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_display()
        # A cache folder left open by an earlier version, with something in it.
        cls.cache_folder = os.path.join(cls.environment.variables["XDG_CACHE_HOME"], BUNDLE)
        os.makedirs(cls.cache_folder, mode=0o755)
        os.chmod(cls.cache_folder, 0o755)
        with open(os.path.join(cls.cache_folder, "left-over"), "w") as file:
            file.write("cached")
        cls.start_application()
        cls.session.invoke("local_home")

    def collect_violations(self, script, *arguments):
        """Runs `script` (which calls `finish(outcome)`) and answers its outcome with the policy violations
        the page reported meanwhile, as [directive, blocked address, the whole policy]."""
        return self.session.execute_async(
            "const done = arguments[arguments.length - 1];"
            "const violations = [];"
            "const record = (event) =>"
            "  violations.push([event.effectiveDirective, event.blockedURI, event.originalPolicy]);"
            "document.addEventListener('securitypolicyviolation', record);"
            "const finish = (outcome) => setTimeout(() => {"
            "  document.removeEventListener('securitypolicyviolation', record);"
            "  done({ outcome, violations }); }, 200);"
            + script,
            *arguments,
        )

    def test_the_policy_refuses_the_loopback_channel_forms_and_framing(self):
        fetched = self.collect_violations(
            "fetch('http://ipc.localhost/local_home', { method: 'POST', body: '{}' })"
            "  .then((response) => finish('answered ' + response.status), (error) => finish(error.name));"
        )
        self.assertEqual(fetched["outcome"], "TypeError")
        self.assertIn(["connect-src", "http://ipc.localhost/local_home"],
                      [violation[:2] for violation in fetched["violations"]])

        submitted = self.collect_violations(
            "const sink = document.createElement('iframe'); sink.name = 'form-sink'; document.body.append(sink);"
            "const form = document.createElement('form');"
            "form.method = 'post'; form.action = 'index.html'; form.target = 'form-sink';"
            "document.body.append(form);"
            "form.submit();"
            "setTimeout(() => { form.remove(); sink.remove(); finish(null); }, 300);"
        )
        self.assertIn("form-action", [directive for directive, _, _ in submitted["violations"]])

        # No one may frame the page. WebKit checks frame-ancestors in its network process, which loads from
        # the application's own scheme never pass through; the directive is still in the policy the page
        # was served with, as every violation report shows it.
        policies = {policy for _, _, policy in fetched["violations"] + submitted["violations"]}
        self.assertEqual(len(policies), 1)
        directives = policies.pop().split("; ")
        self.assertIn("frame-ancestors 'none'", directives)
        self.assertIn("connect-src ipc:", directives)

    def test_a_call_beyond_the_body_limit_is_refused_and_one_below_it_runs(self):
        home = self.environment.home
        outcome = self.session.execute_async(
            "const [home, limit, done] = arguments;"
            "const post = (body) => fetch('ipc://localhost/list_local', { method: 'POST',"
            "  headers: { 'Content-Type': 'application/json' }, body })"
            "  .then(async (response) => [response.status, await response.text()]);"
            "const padded = (size) => { const start = JSON.stringify({ path: home, pad: '' }).slice(0, -2);"
            "  return start + 'x'.repeat(size - start.length - 2) + '\"}'; };"
            "(async () => {"
            "  const over = await post(padded(limit + 1));"
            "  const under = await post(padded(limit - 1024));"
            "  return { over, under: [under[0], JSON.parse(under[1]).length] };"
            "})().then(done, (error) => done({ error: error.message }));",
            home,
            BODY_LIMIT,
        )
        self.assertEqual(outcome.get("error"), None)
        self.assertEqual(outcome["over"], [413, "The call's arguments are too large."])
        self.assertEqual(outcome["under"], [200, len(os.listdir(home))])
        self.assertEqual(self.session.invoke("local_home"), {"ok": home})

    def test_an_exception_on_a_worker_answers_its_call_and_every_worker_lives_on(self):
        cases = [
            ("bad_alloc", "There was not enough memory to finish the command."),
            ("runtime_error", "The command stopped on an unexpected error: thrown on purpose"),
            ("other", "The command stopped on an unexpected error."),
        ]
        # More failures than the shell has workers (four): each worker meets at least one.
        for round_number in range(2):
            for kind, message in cases:
                with self.subTest(kind=kind, round=round_number):
                    self.assertEqual(self.session.invoke("test:throw_on_worker", {"exception": kind}), {"error": message})
        listing = self.session.invoke("list_local", {"path": self.environment.home})
        self.assertIn("ok", listing)

    def test_the_data_and_cache_folders_are_private(self):
        data_folder = os.path.join(self.environment.variables["XDG_DATA_HOME"], BUNDLE)
        self.session.execute("localStorage.setItem('vellart.connection-profile.v1', '{\"host\":\"example.test\"}');")
        for folder in (data_folder, os.path.join(data_folder, "webview"), self.cache_folder,
                       os.path.join(self.cache_folder, "webview")):
            with self.subTest(folder=folder):
                self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)

    def test_the_web_process_runs_in_the_sandbox(self):
        processes = process_tree(self.application)
        self.assertEqual(sorted(processes), ["app", "web"])
        self.assertNotEqual(pid_namespace(processes["web"]), pid_namespace(processes["app"]))


class StartListing(WindowTestCase):
    """The start document and the home listing the shell puts into it: a home folder and names that,
    joined into paths, spell markup that would end the data element and add an element of its own."""

    HOME_PARENT = "home<"
    NAME = "script><img id=planted src=x>"

    @classmethod
    def setUpClass(cls):
        cls.start_display()
        home = os.path.join(cls.environment.root, cls.HOME_PARENT)
        os.makedirs(home)
        for name in (cls.NAME, "notes.txt"):
            with open(os.path.join(home, name), "w") as file:
                file.write(name)
        cls.home = home
        cls.start_application(variables={"HOME": home})

    def test_the_first_page_draws_the_names_as_text_and_only_it_gets_the_listing(self):
        names = "return [...document.querySelectorAll('tbody tr:not(.spacer-row) .name-text')].map((cell) => cell.textContent);"
        self.page.wait_for(lambda: sorted(self.session.execute(names)) == sorted([self.NAME, "notes.txt"]), "home rows")
        self.assertIn(self.home + "/" + self.NAME, [row["path"] for row in self.session.invoke("list_local", {"path": self.home})["ok"]])
        self.assertEqual(self.session.execute(
            "return [document.title, document.getElementById('planted'), document.getElementById('vellart-start-listing')];"),
            ["Vellart", None, None])
        came_with_document = "return performance.getEntriesByName('vellart:home rows came with the document').length;"
        self.assertEqual(self.session.execute(came_with_document), 1)
        # The start document carries its policy inside (the tests of ShellSafety hold it to it); a page
        # loaded through the scheme gets it as a header.
        policy_element = "return document.querySelectorAll('meta[http-equiv=\"Content-Security-Policy\"]').length;"
        self.assertEqual(self.session.execute(policy_element), 1)

        # A page loaded again asks for fresh rows.
        self.session.navigate("app://localhost/index.html")
        self.page.wait_for(lambda: sorted(self.session.execute(names)) == sorted([self.NAME, "notes.txt"]), "home rows")
        self.assertEqual(self.session.execute(came_with_document), 0)
        self.assertEqual(self.session.execute(policy_element), 0)


class WithoutNamespaces(unittest.TestCase):
    """A system that forbids the namespaces the sandbox needs: the window starts all the same, without the
    sandbox, and says so once."""

    def test_the_application_starts_without_the_sandbox_and_says_so_once(self):
        with display_and_environment() as environment:
            errors = os.path.join(environment.root, "stderr.log")
            app = Application(environment, launcher=[sys.executable, WITHOUT_NAMESPACES, errors])
            try:
                self.assertEqual(app.session.invoke("local_home"), {"ok": environment.home})
                processes = process_tree(app)
                self.assertEqual(pid_namespace(processes["web"]), pid_namespace(processes["app"]))
            finally:
                app.stop()
            with open(errors) as file:
                lines = [line for line in file.read().splitlines() if line.startswith(SANDBOX_OFF_LINE)]
            # The reason ends with bubblewrap's own words: which namespace it was refused, and how.
            self.assertEqual(lines, [
                SANDBOX_OFF_LINE + "this system does not let /usr/bin/bwrap create the namespaces it needs "
                "(it ended with status 1: bwrap: Creating new namespace failed: Operation not permitted)"
            ])


class FileDrags(WindowTestCase):
    """Real drags with the X server's pointer (xdotool) from a GTK drag source onto the Archives page."""

    DRAG_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drag_source.py")

    @classmethod
    def setUpClass(cls):
        cls.start_display()
        cls.start_application()
        skip_welcome(cls.page)
        cls.page.wait_for_role("button", "Archives").click()

    def drag(self, source_arguments, drop_on_page):
        """Drags from a new drag source over the middle of the page, then drops there or, when not
        `drop_on_page`, outside the application's window (where nothing takes the drop)."""
        source = subprocess.Popen(["/usr/bin/python3", self.DRAG_SOURCE, *source_arguments],
                                  env=self.environment.variables, stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(source.stdout.readline().strip(), "ready")
            window = self.session.window_rect()
            x, y = window["x"] + window["width"] // 2, window["y"] + window["height"] // 2
            steps = ["mousemove", "80", "40", "mousedown", "1", "sleep", "0.3", "mousemove", "100", "60", "sleep", "0.3"]
            steps += ["mousemove", str(x - 20), str(y - 20), "sleep", "0.3", "mousemove", str(x), str(y), "sleep", "0.5"]
            if not drop_on_page:
                outside = (window["x"] + window["width"] + 60, window["y"] + window["height"] + 40)
                steps += ["mousemove", str(outside[0]), str(outside[1]), "sleep", "0.5"]
            steps += ["mouseup", "1", "sleep", "0.3"]
            subprocess.run(["xdotool", *steps], env=self.environment.variables, check=True)
        finally:
            source.terminate()
            source.wait()
            source.stdout.close()

    def listen_for_drops(self):
        """Collects the paths of every drop the page is sent from now on in window.fileDrops (one listener
        for all the tests of the window)."""
        self.session.execute_async(
            "const done = arguments[0]; window.fileDrops = [];"
            "if (window.listeningForDrops) { done(true); return; }"
            "window.listeningForDrops = true;"
            "window.__VELLART__.listen('vellart-file-drop', (payload) => window.fileDrops.push(payload.paths))"
            "  .then(() => done(true));"
        )

    def test_a_drop_sends_only_the_files_of_the_drag_dropped(self):
        folder = os.path.join(self.environment.root, "dragged")
        os.makedirs(folder)
        first, last = os.path.join(folder, "first.zip"), os.path.join(folder, "last.txt")
        for path in (first, last):
            with open(path, "w") as file:
                file.write(path)
        self.listen_for_drops()
        # Files dragged over the window and dropped elsewhere; then text dropped on the page (into a text
        # field, where WebKit takes a text drop); then a file.
        self.drag([first], drop_on_page=False)
        self.session.execute(
            "const field = document.createElement('textarea'); field.id = 'drop-field';"
            "field.style = 'position: fixed; left: 25%; top: 25%; width: 50%; height: 50%; z-index: 1000';"
            "window.textDrops = 0;"
            "field.addEventListener('drop', (event) => {"
            "  if (event.dataTransfer.types.includes('text/plain')) window.textDrops += 1; });"
            "document.body.append(field);"
        )
        self.drag(["--text", "some dragged words"], drop_on_page=True)
        self.assertEqual(self.session.execute("document.getElementById('drop-field').remove(); return window.textDrops;"), 1)
        self.drag([last], drop_on_page=True)
        self.page.wait_for(lambda: self.session.execute("return window.fileDrops.length > 0;"), "the last drop")
        self.assertEqual(self.session.execute("return window.fileDrops;"), [[last]])

    def test_a_dropped_file_of_another_computer_is_not_taken_for_a_local_path(self):
        folder = os.path.join(self.environment.root, "dragged-uris")
        os.makedirs(folder)
        local = os.path.join(folder, "local.zip")
        with open(local, "w") as file:
            file.write("local")
        self.listen_for_drops()
        # The host names a file elsewhere: it must not become this computer's /etc/passwd.
        self.drag(["--uris", "file://otherhost/etc/passwd", "file://localhost" + local], drop_on_page=True)
        self.page.wait_for(lambda: self.session.execute("return window.fileDrops.length > 0;"), "the drop")
        self.assertEqual(self.session.execute("return window.fileDrops;"), [[local]])


class AutomationBuild(unittest.TestCase):
    def test_it_has_a_name_of_its_own_and_scripts_run_refuses_it(self):
        self.assertEqual(os.path.basename(APPLICATION), "vellart-automation")
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(APPLICATION), "vellart")))
        check = os.path.join(REPOSITORY, "scripts/lib/release-binary.sh")
        folder = tempfile.mkdtemp(prefix="vellart-run-check-")
        try:
            renamed = os.path.join(folder, "vellart")
            shutil.copy(APPLICATION, renamed)
            for binary in (APPLICATION, renamed):
                with self.subTest(binary=binary):
                    refused = subprocess.run(["bash", check, binary], capture_output=True, text=True, check=False)
                    self.assertEqual(refused.returncode, 1)
                    self.assertIn("is the automation build", refused.stderr)
            # A program of the release's name without the automation seams passes.
            os.remove(renamed)
            with open(renamed, "w") as file:
                file.write("#!/bin/sh\n")
            os.chmod(renamed, 0o755)
            accepted = subprocess.run(["bash", check, renamed], capture_output=True, text=True, check=False)
            self.assertEqual((accepted.returncode, accepted.stderr), (0, ""))
        finally:
            shutil.rmtree(folder)


if __name__ == "__main__":
    unittest.main()
