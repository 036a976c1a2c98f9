"""What the window tests set up again and again: a display and private environment of their own, the
application in a WebDriver session, the way past the welcome dialog, and the removal of all of it in
reverse order once the class is done, also when its set-up fails half-way (unittest's class clean-ups)."""

import contextlib
import json
import os
import unittest

from harness import ARTIFACTS, Application, Display, Environment
from page import Page

START_PAGE = "app://localhost/index.html"
WELCOME = "What would you like to do first?"


@contextlib.contextmanager
def display_and_environment():
    """A display and a private environment on it, for a test that starts an application of its own."""
    display = Display()
    try:
        environment = Environment(display)
        try:
            yield environment
        finally:
            environment.remove()
    finally:
        display.stop()


def skip_welcome(page):
    """Loads the page again as after an earlier run, so that the welcome dialog does not open."""
    page.session.execute("localStorage.setItem('vellart.welcome.v1', '1');")
    page.session.navigate(START_PAGE)


def browse_local_files(page):
    """Answers the welcome dialog with "Browse local files"."""
    page.wait_for_role("dialog", WELCOME)
    page.by_role("button", "Browse local files", within="dialog").click()


class WindowTestCase(unittest.TestCase):
    """The tests of one class share one display, environment and application run. `setUpClass` calls
    `start_display`, prepares its files and servers (registering their removal with addClassCleanup),
    then calls `start_application`."""

    application = None

    @classmethod
    def start_display(cls):
        os.makedirs(ARTIFACTS, exist_ok=True)
        cls.environment = cls.enterClassContext(display_and_environment())

    @classmethod
    def start_application(cls, dialog_answers=None, variables=None, **options):
        """Starts the application, or starts it again after `stop_application`. `dialog_answers`: what the
        native dialogs answer; `variables`: more environment; `options`: Application's own."""
        extra = dict(variables or {})
        if dialog_answers is not None:
            extra["VELLART_TEST_DIALOG_ANSWERS"] = json.dumps(dialog_answers)
        cls.application = Application(cls.environment, extra, **options)
        cls.addClassCleanup(cls.stop_application)
        cls.session = cls.application.session
        cls.page = Page(cls.session)

    @classmethod
    def stop_application(cls):
        """Closes the application, cutting off whatever it was doing; nothing when none runs."""
        application, cls.application = cls.application, None
        if application:
            application.stop()
