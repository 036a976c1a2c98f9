"""Connections that last, in the real window: a server that asks a one-time code after the password (a
wrong password corrected in place, the code's question shown in the server's words, one sign-in for the
folders browsed afterwards), and two saved sshd servers connected in turn, each keeping its own pin, with
one sign-in per connection however many folders are opened."""

import json
import os
import subprocess
import sys

from accessibility import assert_no_serious_axe_violations
from harness import ARTIFACTS, REPOSITORY, wait_until
from page import CONTROL, ENTER
from sshd import SshServer, current_user, fingerprint_of
from window_case import WindowTestCase

REMOTE = 'section[aria-label="Remote files"]'
THEMES = ("light", "dark")
USER = "ana"
PASSWORD = "s3cret"
CODE = "424242"


def remote_names(page):
    return page.session.execute(
        "return [...document.querySelectorAll(arguments[0] + ' tbody tr:not(.spacer-row) .name-text')]"
        ".map((cell) => cell.textContent);",
        REMOTE,
    )


class OneTimeCodeServer:
    """tests/servers/one_time_code_server.py: USER signs in with PASSWORD, then with one of the codes."""

    def __init__(self, root, codes):
        self.folder = root
        self.host_key = os.path.join(root, "host.pub")
        self.log_path = os.path.join(root, "server.log")
        self.served = os.path.join(root, "served")
        os.makedirs(os.path.join(self.served, "one", "two", "three"))
        with open(os.path.join(self.served, "one", "two", "three", "deep.txt"), "w") as file:
            file.write("deep")
        self._log = open(self.log_path, "w")
        self.process = subprocess.Popen(
            [sys.executable, "-W", "ignore", os.path.join(REPOSITORY, "tests/servers/one_time_code_server.py"),
             self.served, USER, PASSWORD, ",".join(codes), self.host_key],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self._log, text=True,
        )
        self.port = int(self.process.stdout.readline())

    @property
    def fingerprint(self):
        return fingerprint_of(self.host_key)

    def log(self):
        with open(self.log_path) as file:
            return file.read()

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()
        self._log.close()


