"""The Settings view in the real application, built without an update host: the update panel's status
line, the appearance (applied at once and kept across a restart), hidden files in the Files view, a
bookmarked folder added twice, the edition's version and the fonts' licence texts, used with the
keyboard alone."""

import json
import os
import subprocess
import unittest

from accessibility import assert_no_serious_axe_violations
from harness import APPLICATION, ARTIFACTS, REPOSITORY
from window_case import WindowTestCase, browse_local_files

VELLART_CMD = os.environ.get("VELLART_E2E_CMD", os.path.join(os.path.dirname(APPLICATION), "vellart-cmd"))
UNAVAILABLE = "This build of Vellart has no update channel. Install a release package to receive updates."
LOCAL = 'section[aria-label="Local files"]'
UPDATES = "Updates"
FONT_PACKAGES = {
    "Figtree": "ui/node_modules/@fontsource-variable/figtree/LICENSE",
    "JetBrains Mono": "ui/node_modules/@fontsource-variable/jetbrains-mono/LICENSE",
}
BACKGROUND = {"light": "rgb(255, 255, 255)", "dark": "rgb(26, 26, 26)"}
TAB = "\ue004"
SPACE = "\ue00d"
ENTER = "\ue007"


def row_names(page):
    return page.session.execute(
        "return [...document.querySelectorAll(arguments[0] + ' tbody tr:not(.spacer-row) .name-text')]"
        ".map((cell) => cell.textContent);",
        LOCAL,
    )


