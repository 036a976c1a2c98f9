"""The transfer queue in the real application: the Transfers view, its stored queue across reloads and
restarts, and the dialogs, driven with the keyboard as well as the pointer."""

import json
import os

from accessibility import assert_no_serious_axe_violations
from harness import ARTIFACTS
from page import ENTER
from webdriver import ELEMENT_KEY
from window_case import WindowTestCase

TAB = "\ue004"
SHIFT = "\ue008"
TARGET = {"host": "files.example.com", "port": 22, "username": "ana", "expectedFingerprint": "SHA256:" + "A" * 43}


def stored_job(number, status, direction="upload", **fields):
    job = {
        "direction": direction,
        "localPath": f"/home/ana/file-{number}.bin",
        "remotePath": f"incoming/file-{number}.bin",
        "size": 5 * 1024 * 1024,
        "target": TARGET,
        "id": f"6f1c2d3e-4b5a-4c6d-8e7f-{number:012}",
        "status": status,
        "done": 0,
        "resumed": 0,
    }
    job.update(fields)
    return job


def card_texts(page):
    return page.session.execute(
        "return [...document.querySelectorAll('.transfers-page .transfer-card')].map((card) => card.innerText);"
    )


class StoredQueue(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_display()
        cls.start_application()

    def load(self, jobs, theme="light"):
        session = self.page.session
        session.execute(
            "localStorage.clear();"
            "localStorage.setItem('vellart.welcome.v1', '1');"
            "localStorage.setItem('vellart.theme', arguments[0]);"
            "localStorage.setItem('vellart.transfers.v1', arguments[1]);",
            json.dumps(theme),
            json.dumps(jobs),
        )
        session.navigate("app://localhost/index.html")

    def stored_statuses(self):
        text = self.page.session.execute("return localStorage.getItem('vellart.transfers.v1');")
        return [job["status"] for job in json.loads(text)]

    def test_running_and_waiting_jobs_come_back_interrupted_and_stay_so_across_reloads(self):
        page = self.page
        self.load(
            [
                stored_job(1, "active", done=0),
                stored_job(2, "queued", direction="download"),
                stored_job(3, "failed", error="Local destination exists. Choose another name."),
                stored_job(4, "finished", done=5 * 1024 * 1024, resumed=2 * 1024 * 1024),
                {"id": "broken"},
            ]
        )
        badge = page.wait_for(lambda: page.session.execute("return document.querySelector('nav .badge')?.textContent;"), "badge")
        self.assertEqual(badge, "3")
        page.wait_for_role("button", "Transfers").click()
        page.wait_for_role("heading", "Transfers")
        self.assertIn("4 transfers · direct SFTP", page.session.execute("return document.body.innerText;"))
        texts = card_texts(page)
        self.assertEqual(len(texts), 4)
        self.assertIn("Interrupted", texts[0])
        self.assertIn("Upload · files.example.com · incoming/file-1.bin", texts[0])
        self.assertIn("Interrupted", texts[1])
        self.assertIn("Download · files.example.com · incoming/file-2.bin", texts[1])
        self.assertIn("Local destination exists. Choose another name.", texts[2])
        self.assertIn("Resumed from 2 MB", texts[3])
        self.assertIn("5 MB / 5 MB", texts[3])
        expected = ["interrupted", "interrupted", "failed", "finished"]
        page.wait_for(lambda: self.stored_statuses() == expected, "the stored statuses")

        page.session.navigate("app://localhost/index.html")
        page.wait_for_role("button", "Transfers").click()
        page.wait_for(lambda: len(card_texts(page)) == 4, "the cards after the reload")
        page.wait_for(lambda: self.stored_statuses() == expected, "the stored statuses after the reload")

    def test_the_keyboard_alone_reaches_every_control_and_removes_a_queued_job(self):
        page = self.page
        self.load([stored_job(5, "finished"), stored_job(6, "interrupted", direction="download")])
        page.wait_for_role("button", "Transfers").click()
        page.wait_for(lambda: len(card_texts(page)) == 2, "the cards")

        # Tab from the page's start through the Transfers view, noting what takes the focus.
        page.session.execute("document.activeElement?.blur();")
        names = []
        for _ in range(40):
            page.press(TAB)
            focused = page.session.element_from(page.session.execute("return document.activeElement;"))
            ring = page.session.execute(
                "const style = getComputedStyle(document.activeElement); return [style.outlineStyle, style.outlineWidth];"
            )
            names.append((focused.computed_label, *ring))
            if names[-1][0] == "Discard":
                break
        reached = [name for name, _, _ in names]
        for control in ("Transfers", "Clear finished", "All", "Active", "Needs attention", "Finished", "Retry", "Discard"):
            self.assertIn(control, reached)
        for name, style, width in names:
            self.assertEqual((style, width), ("solid", "2px"), f"focus ring on {name!r}")

        page.press(ENTER)
        dialog = page.wait_for_role("dialog", "Remove this transfer?")
        self.assertIn("Remove file-6.bin from the queue and discard its unfinished copy.", page.text(dialog))
        remove = page.by_role("button", "Remove transfer", within="dialog")
        border, text = page.session.execute(
            "const style = getComputedStyle(arguments[0]); return [style.borderTopColor, style.color];",
            {ELEMENT_KEY: remove.id},
        )
        self.assertEqual(border, text, "the destructive button's border and text both in the error colour")
        self.assertTrue(page.has_focus(page.by_role("button", "Keep transfer", within="dialog")))
        page.press(TAB)
        self.assertTrue(page.has_focus(page.by_role("button", "Remove transfer", within="dialog")))
        page.press(ENTER)
        page.wait_for(lambda: len(card_texts(page)) == 1, "the job to go")
        page.wait_for(lambda: self.stored_statuses() == ["finished"], "the stored queue without it")

        # "Clear finished" by keyboard: the last job goes and the button turns off.
        clear = page.by_role("button", "Clear finished")
        page.session.execute("arguments[0].focus();", {ELEMENT_KEY: clear.id})
        page.press(ENTER)
        page.wait_for(lambda: card_texts(page) == [], "the finished job to go")
        self.assertIn("Nothing queued. Select a file in Files to upload or download it.", page.session.execute("return document.body.innerText;"))

    def test_views_and_the_discard_dialog_pass_axe_in_both_themes(self):
        page = self.page
        jobs = [
            stored_job(7, "finished", done=5 * 1024 * 1024),
            stored_job(8, "failed", direction="download", error="Local destination exists. Choose another name."),
            stored_job(9, "interrupted"),
        ]
        for theme in ("light", "dark"):
            with self.subTest(theme=theme):
                self.load(jobs, theme)
                page.wait_for_role("region", "Queue")
                page.wait_for(lambda: page.session.execute("return document.documentElement.dataset.theme;") == theme, theme)
                assert_no_serious_axe_violations(page.session, f"the Files view with the queue dock ({theme})")
                page.wait_for_role("button", "Transfers").click()
                page.wait_for(lambda: len(card_texts(page)) == 3, "the cards")
                assert_no_serious_axe_violations(page.session, f"the Transfers view ({theme})")
                page.screenshot(os.path.join(ARTIFACTS, f"transfers-stored-{theme}.png"))
                page.all_by_role("button", "Discard")[0].click()
                page.wait_for_role("dialog", "Remove this transfer?")
                assert_no_serious_axe_violations(page.session, f"the discard dialog ({theme})")
                page.screenshot(os.path.join(ARTIFACTS, f"transfers-discard-{theme}.png"))
                page.by_role("button", "Keep transfer", within="dialog").click()
                page.wait_for(lambda: not page.all_by_role("dialog"), "the dialog to close")
