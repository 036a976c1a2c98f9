"""The update panel in the real application against a local update server: a build whose compiled-in
updater configuration names the test update host and a minisign key made for that build
(scripts/test.d/e2e-update.sh), routed to tests/servers/update_https_server.py with its throwaway
certificate authority. The start-up check, the sidebar badge, a failing check, an installation held
while it downloads, and "Install and restart" launching the test installer and ending the application."""

import base64
import hashlib
import json
import os
import subprocess
import unittest

from accessibility import assert_no_serious_axe_violations
from harness import ARTIFACTS, REPOSITORY, automation_binary, wait_until
from window_case import WindowTestCase, browse_local_files

UPDATE_APP = automation_binary(os.environ["VELLART_E2E_UPDATE_APP"]) if os.environ.get("VELLART_E2E_UPDATE_APP") else ""
SIGNER = os.environ.get("VELLART_E2E_UPDATE_SIGNER", "")
HOST = "updates.vellart.test"
ENDPOINT = "/vellart/updates/stable/linux/x86_64/0.3.2"
VERSION = "0.4.0"
PACKAGE = "vellart-installer.run"
CHECK_FAILED = "Couldn’t check for updates. Check your connection and try again."
INTERRUPTED = "The download was interrupted. Try again."
BLOCKED = "Finish pending file operations before installing."
ESCAPE = "\ue00c"


class UpdateServer:
    """tests/servers/update_https_server.py in a folder of its own; answers come from routes.json."""

    def __init__(self, folder, port=None):
        self.folder = folder
        os.makedirs(os.path.join(folder, "files"))
        script = os.path.join(REPOSITORY, "tests/servers/update_https_server.py")
        command = ["/usr/bin/python3", script, folder, HOST, *([str(port)] if port else [])]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("PORT "):
            self.process.kill()
            raise RuntimeError("the update server did not start")
        self.port = int(line.split()[1])

    def set_routes(self, routes):
        with open(os.path.join(self.folder, "routes.json.tmp"), "w") as file:
            json.dump(routes, file)
        os.replace(os.path.join(self.folder, "routes.json.tmp"), os.path.join(self.folder, "routes.json"))

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


def installer_script(record):
    """A test installer: it writes the path it was started from and its arguments, one a line."""
    return f"#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '{record}.tmp' && mv '{record}.tmp' '{record}'\n".encode()


