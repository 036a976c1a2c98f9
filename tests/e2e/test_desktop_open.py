"""Archives opened from the desktop: the application started with a file opens on the Archives page
with that archive inspected, and a second launch with another file hands it to the window already open
(over the environment's own session bus) and ends, instead of opening a second window."""

import os
import subprocess
import unittest
import zipfile

from harness import APPLICATION
from window_case import WindowTestCase


def write_zip(path, names):
    with zipfile.ZipFile(path, "w") as archive:
        for name in names:
            archive.writestr(name, f"contents of {name}\n")


class DesktopOpen(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_display()
        folder = os.path.join(cls.environment.home, "Downloads")
        os.makedirs(folder)
        cls.first = os.path.join(folder, "site backup.zip")
        cls.second = os.path.join(folder, "photos.zip")
        write_zip(cls.first, ["index.html", "style.css"])
        write_zip(cls.second, ["one.jpg"])
        cls.start_application(arguments=[cls.first])

    def test_1_the_file_it_was_started_with_is_inspected(self):
        self.page.wait_for_role("heading", "site backup.zip")
        self.assertIn("index.html", self.page.text(self.page.session.find(".archives-page")))

    def test_2_a_second_launch_hands_its_file_to_the_open_window_and_ends(self):
        self.page.wait_for_role("heading", "site backup.zip")
        second = subprocess.run([APPLICATION, self.second], env=self.environment.variables, capture_output=True,
                                text=True, timeout=60, check=False)
        self.assertEqual(second.returncode, 0, second.stderr)
        # The second launch ended by itself, and its file went to this window.
        self.page.wait_for_role("heading", "photos.zip")


if __name__ == "__main__":
    unittest.main()
