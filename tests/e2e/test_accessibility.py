"""Accessibility of the frame, the Files view and the welcome dialog in the real window, in both
themes: axe-core finds no serious or critical violation."""

import os
import unittest

from accessibility import assert_no_serious_axe_violations
from harness import Application, Display, Environment
from page import Page

WELCOME = "What would you like to do first?"


class FrameAccessibility(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display()
        cls.environment = Environment(cls.display)
        home = cls.environment.home
        os.makedirs(os.path.join(home, "Documents"))
        with open(os.path.join(home, "notes.txt"), "w") as file:
            file.write("notes")
        cls.application = Application(cls.environment)
        cls.page = Page(cls.application.session)

    @classmethod
    def tearDownClass(cls):
        try:
            cls.application.stop()
        finally:
            cls.environment.remove()
            cls.display.stop()

    def start_in_theme(self, theme):
        session = self.page.session
        session.execute(
            "localStorage.clear(); localStorage.setItem('vellart.theme', arguments[0]);", f'"{theme}"'
        )
        session.navigate("app://localhost/index.html")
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
