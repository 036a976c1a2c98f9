"""Transfers against a real sshd in the real window: upload and download through the buttons and
dialogs, a failing download, a large upload cut off by closing the application and resumed after a
restart, and the discard of an interrupted upload's partial on the server."""

import glob
import hashlib
import json
import os
import shutil
import tempfile

from accessibility import assert_no_serious_axe_violations
from harness import ARTIFACTS
from sshd import Account, SshServer
from throttled_relay import ThrottledRelay
from window_case import WindowTestCase

LOCAL = 'section[aria-label="Local files"]'
REMOTE = 'section[aria-label="Remote files"]'
LARGE = 384 * 1024 * 1024


def write_file(path, size, seed):
    """Writes `size` bytes that differ from block to block (so a misplaced block is caught)."""
    block = hashlib.sha256(seed.encode()).digest() * 2048
    with open(path, "wb") as file:
        written = 0
        counter = 0
        while written < size:
            piece = (counter.to_bytes(8, "little") + block)[: min(len(block) + 8, size - written)]
            file.write(piece)
            written += len(piece)
            counter += 1


def digest(path):
    hasher = hashlib.sha256()
    with open(path, "rb") as file:
        while chunk := file.read(1 << 20):
            hasher.update(chunk)
    return hasher.hexdigest()


