"""Sending an archive to a real sshd from the window: the upload inspects the archive first and waits on
the Archives page; "Cancel upload" drops it, "Review destination" leads to the transfer dialog, and the
queued job delivers exactly the inspected bytes."""

import hashlib
import json
import os
import unittest
import zipfile

from accessibility import assert_no_serious_axe_violations
from harness import ARTIFACTS, Application, Display, Environment
from page import Page
from ssh_server import SshServer

LOCAL = 'section[aria-label="Local files"]'
REMOTE = 'section[aria-label="Remote files"]'
REVIEW_BOX = "Send this inspected archive?"

# Sets a controlled field's value the way typing does, so the page's own input handler sees it.
_FILL = """
const [element, value] = arguments;
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(element, value);
element.dispatchEvent(new Event('input', { bubbles: true }));
"""


def digest(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


class ReviewedArchiveUpload(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(ARTIFACTS, exist_ok=True)
        cls.display = Display()
        cls.environment = Environment(cls.display)
        cls.archive = os.path.join(cls.environment.home, "site.zip")
        with zipfile.ZipFile(cls.archive, "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr("index.html", "<h1>site</h1>" * 200)
            archive.writestr("deploy.sh", "#!/bin/sh\n")
        cls.other = os.path.join(cls.environment.root, "other.zip")
        with zipfile.ZipFile(cls.other, "w") as archive:
            archive.writestr("other.txt", "other")
        cls.server = SshServer()
        cls.remote_folder = cls.server.root
        try:
            answers = {"shell:open_files": [cls.other]}
            cls.application = Application(cls.environment, {"VELLART_TEST_DIALOG_ANSWERS": json.dumps(answers)})
        except Exception:
            cls.server.stop()
            raise
        cls.page = Page(cls.application.session)
        cls.page.session.execute("localStorage.setItem('vellart.welcome.v1', '1');")
        cls.page.session.navigate("app://localhost/index.html")

    @classmethod
    def tearDownClass(cls):
        try:
            cls.application.stop()
        finally:
            cls.server.stop()
            cls.environment.remove()
            cls.display.stop()

    def field(self, label):
        found = self.page.session.execute(
            "const label = [...document.querySelectorAll('dialog[open] label')].find((candidate) =>"
            "  candidate.textContent.trim().startsWith(arguments[0]));"
            "if (!label) return null;"
            "return label.htmlFor ? document.getElementById(label.htmlFor) : label.querySelector('input');",
            label,
        )
        self.assertIsNotNone(found, label)
        return found

    def fill(self, element, value):
        self.page.session.execute(_FILL, element, value)

    def connect(self):
        page = self.page
        page.wait_for_role("button", "Quick Connect").click()
        page.wait_for_role("dialog", "Connect to a server")
        self.fill(self.field("Host"), "127.0.0.1")
        self.fill(self.field("Username"), self.server.user)
        self.fill(self.field("Port"), str(self.server.port))
        page.session.element_from(self.field("Private key file")).click()
        self.fill(page.session.execute("return document.getElementById('connect-key-file');"), self.server.client_key)
        page.by_role("button", "Connect", within="dialog[open]").click()
        page.wait_for_role("dialog", "Verify this server")
        page.session.element_from(self.field("I verified this fingerprint.")).click()
        page.by_role("button", "Trust and connect", within="dialog[open]").click()
        page.wait_for(lambda: not page.all_by_role("dialog"), "the connect dialog to close")
        page.wait_for_role("heading", "Server home", within=REMOTE)

    def start_upload(self):
        page = self.page
        page.by_role("button", "Files").click()
        page.wait_for_role("button", "site.zip", within=LOCAL).click()
        page.by_role("button", "Upload selected local file").click()
        return page.wait_for_role("region", REVIEW_BOX)

    def test_the_inspected_archive_reaches_the_server_byte_for_byte(self):
        page = self.page
        self.connect()

        box = self.start_upload()
        page.wait_for_role("heading", "site.zip")
        self.assertIn("The original archive will be transferred, including any flagged entries.", page.text(box))
        self.assertEqual(page.by_role("button", "Create").attribute("disabled"), "true")
        page.screenshot(os.path.join(ARTIFACTS, "archives-upload-review-light.png"))
        assert_no_serious_axe_violations(page.session, "the archive upload review")
        page.by_role("button", "Cancel upload").click()
        page.wait_for(lambda: not page.all_by_role("region", REVIEW_BOX), "the review box to go")

        # Opening another archive while an upload waits drops the upload.
        self.start_upload()
        page.by_role("button", "Open archive…").click()
        page.wait_for_role("heading", "other.zip")
        page.wait_for(lambda: not page.all_by_role("region", REVIEW_BOX), "the review box to go")
        self.assertIsNone(page.by_role("button", "Create").attribute("disabled"))

        self.start_upload()
        inspected = page.session.execute("return document.querySelector('.archive-fingerprint code').textContent;")
        self.assertEqual(inspected, digest(self.archive))
        page.by_role("button", "Review destination").click()
        dialog = page.wait_for_role("dialog", "Upload this file?")
        self.assertIn("The transfer verifies the archive against your inspection.", page.text(dialog))
        page.by_role("button", "Add to queue", within="dialog[open]").click()

        uploaded = os.path.join(self.remote_folder, "site.zip")
        page.wait_for(lambda: os.path.exists(uploaded), "the uploaded file", seconds=60)
        page.wait_for(lambda: "Upload complete · site.zip" in page.text(page.by_role("status")), "the notice", 60)
        self.assertEqual(digest(uploaded), inspected)
        self.assertEqual(sorted(os.listdir(self.remote_folder)), ["site.zip"])


if __name__ == "__main__":
    unittest.main()
