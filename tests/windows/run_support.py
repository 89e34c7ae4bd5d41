"""Shared pieces of the Wine tests of kestrel's extraction run.

- cabinet(), CabFile, dos_date(), dos_time() (from tests/support's
  cabinets.py): one stored folder, block checksums 0, any name, so hostile
  names reach kestrel unchanged;
- pack() (from package_builder.py): a package from the x86-64 (or i686)
  kestrel.exe through kestrel-pack;
- Run: kestrel under the session's Wine with window_driver.exe beside it,
  both bounded in time; the driver's lines are returned for the test.
  kestrel is started through exit_runner.exe, so its whole exit code is
  seen (the shell sees only the low 8 bits of a Wine program's code).
"""
import os
import shutil
import subprocess
import tempfile

import wineharness as wine
from cabinets import CabFile, cabinet, dos_date, dos_time  # noqa: F401 (the tests use them through this module)
from package_builder import pack  # noqa: F401

RUN_TIMEOUT_S = 240
AFTER_DRIVER_TIMEOUT_S = 90


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def temp_folder():
    """The Windows temporary folder of the session (C:\\windows\\temp)."""
    return os.path.join(wine.drive_c(), "windows", "temp")


def ksv_folders():
    folder = temp_folder()
    if not os.path.isdir(folder):
        return []
    return sorted(n for n in os.listdir(folder) if n.upper().startswith("KSV"))


def clear_ksv_folders():
    for name in ksv_folders():
        path = os.path.join(temp_folder(), name)
        subprocess.run(["chmod", "-R", "u+rwx", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if os.path.isdir(path):
            shutil.rmtree(path, True)
        else:
            os.remove(path)


class Run:
    """kestrel (and optionally the window driver) started side by side.

    The driver starts first and kestrel only once the driver has said
    "ready", so no early status text is missed. on_line(line, driver), when
    given, sees each driver line as it comes (a step "stdin" waits for a
    line written to driver.stdin). A process that outlives its time is
    ended (by its own process id) and the test fails on the timeout.

    kestrel is always started through exit_runner.exe (tests/windows/programs), so code
    is its whole 32-bit exit code (whole_code is accepted for older callers).
    """

    def __init__(self, package, args=(), steps=None, extra_env=None, on_line=None, path_text=None, app=False,
                 whole_code=True):
        """path_text: the package's path as the command line spells it
        (default: its Z: form); app: start it with its path as the
        application name and args alone as the command line."""
        self.package = package
        self.path_text = path_text
        self.app = app
        self.args = list(args)
        self.steps = steps
        self.extra_env = extra_env or {}
        self.on_line = on_line
        self.whole_code = whole_code
        self.code = None
        self.lines = []

    def go(self):
        driver = None
        kestrel = None
        try:
            if self.steps is not None:
                command = wine.wine_command([wine.win32_path("window_driver.exe"), "--timeout", "90000"] + self.steps)
                driver = subprocess.Popen(command, env=wine.env(self.extra_env), stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                driver.stdout.readline()  # "ready"
            path = self.path_text or wine.to_windows(self.package)
            runner = [wine.win32_path("exit_runner.exe")] + (["--app", path] if self.app else [path])
            kestrel = wine.start(runner + self.args, extra_env=self.extra_env, cwd=os.path.dirname(self.package))
            if driver is not None:
                for raw in driver.stdout:
                    line = raw.decode("latin-1").rstrip("\r\n")
                    self.lines.append(line)
                    if self.on_line is not None:
                        self.on_line(line, driver)
                driver.wait(timeout=RUN_TIMEOUT_S)
            # Once the driver is done, kestrel has little left to do.
            out, _ = kestrel.communicate(timeout=RUN_TIMEOUT_S if driver is None else AFTER_DRIVER_TIMEOUT_S)
        finally:
            for process in (driver, kestrel):
                if process is not None and process.poll() is None:
                    process.kill()
                    process.wait()
            if driver is not None:
                driver.stdin.close()
                driver.stdout.close()
        self.code = kestrel.returncode
        for line in out.decode("latin-1").splitlines():
            if line.startswith("exit "):
                self.code = int(line[5:])
        wine.wait_idle(timeout=RUN_TIMEOUT_S)
        return self

    def statuses(self):
        return [line[len("status "):] for line in self.lines if line.startswith("status ")]

    def value(self, tag):
        """The text after "tag" of the first line that starts with it."""
        for line in self.lines:
            if line.startswith(tag):
                return line[len(tag):]
        return None

    def values(self, tag):
        return [line[len(tag):] for line in self.lines if line.startswith(tag)]


def screenshot_at(marker, path):
    """An on_line handler: a screenshot when a line containing marker comes,
    then the driver's "stdin" step is released."""
    taken = []

    def handler(line, driver):
        if marker in line and not taken:
            taken.append(path)
            screenshot(path)
            driver.stdin.write(b"\n")
            driver.stdin.flush()
    return handler


def driver(steps, extra_env=None):
    """Runs window_driver alone (file facts) and returns its lines."""
    result = wine.run([wine.win32_path("window_driver.exe")] + list(steps), extra_env=extra_env,
                      timeout=RUN_TIMEOUT_S)
    return [l for l in result.stdout.decode("latin-1").splitlines() if l != "ready"]


def screenshot(path):
    """The whole screen of the session's display, as PNG (needs imagemagick)."""
    subprocess.run(["import", "-window", "root", path], env=wine.env(), timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return os.path.exists(path)


def artifacts_dir():
    path = os.path.join(os.environ.get("KESTREL_WINE_STATE", tempfile.gettempdir()), "..", "wine-run-artifacts")
    os.makedirs(path, exist_ok=True)
    return os.path.abspath(path)
