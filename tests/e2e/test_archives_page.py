"""The Archives page in the real application: opening an archive through the file dialog, the verdicts,
the fingerprint, selecting and extracting into a new folder and showing it in the file manager, refused
extractions, a broken archive after a clean one, the folder tree, creating a ZIP, drops from the
operating system and a very large archive. Dialogs are answered by the test build's seam."""

import os
import shutil
import subprocess
import unittest
import zipfile

from accessibility import assert_no_serious_axe_violations
from harness import ARTIFACTS
from page import ENTER
from webdriver import ELEMENT_KEY
from window_case import WindowTestCase, skip_welcome

SHARED_CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "corpus")

TAB = "\ue004"
SPACE = "\ue00d"
ESCAPE = "\ue00c"
SAFE_ENTRIES = 400
TRAVERSAL_INDEX = 7
HUGE_ENTRIES = 100_000
DROP_EVENT = "vellart-file-drop"
HEADING_BOX = "Select all eligible entries in this view"


def write_zip(path, names, data=lambda name: name.encode()):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name in names:
            archive.writestr(zipfile.ZipInfo(name), data(name))


def sha256_of(path):
    output = subprocess.run(["sha256sum", path], capture_output=True, text=True, check=True).stdout
    return output.split()[0]


def files_below(folder):
    found = set()
    for parent, _, names in os.walk(folder):
        for name in names:
            found.add(os.path.relpath(os.path.join(parent, name), folder))
    return found