class SettingsView(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_display()
        home = cls.environment.home
        cls.pictures = os.path.join(home, "Pictures")
        os.makedirs(cls.pictures)
        for name in (".hidden-note", "visible.txt"):
            with open(os.path.join(home, name), "w") as file:
                file.write(name)
        cls.start()
        browse_local_files(cls.page)

    @classmethod
    def start(cls):
        cls.start_application(dialog_answers={"shell:choose_folder": cls.pictures})

    # The tests of this class share one application run (restarted by the theme test) and follow each
    # other in name order.

    def open_settings(self):
        page = self.page
        page.wait_for_role("button", "Settings", within=".sidebar-foot").click()
        page.wait_for_role("heading", "Settings")

    def update_status(self):
        return self.page.session.execute(
            "return [...document.querySelectorAll('.settings-row')]"
            ".find((row) => row.querySelector('h2').textContent === 'Updates')"
            ".querySelector('[role=status]').textContent;"
        )

    def stored_places(self):
        return json.loads(self.page.session.execute("return localStorage.getItem('vellart.connected-locations.v1') ?? '[]';"))

    def focused(self):
        """The focused control's accessible name as the page gives it, and whether it draws the focus ring."""
        return self.page.session.execute(
            "const element = document.activeElement;"
            "const style = getComputedStyle(element);"
            "return [element.getAttribute('aria-label') || element.textContent.trim(),"
            "  style.outlineStyle === 'solid' && style.outlineWidth === '2px'];"
        )

    def theme_colours(self):
        return self.page.session.execute(
            "return [document.documentElement.dataset.theme, getComputedStyle(document.body).backgroundColor,"
            " getComputedStyle(document.querySelector('.settings-page')).color];"
        )

    def test_1_without_an_update_host_the_panel_says_so_and_can_check_again(self):
        page = self.page
        self.open_settings()
        page.wait_for(lambda: self.update_status() == UNAVAILABLE, "the updater's message")
        check = page.by_role("button", "Check for updates")
        self.assertIsNone(check.attribute("disabled"))
        self.assertEqual(page.all_by_role("button", "Install update"), [])
        check.click()
        page.wait_for(lambda: self.update_status() == UNAVAILABLE, "the message again")
        self.assertEqual(page.all_by_role("button", "Update available"), [])
        page.screenshot(os.path.join(ARTIFACTS, "settings-no-updater-light.png"))

    def test_2_the_edition_shows_the_version_of_the_command_runner(self):
        version = subprocess.run([VELLART_CMD, "--version"], capture_output=True, text=True, check=True).stdout.strip()
        self.assertRegex(version, r"^\d+\.\d+\.\d+")
        edition = self.page.by_role("region", "Vellart Free")
        self.page.wait_for(lambda: self.page.text(edition).strip().split("\n")[-1] == version, "the version")

    def test_3_show_hidden_files_brings_dot_entries_into_the_files_view(self):
        page = self.page
        page.by_role("button", "Files", within="nav").click()
        page.wait_for(lambda: row_names(page) == ["Pictures", "visible.txt"], "the home rows")
        self.open_settings()
        box = page.by_role("checkbox", "Show hidden files")
        box.click()
        page.by_role("button", "Files", within="nav").click()
        page.wait_for(lambda: row_names(page) == ["Pictures", ".hidden-note", "visible.txt"], "the hidden file")
        self.open_settings()
        page.by_role("checkbox", "Show hidden files").click()
        page.by_role("button", "Files", within="nav").click()
        page.wait_for(lambda: row_names(page) == ["Pictures", "visible.txt"], "the hidden file to go")

    def test_4_a_folder_added_twice_is_bookmarked_once(self):
        page = self.page
        self.open_settings()
        stored_ids = lambda: [place["id"] for place in self.stored_places()]
        page.by_role("button", "Add folder").click()
        page.wait_for(lambda: len(stored_ids()) == 1, "the first bookmark")
        first = stored_ids()
        # Adding the same folder again replaces its bookmark with a new one, last in the list.
        page.by_role("button", "Add folder").click()
        page.wait_for(lambda: stored_ids() != first, "the second bookmark")
        places = page.session.execute(
            "return [...document.querySelectorAll('.place-row')].map((row) => row.querySelector('.place-path').textContent);"
        )
        self.assertEqual(places, [self.pictures])
        self.assertEqual(len(page.all_by_role("button", "Pictures", within=".sidebar")), 1)
        self.assertEqual([place["path"] for place in self.stored_places()], [self.pictures])

    def test_5_dark_and_light_apply_at_once_and_survive_a_restart(self):
        page = self.page
        for theme in ("dark", "light"):
            self.open_settings()
            page.by_role("button", theme.capitalize()).click()
            # At once: the same script turn that reads the colours follows the click's redraw.
            self.assertEqual(self.theme_colours()[:2], [theme, BACKGROUND[theme]])
            self.assertEqual(page.by_role("button", theme.capitalize()).attribute("aria-pressed"), "true")
            page.screenshot(os.path.join(ARTIFACTS, f"settings-{theme}.png"))

            type(self).stop_application()
            type(self).start()
            page = self.page
            self.open_settings()
            page.wait_for(lambda: self.theme_colours()[:2] == [theme, BACKGROUND[theme]], f"{theme} after the restart")
            self.assertEqual(page.by_role("button", theme.capitalize()).attribute("aria-pressed"), "true")

    def test_6_the_font_licences_are_the_packages_own_texts_in_full(self):
        page = self.page
        self.open_settings()
        page.session.execute("document.querySelector('.font-licences summary').click();")
        shown = page.session.execute(
            "const details = document.querySelector('.font-licences');"
            "const notice = (family) => [...details.querySelectorAll('section')]"
            "  .find((section) => section.querySelector('h3').textContent === family).querySelector('pre').textContent;"
            "return { figtree: notice('Figtree'), mono: notice('JetBrains Mono'),"
            "  licence: details.querySelector(':scope > pre').textContent, open: details.open };"
        )
        self.assertTrue(shown["open"])
        for family, key in (("Figtree", "figtree"), ("JetBrains Mono", "mono")):
            with open(os.path.join(REPOSITORY, FONT_PACKAGES[family]), encoding="utf-8") as file:
                self.assertEqual(shown[key] + shown["licence"], file.read(), family)
        self.assertIn("SIL OPEN FONT LICENSE Version 1.1", shown["licence"])
        self.assertTrue(shown["licence"].endswith("OTHER DEALINGS IN THE FONT SOFTWARE.\n"))
        page.screenshot(os.path.join(ARTIFACTS, "settings-licences-light.png"))
        page.session.execute("document.querySelector('.font-licences').open = false;")

    def test_7_every_control_is_reachable_and_usable_with_the_keyboard(self):
        page = self.page
        self.open_settings()
        page.session.execute("document.querySelector('.sidebar-foot .nav-button').focus();")
        reached = []
        for _ in range(12):
            page.press(TAB)
            name, ring = self.focused()
            self.assertTrue(ring, f"{name} shows no focus ring")
            reached.append(name)
            if name == "Dark":
                page.press(SPACE)
                page.wait_for(lambda: self.theme_colours()[:2] == ["dark", BACKGROUND["dark"]], "dark by the keyboard")
            if name == "Show hidden files":
                page.press(SPACE)
                page.wait_for(lambda: page.session.execute("return document.activeElement.checked;"), "the box ticked")
            if name == "Keep modification times":
                page.press(SPACE)
                page.wait_for(lambda: not page.session.execute("return document.activeElement.checked;"), "the box cleared")
            if name == "Font licenses":
                page.press(ENTER)
                page.wait_for(lambda: page.session.execute("return document.querySelector('.font-licences').open;"), "the licences")
                break
        self.assertEqual(
            reached,
            [
                "Quick Connect",
                "Check for updates",
                "System",
                "Light",
                "Dark",
                "Show hidden files",
                "Keep modification times",
                "Add folder",
                "Remove",
                "Font licenses",
            ],
        )
        self.assertEqual(page.session.execute("return localStorage.getItem('vellart.show-hidden');"), "true")
        self.assertEqual(page.session.execute("return localStorage.getItem('vellart.keep-times');"), "false")
        page.screenshot(os.path.join(ARTIFACTS, "settings-keyboard-dark.png"))

    def test_8_no_serious_accessibility_violation_in_either_theme(self):
        page = self.page
        self.open_settings()
        page.session.execute("document.querySelector('.font-licences').open = true;")
        for theme in ("light", "dark"):
            with self.subTest(theme=theme):
                page.by_role("button", theme.capitalize(), within=".settings-page").click()
                page.wait_for(lambda: self.theme_colours()[0] == theme, theme)
                assert_no_serious_axe_violations(page.session, f"the Settings view ({theme})")


if __name__ == "__main__":
    unittest.main()
