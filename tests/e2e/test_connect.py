"""Connecting to a real sshd on 127.0.0.1 in the real window: the trust step with the fingerprint that
ssh-keygen prints, a refused password, the account's home folder in the remote pane, a key file with
a passphrase chosen through the file dialog, the saved pin, a changed host key, an unreachable port,
Forget, the keyboard alone, and the accessibility of every step in both themes."""

import json
import os

from accessibility import assert_no_serious_axe_violations
from harness import ARTIFACTS, free_port
from page import ARROW_DOWN, ARROW_RIGHT, CONTROL, ENTER, ESCAPE, SHIFT, SPACE, TAB
from sshd import Account, SshServer, generate_key
from window_case import WindowTestCase

REMOTE = 'section[aria-label="Remote files"]'
PASSWORD = "correct horse 7"
PASSPHRASE = "key passphrase 9"
HOME_NAMES = ["inbox", "evil\\u202Etxt.exe", "report.txt"]
THEMES = ("light", "dark")


def remote_names(page):
    return page.session.execute(
        "return [...document.querySelectorAll(arguments[0] + ' tbody tr:not(.spacer-row) .name-text')]"
        ".map((cell) => cell.textContent);",
        REMOTE,
    )


class Connect(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = SshServer()
        cls.addClassCleanup(cls.server.remove)
        cls.account = Account(cls.server.folder, PASSWORD)
        cls.addClassCleanup(cls.account.remove)
        home = cls.account.home
        os.makedirs(os.path.join(home, "inbox"))
        for name in ("report.txt", "evil\u202etxt.exe", "inbox/letter.txt"):
            with open(os.path.join(home, name), "w") as file:
                file.write(name)
        cls.key = os.path.join(cls.server.folder, "client key")
        generate_key(cls.key, PASSPHRASE)
        cls.server.authorize(cls.account.name, cls.key + ".pub")
        cls.server.start()
        cls.first_fingerprint = cls.server.fingerprint

        cls.start_display()
        cls.start_application(dialog_answers={"shell:open_files": [cls.key]})

    # The tests of this class share one application and server and follow each other in name order.

    def run_script(self, script, *arguments):
        return self.page.session.execute(script, *arguments)

    def fill(self, role, name, text):
        field = self.page.by_role(role, name, within="dialog")
        field.click()
        self.page.press(CONTROL, "a")
        self.page.type_text(text)
        return field

    def disabled(self, element):
        return self.run_script("return arguments[0].disabled;", {"element-6066-11e4-a52e-4f735466cecf": element.id})

    def alert_text(self):
        return self.page.text(self.page.wait_for_role("alert")).strip()

    def fingerprint_shown(self, label):
        group = self.page.by_role("group", label, within="dialog")
        return self.run_script(
            "return arguments[0].querySelector('code').textContent;", {"element-6066-11e4-a52e-4f735466cecf": group.id}
        )

    def stored(self):
        return self.run_script("return Object.fromEntries(Object.entries(localStorage));")

    def saved_servers(self):
        return json.loads(self.stored().get("vellart.servers.v1", "[]"))

    def assert_no_secret_stored(self):
        text = json.dumps(self.stored())
        for secret in (PASSWORD, "wrong password", PASSPHRASE, self.key, "privateKeyPath", "keyPassphrase"):
            self.assertNotIn(secret, text)
        for server in self.saved_servers():
            self.assertNotIn("password", server)

    def in_both_themes(self, name, what):
        """Screenshots and checks the page in each theme, leaving it in the light one."""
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

    def wait_for_home_listing(self):
        page = self.page
        page.wait_for(lambda: remote_names(page) == HOME_NAMES, "the account's home folder")
        self.assertEqual(page.all_by_role("alert"), [])
        self.assertEqual(page.all_by_role("dialog"), [])

    def disconnect(self):
        page = self.page
        page.by_role("button", "Connections").click()
        page.wait_for_role("button", "Disconnect").click()
        page.wait_for_role("button", "Connect")

    def test_1_first_connect_with_a_password_shows_the_key_and_stores_nothing_until_it_works(self):
        page = self.page
        page.wait_for_role("dialog", "What would you like to do first?")
        page.by_role("button", "Connect to a server", within="dialog").click()
        page.wait_for_role("dialog", "Connect to a server")
        self.assertTrue(page.has_focus(page.by_role("textbox", "Host", within="dialog")))
        self.fill("textbox", "Host", "127.0.0.1")
        self.fill("textbox", "Username", self.account.name)
        self.fill("spinbutton", "Port", str(self.server.port))
        page.by_role("radio", "Password", within="dialog").click()
        self.fill("password", "Session password", "wrong password")
        self.in_both_themes("connect-form", "the connect dialog's form")
        page.press(ENTER)

        heading = page.wait_for_role("heading", f"127.0.0.1:{self.server.port}")
        page.wait_for(lambda: page.has_focus(heading), "the focus on the host heading")
        page.by_role("dialog", "Verify this server")
        self.assertEqual(self.fingerprint_shown("Ed25519 · Offered fingerprint"), self.first_fingerprint)
        trust = page.by_role("button", "Trust and connect", within="dialog")
        self.assertTrue(self.disabled(trust))
        page.by_role("checkbox", "I verified this fingerprint.", within="dialog").click()
        self.assertFalse(self.disabled(trust))
        self.in_both_themes("connect-trust", "the connect dialog's trust step")
        trust.click()
        self.assertTrue(self.alert_text().startswith(f"The server refused the password for {self.account.name}."))
        # Back to the form, the key just verified kept: the password can be corrected in place.
        page.by_role("dialog", "Connect to a server")
        self.assertEqual(self.saved_servers(), [])

        page.press(ESCAPE)
        page.wait_for(lambda: not page.all_by_role("dialog"), "the dialog to close")
        page.by_role("button", "Quick Connect").click()
        page.wait_for_role("dialog", "Connect to a server")
        self.assertEqual(self.run_script("return document.activeElement.value;"), "")
        self.fill("textbox", "Host", "127.0.0.1")
        self.fill("textbox", "Username", self.account.name)
        self.fill("spinbutton", "Port", str(self.server.port))
        page.by_role("radio", "Password", within="dialog").click()
        self.fill("password", "Session password", PASSWORD)
        page.press(ENTER)
        page.wait_for_role("checkbox", "I verified this fingerprint.").click()
        page.by_role("button", "Trust and connect", within="dialog").click()
        self.wait_for_home_listing()
        self.assertEqual(page.text(page.by_role("heading", "Server home", within=REMOTE)), "Server home")
        self.assertIn("Connected to 127.0.0.1 · host key verified", page.text(page.by_role("status")))
        [saved] = self.saved_servers()
        self.assertEqual(
            {key: value for key, value in saved.items() if key != "id"},
            {"label": f"127.0.0.1:{self.server.port}", "host": "127.0.0.1", "port": self.server.port, "username": self.account.name,
             "expectedFingerprint": self.first_fingerprint, "signIn": "password"},
        )
        self.assert_no_secret_stored()
        self.in_both_themes("files-connected", "the Files view with a server")

    def test_2_a_key_file_with_a_passphrase_signs_in_and_the_saved_pin_skips_the_trust_step(self):
        page = self.page
        self.disconnect()
        page.by_role("button", "Connect").click()
        page.wait_for_role("dialog", "Connect to a server")
        # The saved server remembers how it signs in; the secret is gone.
        self.assertTrue(self.run_script("return document.querySelector('input[value=password]').checked;"))
        page.by_role("radio", "Private key file", within="dialog").click()
        page.by_role("button", "Browse for key…", within="dialog").click()
        page.by_role("textbox", "Key file", within="dialog")
        page.wait_for(
            lambda: self.run_script("return document.getElementById('connect-key-file').value;") == self.key,
            "the chosen key in the Key file field",
        )
        self.fill("password", "Key passphrase, if required", PASSPHRASE)
        page.press(ENTER)
        self.wait_for_home_listing()
        self.assert_no_secret_stored()

    def test_3_the_keyboard_alone_connects_and_browses(self):
        page = self.page
        self.disconnect()
        page.by_role("button", "Files").click()
        page.press(CONTROL, "k")
        page.wait_for_role("dialog", "Connect to a server")
        # Host, Username, Port, the sign-in choice: the arrow keys move from the agent to the password.
        for _ in range(3):
            page.press(TAB)
        page.press(ARROW_RIGHT)  # Private key file
        page.press(ARROW_RIGHT)  # Password
        page.press(TAB)
        self.assertEqual(self.run_script("return document.activeElement.id;"), "connect-password")
        page.type_text(PASSWORD)
        page.press(ENTER)
        self.wait_for_home_listing()

        # The remote rows are one Tab stop; the arrows move to the folder.
        self.tab_to("return document.activeElement.closest(arguments[0]) !== null && document.activeElement.getAttribute('role') === 'grid';", REMOTE)
        current = (
            "const id = document.activeElement.getAttribute('aria-activedescendant');"
            "return id ? document.getElementById(id).querySelector('.name-text').textContent : null;"
        )
        for _ in range(10):
            if self.run_script(current) == "inbox":
                break
            page.press(ARROW_DOWN)
        self.assertEqual(self.run_script(current), "inbox")
        # the focus ring shows where the keyboard is: on the current row
        self.assertEqual(
            self.run_script(
                "return getComputedStyle(document.getElementById(document.activeElement.getAttribute('aria-activedescendant'))).outlineStyle;"
            ),
            "solid",
        )
        page.press(ENTER)
        page.wait_for(lambda: remote_names(page) == ["letter.txt"], "the inbox folder")
        self.tab_to("return document.activeElement.getAttribute('aria-label') === 'Parent remote folder';", backwards=True)
        page.press(SPACE)
        self.wait_for_home_listing()
        page.press(CONTROL, "k")
        page.wait_for_role("dialog", "Connect to a server")
        page.press(ESCAPE)
        page.wait_for(lambda: not page.all_by_role("dialog"), "the dialog to close")

    def tab_to(self, condition, *arguments, backwards=False):
        for _ in range(80):
            if backwards:
                self.page.press(SHIFT, TAB)
            else:
                self.page.press(TAB)
            if self.run_script(condition, *arguments):
                return True
        raise AssertionError("the keyboard never reached the element")

    def test_4_a_changed_host_key_disconnects_and_asks_for_a_review_before_replacing_it(self):
        page = self.page
        self.server.restart_with_new_host_key()
        new_fingerprint = self.server.fingerprint
        self.assertNotEqual(new_fingerprint, self.first_fingerprint)
        page.by_role("button", "Connections").click()
        page.wait_for_role("button", "Edit").click()
        page.wait_for_role("dialog", "Connect to a server")
        page.press(ENTER)
        page.wait_for_role("dialog", "Server host key changed")
        self.assertEqual(self.fingerprint_shown("Saved fingerprint"), self.first_fingerprint)
        self.assertEqual(self.fingerprint_shown("Ed25519 · Offered fingerprint"), new_fingerprint)
        self.assertEqual(page.all_by_role("checkbox"), [])
        self.assertEqual(self.run_script("return document.querySelector('.server-state').textContent;"), "Disconnected")
        self.in_both_themes("connect-changed-key", "the changed-key step")

        page.by_role("button", "Review replacement", within="dialog").click()
        box = page.wait_for_role("checkbox", "I verified this fingerprint.")
        self.assertTrue(page.has_focus(box))
        page.press(SPACE)
        page.by_role("button", "Replace key and connect", within="dialog").click()
        self.wait_for_home_listing()
        [saved] = self.saved_servers()
        self.assertEqual(saved["expectedFingerprint"], new_fingerprint)

    def test_5_an_unreachable_port_shows_the_back_ends_message_in_the_dialog(self):
        page = self.page
        closed = free_port()
        page.by_role("button", "Quick Connect").click()
        page.wait_for_role("dialog", "Connect to a server")
        self.fill("spinbutton", "Port", str(closed))
        page.press(ENTER)
        self.assertTrue(self.alert_text().startswith("Vellart could not reach 127.0.0.1."), self.alert_text())
        details = self.run_script("return document.querySelector('.connect-error-details p').textContent;")
        self.assertTrue(details.startswith(f"could not connect to 127.0.0.1:{closed}: "), details)
        page.by_role("textbox", "Host", within="dialog")
        page.by_role("button", "Cancel", within="dialog").click()
        page.wait_for(lambda: not page.all_by_role("dialog"), "the dialog to close")

    def test_6_the_connections_view_and_forget(self):
        page = self.page
        page.by_role("button", "Connections").click()
        card = page.wait_for_role("listitem", f"127.0.0.1:{self.server.port}")
        self.assertIn(f"{self.account.name}@127.0.0.1:{self.server.port}", page.text(card))
        self.assertIn("Connected", page.text(card))
        self.in_both_themes("connections", "the Connections view")
        page.by_role("button", "Forget server").click()
        page.wait_for_role("dialog", "Forget this server?")
        self.in_both_themes("forget", "the Forget dialog")
        page.by_role("button", "Forget server", within="dialog").click()
        page.wait_for_role("button", "Add a server")
        self.assertEqual(self.saved_servers(), [])
        self.assertNotIn("vellart.connection-profile.v1", self.stored())
        self.assertEqual(page.all_by_role("listitem", f"127.0.0.1:{self.server.port}"), [])
        self.assertEqual(page.all_by_role("button", f"127.0.0.1:{self.server.port}"), [])
        self.in_both_themes("connections-empty", "the Connections view without a server")
        page.by_role("button", "Files").click()
        page.wait_for_role("button", "Connect to a server", within=REMOTE)