class LastingConnections(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_display()
        cls.code_server = OneTimeCodeServer(cls.environment.root, [CODE])
        cls.addClassCleanup(cls.code_server.stop)
        cls.servers = []
        for name in ("alpha", "beta"):
            served = os.path.join(cls.environment.root, name)
            for folder in ("a", "a/b", "a/b/c"):
                os.makedirs(os.path.join(served, folder))
                with open(os.path.join(served, folder, f"{name}.txt"), "w") as file:
                    file.write(name)
            server = SshServer(sftp_folder=served)
            cls.addClassCleanup(server.remove)
            server.key = server.authorize_new_key(current_user())
            server.start()
            cls.servers.append(server)
        cls.start_application()

    # The tests share one application and follow each other in name order.

    def run_script(self, script, *arguments):
        return self.page.session.execute(script, *arguments)

    def fill(self, role, name, text):
        self.page.by_role(role, name, within="dialog").click()
        self.page.press(CONTROL, "a")
        self.page.type_text(text)

    def saved_servers(self):
        return json.loads(self.run_script("return localStorage.getItem('vellart.servers.v1') ?? '[]';"))

    def in_both_themes(self, name, what):
        for theme in THEMES:
            self.run_script(
                "for (const element of [document.documentElement, document.querySelector('.app')])"
                "  element.dataset.theme = arguments[0];",
                theme,
            )
            self.page.screenshot(os.path.join(ARTIFACTS, f"{name}-{theme}.png"))
            assert_no_serious_axe_violations(self.page.session, f"{what} ({theme})")
        self.run_script(
            "for (const element of [document.documentElement, document.querySelector('.app')])"
            "  element.dataset.theme = 'light';"
        )

    def open_folder(self, name, expected):
        page = self.page
        page.double_click(page.by_role("button", name, within=REMOTE))
        page.wait_for(lambda: remote_names(page) == expected, f"the folder {name}")

    def new_server(self, port, user):
        page = self.page
        page.by_role("button", "+ Connect to a server").click()
        page.wait_for_role("dialog", "Connect to a server")
        self.fill("textbox", "Host", "127.0.0.1")
        self.fill("textbox", "Username", user)
        self.fill("spinbutton", "Port", str(port))

    def trust(self):
        page = self.page
        page.wait_for_role("checkbox", "I verified this fingerprint.").click()
        page.by_role("button", "Trust and connect", within="dialog").click()

    def test_1_a_one_time_code_is_asked_once_after_a_wrong_password_is_corrected_in_place(self):
        page = self.page
        page.wait_for_role("dialog", "What would you like to do first?")
        page.by_role("button", "Browse local files", within="dialog").click()
        self.new_server(self.code_server.port, USER)
        page.by_role("radio", "Password", within="dialog").click()
        self.fill("password", "Session password", "wrong")
        page.press(ENTER)
        self.trust()

        alert = page.wait_for_role("alert")
        page.wait_for(lambda: page.text(alert).startswith(f"The server refused the password for {USER}."), "the sentence")
        page.by_role("dialog", "Connect to a server")
        self.run_script("document.querySelector('.connect-error-details').open = true;")
        details = self.run_script("return document.querySelector('.connect-error-details p').textContent;")
        self.assertTrue(details.startswith(f"Could not authenticate as {USER} ("), details)
        self.assertNotIn("wrong", details)
        self.in_both_themes("connect-refused-password", "the refused password in the connect dialog")

        self.fill("password", "Session password", PASSWORD)
        page.press(ENTER)
        # The key trusted a moment ago is the pin: the code's question comes next, in the server's words.
        page.wait_for_role("dialog", "Sign in to the server")
        self.assertIn("Enter the code from your authenticator.", page.text(page.by_role("dialog", "Sign in to the server")))
        code = page.by_role("textbox", "Verification code:", within="dialog")
        self.assertTrue(page.has_focus(code))
        self.in_both_themes("connect-one-time-code", "the server's question in the connect dialog")
        page.type_text(CODE)
        page.press(ENTER)
        page.wait_for(lambda: remote_names(page) == ["one"], "the server's start folder", 30)
        self.assertEqual(page.all_by_role("dialog"), [])

        self.open_folder("one", ["two"])
        self.open_folder("two", ["three"])
        self.open_folder("three", ["deep.txt"])
        self.assertEqual(page.all_by_role("dialog"), [])
        self.assertEqual(self.code_server.log().count("signed in"), 1, self.code_server.log())
        [saved] = self.saved_servers()
        self.assertEqual(saved["expectedFingerprint"], self.code_server.fingerprint)
        self.assertEqual(saved["signIn"], "password")
        self.assertNotIn(PASSWORD, json.dumps(self.saved_servers()))
        self.assertNotIn(CODE, json.dumps(self.run_script("return Object.entries(localStorage);")))

    def test_2_two_saved_servers_connected_in_turn_keep_their_pins_and_sign_in_once_each(self):
        page = self.page
        alpha, beta = self.servers
        for server, name in ((alpha, "alpha"), (beta, "beta")):
            self.new_server(server.port, current_user())
            page.by_role("radio", "Private key file", within="dialog").click()
            self.fill("textbox", "Key file", server.key)
            page.press(ENTER)
            self.trust()
            page.wait_for(lambda: remote_names(page) == ["a"], f"the {name} start folder", 30)
            self.open_folder("a", ["b", f"{name}.txt"])
            self.open_folder("b", ["c", f"{name}.txt"])

        saved = self.saved_servers()
        self.assertEqual([server["port"] for server in saved], [self.code_server.port, alpha.port, beta.port])
        self.assertEqual([server["expectedFingerprint"] for server in saved[1:]], [alpha.fingerprint, beta.fingerprint])
        page.by_role("button", "Connections").click()
        cards = page.all_by_role("listitem")
        self.assertEqual(len(cards), 3)
        states = [page.text(card) for card in cards]
        self.assertIn("Disconnected", states[1])
        self.assertIn(alpha.fingerprint, states[1])
        self.assertIn("Connected", states[2].replace("Disconnected", ""))
        self.assertIn(beta.fingerprint, states[2])
        self.in_both_themes("connections-several", "the Connections view with several servers")

        # Back to the first: its pin skips the trust step; the key path is asked again, never saved.
        card = cards[1]
        self.run_script("arguments[0].querySelector('button').click();", {"element-6066-11e4-a52e-4f735466cecf": card.id})
        page.wait_for_role("dialog", "Connect to a server")
        self.assertTrue(self.run_script("return document.querySelector('input[value=key]').checked;"))
        self.assertEqual(self.run_script("return document.getElementById('connect-key-file').value;"), "")
        self.fill("textbox", "Key file", alpha.key)
        page.press(ENTER)
        page.wait_for(lambda: remote_names(page) == ["a"], "the alpha start folder again", 30)
        self.assertEqual(page.all_by_role("checkbox", "I verified this fingerprint."), [])
        for _ in range(3):
            self.open_folder("a", ["b", "alpha.txt"])
            page.by_role("button", "Parent remote folder", within=REMOTE).click()
            page.wait_for(lambda: remote_names(page) == ["a"], "the alpha start folder")
        self.assertEqual(self.saved_servers(), saved)

        def sign_ins(server):
            with open(os.path.join(server.folder, "sshd.log")) as file:
                return file.read().count("Accepted publickey for")

        # One sign-in per connection: alpha twice, beta once, whatever was browsed.
        wait_until(lambda: sign_ins(alpha) == 2, "alpha's second sign-in in its log")
        self.assertEqual(sign_ins(alpha), 2)
        self.assertEqual(sign_ins(beta), 1)
