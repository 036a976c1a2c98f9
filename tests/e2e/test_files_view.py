"""The frame and the local Files view in the real application: the welcome, the home folder listed at
start, opening folders, parent and refresh, search, hidden files, the shortcuts, a failing listing,
both themes, and a folder of 100,000 entries."""

import os
import shutil
import unittest

from harness import ARTIFACTS, Application
from page import CONTROL, ENTER, ESCAPE, Page
from webdriver import ELEMENT_KEY
from window_case import WELCOME, WindowTestCase, browse_local_files, display_and_environment
LOCAL = 'section[aria-label="Local files"]'


def row_names(page):
    return page.session.execute(
        "return [...document.querySelectorAll(arguments[0] + ' tbody tr:not(.spacer-row) .name-text')]"
        ".map((cell) => cell.textContent);",
        LOCAL,
    )


def local_text(page):
    return page.session.execute("return document.querySelector(arguments[0]).innerText;", LOCAL)


def fill(folder, names):
    """Creates files (names ending in "/" are folders) in the given folder."""
    for name in names:
        path = os.path.join(folder, name)
        if name.endswith("/"):
            os.makedirs(path)
        else:
            with open(path, "wb") as file:
                file.write(b"x" * (len(name) * 100))


class FilesView(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_display()
        home = cls.environment.home
        fill(home, ["Documents/", "projects/", "Vanishing/", ".secrets", "notes.txt", "Archive.tar.gz"])
        fill(os.path.join(home, "Documents"), ["plan.odt", "budget.ods"])
        fill(os.path.join(home, "projects"), ["vellart/", "readme.md"])
        cls.start_application()

    # The tests of this class share one application run and follow each other in name order.

    def reload(self, script=None, *arguments):
        # Navigating through WebDriver waits for the new page, so no row of the old one is read.
        if script:
            self.page.session.execute(script, *arguments)
        self.page.session.navigate("app://localhost/index.html")

    def list_home(self):
        page = self.page
        page.wait_for(lambda: row_names(page) == ["Documents", "projects", "Vanishing", "Archive.tar.gz", "notes.txt"], "home rows")

    def test_1_welcome_on_first_start(self):
        page = self.page
        page.wait_for_role("dialog", WELCOME)
        self.assertTrue(page.has_focus(page.by_role("button", "Open an archive", within="dialog")))
        page.screenshot(os.path.join(ARTIFACTS, "welcome.png"))
        page.by_role("button", "Browse local files", within="dialog").click()
        page.wait_for(lambda: not page.all_by_role("dialog"), "the welcome to close")
        self.assertEqual(page.session.execute("return localStorage.getItem('vellart.welcome.v1');"), "1")

    def test_2_home_folder_listed_at_start(self):
        page = self.page
        self.list_home()
        home = self.environment.home
        page.by_role("heading", os.path.basename(home), within=LOCAL)
        text = local_text(page)
        self.assertEqual(page.by_role("navigation", "Local path", within=LOCAL).attribute("title"), home)
        self.assertIn("5 items", text)
        self.assertIn("Ready", page.text(page.by_role("status")))
        self.assertIn("Local workspace 0.3.2", page.session.execute("return document.body.innerText;"))
        page.screenshot(os.path.join(ARTIFACTS, "files-light.png"))

    def test_3_welcome_never_again_after_dismissal(self):
        page = self.page
        self.reload()
        self.list_home()
        self.assertEqual(page.all_by_role("dialog"), [])

    def test_4_open_by_double_click_and_enter_then_parent_and_refresh(self):
        page = self.page
        self.list_home()
        page.double_click(page.by_role("button", "Documents", within=LOCAL))
        page.wait_for(lambda: row_names(page) == ["budget.ods", "plan.odt"], "the Documents rows")
        page.by_role("heading", "Documents", within=LOCAL)

        page.by_role("button", "Parent local folder", within=LOCAL).click()
        self.list_home()

        page.session.execute(
            "[...document.querySelectorAll('.name-button')].find((b) => b.title === 'projects').focus();"
        )
        page.press(ENTER)
        page.wait_for(lambda: row_names(page) == ["vellart", "readme.md"], "the projects rows")

        fill(os.path.join(self.environment.home, "projects"), ["added-later.txt"])
        page.by_role("button", "Refresh local files", within=LOCAL).click()
        page.wait_for(lambda: row_names(page) == ["vellart", "added-later.txt", "readme.md"], "the refreshed rows")

        page.by_role("button", "Parent local folder", within=LOCAL).click()
        self.list_home()

    def test_5_search_filters_and_ctrl_f_focuses_the_box(self):
        page = self.page
        self.list_home()
        page.by_role("button", "Settings").click()
        page.wait_for_role("heading", "Settings")
        page.press(CONTROL, "f")
        box = page.wait_for_role("textbox", "Find in both panes")
        page.wait_for(lambda: page.has_focus(box), "the search box to take the focus")
        page.type_text("NOTES")
        page.wait_for(lambda: row_names(page) == ["notes.txt"], "the filtered rows")
        self.assertIn("1 item", local_text(page))
        page.type_text("zzz")
        page.wait_for(lambda: "No matching items." in local_text(page), "the no-match sentence")
        clear = page.by_role("button", "Clear search")
        # The top bar's own size for it, not the shared icon button's.
        self.assertEqual(page.session.execute("return arguments[0].getBoundingClientRect().width;", {ELEMENT_KEY: clear.id}), 28)
        clear.click()
        self.list_home()

    def test_6_ctrl_k_opens_the_connect_dialog(self):
        page = self.page
        self.list_home()
        page.by_role("button", "Documents", within=LOCAL).click()
        page.press(CONTROL, "k")
        dialog = page.wait_for_role("dialog", "Connect to a server")
        self.assertTrue(page.has_focus(page.by_role("textbox", "Host", within="dialog")))
        page.press(ESCAPE)
        page.wait_for(lambda: not page.all_by_role("dialog"), "the dialog to close")
        self.assertTrue(dialog)
        self.assertEqual(page.session.url, "app://localhost/index.html")

    def test_7_failing_listing_shows_the_alert_and_keeps_the_pane(self):
        page = self.page
        self.list_home()
        vanishing = os.path.join(self.environment.home, "Vanishing")
        shutil.rmtree(vanishing)
        self.addCleanup(os.makedirs, vanishing)
        page.double_click(page.by_role("button", "Vanishing", within=LOCAL))
        alert = page.wait_for_role("alert")
        message = f"Cannot open {vanishing}: No such file or directory (os error 2)"
        self.assertEqual(page.text(alert).replace("×", "").strip(), message)
        self.assertIn(message, page.text(page.by_role("status")))
        self.assertEqual(row_names(page), ["Documents", "projects", "Vanishing", "Archive.tar.gz", "notes.txt"])
        page.by_role("button", "Dismiss error").click()
        page.wait_for(lambda: not page.all_by_role("alert"), "the alert to go")

    def test_8_hidden_files_follow_the_stored_preference(self):
        page = self.page
        self.reload("localStorage.setItem('vellart.show-hidden', 'true');")
        page.wait_for(lambda: ".secrets" in row_names(page), "the hidden file")
        self.assertIn("6 items", local_text(page))
        self.reload("localStorage.setItem('vellart.show-hidden', 'false');")
        self.list_home()

    def test_9_both_themes(self):
        page = self.page
        background = "return getComputedStyle(document.body).backgroundColor;"
        for theme, colour in (("light", "rgb(255, 255, 255)"), ("dark", "rgb(26, 26, 26)")):
            self.reload("localStorage.setItem('vellart.theme', arguments[0]);", f'"{theme}"')
            self.list_home()
            page.wait_for(lambda: page.session.execute("return document.documentElement.dataset.theme;") == theme, theme)
            self.assertEqual(page.session.execute(background), colour)
            page.by_role("button", "notes.txt", within=LOCAL).click()
            page.screenshot(os.path.join(ARTIFACTS, f"files-{theme}.png"))
            # The transfer buttons keep the border the Files view gives them over the icon button's none.
            borders = page.session.execute(
                "return [...document.querySelectorAll('.transfer-button')].map((b) => getComputedStyle(b).borderTopColor);"
            )
            self.assertEqual(len(borders), 2)
            self.assertNotIn("rgba(0, 0, 0, 0)", borders)


class LargeFolder(unittest.TestCase):
    def test_a_folder_of_100000_entries_opens_and_scrolls_to_its_end(self):
        with display_and_environment() as environment:
            big = os.path.join(environment.home, "big")
            os.makedirs(big)
            for index in range(100_000):
                open(os.path.join(big, f"entry-{index:06d}.dat"), "wb").close()
            application = Application(environment)
            try:
                page = Page(application.session)
                browse_local_files(page)
                page.wait_for(lambda: row_names(page) == ["big"], "the home rows")
                page.double_click(page.by_role("button", "big", within=LOCAL))
                page.wait_for(lambda: "100000 items" in local_text(page), "the big listing", seconds=60)
                table = page.by_role("grid", within=LOCAL)
                self.assertEqual(table.attribute("aria-rowcount"), "100001")
                drawn = row_names(page)
                self.assertEqual(drawn[0], "entry-000000.dat")
                self.assertLess(len(drawn), 200)
                # The frame that first shows the end of the list shows its rows: they are read in
                # that frame's animation callback, which runs after its scroll event and before it is drawn.
                drawn_in_that_frame = page.session.execute_async(
                    "const done = arguments[arguments.length - 1];"
                    "const s = document.querySelector(arguments[0] + ' .pane-scroll'); s.scrollTop = s.scrollHeight;"
                    "requestAnimationFrame(() => done([...s.querySelectorAll('tbody tr:not(.spacer-row) .name-text')]"
                    ".map((cell) => cell.textContent)));",
                    LOCAL,
                )
                self.assertIn("entry-099999.dat", drawn_in_that_frame)
                page.screenshot(os.path.join(ARTIFACTS, "files-100000.png"))
            finally:
                application.stop()


if __name__ == "__main__":
    unittest.main()