class TransferRuns(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = SshServer()
        cls.addClassCleanup(cls.server.remove)
        # The account's home must be reachable by the account itself: a folder of its own, open to it.
        cls.homes = tempfile.mkdtemp(prefix="vellart-e2e-homes-")
        cls.addClassCleanup(shutil.rmtree, cls.homes, ignore_errors=True)
        os.chmod(cls.homes, 0o755)
        cls.account = Account(cls.homes, "queue-e2e-secret")
        cls.addClassCleanup(cls.account.remove)
        cls.server.start()
        # The window connects through a relay capped at 12 MiB/s, so that a large upload is still copying
        # when the test closes the application mid-transfer (screenshots and accessibility checks run first).
        cls.relay = ThrottledRelay(cls.server.port, 12 * 1024 * 1024)
        cls.addClassCleanup(cls.relay.close)
        cls.start_display()
        home = cls.environment.home
        write_file(os.path.join(home, "report.bin"), 3 * 1024 * 1024 + 17, "report")
        write_file(os.path.join(home, "notes.txt"), 1200, "local notes")
        write_file(cls.remote("photo.bin"), 2 * 1024 * 1024 + 5, "photo")
        write_file(cls.remote("notes.txt"), 900, "remote notes")
        cls.start_application()

    @classmethod
    def restart(cls):
        """Closes the application, cutting off whatever it was doing, and starts it again."""
        cls.stop_application()
        cls.start_application()

    # Helpers

    @classmethod
    def remote(cls, *names):
        """A path in the server's start folder (the account's home), on this machine's disk."""
        return os.path.join(cls.account.home, *names)

    def run_script(self, script, *arguments):
        return self.page.session.execute(script, *arguments)

    def fill(self, label, text):
        """Types into the field whose label starts with `label`, replacing what it held."""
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
        self.fill("Port", str(self.relay.port))
        self.run_script(
            "[...document.querySelectorAll('dialog input[type=radio]')].find((r) => r.value === 'password').click();"
        )
        page.wait_for(lambda: self.run_script("return !!document.getElementById('connect-password');"), "the password field")
        self.fill("Session password", self.account.password)
        page.by_role("button", "Connect", within="dialog").click()
        # A server seen for the first time asks for trust; a pinned one connects at once.
        open_dialog = "return document.querySelector('dialog[open] h2')?.textContent ?? null;"
        page.wait_for(lambda: self.run_script(open_dialog) in (None, "Verify this server"), "the trust step")
        if self.run_script(open_dialog) == "Verify this server":
            self.run_script("document.querySelector('dialog input[type=checkbox]').click();")
            trust = page.wait_for_role("button", "Trust and connect", within="dialog")
            page.wait_for(lambda: trust.attribute("disabled") is None, "the trust button to be enabled")
            trust.click()
        try:
            page.wait_for(lambda: self.run_script(open_dialog) is None, "the connection")
        except AssertionError as failure:
            shown = self.run_script(
                "const d = document.querySelector('dialog[open]');"
                "return [d?.innerText, d?.querySelector('input[type=checkbox]')?.checked,"
                " [...(d?.querySelectorAll('button') ?? [])].map((b) => b.textContent + (b.disabled ? ' (off)' : ''))];"
            )
            raise AssertionError(f"{failure}; the dialog shows: {shown}") from None
        page.wait_for(lambda: "photo.bin" in self.pane_text(REMOTE), "the server's rows")
        # The start folder is listed again under its absolute path once the server has named it.
        home = os.path.realpath(self.account.home)
        page.wait_for(
            lambda: self.run_script(
                "return document.querySelector(arguments[0] + ' nav[aria-label=\"Remote path\"]')?.title;", REMOTE
            )
            == home,
            "the server's home by its absolute path",
        )

    def pane_text(self, pane):
        return self.run_script("return document.querySelector(arguments[0])?.innerText ?? '';", pane)

    def select(self, pane, name):
        self.page.wait_for_role("button", name, within=pane).click()

    def statuses(self):
        return self.run_script(
            "return [...document.querySelectorAll('.transfers-page .transfer-card')]"
            ".map((card) => [card.querySelector('.transfer-name').textContent, card.querySelector('.chip').textContent]);"
        )

    def wait_for_status(self, name, status, seconds=120):
        return self.page.wait_for(lambda: [name, status] in self.statuses(), f"{name} {status}", seconds)

    def card_text(self, name):
        return self.run_script(
            "return [...document.querySelectorAll('.transfers-page .transfer-card')]"
            ".find((card) => card.querySelector('.transfer-name').textContent === arguments[0])?.innerText;",
            name,
        )

    def card_button(self, name, label):
        found = self.run_script(
            "const card = [...document.querySelectorAll('.transfers-page .transfer-card')]"
            "  .find((each) => each.querySelector('.transfer-name').textContent === arguments[0]);"
            "return [...card.querySelectorAll('button')].find((button) => button.textContent === arguments[1]);",
            name,
            label,
        )
        return self.page.session.element_from(found)

    def open_transfers(self):
        self.page.wait_for_role("button", "Transfers").click()
        self.page.wait_for_role("heading", "Transfers")

    def start_upload(self, name):
        page = self.page
        page.wait_for_role("button", "Files").click()
        page.wait_for_role("button", "Refresh local files").click()
        self.select(LOCAL, name)
        page.wait_for(lambda: page.by_role("button", "Upload selected local file").attribute("disabled") is None, "→")
        page.by_role("button", "Upload selected local file").click()
        return page.wait_for_role("dialog", "Upload this file?")

    def theme(self, theme):
        # The frame applies a stored preference only on start; the screenshots set the drawn palette.
        self.run_script(
            "document.documentElement.dataset.theme = arguments[0]; document.querySelector('.app').dataset.theme = arguments[0];",
            theme,
        )

    # Tests, in name order, sharing one server and one home folder.

    def test_1_upload_and_download_through_the_buttons_and_dialogs(self):
        page = self.page
        self.run_script("localStorage.setItem('vellart.welcome.v1', '1');")
        page.session.navigate("app://localhost/index.html")
        self.connect()

        dialog = self.start_upload("report.bin")
        text = page.text(dialog)
        home = self.environment.home
        self.assertIn(f"From\n{home}/report.bin", text)
        # the remote pane shows the server's home by its absolute path
        self.assertIn(f"To\n127.0.0.1 · {os.path.realpath(self.remote('report.bin'))}", text)
        self.assertIn("File size\n3 MB", text)
        self.assertIn("Vellart keeps existing destination files.", text)
        for theme in ("dark", "light"):
            self.theme(theme)
            assert_no_serious_axe_violations(page.session, f"the transfer dialog ({theme})")
            page.screenshot(os.path.join(ARTIFACTS, f"transfer-dialog-{theme}.png"))
        page.by_role("button", "Add to queue", within="dialog").click()
        page.wait_for_role("heading", "Transfers")
        self.wait_for_status("report.bin", "Finished")
        self.assertEqual(digest(self.remote("report.bin")), digest(os.path.join(home, "report.bin")))
        self.assertIn("Upload complete · report.bin · 3 MB", page.text(page.by_role("status")))

        page.by_role("button", "Files").click()
        page.wait_for(lambda: "report.bin" in self.pane_text(REMOTE), "the remote listing after the upload")
        self.select(REMOTE, "photo.bin")
        page.by_role("button", "Download selected remote file").click()
        dialog = page.wait_for_role("dialog", "Download this file?")
        self.assertIn(f"To\n{home}/photo.bin", page.text(dialog))
        self.assertIn(f"From\n127.0.0.1 · {os.path.realpath(self.remote('photo.bin'))}", page.text(dialog))
        page.by_role("button", "Add to queue", within="dialog").click()
        self.wait_for_status("photo.bin", "Finished")
        self.assertEqual(digest(os.path.join(home, "photo.bin")), digest(self.remote("photo.bin")))

        page.by_role("button", "Finished").click()
        self.assertEqual(self.statuses(), [["report.bin", "Finished"], ["photo.bin", "Finished"]])
        page.by_role("button", "All").click()

    def test_2_a_download_onto_an_existing_name_fails_as_a_job(self):
        page = self.page
        page.wait_for_role("button", "Files").click()
        self.select(REMOTE, "notes.txt")
        page.by_role("button", "Download selected remote file").click()
        page.wait_for_role("dialog", "Download this file?")
        page.by_role("button", "Add to queue", within="dialog").click()
        self.wait_for_status("notes.txt", "Failed")
        self.assertIn("Local destination exists. Choose another name.", self.card_text("notes.txt"))
        with open(os.path.join(self.environment.home, "notes.txt"), "rb") as file:
            self.assertEqual(len(file.read()), 1200)

    def cut_off_large_upload(self, name, screenshots=False):
        """Starts a large upload and closes the application while its bytes are being copied."""
        page = self.page
        write_file(os.path.join(self.environment.home, name), LARGE, name)
        self.start_upload(name)
        page.by_role("button", "Add to queue", within="dialog").click()
        page.wait_for_role("progressbar", "Transfer progress")

        def copying():
            # The bar covers the whole job (reading the source, sending, reading back): the copy is
            # under way while the card says "Sending" and well before its end.
            phase = self.run_script("return document.querySelector('.transfer-phase')?.textContent ?? '';")
            share = self.run_script("return document.querySelector('progress.transfer-bar')?.getAttribute('value');")
            return phase.startswith("Sending") and share is not None and float(share) < 550

        page.wait_for(copying, "bytes being copied", 120)
        if screenshots:
            for theme in ("light", "dark"):
                self.theme(theme)
                page.screenshot(os.path.join(ARTIFACTS, f"transfers-running-{theme}.png"))
            # One theme each while the bar runs (the stored-queue test checks both themes without it):
            # the checks must end before the copy does.
            assert_no_serious_axe_violations(page.session, "the Transfers view during a transfer (dark)")
            page.by_role("button", "Files").click()
            page.wait_for_role("region", "Queue")
            for theme in ("light", "dark"):
                self.theme(theme)
                page.screenshot(os.path.join(ARTIFACTS, f"queue-dock-running-{theme}.png"))
            assert_no_serious_axe_violations(page.session, "the Files view during a transfer (dark)")
        self.assertTrue(copying(), "the upload finished before the application was closed")
        self.restart()
        self.open_transfers()
        self.wait_for_status(name, "Interrupted")
        self.assertEqual(glob.glob(self.remote(name)), [])
        self.assertEqual(len(glob.glob(self.remote(".vellart-*.partial"))), 1)

    def test_3_a_large_upload_cut_off_comes_back_interrupted_and_resumes(self):
        self.cut_off_large_upload("large.bin", screenshots=True)
        page = self.page
        self.card_button("large.bin", "Retry").click()
        self.assertIn(
            "Reconnect to the same verified server to retry this transfer.", page.text(page.wait_for_role("alert"))
        )
        self.connect()
        self.open_transfers()
        self.card_button("large.bin", "Retry").click()
        self.wait_for_status("large.bin", "Finished", 300)
        self.assertRegex(self.card_text("large.bin"), r"Resumed from \d")
        self.assertEqual(digest(self.remote("large.bin")), digest(os.path.join(self.environment.home, "large.bin")))
        self.assertEqual(glob.glob(self.remote(".vellart-*.partial")), [])

    def test_4_discarding_an_interrupted_upload_removes_its_partial_on_the_server(self):
        self.cut_off_large_upload("second.bin")
        page = self.page
        self.connect()
        self.open_transfers()
        self.card_button("second.bin", "Discard").click()
        page.wait_for_role("dialog", "Remove this transfer?")
        page.by_role("button", "Remove transfer", within="dialog").click()
        page.wait_for(lambda: self.card_text("second.bin") is None, "the job to go")
        self.assertEqual(glob.glob(self.remote(".vellart-*.partial")), [])
        self.assertEqual(glob.glob(self.remote("second.bin")), [])

    def test_5_a_job_for_another_server_waits_and_cannot_be_retried_here(self):
        page = self.page
        jobs = json.loads(self.run_script("return localStorage.getItem('vellart.transfers.v1');"))
        other = dict(jobs[0], id="0b6f1e63-4a0c-4c52-9a4e-5d3c1f2e7a10", status="failed", localPath="/elsewhere/x.bin")
        other["target"] = dict(other["target"], port=self.relay.port + 1)
        self.run_script("localStorage.setItem('vellart.transfers.v1', arguments[0]);", json.dumps(jobs + [other]))
        page.session.navigate("app://localhost/index.html")
        self.connect()
        self.open_transfers()
        page.by_role("button", "Needs attention").click()
        retries = page.all_by_role("button", "Retry")
        retries[-1].click()
        self.assertIn(
            "Reconnect to the same verified server to retry this transfer.", page.text(page.wait_for_role("alert"))
        )
        self.assertIn(["x.bin", "Failed"], self.statuses())
