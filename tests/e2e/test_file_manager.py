"""The Files view as a file manager, in the real window against a real sshd: the page's own menu (and no
web-view menu), several rows chosen with Ctrl+click and uploaded as one batch, sorting, a typed absolute path outside
the server's home, a remote folder created, renamed and deleted with what it holds counted, a walk with
the keyboard alone with the focus checked after each step, axe on every new menu and dialog in both
themes, and screenshots of both themes and of the window's minimum size."""

import os
import shutil
import subprocess
import tempfile

from accessibility import assert_no_serious_axe_violations
from harness import ARTIFACTS
from page import ARROW_DOWN, ARROW_UP, BACKSPACE, CONTROL, ENTER, ESCAPE, F10, SHIFT, TAB
from sshd import Account, SshServer
from webdriver import ELEMENT_KEY
from window_case import WindowTestCase, skip_welcome

LOCAL = 'section[aria-label="Local files"]'
REMOTE = 'section[aria-label="Remote files"]'

# What the focused element is, as a person would say it: the grid with its current row, or a control.
FOCUS_SCRIPT = """
const active = document.activeElement;
if (!active || active === document.body) return 'body';
if (active.getAttribute('role') === 'grid') {
  const id = active.getAttribute('aria-activedescendant');
  const row = id ? document.getElementById(id) : null;
  return 'grid ' + active.getAttribute('aria-label') + ': ' + (row ? row.querySelector('.name-text').textContent : '');
}
return (active.getAttribute('role') || active.tagName.toLowerCase()) + ' ' +
  (active.getAttribute('aria-label') || active.textContent.trim());
"""


def write(path, size):
    with open(path, "wb") as file:
        file.write(b"v" * size)