@unittest.skipUnless(UPDATE_APP and SIGNER, "needs the update test build (scripts/test.d/e2e-update.sh)")
class UpdatePanel(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_display()
        root = cls.environment.root
        cls.server = UpdateServer(os.path.join(root, "update-server"))
        cls.addClassCleanup(cls.server.stop)
        cls.record = os.path.join(root, "installer-arguments")
        cls.temporary = os.path.join(root, "tmp")
        os.makedirs(cls.temporary)
        cls.package_path = cls.publish(installer_script(cls.record))
        cls.offer()
        cls.start_application(
            variables={
                "VELLART_TEST_UPDATE_CONNECT_TO": f"{HOST}:443:127.0.0.1:{cls.server.port}",
                "VELLART_TEST_UPDATE_CA_FILE": os.path.join(cls.server.folder, "ca.pem"),
                # The installer's package is written under the system's temporary folder: the test's own.
                "TMPDIR": cls.temporary,
                # The update host is reached through the local server only, never through a proxy.
                "no_proxy": "*",
                "NO_PROXY": "*",
            },
            binary=UPDATE_APP,
        )
        browse_local_files(cls.page)

    @classmethod
    def stop_application(cls):
        try:
            super().stop_application()
        except Exception:  # the application may have ended itself by installing; its driver is stopped
            pass

    @classmethod
    def publish(cls, package):
        """Stores the package and signs it for VERSION; returns its path on the server."""
        path = os.path.join(cls.server.folder, "files", PACKAGE)
        with open(path, "wb") as file:
            file.write(package)
        signature = path + ".minisig"
        subprocess.run(
            ["minisign", "-S", "-s", os.path.join(SIGNER, "key.sec"), "-m", path, "-x", signature,
             "-t", f"timestamp:1765700000\tversion:{VERSION}"],
            check=True, capture_output=True,
        )
        with open(signature, "rb") as file:
            cls.signature = base64.b64encode(file.read()).decode()
        return f"/vellart/updates/files/{hashlib.sha256(package).hexdigest()}/{PACKAGE}"

    @classmethod
    def offer(cls, package_route=None, endpoint_route=None):
        manifest = {"version": VERSION, "url": f"https://{HOST}{cls.package_path}", "signature": cls.signature}
        cls.server.set_routes({
            ENDPOINT: endpoint_route or {"body": json.dumps(manifest)},
            cls.package_path: package_route or {"file": f"files/{PACKAGE}"},
        })

    # The tests of this class share one application run and follow each other in name order; the last
    # one installs, which ends the application.

    def open_settings(self):
        self.page.by_role("button", None, within=".sidebar-foot").click()
        self.page.wait_for_role("heading", "Settings")

    def update_status(self):
        return self.page.session.execute(
            "return [...document.querySelectorAll('.settings-row')]"
            ".find((row) => row.querySelector('h2').textContent === 'Updates')"
            ".querySelector('[role=status]').textContent;"
        )

    def badge(self):
        return self.page.session.execute(
            "return [...document.querySelectorAll('.sidebar .badge')].map((badge) => badge.textContent);"
        )

    def set_theme(self, theme):
        self.page.by_role("button", theme.capitalize(), within=".settings-page").click()
        self.page.wait_for(lambda: self.page.session.execute("return document.documentElement.dataset.theme;") == theme, theme)

    def shoot(self, name):
        for theme in ("light", "dark"):
            self.set_theme(theme)
            self.page.screenshot(os.path.join(ARTIFACTS, f"update-{name}-{theme}.png"))
            assert_no_serious_axe_violations(self.page.session, f"the update panel, {name} ({theme})")
        self.set_theme("light")

    def install_button(self):
        found = self.page.all_by_role("button", "Install update")
        return found[0] if found else None

    def test_1_the_start_up_check_offers_the_update_and_lights_the_badge(self):
        page = self.page
        page.wait_for(lambda: self.badge() == ["Update available"], "the badge")
        self.open_settings()
        self.assertEqual(self.update_status(), f"Vellart {VERSION} is available.")
        self.assertIsNone(self.install_button().attribute("disabled"))
        self.assertEqual(page.all_by_role("button", BLOCKED), [])
        self.shoot("available")

        for theme in ("light", "dark"):
            self.set_theme(theme)
            self.install_button().click()
            dialog = page.wait_for_role("dialog", f"Install Vellart {VERSION}?")
            self.assertIn("Vellart will verify the signed update, install it and restart.", page.text(dialog))
            page.screenshot(os.path.join(ARTIFACTS, f"update-dialog-{theme}.png"))
            assert_no_serious_axe_violations(page.session, f"the install dialog ({theme})")
            page.by_role("button", "Later", within="dialog").click()
            page.wait_for(lambda: not page.all_by_role("dialog"), "the dialog to close")
        self.set_theme("light")

    def test_2_a_check_the_server_refuses_shows_the_message_and_clears_the_offer(self):
        page = self.page
        self.open_settings()
        self.offer(endpoint_route={"status": 500, "body": "no"})
        page.by_role("button", "Check for updates").click()
        page.wait_for(lambda: self.update_status() == CHECK_FAILED, "the check's message")
        self.assertEqual(self.badge(), [])
        self.assertIsNone(self.install_button())
        self.assertIsNone(page.by_role("button", "Check for updates").attribute("disabled"))
        self.shoot("failed")

        self.offer(endpoint_route={"status": 204, "body": ""})
        page.by_role("button", "Check for updates").click()
        page.wait_for(lambda: self.update_status() == "You’re up to date.", "up to date")
        self.shoot("up-to-date")

        self.offer()
        page.by_role("button", "Check for updates").click()
        page.wait_for(lambda: self.badge() == ["Update available"], "the badge again")
        self.assertEqual(self.update_status(), f"Vellart {VERSION} is available.")

    def test_3_an_installation_cannot_be_left_while_it_downloads(self):
        page = self.page
        self.open_settings()
        release = os.path.join(self.server.folder, "release-download")
        self.offer(package_route={"file": f"files/{PACKAGE}", "stall": True, "until": "release-download"})
        self.addCleanup(self.offer)
        self.install_button().click()
        page.wait_for_role("dialog", f"Install Vellart {VERSION}?")
        page.by_role("button", "Install and restart", within="dialog").click()
        page.wait_for(lambda: "Verifying and installing…" in page.text(page.by_role("dialog")), "the installing line")
        self.assertEqual(self.update_status(), "Verifying and installing the update…")
        self.assertEqual(page.by_role("button", "Later", within="dialog").attribute("disabled"), "true")
        page.press(ESCAPE)
        page.by_role("button", "Close dialog", within="dialog").click()
        self.assertEqual(len(page.all_by_role("dialog")), 1)
        for theme in ("light", "dark"):
            page.session.execute("document.documentElement.dataset.theme = arguments[0];"
                                 "document.querySelector('.app').dataset.theme = arguments[0];", theme)
            page.screenshot(os.path.join(ARTIFACTS, f"update-installing-{theme}.png"))
            assert_no_serious_axe_violations(page.session, f"the install dialog while installing ({theme})")
        page.session.execute("document.documentElement.dataset.theme = 'light';"
                             "document.querySelector('.app').dataset.theme = 'light';")

        open(release, "w").close()
        page.wait_for(lambda: not page.all_by_role("dialog"), "the dialog to close", seconds=60)
        os.remove(release)
        self.assertEqual(self.update_status(), INTERRUPTED)
        self.assertIsNone(self.install_button().attribute("disabled"))

    def test_9_install_and_restart_launches_the_installer_and_ends_the_application(self):
        page = self.page
        self.open_settings()
        self.install_button().click()
        page.wait_for_role("dialog", f"Install Vellart {VERSION}?")
        app_pids = [pid for pid in self.application.application_pids() if os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(UPDATE_APP)]
        self.assertEqual(len(app_pids), 1)
        page.by_role("button", "Install and restart", within="dialog").click()

        wait_until(lambda: os.path.exists(self.record), "the installer's record", attempts=1200)
        with open(self.record) as file:
            started_as, *arguments = file.read().splitlines()
        self.assertEqual(arguments, ["--passive"])
        self.assertTrue(started_as.startswith(self.temporary + "/"), started_as)
        wait_until(lambda: not os.path.exists(f"/proc/{app_pids[0]}") or _is_zombie(app_pids[0]), "the application to end")


def _is_zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as file:
            return file.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


if __name__ == "__main__":
    unittest.main()