class ArchivesPage(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_display()
        root = cls.environment.root
        cls.work = os.path.join(root, "work")
        cls.out = os.path.join(cls.work, "out")
        os.makedirs(cls.out)

        # 400 safe entries with one traversal among them.
        cls.safe_names = [f"docs/part-{index // 100}/file-{index:03}.txt" for index in range(SAFE_ENTRIES - 1)]
        names = list(cls.safe_names)
        names.insert(TRAVERSAL_INDEX, "../escaped.txt")
        cls.mixed = os.path.join(cls.work, "mixed.zip")
        write_zip(cls.mixed, names)

        cls.review = os.path.join(cls.work, "review.zip")
        write_zip(cls.review, ["readme.txt", "tools/install.sh", "txt.\u202eexe"])
        cls.clean = os.path.join(cls.work, "clean.zip")
        write_zip(cls.clean, ["readme.txt", "photos/a.jpg"])
        cls.nested = os.path.join(cls.work, "nested.zip")
        write_zip(cls.nested, ["a/b/c/deep.txt", "a/b/two.txt", "a/one.txt", "z.txt"])
        # A ZIP whose comment runs past the end of the file.
        cls.broken = os.path.join(cls.work, "broken.zip")
        cls.broken_message = "ZIP directory footer or comment is incomplete"
        shutil.copy(os.path.join(SHARED_CORPUS, "go-zip", "comment-truncated.zip"), cls.broken)
        cls.huge = os.path.join(cls.work, "huge.zip")
        write_zip(cls.huge, [f"f/{index:06}" for index in range(HUGE_ENTRIES)], data=lambda name: b"")

        cls.sources = os.path.join(cls.work, "sources")
        os.makedirs(os.path.join(cls.sources, "photos", "2026"))
        for name, text in [("photos/a.jpg", "a"), ("photos/2026/b.jpg", "bb"), ("notes.txt", "notes")]:
            with open(os.path.join(cls.sources, name), "w") as file:
                file.write(text)
        cls.created = os.path.join(cls.work, "created.zip")

        # The desktop's file manager is a script that writes down the folder it is asked to show.
        cls.shown = os.path.join(root, "shown-folder")
        manager = os.path.join(root, "file-manager.sh")
        with open(manager, "w") as file:
            file.write(f"#!/bin/sh\nprintf '%s' \"$1\" > '{cls.shown}'\n")
        os.chmod(manager, 0o755)
        applications = os.path.join(root, "data", "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, "vellart-test-manager.desktop"), "w") as file:
            file.write(f"[Desktop Entry]\nType=Application\nName=Test manager\nExec={manager} %f\nMimeType=inode/directory;\n")
        os.makedirs(os.path.join(root, "config"), exist_ok=True)
        with open(os.path.join(root, "config", "mimeapps.list"), "w") as file:
            file.write("[Default Applications]\ninode/directory=vellart-test-manager.desktop\n")

        answers = {
            "shell:open_files": [cls.mixed],
            "shell:choose_folder": cls.out,
            "shell:save_zip": cls.created,
        }
        cls.start_application(
            dialog_answers=answers,
            variables={"XDG_CURRENT_DESKTOP": ""},
        )
        skip_welcome(cls.page)
        cls.page.wait_for_role("button", "Archives")

    # The tests of this class share one application run and follow each other in name order.

    def checkbox(self, name):
        found = self.page.session.execute(
            "return [...document.querySelectorAll('input[type=checkbox]')].filter((box) =>"
            " box.getAttribute('aria-label') === arguments[0] && !box.closest('[hidden]'));",
            name,
        )
        self.assertEqual(len(found), 1, name)
        return self.page.session.element_from(found[0])

    def box_state(self, name):
        element = self.checkbox(name)
        return self.page.session.execute(
            "return { checked: arguments[0].checked, disabled: arguments[0].disabled };", {ELEMENT_KEY: element.id}
        )

    def log_text(self):
        return self.page.text(self.page.by_role("status"))

    def alert_text(self):
        alerts = self.page.all_by_role("alert")
        return self.page.text(alerts[0]).replace("×", "").strip() if alerts else None

    def drawn_rows(self):
        return self.page.session.execute(
            "return document.querySelectorAll('.entry-table tbody tr:not(.spacer-row)').length;"
        )

    def row_names(self):
        return self.page.session.execute(
            "return [...document.querySelectorAll('.entry-table tbody tr:not(.spacer-row)')]"
            ".map((row) => row.cells[1].textContent);"
        )

    def look(self, name):
        """A screenshot to look at, and axe-core's check of what it shows."""
        self.page.screenshot(os.path.join(ARTIFACTS, name))
        assert_no_serious_axe_violations(self.page.session, name.removesuffix(".png"))

    def drop(self, paths):
        """Sends the shell's drop event from a worker, as the shell does after a drop on the window."""
        result = self.page.session.invoke("test:emit_event", {"event": DROP_EVENT, "payload": {"paths": paths}})
        self.assertEqual(result, {"ok": None})

    def open_mixed(self):
        page = self.page
        page.by_role("button", "Archives").click()
        page.wait_for_role("button", "Open archive…").click()
        page.wait_for_role("heading", "mixed.zip")
        page.wait_for(lambda: 0 < self.drawn_rows() < SAFE_ENTRIES, "the rows in view")

    def set_theme(self, theme):
        self.page.session.execute("localStorage.setItem('vellart.theme', JSON.stringify(arguments[0]));", theme)
        self.page.session.navigate("app://localhost/index.html")
        self.page.wait_for(
            lambda: self.page.session.execute("return document.documentElement.dataset.theme;") == theme, theme
        )
        self.page.wait_for_role("button", "Archives")

    def test_1_open_shows_the_blocked_verdict_fingerprint_and_locked_row(self):
        page = self.page
        page.by_role("button", "Archives").click()
        page.wait_for_role("heading", "Inspect an archive")
        self.look("archives-empty-light.png")
        self.open_mixed()

        text = page.session.execute("return document.querySelector('.archives-page').innerText;")
        self.assertIn("1 blocked · Review archive entries", text)
        self.assertIn("ZIP · ", text)
        self.assertIn(f"{SAFE_ENTRIES} entries", text)
        self.assertNotIn("Show more entries", text)
        self.assertEqual(page.session.execute("return document.querySelector('.entry-table').ariaRowCount;"), "401")
        # One scrolling area: the page itself does not scroll, the table does.
        scrolls = page.session.execute(
            "const page = document.querySelector('.surface'); const table = document.querySelector('.entry-scroll');"
            "return [page.scrollHeight > page.clientHeight, table.scrollHeight > table.clientHeight];"
        )
        self.assertEqual(scrolls, [False, True])

        summary = page.session.find(".archive-fingerprint summary")
        summary.click()
        digest = page.session.execute("return document.querySelector('.archive-fingerprint code').textContent;")
        self.assertEqual(digest, sha256_of(self.mixed))

        self.assertEqual(self.box_state("Select ../escaped.txt"), {"checked": False, "disabled": True})
        self.checkbox(HEADING_BOX).click()
        page.wait_for(lambda: "399 selected" in page.text(page.session.find(".filter-bar")), "399 selected")
        self.assertEqual(self.box_state("Select ../escaped.txt"), {"checked": False, "disabled": True})
        self.assertEqual(self.box_state(HEADING_BOX)["checked"], True)
        self.look("archives-blocked-light.png")

    def test_2_extraction_writes_exactly_the_selection_inside_the_destination(self):
        page = self.page
        page.by_role("button", "Extract 399 selected…").click()
        dialog = page.wait_for_role("dialog", "Extract 399 selected entries?")
        destination = os.path.join(self.out, "mixed-extracted")
        self.assertIn(destination, page.text(dialog))
        self.look("archives-extract-dialog-light.png")
        page.by_role("button", "Extract", within="dialog[open]").click()
        page.wait_for(lambda: not page.all_by_role("dialog"), "the dialog to close")
        page.wait_for(lambda: f"Extracted 399 entries to {destination}" in self.log_text(), "the notice")

        self.assertEqual(files_below(destination), set(self.safe_names))
        self.assertEqual(os.listdir(self.out), ["mixed-extracted"])
        self.assertFalse(os.path.exists(os.path.join(self.work, "escaped.txt")))
        self.assertFalse(os.path.exists(os.path.join(self.out, "escaped.txt")))
        with open(os.path.join(destination, self.safe_names[42]), "rb") as file:
            self.assertEqual(file.read(), self.safe_names[42].encode())

        notice = page.wait_for_role("group", "Extraction finished")
        self.assertIn(f"Extracted 399 entries to {destination}", page.text(notice))
        self.look("archives-extracted-light.png")
        page.by_role("button", "Open folder").click()
        page.wait_for(lambda: os.path.exists(self.shown), "the file manager")
        with open(self.shown) as file:
            self.assertEqual(file.read(), destination)

    def test_3_a_failed_extraction_keeps_the_dialog_with_the_message(self):
        page = self.page
        page.by_role("button", "Extract 399 selected…").click()
        dialog = page.wait_for_role("dialog", "Extract 399 selected entries?")
        page.by_role("button", "Extract", within="dialog[open]").click()
        message = "destination already exists; extraction never merges or overwrites"
        page.wait_for(lambda: self.alert_text() == message, "the refusal")
        self.assertIn(message, page.text(dialog))
        self.assertTrue(page.all_by_role("dialog", "Extract 399 selected entries?"))
        self.look("archives-extract-refused-light.png")
        page.by_role("button", "Cancel", within="dialog[open]").click()
        page.wait_for(lambda: not page.all_by_role("dialog"), "the dialog to close")

    def test_4_an_archive_changed_after_inspection_is_refused(self):
        page = self.page
        shutil.rmtree(os.path.join(self.out, "mixed-extracted"))
        with open(self.mixed, "ab") as file:
            file.write(b"\0")
        self.addCleanup(self.truncate_mixed)
        page.by_role("button", "Extract 399 selected…").click()
        page.wait_for_role("dialog", "Extract 399 selected entries?")
        page.by_role("button", "Extract", within="dialog[open]").click()
        message = "Archive changed after inspection. Inspect the current file and review it again."
        page.wait_for(lambda: self.alert_text() == message, "the refusal")
        page.by_role("button", "Cancel", within="dialog[open]").click()
        page.wait_for(lambda: not page.all_by_role("dialog"), "the dialog to close")
        self.assertEqual(os.listdir(self.out), [])

    def truncate_mixed(self):
        with open(self.mixed, "rb+") as file:
            file.truncate(os.path.getsize(self.mixed) - 1)

    def test_5_review_and_clean_verdicts_through_drops_in_both_themes(self):
        page = self.page
        for theme in ("light", "dark"):
            self.set_theme(theme)
            page.by_role("button", "Archives").click()
            page.wait_for_role("heading", "Inspect an archive")
            self.look(f"archives-empty-{theme}.png")
            self.drop([self.review])
            page.wait_for_role("heading", "review.zip")
            text = page.session.execute("return document.querySelector('.archives-page').innerText;")
            self.assertIn("Review flagged entries", text)
            self.assertIn("This check cannot determine whether files contain malware.", text)
            # The override character is drawn as its escape, never applied.
            self.assertIn("txt.\\u202Eexe", text)
            self.assertNotIn("\u202e", text)
            self.look(f"archives-review-{theme}.png")

            self.drop([self.clean])
            page.wait_for_role("heading", "clean.zip")
            self.assertIn("No structural warnings found", page.session.execute("return document.body.innerText;"))
            self.look(f"archives-clean-{theme}.png")

            if theme == "dark":
                self.open_mixed()
                self.checkbox(HEADING_BOX).click()
                page.wait_for(lambda: "399 selected" in page.text(page.session.find(".filter-bar")), "399 selected")
                self.look("archives-blocked-dark.png")
                page.by_role("button", "Extract 399 selected…").click()
                page.wait_for_role("dialog", "Extract 399 selected entries?")
                self.look("archives-extract-dialog-dark.png")
                page.by_role("button", "Cancel", within="dialog[open]").click()
                page.wait_for(lambda: not page.all_by_role("dialog"), "the dialog to close")
        self.set_theme("light")

    def test_6_drops_several_on_inspect_are_refused_as_information(self):
        page = self.page
        page.by_role("button", "Archives").click()
        page.wait_for_role("heading", "Inspect an archive")
        self.drop([self.review, self.clean])
        page.wait_for(lambda: "Drop one archive at a time to inspect it." in self.log_text(), "the notice")
        self.assertIsNone(self.alert_text())
        page.by_role("button", "Files").click()
        self.drop([self.review])
        page.by_role("button", "Archives").click()
        self.assertTrue(page.all_by_role("heading", "Inspect an archive"))

    def create_segment_text(self):
        return self.page.text(self.page.session.find(".create-segment"))

    def test_7_create_a_zip_from_a_folder_and_a_file(self):
        page = self.page
        page.by_role("button", "Archives").click()
        page.by_role("button", "Create").click()
        page.wait_for_role("heading", "New archive")
        # Two dropped paths, then one of them again: each is added once.
        photos, notes = os.path.join(self.sources, "photos"), os.path.join(self.sources, "notes.txt")
        self.drop([photos, notes])
        self.drop([notes])
        page.wait_for(lambda: "ZIP · 2 sources" in self.create_segment_text(), "two sources")
        page.by_role("button", "Add files").click()
        page.wait_for(lambda: "ZIP · 3 sources" in self.create_segment_text(), "three sources")
        self.look("archives-create-light.png")
        page.by_role("button", "Remove mixed.zip").click()
        page.wait_for(lambda: "ZIP · 2 sources" in self.create_segment_text(), "two sources")

        page.by_role("button", "Create ZIP…").click()
        page.wait_for(lambda: f"Created {self.created}" in self.log_text(), "the notice")
        tested = subprocess.run(["unzip", "-t", self.created], capture_output=True, text=True, check=False)
        self.assertEqual(tested.returncode, 0, tested.stdout + tested.stderr)
        with zipfile.ZipFile(self.created) as archive:
            self.assertEqual(
                archive.namelist(), ["photos/", "photos/2026/", "photos/2026/b.jpg", "photos/a.jpg", "notes.txt"]
            )
        self.assertIn("ZIP · 0 sources", self.create_segment_text())

        self.set_theme("dark")
        page.by_role("button", "Archives").click()
        page.by_role("button", "Create").click()
        self.drop([photos, notes, self.mixed])
        page.wait_for(lambda: "ZIP · 3 sources" in self.create_segment_text(), "three sources")
        self.look("archives-create-dark.png")
        self.set_theme("light")

    def test_8_a_huge_archive_draws_only_the_rows_shown(self):
        page = self.page
        page.by_role("button", "Archives").click()
        self.drop([self.huge])
        page.wait_for_role("heading", "huge.zip")
        page.wait_for(lambda: 0 < self.drawn_rows() < 200, "the rows in view")
        drawn = self.drawn_rows()
        self.checkbox(HEADING_BOX).click()
        page.wait_for(lambda: "100000 selected" in page.text(page.session.find(".filter-bar")), "all selected")
        self.assertEqual(self.drawn_rows(), drawn)
        # Scrolled to the end, the last entries are drawn in place of the first.
        page.session.execute("const s = document.querySelector('.entry-scroll'); s.scrollTop = s.scrollHeight;")
        page.wait_for(lambda: "f/099999" in self.row_names(), "the last row")
        self.assertNotIn("f/000000", self.row_names())
        self.assertLess(self.drawn_rows(), 200)


    def focused(self):
        """The focused control's accessible name (or text) and whether it draws the focus ring."""
        return self.page.session.execute(
            "const element = document.activeElement;"
            "const style = getComputedStyle(element);"
            "return { name: element.getAttribute('aria-label') || element.textContent.trim(),"
            "  ring: style.outlineStyle === 'solid' && parseFloat(style.outlineWidth) >= 2 };"
        )

    def tab_to(self, name, limit=40):
        seen = []
        for _ in range(limit):
            self.page.press(TAB)
            focused = self.focused()
            seen.append(focused["name"])
            if focused["name"] == name:
                self.assertTrue(focused["ring"], f"{name} shows no focus ring")
                return
        self.fail(f"{name} cannot be reached with Tab (went through: {seen})")

    def test_9_every_control_works_from_the_keyboard(self):
        page = self.page
        page.by_role("button", "Archives").click()
        self.drop([self.review])
        page.wait_for_role("heading", "review.zip")
        page.session.execute("document.querySelector('.archives-subbar button').focus();")
        self.tab_to("Create")
        self.tab_to("Open archive…")
        self.tab_to("review.zip")
        self.tab_to("SHA-256 fingerprint")
        page.press(ENTER)
        page.wait_for(lambda: page.session.execute("return document.querySelector('.archive-fingerprint').open;"), "the digest")
        self.tab_to("Flagged · 2")
        page.press(ENTER)
        page.wait_for(lambda: self.drawn_rows() == 2, "the flagged rows")
        self.tab_to(HEADING_BOX)
        page.press(SPACE)
        page.wait_for(lambda: "2 selected" in page.text(page.session.find(".filter-bar")), "2 selected")
        self.tab_to("Select tools/install.sh")
        page.press(SPACE)
        page.wait_for(lambda: "1 selected" in page.text(page.session.find(".filter-bar")), "1 selected")
        self.tab_to("Extract 1 selected…")
        page.press(ENTER)
        page.wait_for_role("dialog", "Extract 1 selected entries?")
        page.press(ESCAPE)
        page.wait_for(lambda: not page.all_by_role("dialog"), "the dialog to close")

        page.session.execute("document.querySelector('.archives-subbar button').focus();")
        self.tab_to("Create")
        page.press(ENTER)
        page.wait_for_role("heading", "New archive")
        self.tab_to("Add files")
        page.press(ENTER)
        page.wait_for(lambda: "ZIP · 1 sources" in page.text(page.session.find(".create-segment")), "a source")
        self.tab_to("Remove mixed.zip")
        page.press(ENTER)
        page.wait_for(lambda: "ZIP · 0 sources" in page.text(page.session.find(".create-segment")), "no source")


    # Named to run after test_8 and before test_9: "test_91" sorts before "test_9_".

    def test_91_a_broken_archive_after_a_clean_one_clears_the_report_and_says_why(self):
        page = self.page
        for theme in ("light", "dark"):
            self.set_theme(theme)
            page.by_role("button", "Archives").click()
            self.drop([self.clean])
            page.wait_for_role("heading", "clean.zip")
            self.drop([self.broken])
            page.wait_for_role("heading", "Could not open broken.zip")
            text = page.session.execute("return document.querySelector('.inspect-main').innerText;")
            self.assertIn(self.broken_message, text)
            self.assertNotIn("clean.zip", text)
            self.assertFalse(page.session.execute("return !!document.querySelector('.entry-table');"))
            crumb = page.session.execute("return document.querySelector('header').innerText;")
            self.assertIn("broken.zip", crumb)
            self.look(f"archives-broken-{theme}.png")
        self.set_theme("light")

    def test_92_select_all_safe_entries_then_extract_writes_exactly_those(self):
        page = self.page
        shutil.rmtree(os.path.join(self.out, "mixed-extracted"), ignore_errors=True)
        self.open_mixed()
        page.by_role("button", "Flagged · 1").click()
        page.by_role("button", "Select all safe entries").click()
        page.wait_for(lambda: "399 selected" in page.text(page.session.find(".filter-bar")), "399 selected")
        page.by_role("button", "Extract 399 selected…").click()
        page.wait_for_role("dialog", "Extract 399 selected entries?")
        page.by_role("button", "Extract", within="dialog[open]").click()
        page.wait_for_role("group", "Extraction finished")
        destination = os.path.join(self.out, "mixed-extracted")
        self.assertEqual(files_below(destination), set(self.safe_names))
        self.assertFalse(os.path.exists(os.path.join(self.out, "escaped.txt")))
        shutil.rmtree(destination)

    def test_93_the_folder_tree_by_keyboard_in_both_themes(self):
        page = self.page
        for theme in ("light", "dark"):
            self.set_theme(theme)
            page.by_role("button", "Archives").click()
            self.drop([self.nested])
            page.wait_for_role("heading", "nested.zip")
            page.session.execute("document.querySelector('.archive-fingerprint summary').focus();")
            self.tab_to("Tree")
            page.press(ENTER)
            page.wait_for(lambda: self.row_names() == ["a (3 items)", "z.txt"], "the top of the tree")
            self.tab_to("a (3 items)")
            page.press(ENTER)
            page.wait_for(lambda: self.row_names() == ["a (3 items)", "b (2 items)", "one.txt", "z.txt"], "a open")
            self.tab_to("b (2 items)")
            page.press(ENTER)
            page.wait_for(lambda: "two.txt" in self.row_names(), "b open")
            self.assertEqual(
                self.row_names(), ["a (3 items)", "b (2 items)", "c (1 item)", "two.txt", "one.txt", "z.txt"]
            )
            expanded = page.session.execute(
                "return [...document.querySelectorAll('.folder-toggle')].map((b) => b.getAttribute('aria-expanded'));"
            )
            self.assertEqual(expanded, ["true", "true", "false"])
            self.tab_to("Select folder a/b")
            page.press(SPACE)
            page.wait_for(lambda: "2 selected" in page.text(page.session.find(".filter-bar")), "2 selected")
            self.look(f"archives-tree-{theme}.png")
            # Back to the list, which the later tests expect.
            page.session.execute("document.querySelector('.archive-fingerprint summary').focus();")
            self.tab_to("List")
            page.press(ENTER)
            page.wait_for(lambda: "a/b/c/deep.txt" in self.row_names(), "the list")
        self.set_theme("light")


class RealDrops(WindowTestCase):
    """Files dragged from another X client onto the window with the X server's own pointer: the shell's
    real drop path (GTK's drag signals on the web view) and the page's handling of it."""

    @classmethod
    def setUpClass(cls):
        cls.start_display()
        cls.folder = os.path.join(cls.environment.root, "dropped")
        os.makedirs(cls.folder)
        cls.first = os.path.join(cls.folder, "first file.txt")
        cls.second = os.path.join(cls.folder, "second.txt")
        cls.archive = os.path.join(cls.folder, "dropped.zip")
        for path in (cls.first, cls.second):
            with open(path, "w") as file:
                file.write(path)
        write_zip(cls.archive, ["inside.txt"])
        cls.start_application()
        skip_welcome(cls.page)
        cls.page.wait_for_role("button", "Archives")

    def drag_onto_page(self, paths):
        """Starts a drag source offering the paths and drags from it to the middle of the page."""
        source = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)), "drag_source.py"), *paths],
            env=self.environment.variables,
            stdout=subprocess.PIPE,
            text=True,
        )
        try:
            self.assertEqual(source.stdout.readline().strip(), "ready")
            window = self.page.session.window_rect()
            box = self.page.session.execute(
                "const r = document.querySelector('.archives-page').getBoundingClientRect();"
                "return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };"
            )
            x, y = window["x"] + box["x"], window["y"] + box["y"]
            # Each step is an X event; the pauses let the two clients answer the drag protocol.
            steps = ["mousemove", "80", "40", "mousedown", "1", "sleep", "0.3", "mousemove", "100", "60", "sleep", "0.3"]
            steps += ["mousemove", str(x - 20), str(y - 20), "sleep", "0.3", "mousemove", str(x), str(y), "sleep", "0.5"]
            steps += ["mouseup", "1"]
            subprocess.run(["xdotool", *steps], env=self.environment.variables, check=True)
        finally:
            source.terminate()
            source.wait()
            source.stdout.close()

    def drag_until(self, paths, condition, what):
        """Drags the paths onto the page until the condition holds. On a loaded machine the two X clients
        can miss a step of the drag protocol within xdotool's pauses, and the gesture then ends as no
        drop at all: it is made again, as a person would, up to three times."""
        for attempt in range(3):
            self.drag_onto_page(paths)
            try:
                return self.page.wait_for(condition, what, seconds=10)
            except AssertionError:
                if attempt == 2:
                    raise
        return None

    def test_dragged_files_reach_create_and_one_archive_is_inspected(self):
        page = self.page
        page.by_role("button", "Archives").click()
        page.by_role("button", "Create").click()
        page.wait_for_role("heading", "New archive")
        segment = lambda: page.text(page.session.find(".create-segment"))  # noqa: E731
        self.drag_until([self.first, self.second], lambda: "ZIP · 2 sources" in segment(), "the dragged files")
        self.assertIn(self.first, segment())
        self.assertIn(self.second, segment())

        page.by_role("button", "Inspect").click()
        self.drag_until([self.archive], lambda: page.all_by_role("heading", "dropped.zip"), "the dropped archive")


if __name__ == "__main__":
    unittest.main()
