"""A folder and a loose file transferred as one batch in the real window against a real sshd: uploaded
through one confirmation, uploaded again with the conflicts answered once (Keep both, Apply to all),
and the folder downloaded back and compared with the server's, tree for tree; axe on the new dialogs and
the batch's card in both themes, with screenshots."""

import filecmp
import os
import shutil
import tempfile

from accessibility import assert_no_serious_axe_violations
from harness import ARTIFACTS
from page import CONTROL, ENTER
from sshd import Account, SshServer
from webdriver import ELEMENT_KEY
from window_case import WindowTestCase, skip_welcome

LOCAL = 'section[aria-label="Local files"]'
REMOTE = 'section[aria-label="Remote files"]'
FILES = 50


def write(path, text):
    with open(path, "w") as file:
        file.write(text)


def same_trees(left, right):
    """Whether two folders hold the same names, and files with the same bytes, all the way down."""
    comparison = filecmp.dircmp(left, right)
    if comparison.left_only or comparison.right_only or comparison.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(left, right, comparison.common_files, shallow=False)
    if mismatch or errors:
        return False
    return all(same_trees(os.path.join(left, name), os.path.join(right, name)) for name in comparison.common_dirs)


class BatchTransfers(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = SshServer()
        cls.addClassCleanup(cls.server.remove)
        cls.homes = tempfile.mkdtemp(prefix="vellart-e2e-homes-")
        cls.addClassCleanup(shutil.rmtree, cls.homes, ignore_errors=True)
        os.chmod(cls.homes, 0o755)
        cls.account = Account(cls.homes, "batch-e2e-secret")
        cls.addClassCleanup(cls.account.remove)
        cls.server.start()
        cls.start_display()
        home = cls.environment.home
        os.makedirs(os.path.join(home, "site", "pages"))
        os.makedirs(os.path.join(home, "site", "empty"))
        for number in range(FILES):
            folder = "pages" if number % 2 else ""
            write(os.path.join(home, "site", folder, f"page-{number:02}.html"), f"<p>page {number}</p>\n" * (number + 1))
        write(os.path.join(home, "readme.txt"), "read me\n")
        os.makedirs(os.path.join(home, "back"))
        cls.start_application()
        skip_welcome(cls.page)

    # Helpers

    def run_script(self, script, *arguments):
        return self.page.session.execute(script, *arguments)

    def dialog_title(self):
        return self.run_script("return document.querySelector('dialog[open] h2')?.textContent ?? null;")

    def fill(self, label, text):
        self.run_script(
            "const label = [...document.querySelectorAll('dialog label')].find((l) => l.textContent.trim().startsWith(arguments[0]));"
            "const input = label.control ?? label.querySelector('input');"
            "input.focus(); input.select();",
            label,
        )
        self.page.type_text(text)

    def connect(self):
        page = self.page
        page.wait_for_role("button", "Quick Connect").click()
        page.wait_for_role("dialog", "Connect to a server")
        self.fill("Host", "127.0.0.1")
        self.fill("Username", self.account.name)
        self.fill("Port", str(self.server.port))
        self.run_script(
            "[...document.querySelectorAll('dialog input[type=radio]')].find((r) => r.value === 'password').click();"
        )
        page.wait_for(lambda: self.run_script("return !!document.getElementById('connect-password');"), "the password field")
        self.fill("Session password", self.account.password)
        page.by_role("button", "Connect", within="dialog").click()
        page.wait_for(lambda: self.dialog_title() in (None, "Verify this server"), "the trust step")
        if self.dialog_title() == "Verify this server":
            self.run_script("document.querySelector('dialog input[type=checkbox]').click();")
            trust = page.wait_for_role("button", "Trust and connect", within="dialog")
            page.wait_for(lambda: trust.attribute("disabled") is None, "the trust button to be enabled")
            trust.click()
        page.wait_for(lambda: self.dialog_title() is None, "the connection")
        home = os.path.realpath(self.account.home)
        page.wait_for(
            lambda: self.run_script(
                "return document.querySelector(arguments[0] + ' nav[aria-label=\"Remote path\"]')?.title;", REMOTE
            )
            == home,
            "the server's home by its absolute path",
        )

    def click(self, element, modifiers=()):
        """A click with the modifier keys held from before the press until after the release."""
        keys = list(modifiers)
        pointer = [
            {"type": "pointerMove", "origin": {ELEMENT_KEY: element.id}, "x": 0, "y": 0},
            {"type": "pointerDown", "button": 0},
            {"type": "pointerUp", "button": 0},
        ]
        idle = {"type": "pause", "duration": 0}
        key_actions = (
            [{"type": "keyDown", "value": key} for key in keys]
            + [idle] * len(pointer)
            + [{"type": "keyUp", "value": key} for key in reversed(keys)]
        )
        pointer_actions = [idle] * len(keys) + pointer + [idle] * len(keys)
        self.page.actions(
            {"type": "key", "id": "keyboard", "actions": key_actions},
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": pointer_actions},
        )

    def row(self, pane, name):
        return self.page.wait_for_role("button", name, within=pane)

    def theme(self, theme):
        self.run_script(
            "document.documentElement.dataset.theme = arguments[0]; document.querySelector('.app').dataset.theme = arguments[0];",
            theme,
        )

    def check_both_themes(self, what, name):
        for theme in ("dark", "light"):
            self.theme(theme)
            assert_no_serious_axe_violations(self.page.session, f"{what} ({theme})")
            self.page.screenshot(os.path.join(ARTIFACTS, f"{name}-{theme}.png"))

    def cards(self):
        return self.run_script(
            "return [...document.querySelectorAll('.transfers-page .transfer-card')]"
            ".map((card) => [card.querySelector('.transfer-name').textContent, card.querySelector('.chip').textContent]);"
        )

    def upload_selection(self):
        page = self.page
        page.wait_for_role("button", "Files").click()
        page.wait_for_role("button", "Refresh local files").click()
        self.click(self.row(LOCAL, "site"))
        self.click(self.row(LOCAL, "readme.txt"), modifiers=(CONTROL,))
        page.wait_for(lambda: page.by_role("button", "Upload selected local file").attribute("disabled") is None, "→")
        page.by_role("button", "Upload selected local file").click()

    # Tests, in name order, sharing one server and one home folder.

    def test_1_a_folder_and_a_loose_file_upload_as_one_batch(self):
        page = self.page
        self.connect()
        self.upload_selection()
        home = os.path.realpath(self.account.home)
        page.wait_for(lambda: (self.dialog_title() or "").startswith("Upload 2 items ("), "the batch dialog")
        self.assertTrue(self.dialog_title().endswith(f" to {home}?"), self.dialog_title())
        text = page.text(page.by_role("dialog"))
        self.assertIn(f"Files\n{FILES + 1} files", text)
        self.assertIn("Folders\n3 folders", text)
        self.check_both_themes("the batch dialog", "batch-dialog")
        page.by_role("button", "Add to queue", within="dialog").click()
        page.wait_for_role("heading", "Transfers")
        page.wait_for(lambda: [f"{FILES + 1} files", "Finished"] in self.cards(), "the batch finished", 120)
        local = self.environment.home
        self.assertTrue(same_trees(os.path.join(local, "site"), os.path.join(self.account.home, "site")))
        self.assertTrue(os.path.isdir(os.path.join(self.account.home, "site", "empty")))
        self.assertTrue(filecmp.cmp(os.path.join(local, "readme.txt"), os.path.join(self.account.home, "readme.txt"), shallow=False))
        page.wait_for_role("button", f"Show {FILES + 1} files").click()
        self.check_both_themes("the batch's card with its files", "batch-card")

    def test_2_uploading_again_asks_once_and_keeps_both(self):
        page = self.page
        self.upload_selection()
        page.wait_for(lambda: (self.dialog_title() or "").endswith("already exists"), "the conflict dialog")
        # In the order of the selection: the folder's files first.
        self.assertEqual(self.dialog_title(), "“page-00.html” already exists")
        self.assertIn(f"{FILES + 1} conflicts left.", page.text(page.by_role("dialog")))
        self.check_both_themes("the conflict dialog", "conflict-dialog")
        self.click(page.by_role("checkbox", "Apply to all", within="dialog"))
        page.by_role("button", "Keep both", within="dialog").click()
        page.wait_for(lambda: (self.dialog_title() or "").startswith("Upload 2 items ("), "the batch dialog")
        page.by_role("button", "Add to queue", within="dialog").click()
        page.wait_for(lambda: [[f"{FILES + 1} files", "Finished"]] * 2 == self.cards(), "the second batch finished", 120)
        remote = self.account.home
        with open(os.path.join(remote, "readme (1).txt")) as copy:
            self.assertEqual(copy.read(), "read me\n")
        self.assertTrue(os.path.exists(os.path.join(remote, "site", "page-00 (1).html")))
        self.assertTrue(os.path.exists(os.path.join(remote, "site", "pages", "page-01 (1).html")))
        # The first copies stayed as they were.
        self.assertTrue(same_trees(os.path.join(self.environment.home, "site", "empty"), os.path.join(remote, "site", "empty")))
        self.assertTrue(filecmp.cmp(os.path.join(self.environment.home, "readme.txt"), os.path.join(remote, "readme.txt"), shallow=False))

    def test_3_the_folder_downloads_back_equal_to_the_servers(self):
        page = self.page
        page.wait_for_role("button", "Files").click()
        page.wait_for_role("button", "Refresh local files").click()
        self.click(self.row(LOCAL, "back"))
        page.press(ENTER)
        page.wait_for(
            lambda: self.run_script("return document.querySelector(arguments[0] + ' nav[aria-label=\"Local path\"]')?.title;", LOCAL)
            == os.path.join(self.environment.home, "back"),
            "the local folder back",
        )
        page.wait_for_role("button", "Refresh remote files").click()
        self.click(self.row(REMOTE, "site"))
        page.by_role("button", "Download selected remote file").click()
        page.wait_for(lambda: (self.dialog_title() or "").startswith("Download 1 item ("), "the batch dialog")
        page.by_role("button", "Add to queue", within="dialog").click()
        expected = f"{FILES * 2} files"
        page.wait_for(lambda: [expected, "Finished"] in self.cards(), "the download finished", 120)
        self.assertTrue(same_trees(os.path.join(self.environment.home, "back", "site"), os.path.join(self.account.home, "site")))
