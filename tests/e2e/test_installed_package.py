"""The Linux packages as a user meets them: the per-user installer (scripts/package) installed into an
empty HOME, the installed application started from its own command with an archive to open, its
version in Settings, an update to the next release built by the same script through the update panel
(the installer run passive, the new version started), a package whose signature does not verify
refused, an installation killed half-way leaving the installed version working, and an uninstallation
after which the HOME holds nothing of it.

The packages are the end-to-end build's (they obey WebDriver), made by scripts/test.d/package.sh with an
update channel naming the test update host and a throwaway minisign key. The update host is reached
as a user's system would reach it: scripts/test.d/package.sh runs these tests in a mount namespace of
their own, where this test lays a hosts file naming 127.0.0.1 for the host and a certificate bundle
holding the test server's authority over the system's; the server listens on port 443."""

import base64
import hashlib
import json
import os
import shutil
import subprocess
import unittest
import zipfile

from harness import REPOSITORY, wait_until
from test_update_panel import HOST, UpdateServer
from window_case import WELCOME, WindowTestCase, browse_local_files

PACKAGE = os.environ.get("VELLART_E2E_PACKAGE", "")
NEXT_PACKAGE = os.environ.get("VELLART_E2E_NEXT_PACKAGE", "")
SIGNER = os.environ.get("VELLART_E2E_PACKAGE_SIGNER", "")
IN_OWN_NAMESPACE = os.environ.get("VELLART_E2E_OWN_MOUNTS") == "1"
VERSION = open(os.path.join(REPOSITORY, "VERSION")).read().strip()
NEXT_VERSION = os.environ.get("VELLART_E2E_NEXT_VERSION", "")
SIGNATURE_FAILED = "The update signature or signed version could not be verified."
SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


def version_of(program, environment):
    return subprocess.run([program, "--version"], env=environment, capture_output=True, text=True, check=True).stdout.strip()