class FileManager(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = SshServer()
        cls.addClassCleanup(cls.server.remove)
        cls.homes = tempfile.mkdtemp(prefix="vellart-e2e-homes-")
        cls.addClassCleanup(shutil.rmtree, cls.homes, ignore_errors=True)
        os.chmod(cls.homes, 0o755)
        cls.account = Account(cls.homes, "files-e2e-secret")
        cls.addClassCleanup(cls.account.remove)
        # A folder outside the account's home, which the parent button alone once could not reach.
        cls.outside = os.path.join(cls.homes, "shared-area")
        os.makedirs(cls.outside)
        write(os.path.join(cls.outside, "outside-marker.txt"), 10)
        os.chmod(cls.outside, 0o755)
        write(os.path.join(cls.account.home, "welcome.txt"), 20)
        shutil.chown(os.path.join(cls.account.home, "welcome.txt"), cls.account.name, cls.account.name)
        cls.server.start()
        cls.start_display()
        home = cls.environment.home
        os.makedirs(os.path.join(home, "Docs"))
        write(os.path.join(home, "Docs", "inner.txt"), 5)
        for name, size in (("alpha.txt", 3000), ("bravo.txt", 100), ("charlie.txt", 2000), ("delta.txt", 50)):
            write(os.path.join(home, name), size)
        cls.start_application()
        skip_welcome(cls.page)

    # Helpers

    def run_script(self, script, *arguments):
        return self.page.session.execute(script, *arguments)

    def focus(self):
        return self.run_script(FOCUS_SCRIPT)

    def names(self, pane):
        return self.run_script(
            "return [...document.querySelectorAll(arguments[0] + ' tbody tr:not(.spacer-row) .name-text')]"
            ".map((cell) => cell.textContent);",
            pane,
        )

    def chosen(self, pane):
        return self.run_script(
            "return [...document.querySelectorAll(arguments[0] + ' tbody tr[aria-selected=true] .name-text')]"
            ".map((cell) => cell.textContent);",
            pane,
        )

    def row(self, pane, name):
        return self.page.wait_for_role("button", name, within=pane)

    def click(self, element, button=0, modifiers=()):
        """A click with the modifier keys held from before the press until after the release."""
        keys = list(modifiers)
        pointer = [
            {"type": "pointerMove", "origin": {ELEMENT_KEY: element.id}, "x": 0, "y": 0},
            {"type": "pointerDown", "button": button},
            {"type": "pointerUp", "button": button},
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

    def menu_items(self):
        return self.run_script(
            "return [...document.querySelectorAll('[role=menu] [role=menuitem]')]"
            ".map((item) => item.textContent + (item.getAttribute('aria-disabled') ? ' (off)' : ''));"
        )

    def choose_in_menu(self, label):
        self.page.wait_for_role("menuitem", label).click()

    def dialog_title(self):
        return self.run_script("return document.querySelector('dialog[open] h2')?.textContent ?? null;")

    def fill_dialog(self, text):
        self.run_script("const input = document.querySelector('dialog[open] input'); input.focus(); input.select();")
        self.page.type_text(text)

    def connect(self):
        page = self.page
        page.wait_for_role("button", "Quick Connect").click()
        page.wait_for_role("dialog", "Connect to a server")
        for label, text in (("Host", "127.0.0.1"), ("Username", self.account.name), ("Port", str(self.server.port))):
            self.run_script(
                "const label = [...document.querySelectorAll('dialog label')].find((l) => l.textContent.trim().startsWith(arguments[0]));"
                "const input = label.control ?? label.querySelector('input'); input.focus(); input.select();",
                label,
            )
            page.type_text(text)
        self.run_script("[...document.querySelectorAll('dialog input[type=radio]')].find((r) => r.value === 'password').click();")
        page.wait_for(lambda: self.run_script("return !!document.getElementById('connect-password');"), "the password field")
        self.run_script("document.getElementById('connect-password').focus();")
        page.type_text(self.account.password)
        page.by_role("button", "Connect", within="dialog").click()
        # A server seen for the first time asks for trust; a pinned one connects at once.
        page.wait_for(lambda: self.dialog_title() in (None, "Verify this server"), "the trust step")
        if self.dialog_title() == "Verify this server":
            self.run_script("document.querySelector('dialog input[type=checkbox]').click();")
            page.wait_for_role("button", "Trust and connect", within="dialog").click()
        page.wait_for(lambda: self.dialog_title() is None, "the connection")
        home = os.path.realpath(self.account.home)
        try:
            page.wait_for(
                lambda: page.by_role("navigation", "Remote path", within=REMOTE).attribute("title") == home,
                "the server's home by its absolute path",
            )
        except AssertionError as failure:
            log = self.run_script("return document.body.innerText;")
            raise AssertionError(f"{failure}; the window shows: {log!r}") from None

    # The tests share one application run and follow each other in name order.

    def test_1_a_right_click_gives_the_page_menu_and_no_reload(self):
        page = self.page
        page.wait_for(lambda: "alpha.txt" in self.names(LOCAL), "the home rows")
        self.click(self.row(LOCAL, "alpha.txt"), button=2)
        menu = page.wait_for_role("menu", "Local files item actions")
        self.assertEqual(self.menu_items(), ["Open", "Upload (off)", "Rename", "Delete", "New folder", "Copy path", "Refresh"])
        self.assertNotIn("Reload", self.run_script("return document.body.innerText;"))
        self.assertEqual(self.focus(), "menuitem Open")
        assert_no_serious_axe_violations(page.session, "the row menu")
        page.screenshot(os.path.join(ARTIFACTS, "file-menu-light.png"))
        page.press(ESCAPE)
        page.wait_for(lambda: not page.all_by_role("menu"), "the menu to close")
        self.assertEqual(self.focus(), "grid Local files list: alpha.txt")
        del menu

        # The empty area below the rows has the folder's menu.
        self.run_script(
            "const s = document.querySelector(arguments[0] + ' .pane-scroll'); const box = s.getBoundingClientRect();"
            "s.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, clientX: box.left + 20, clientY: box.bottom - 10}));",
            LOCAL,
        )
        page.wait_for_role("menu", "Local files folder actions")
        self.assertEqual(self.menu_items(), ["New folder", "Copy path", "Refresh"])
        page.press(ESCAPE)

    def test_2_sorting_by_size_both_ways_folders_first(self):
        page = self.page
        heading = self.run_script("return document.querySelector(arguments[0] + ' th.col-size');", LOCAL)
        size = page.session.element_from(heading)
        page.by_role("button", "Size", within=LOCAL).click()
        page.wait_for(lambda: size.attribute("aria-sort") == "ascending", "ascending")
        self.assertEqual(self.names(LOCAL), ["Docs", "delta.txt", "bravo.txt", "charlie.txt", "alpha.txt"])
        page.by_role("button", "Size", within=LOCAL).click()
        page.wait_for(lambda: size.attribute("aria-sort") == "descending", "descending")
        self.assertEqual(self.names(LOCAL), ["Docs", "alpha.txt", "charlie.txt", "bravo.txt", "delta.txt"])
        # Remembered: the next start shows the same order.
        page.session.navigate("app://localhost/index.html")
        page.wait_for(lambda: self.names(LOCAL) == ["Docs", "alpha.txt", "charlie.txt", "bravo.txt", "delta.txt"], "the kept order")
        page.by_role("button", "Size", within=LOCAL).click()
        page.wait_for(lambda: self.names(LOCAL)[1] == "alpha.txt" and "none" == page.session.element_from(
            self.run_script("return document.querySelector(arguments[0] + ' th.col-size');", LOCAL)).attribute("aria-sort"),
            "the listing's order")

    def test_3_the_keyboard_alone_walks_the_local_pane(self):
        page = self.page
        page.wait_for(lambda: "alpha.txt" in self.names(LOCAL), "the home rows")
        self.run_script("document.activeElement?.blur();")
        seen = []
        for _ in range(40):
            page.press(TAB)
            seen.append(self.focus())
            if seen[-1].startswith("grid Local files list"):
                break
        self.assertTrue(seen[-1].startswith("grid Local files list"), seen)
        # one Tab stop for all the rows
        self.assertFalse(any(step.startswith("button alpha") for step in seen), seen)

        page.press(ARROW_DOWN)
        self.assertEqual(self.focus(), "grid Local files list: alpha.txt")
        page.press(ARROW_UP)
        self.assertEqual(self.focus(), "grid Local files list: Docs")
        page.press(ENTER)
        page.wait_for(lambda: self.names(LOCAL) == ["inner.txt"], "the Docs rows")
        self.assertEqual(self.focus(), "grid Local files list: inner.txt")
        page.press(BACKSPACE)
        page.wait_for(lambda: "alpha.txt" in self.names(LOCAL), "the home rows again")
        # back where it came from
        page.wait_for(lambda: self.focus() == "grid Local files list: Docs", "the folder it came from")
        page.press(CONTROL, "a")
        self.assertEqual(len(self.chosen(LOCAL)), 5)
        self.assertIn("5 selected", self.run_script("return document.querySelector(arguments[0] + ' .pane-footer').innerText;", LOCAL))
        page.press(ESCAPE)
        self.assertEqual(self.chosen(LOCAL), [])
        page.press(ARROW_DOWN)
        page.press(SHIFT, F10)
        page.wait_for_role("menu", "Local files item actions")
        self.assertEqual(self.focus(), "menuitem Open")
        page.press("r")
        self.assertEqual(self.focus(), "menuitem Rename")
        page.press(ENTER)
        page.wait_for(lambda: self.dialog_title() == "Rename", "the rename dialog")
        self.assertEqual(self.focus(), "input ")
        assert_no_serious_axe_violations(page.session, "the rename dialog")
        page.press(ESCAPE)
        page.wait_for(lambda: self.dialog_title() is None, "the dialog to close")
        self.assertEqual(self.focus(), "grid Local files list: alpha.txt")

    def test_4_three_files_chosen_with_ctrl_click_upload_as_one_batch(self):
        page = self.page
        self.connect()
        self.click(self.row(LOCAL, "alpha.txt"))
        self.click(self.row(LOCAL, "charlie.txt"), modifiers=(CONTROL,))
        self.click(self.row(LOCAL, "delta.txt"), modifiers=(CONTROL,))
        self.assertEqual(sorted(self.chosen(LOCAL)), ["alpha.txt", "charlie.txt", "delta.txt"])
        self.assertIn("3 local items selected · 4.9 KB", self.run_script("return document.querySelector('.selected-strip').innerText;"))
        page.by_role("button", "Upload selected local file").click()
        # One confirmation for the three, and one job that carries them.
        page.wait_for(lambda: (self.dialog_title() or "").startswith("Upload 3 items (4.9 KB) to "), "the batch dialog")
        page.by_role("button", "Add to queue", within="dialog").click()
        page.wait_for(lambda: self.jobs() == ["3 files"], "one job of three files")
        # the dialog's opener went with the Files view; the focus did not fall to the document
        page.wait_for(lambda: self.focus() != "body", "the focus in the Transfers view")
        for name in ("alpha.txt", "charlie.txt", "delta.txt"):
            page.wait_for(lambda: os.path.exists(os.path.join(self.account.home, name)), f"{name} on the server", 60)

    def jobs(self):
        return self.run_script("return [...document.querySelectorAll('.transfer-card .transfer-name')].map((n) => n.textContent);")

    def test_5_a_typed_absolute_path_outside_home_is_listed_and_a_wrong_one_said_inline(self):
        page = self.page
        page.by_role("button", "Files").click()
        page.wait_for_role("button", "Type a remote path", within=REMOTE).click()
        field = page.wait_for_role("textbox", "Remote folder path", within=REMOTE)
        self.assertTrue(page.has_focus(field))
        self.run_script("arguments[0].focus(); arguments[0].select();", {ELEMENT_KEY: field.id})
        page.type_text("/nowhere/at/all")
        page.press(ENTER)
        alert = page.wait_for_role("alert", within=REMOTE)
        self.assertIn("remote list failed", page.text(alert))
        self.assertIn("welcome.txt", self.names(REMOTE))
        # The field is read-only while a listing runs; the refused one ends a moment after its message shows.
        page.wait_for(lambda: field.attribute("readonly") is None, "the path field editable again")
        self.run_script("arguments[0].focus(); arguments[0].select();", {ELEMENT_KEY: field.id})
        page.type_text(self.outside + "/")
        page.press(ENTER)
        page.wait_for(lambda: self.names(REMOTE) == ["outside-marker.txt"], "the folder outside home")
        self.assertEqual(page.by_role("navigation", "Remote path", within=REMOTE).attribute("title"), self.outside)
        page.by_role("button", "/", within=REMOTE).click()
        page.wait_for(lambda: "tmp" in self.names(REMOTE), "the server's root")
        page.by_role("button", "Parent remote folder", within=REMOTE)
        self.assertEqual(page.by_role("button", "Parent remote folder", within=REMOTE).attribute("disabled"), "true")

    def test_6_a_remote_folder_is_created_renamed_and_deleted_with_its_two_files_counted(self):
        page = self.page
        home = os.path.realpath(self.account.home)
        page.wait_for_role("button", "Type a remote path", within=REMOTE).click()
        field = page.wait_for_role("textbox", "Remote folder path", within=REMOTE)
        page.wait_for(lambda: field.attribute("readonly") is None, "the path field editable")
        self.run_script("document.activeElement.select();")
        page.type_text(home)
        page.press(ENTER)
        page.wait_for(lambda: "welcome.txt" in self.names(REMOTE), "the home rows")

        self.run_script(
            "const s = document.querySelector(arguments[0] + ' .pane-scroll'); const box = s.getBoundingClientRect();"
            "s.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, clientX: box.left + 20, clientY: box.bottom - 10}));",
            REMOTE,
        )
        page.wait_for_role("menu", "Remote files folder actions")
        self.choose_in_menu("New folder")
        page.wait_for(lambda: self.dialog_title() == "New folder on the server", "the new folder dialog")
        assert_no_serious_axe_violations(page.session, "the new folder dialog")
        self.fill_dialog("site")
        page.press(ENTER)
        page.wait_for(lambda: os.path.isdir(os.path.join(home, "site")), "the folder on the server")
        page.wait_for(lambda: self.chosen(REMOTE) == ["site"], "the new folder chosen")
        for name in ("index.html", "style.css"):
            write(os.path.join(home, "site", name), 40)

        self.click(self.row(REMOTE, "site"), button=2)
        page.wait_for_role("menu", "Remote files item actions")
        self.choose_in_menu("Rename")
        page.wait_for(lambda: self.dialog_title() == "Rename", "the rename dialog")
        self.fill_dialog("welcome.txt")
        page.press(ENTER)
        alert = page.wait_for_role("alert", within="dialog")
        self.assertEqual(page.text(alert), f'An item named "welcome.txt" already exists in "{home}".')
        self.fill_dialog("site-old")
        page.press(ENTER)
        page.wait_for(lambda: os.path.isdir(os.path.join(home, "site-old")), "the renamed folder")
        page.wait_for(lambda: self.chosen(REMOTE) == ["site-old"], "the renamed folder chosen")

        self.click(self.row(REMOTE, "site-old"), button=2)
        page.wait_for_role("menu", "Remote files item actions")
        self.choose_in_menu("Delete")
        page.wait_for(lambda: self.dialog_title() == "Delete this item?", "the delete dialog")
        text = self.run_script("return document.querySelector('dialog[open]').innerText;")
        self.assertIn("The folder holds 2 files (80 B)", text)
        self.assertEqual(self.focus(), "button Cancel")
        assert_no_serious_axe_violations(page.session, "the delete dialog")
        page.screenshot(os.path.join(ARTIFACTS, "file-delete-light.png"))
        page.by_role("button", "Delete", within="dialog").click()
        page.wait_for(lambda: not os.path.exists(os.path.join(home, "site-old")), "the folder gone from the server")
        page.wait_for(lambda: "site-old" not in self.names(REMOTE), "the folder gone from the pane")

    def test_7_both_themes_and_the_minimum_window(self):
        page = self.page
        self.run_script("localStorage.setItem('vellart.theme', '\"dark\"');")
        page.session.navigate("app://localhost/index.html")
        page.wait_for(lambda: "alpha.txt" in self.names(LOCAL), "the home rows")
        self.click(self.row(LOCAL, "alpha.txt"), button=2)
        page.wait_for_role("menu", "Local files item actions")
        assert_no_serious_axe_violations(page.session, "the row menu, dark")
        page.screenshot(os.path.join(ARTIFACTS, "file-menu-dark.png"))
        page.press(ESCAPE)
        self.click(self.row(LOCAL, "alpha.txt"), button=2)
        self.choose_in_menu("Delete")
        page.wait_for(lambda: self.dialog_title() == "Delete this item?", "the delete dialog")
        assert_no_serious_axe_violations(page.session, "the delete dialog, dark")
        page.by_role("button", "Cancel", within="dialog").click()
        self.click(self.row(LOCAL, "alpha.txt"), button=2)
        self.choose_in_menu("Rename")
        page.wait_for(lambda: self.dialog_title() == "Rename", "the rename dialog")
        assert_no_serious_axe_violations(page.session, "the rename dialog, dark")
        page.screenshot(os.path.join(ARTIFACTS, "file-rename-dark.png"))
        page.press(ESCAPE)
        self.run_script("localStorage.setItem('vellart.theme', '\"light\"');")
        page.session.navigate("app://localhost/index.html")
        page.wait_for(lambda: "alpha.txt" in self.names(LOCAL), "the home rows")

        page.session.set_window_rect(980, 680)
        page.wait_for(lambda: self.run_script("return window.innerWidth;") <= 980, "the minimum size")
        page.screenshot(os.path.join(ARTIFACTS, "files-minimum-size.png"))
        clipped = self.run_script(
            "return [...document.querySelectorAll('.file-table td.size-cell, .file-table td.col-modified, .file-table th')]"
            ".filter((cell) => cell.offsetWidth > 0 && cell.scrollWidth > cell.clientWidth).map((cell) => cell.textContent);"
        )
        self.assertEqual(clipped, [])
        dock, view = self.run_script(
            "return [document.querySelector('.queue-dock')?.getBoundingClientRect().height ?? 0,"
            " document.querySelector('.files-view').getBoundingClientRect().height];"
        )
        self.assertLessEqual(dock, view / 3)
        page.session.set_window_rect(1320, 820)

    def test_8_files_dropped_from_the_desktop_onto_the_remote_pane_upload_into_its_folder(self):
        page = self.page
        self.connect()
        dropped = os.path.join(self.environment.root, "from-desktop.txt")
        write(dropped, 321)
        remote_copy = os.path.join(self.account.home, "from-desktop.txt")
        for attempt in range(3):
            self.drag_onto_remote_pane([dropped])
            try:
                page.wait_for(lambda: self.dialog_title() is not None, "the transfer dialog", seconds=10)
                break
            except AssertionError:
                # On a loaded machine the two X clients can miss a step of the drag protocol.
                if attempt == 2:
                    raise
        self.assertIn("from-desktop.txt", self.run_script("return document.querySelector('dialog[open]').innerText;"))
        page.by_role("button", "Add to queue", within="dialog").click()
        page.wait_for(lambda: os.path.exists(remote_copy), "the dropped file on the server", 60)

    def drag_onto_remote_pane(self, paths):
        """A drag from another X client, made with the X server's own pointer, onto the remote rows."""
        source = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)), "drag_source.py"), *paths],
            env=self.environment.variables,
            stdout=subprocess.PIPE,
            text=True,
        )
        try:
            self.assertEqual(source.stdout.readline().strip(), "ready")
            window = self.page.session.window_rect()
            box = self.run_script(
                "const r = document.querySelector(arguments[0] + ' .pane-scroll').getBoundingClientRect();"
                "return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };",
                REMOTE,
            )
            x, y = window["x"] + box["x"], window["y"] + box["y"]
            steps = ["mousemove", "80", "40", "mousedown", "1", "sleep", "0.3", "mousemove", "100", "60", "sleep", "0.3"]
            steps += ["mousemove", str(x - 20), str(y - 20), "sleep", "0.3", "mousemove", str(x), str(y), "sleep", "0.5"]
            steps += ["mouseup", "1"]
            subprocess.run(["xdotool", *steps], env=self.environment.variables, check=True)
        finally:
            source.terminate()
            source.wait()
            source.stdout.close()
