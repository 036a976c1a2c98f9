"""Sending an archive to a real sshd from the window: the upload inspects the archive first and waits on
the Archives page; "Cancel upload" drops it, "Review destination" leads to the transfer dialog, and the
queued job delivers exactly the inspected bytes."""

import hashlib
import os
import unittest
import zipfile

from accessibility import assert_no_serious_axe_violations
from harness import ARTIFACTS
from sshd import SshServer, current_user
from window_case import WindowTestCase, skip_welcome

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


class ReviewedArchiveUpload(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_display()
        cls.archive = os.path.join(cls.environment.home, "site.zip")
        with zipfile.ZipFile(cls.archive, "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr("index.html", "<h1>site</h1>" * 200)
            archive.writestr("deploy.sh", "#!/bin/sh\n")
        cls.other = os.path.join(cls.environment.root, "other.zip")
        with zipfile.ZipFile(cls.other, "w") as archive:
            archive.writestr("other.txt", "other")
        cls.remote_folder = os.path.join(cls.environment.root, "remote")
        os.makedirs(cls.remote_folder)
        cls.server = SshServer(sftp_folder=cls.remote_folder)
        cls.addClassCleanup(cls.server.remove)
        cls.user = current_user()
        cls.client_key = cls.server.authorize_new_key(cls.user)
        cls.server.start()
        cls.start_application(dialog_answers={"shell:open_files": [cls.other]})
        skip_welcome(cls.page)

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
        self.fill(self.field("Username"), self.user)
        self.fill(self.field("Port"), str(self.server.port))
        page.session.element_from(self.field("Private key file")).click()
        self.fill(page.session.execute("return document.getElementById('connect-key-file');"), self.client_key)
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