def processes_of(binary):
    """The running processes of `binary`."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and os.path.realpath(f"/proc/{entry}/exe") == binary:
                found.append(int(entry))
        except OSError:
            pass
    return found


def files_of(home):
    return sorted(os.path.relpath(os.path.join(folder, name), home)
                  for folder, folders, files in os.walk(home) for name in folders + files)


@unittest.skipUnless(PACKAGE and NEXT_PACKAGE and SIGNER and IN_OWN_NAMESPACE,
                     "needs the packages and a mount namespace of its own (scripts/test.d/package.sh)")
class InstalledPackage(WindowTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_display()
        home = cls.environment.home
        # The user's data folder: the environment names one beside its HOME (XDG_DATA_HOME).
        cls.data = cls.environment.variables["XDG_DATA_HOME"]
        cls.home_before = files_of(cls.environment.root)
        cls.server = UpdateServer(os.path.join(cls.environment.root, "update-server"), port=443)
        cls.addClassCleanup(cls.server.stop)
        cls.trust_the_update_host()
        cls.publish()
        cls.installed = os.path.join(home, ".local/bin/vellart")
        cls.archive = os.path.join(home, "Downloads", "release notes.zip")
        os.makedirs(os.path.dirname(cls.archive))
        with zipfile.ZipFile(cls.archive, "w") as archive:
            archive.writestr("notes.txt", "what changed\n")

    @classmethod
    def trust_the_update_host(cls):
        """What a user's system would have: a name for the host and its authority among the trusted ones."""
        work = cls.environment.root
        with open(os.path.join(work, "hosts"), "w") as file:
            file.write(open("/etc/hosts").read() + f"\n127.0.0.1 {HOST}\n")
        with open(os.path.join(work, "ca-certificates.crt"), "w") as file:
            file.write(open(SYSTEM_BUNDLE).read() + open(os.path.join(cls.server.folder, "ca.pem")).read())
        for laid, over in ((os.path.join(work, "hosts"), "/etc/hosts"), (os.path.join(work, "ca-certificates.crt"), SYSTEM_BUNDLE)):
            subprocess.run(["mount", "--bind", laid, over], check=True)
            cls.addClassCleanup(subprocess.run, ["umount", over], check=False)

    @classmethod
    def publish(cls, signature_of=None):
        """Offers the next release; its signature is that of `signature_of` when given (a mismatch)."""
        name = os.path.basename(NEXT_PACKAGE)
        shutil.copyfile(NEXT_PACKAGE, os.path.join(cls.server.folder, "files", name))
        with open(NEXT_PACKAGE, "rb") as file:
            digest = hashlib.sha256(file.read()).hexdigest()
        signed = signature_of or NEXT_PACKAGE
        signature = os.path.join(cls.environment.root, "offered.minisig")
        subprocess.run(["minisign", "-S", "-s", os.path.join(SIGNER, "key.sec"), "-m", signed, "-x", signature,
                        "-t", f"timestamp:1765700000\tversion:{NEXT_VERSION}"], check=True, capture_output=True)
        with open(signature, "rb") as file:
            encoded = base64.b64encode(file.read()).decode()
        path = f"/vellart/updates/files/{digest}/{name}"
        manifest = {"version": NEXT_VERSION, "url": f"https://{HOST}{path}", "signature": encoded}
        cls.server.set_routes({
            f"/vellart/updates/stable/linux/x86_64/{VERSION}": {"body": json.dumps(manifest)},
            path: {"file": f"files/{name}"},
        })

    def run_installer(self, package, *arguments, extra_path=None):
        environment = dict(self.environment.variables)
        if extra_path:
            environment["PATH"] = extra_path + ":" + environment["PATH"]
        return subprocess.run(["sh", package, *arguments], env=environment, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=300, check=False)

    def open_settings(self):
        self.page.by_role("button", None, within=".sidebar-foot").click()
        self.page.wait_for_role("heading", "Settings")

    def shown_version(self):
        return self.page.session.execute("return document.querySelector('.edition-version')?.textContent ?? '';")

    def update_status(self):
        return self.page.session.execute(
            "return [...document.querySelectorAll('.settings-row')]"
            ".find((row) => row.querySelector('h2').textContent === 'Updates')"
            ".querySelector('[role=status]').textContent;")

    def test_0_a_missing_system_library_is_named_with_its_apt_line_and_nothing_is_installed(self):
        # This machine has every library: ldd, as the installer finds it, reports two of them missing.
        shim = os.path.join(self.environment.root, "missing-libraries")
        os.makedirs(shim)
        with open(os.path.join(shim, "ldd"), "w") as file:
            file.write("#!/bin/sh\n/usr/bin/ldd \"$@\" | sed -e 's#libwebkit2gtk-4.1.so.0 => .*#libwebkit2gtk-4.1.so.0 => not found#'"
                       " -e 's#libsoup-3.0.so.0 => .*#libsoup-3.0.so.0 => not found#'\n")
        os.chmod(os.path.join(shim, "ldd"), 0o755)
        result = self.run_installer(PACKAGE, extra_path=shim)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Install them with: sudo apt install libsoup-3.0-0 libwebkit2gtk-4.1-0", result.stderr)
        self.assertFalse(os.path.lexists(self.installed))
        self.assertFalse(os.path.exists(os.path.join(self.data, "vellart/current")))

    def test_1_installs_without_root_and_the_desktop_knows_it(self):
        result = self.run_installer(PACKAGE)
        self.assertEqual(result.returncode, 0, result.stderr)
        data = self.data
        desktop = os.path.join(data, "applications/com.corvanesystems.vellart.desktop")
        subprocess.run(["desktop-file-validate", desktop], check=True)
        subprocess.run(["appstreamcli", "validate", "--no-net",
                        os.path.join(data, "metainfo/com.corvanesystems.vellart.metainfo.xml")], check=True, capture_output=True)
        with open(desktop) as file:
            entry = file.read()
        self.assertIn(f"Exec={self.installed} %f", entry)
        self.assertIn("MimeType=application/zip;application/x-tar;application/x-compressed-tar;", entry)
        with open(os.path.join(data, "applications/mimeinfo.cache")) as file:
            self.assertIn("application/zip=com.corvanesystems.vellart.desktop", file.read())
        for size in ("48x48", "256x256", "scalable", "symbolic"):
            self.assertTrue(os.listdir(os.path.join(data, "icons/hicolor", size, "apps")), size)
        self.assertEqual(version_of(self.installed, self.environment.variables), f"Vellart {VERSION}")

    def test_2_the_installed_application_opens_the_archive_it_is_given_and_shows_its_version(self):
        self.start_application(binary=self.installed, arguments=[self.archive])
        self.page.wait_for_role("heading", "release notes.zip")
        # The file it was given answers the first start's question: no welcome covers the archive.
        self.assertEqual(self.page.all_by_role("dialog", WELCOME), [])
        self.open_settings()
        self.page.wait_for(lambda: self.shown_version() == VERSION, "the version")
        # The start-up check found the next release through the system's own name and trust.
        self.page.wait_for(lambda: self.update_status() == f"Vellart {NEXT_VERSION} is available.", "the offer")

    def test_3_a_package_whose_signature_does_not_verify_is_refused_and_the_version_runs_on(self):
        # The same version is offered with another file's signature; the installation asks the server again.
        self.publish(signature_of=PACKAGE)
        self.page.by_role("button", "Install update").click()
        self.page.wait_for_role("dialog", f"Install Vellart {NEXT_VERSION}?")
        self.page.by_role("button", "Install and restart", within="dialog").click()
        self.page.wait_for(lambda: self.update_status() == SIGNATURE_FAILED, "the refusal", seconds=60)
        self.assertEqual(self.shown_version(), VERSION)
        self.assertEqual(version_of(self.installed, self.environment.variables), f"Vellart {VERSION}")

    def test_4_the_update_installs_the_next_release_and_starts_it(self):
        self.publish()
        page = self.page
        page.by_role("button", "Check for updates").click()
        page.wait_for(lambda: self.update_status() == f"Vellart {NEXT_VERSION} is available.", "the offer")
        page.by_role("button", "Install update").click()
        page.wait_for_role("dialog", f"Install Vellart {NEXT_VERSION}?")
        page.by_role("button", "Install and restart", within="dialog").click()
        current = os.path.join(self.data, "vellart/current")
        wait_until(lambda: os.path.basename(os.readlink(current)).startswith(NEXT_VERSION + "-"), "the new version in place",
                   attempts=1200)
        # The installer started the new version (without the test's driver): found among the processes.
        new_binary = os.path.realpath(os.path.join(current, "bin/vellart"))
        wait_until(lambda: processes_of(new_binary), "the new version's process", attempts=600)
        for pid in processes_of(new_binary):
            os.kill(pid, 15)
        self.stop_application()
        self.start_application(binary=self.installed)
        # Started without a file and never answered, the welcome asks now.
        browse_local_files(self.page)
        self.open_settings()
        self.page.wait_for(lambda: self.shown_version() == NEXT_VERSION, "the new version")
        self.stop_application()

    def test_5_an_installation_killed_half_way_leaves_the_installed_version_working(self):
        # tar, as the installer finds it, unpacks part of the payload and then ends the installer abruptly.
        shim = os.path.join(self.environment.root, "killing-tar")
        os.makedirs(shim)
        with open(os.path.join(shim, "tar"), "w") as file:
            file.write("#!/bin/sh\n/usr/bin/tar \"$@\" --occurrence=1 bin/vellart 2>/dev/null\nkill -KILL $PPID\n")
        os.chmod(os.path.join(shim, "tar"), 0o755)
        result = self.run_installer(PACKAGE, "--passive", extra_path=shim)
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(version_of(self.installed, self.environment.variables), f"Vellart {NEXT_VERSION}")

    def test_6_uninstalling_leaves_nothing_of_it_in_the_home(self):
        result = self.run_installer(PACKAGE, "--uninstall", "--purge")
        self.assertEqual(result.returncode, 0, result.stderr)
        left = [path for path in files_of(self.environment.root)
                if path not in self.home_before and not path.startswith("update-server")]
        self.assertEqual([path for path in left if "vellart" in path.lower()], [])
        self.assertFalse(os.path.lexists(self.installed))


if __name__ == "__main__":
    unittest.main()
