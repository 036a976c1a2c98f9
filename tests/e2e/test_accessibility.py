"""Accessibility of the frame, the Files view and the welcome dialog in the real window, in both
themes: axe-core finds no serious or critical violation."""

import os

from accessibility import assert_no_serious_axe_violations
from window_case import START_PAGE, WELCOME, WindowTestCase


class FrameAccessibility(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_display()
        home = cls.environment.home
        os.makedirs(os.path.join(home, "Documents"))
        with open(os.path.join(home, "notes.txt"), "w") as file:
            file.write("notes")
        cls.start_application()

    def start_in_theme(self, theme):
        session = self.page.session
        session.execute(
            "localStorage.clear(); localStorage.setItem('vellart.theme', arguments[0]);", f'"{theme}"'
        )
        session.navigate(START_PAGE)
        self.page.wait_for(lambda: session.execute("return document.documentElement.dataset.theme;") == theme, theme)

    def test_welcome_frame_and_files_view_in_both_themes(self):
        page = self.page
        for theme in ("light", "dark"):
            with self.subTest(theme=theme):
                self.start_in_theme(theme)
                page.wait_for_role("dialog", WELCOME)
                assert_no_serious_axe_violations(page.session, f"the welcome dialog ({theme})")
                page.by_role("button", "Browse local files", within="dialog").click()
                page.wait_for(lambda: not page.all_by_role("dialog"), "the welcome to close")
                page.wait_for_role("button", "notes.txt")
                page.by_role("button", "notes.txt").click()
                assert_no_serious_axe_violations(page.session, f"the frame and the Files view ({theme})")
