"""The real program on a private desktop of its own.

Each test script starts here with the path of the program. It gets an X
server with a window manager, a session bus with the accessibility bus, and
where it asks for them an input method (fcitx5 with Mozc) or a Wayland
compositor (weston), all private to the run, and reads the program's windows
as a screen reader does, through AT-SPI.

A run has three layers, each a process:

- the launcher checks what the run needs (a missing tool skips it), makes
  its work folder and, as root, an unprivileged user where the run asks for
  one;
- the reaper runs, as root, in a PID namespace of its own when it can
  (unshare), so that everything the run starts ends with it even when the
  test is killed; it starts the body and ends whatever the body left;
- the body, as that user or as whoever runs the test, starts the desktop
  and the program and makes the checks.

Every process of a run carries VARNOKU_DESKTOP_RUN in its environment, and
the reaper ends each process that still has it when the body is done.
"""

import importlib.util
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
IME_USER = "varnoku-ime"
RUN_MARK = "VARNOKU_DESKTOP_RUN"
# The body's own bound, under CTest's timeout for the test.
BODY_SECONDS = 90
TWIPS_PER_PIXEL = 15


class Skip(Exception):
    """The run cannot happen on this machine; the message says why."""


class Failed(Exception):
    """A step the rest of the run depends on did not happen."""


def log(message):
    print(message, flush=True)


# --- launcher and reaper -------------------------------------------------


def main(body, *, commands=(), modules=(), unprivileged=False, helpers=()):
    """Runs body(desktop, checks) on a private desktop; exits with the result.

    commands and modules name what the run needs; without one of them the
    run is skipped. unprivileged runs the body as a user other than root.
    helpers name programs of the build that the test takes after PROGRAM,
    in this order (the body finds them as desktop.helpers[name]); one that
    is not built skips the run."""
    args = sys.argv[1:]
    if args[:1] == ["--reaper"]:
        sys.exit(_reap(args[1], args[2], args[3], args[4:]))
    if args[:1] == ["--body"]:
        sys.exit(_run_body(body, args[1], args[2], dict(zip(helpers, args[3:]))))
    if len(args) != 1 + len(helpers):
        names = "".join(f" {name.upper().replace(' ', '_')}" for name in helpers)
        print(f"usage: {sys.argv[0]} PROGRAM{names}", file=sys.stderr)
        sys.exit(2)
    program = os.path.abspath(args[0])
    helper_paths = [os.path.abspath(path) for path in args[1:]]
    try:
        _check_needs(program, commands, modules)
        for name, path in zip(helpers, helper_paths):
            if not os.access(path, os.X_OK):
                raise Skip(f"the {name} for the tests is not built: {path}")
        user = _ensure_user() if unprivileged and os.geteuid() == 0 else ""
    except Skip as reason:
        print(f"SKIP: {reason}", flush=True)
        sys.exit(SKIP)

    if os.geteuid() == 0 and not os.path.isdir("/tmp/.X11-unix"):
        # The X servers' socket folder, as the system makes it: an X server
        # run as another user could not make it right.
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        os.chmod("/tmp/.X11-unix", 0o1777)
    work = tempfile.mkdtemp(prefix="varnoku-desktop-")
    os.chmod(work, 0o755)
    try:
        reaper = [sys.executable, os.path.abspath(sys.argv[0]), "--reaper", work, program, user,
                  *helper_paths]
        if os.geteuid() == 0 and _namespaces_work():
            # --kill-child ends the namespace's first process, and with it
            # every process in the namespace, when unshare itself ends.
            reaper = ["unshare", "--pid", "--fork", "--kill-child", "--mount-proc"] + reaper
        status = subprocess.call(reaper)
    finally:
        _end_marked(work)
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(status)


def _check_needs(program, commands, modules):
    if sys.platform != "linux":
        raise Skip("these tests drive a Linux desktop")
    if not os.access(program, os.X_OK):
        raise Skip(f"{program} is not built")
    missing = [c for c in commands if shutil.which(c) is None]
    for module in modules:
        # Looked for, not imported: pyatspi connects to the buses on import.
        if importlib.util.find_spec(module) is None:
            missing.append(f"the module {module} for {sys.executable}")
    if missing:
        raise Skip("not installed: " + ", ".join(missing) + " (scripts/test installs them)")


def _ensure_user():
    """The unprivileged user for programs that refuse to run as root."""
    import pwd

    try:
        pwd.getpwnam(IME_USER)
        return IME_USER
    except KeyError:
        pass
    if shutil.which("useradd") is None:
        raise Skip(f"running as root and cannot create the user {IME_USER}: no useradd")
    result = subprocess.run(
        ["useradd", "--system", "--user-group", "--no-create-home",
         "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin", IME_USER],
        capture_output=True, text=True)
    try:
        pwd.getpwnam(IME_USER)
    except KeyError:
        # Another run may have been creating it at the same moment.
        raise Skip(f"cannot create the user {IME_USER}: {result.stderr.strip()}") from None
    return IME_USER


def _namespaces_work():
    try:
        return subprocess.run(
            ["unshare", "--pid", "--fork", "--kill-child", "--mount-proc", "true"],
            capture_output=True, timeout=10).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def _reap(work, program, user, helper_paths):
    """Runs the body as user (or as ourselves) and ends what it left."""
    for folder in ("home", "run", "prog", "logs"):
        os.makedirs(os.path.join(work, folder), exist_ok=True)
    os.chmod(os.path.join(work, "run"), 0o700)
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "LANG": "C.UTF-8",
        # Nothing of the run lands in the source tree.
        "PYTHONDONTWRITEBYTECODE": "1",
        "HOME": os.path.join(work, "home"),
        "XDG_RUNTIME_DIR": os.path.join(work, "run"),
        "XDG_CONFIG_HOME": os.path.join(work, "home", ".config"),
        "XDG_CACHE_HOME": os.path.join(work, "home", ".cache"),
        "XDG_DATA_HOME": os.path.join(work, "home", ".local", "share"),
        RUN_MARK: work,
    }
    # A sanitizer build is run with the options its run was given (where to
    # find the leak suppressions, stop at the first fault).
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    credentials = {}
    if user:
        import pwd

        entry = pwd.getpwnam(user)
        for root, folders, files in os.walk(work):
            for name in [root] + [os.path.join(root, n) for n in folders + files]:
                os.chown(name, entry.pw_uid, entry.pw_gid)
        credentials = {"user": entry.pw_uid, "group": entry.pw_gid, "extra_groups": []}
    body = subprocess.Popen(
        [sys.executable, os.path.abspath(sys.argv[0]), "--body", work, program, *helper_paths],
        env=env, **credentials)
    try:
        status = body.wait(timeout=BODY_SECONDS)
    except subprocess.TimeoutExpired:
        log(f"FAIL: the test did not finish within {BODY_SECONDS} s")
        body.kill()
        body.wait()
        status = 1
    finally:
        _end_marked(work)
    return status


def _marked_processes(work):
    mark = f"{RUN_MARK}={work}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if mark in environ.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            pass
    return found


def _end_marked(work):
    """Ends every process of this run that is still there, by its id."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        pids = _marked_processes(work)
        if not pids:
            return
        for pid in pids:
            try:
                os.kill(pid, sig)
            except OSError:
                pass
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and _marked_processes(work):
            time.sleep(0.1)


# --- the body --------------------------------------------------------------


def _run_body(body, work, program, helpers):
    checks = Checks()
    desktop = Desktop(work, program, helpers)
    try:
        body(desktop, checks)
    except Skip as reason:
        print(f"SKIP: {reason}", flush=True)
        return SKIP
    except Failed as failure:
        checks.fail(str(failure))
    except Exception as error:  # an error in the test itself, or a timeout
        import traceback

        traceback.print_exc()
        checks.fail(f"{type(error).__name__}: {error}")
    finally:
        if checks.failures:
            desktop.show_logs()
        desktop.close()
    return checks.report()


class Checks:
    """Soft checks: each failure is printed and counted, the run goes on."""

    def __init__(self):
        self.passed = 0
        self.failures = []

    def fail(self, message):
        self.failures.append(message)
        log(f"FAIL: {message}")

    def check(self, condition, message):
        if condition:
            self.passed += 1
            log(f"ok: {message}")
        else:
            self.fail(message)
        return condition

    def equal(self, actual, expected, message):
        if actual == expected:
            return self.check(True, message)
        self.fail(f"{message}: expected {expected!r}, got {actual!r}")
        return False

    def report(self):
        log(f"{self.passed} passed, {len(self.failures)} failed")
        return 1 if self.failures else 0


def wait_for(probe, timeout=20, interval=0.2):
    """Calls probe until it returns something true; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


class Desktop:
    """The private desktop of one run and the program on it."""

    def __init__(self, work, program, helpers=None):
        self.work = work
        self.program_source = program
        self.helpers = helpers or {}
        self.program_dir = os.path.join(work, "prog")
        self.logs = os.path.join(work, "logs")
        self.env = dict(os.environ)
        self._processes = []  # (name, Popen), stopped in reverse order
        self._atspi = None

    # -- processes

    def spawn(self, name, argv, env=None, **options):
        """Starts a process whose output goes to logs/NAME.log."""
        output = open(os.path.join(self.logs, f"{name}.log"), "ab")
        process = subprocess.Popen(
            argv, env=env or self.env, stdin=subprocess.DEVNULL,
            stdout=output, stderr=subprocess.STDOUT, **options)
        output.close()
        self._processes.append((name, process))
        return process

    def adopt(self, name, process):
        """Has close() end a process the test started in its own way."""
        self._processes.append((name, process))

    def run(self, argv, timeout=30, env=None, check=True):
        """Runs a short command and returns its standard output."""
        result = subprocess.run(argv, env=env or self.env, capture_output=True,
                                text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise Failed(f"{' '.join(argv)} failed ({result.returncode}): {result.stderr.strip()}")
        return result.stdout

    def stop(self, process, timeout=10):
        """Ends one started process: SIGTERM, then SIGKILL."""
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self._processes = [(n, p) for n, p in self._processes if p is not process]

    def close(self):
        for _, process in reversed(list(self._processes)):
            self.stop(process, timeout=5)

    def log_text(self, name):
        try:
            with open(os.path.join(self.logs, f"{name}.log"), encoding="utf-8",
                      errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def show_logs(self, lines=25):
        for name in sorted(os.listdir(self.logs)):
            text = self.log_text(name[:-4]).splitlines()[-lines:]
            if text:
                log(f"--- last lines of {name}")
                for line in text:
                    log(f"    {line}")

    # -- X11

    def start_x(self, width=1600, height=1000, window_manager=None):
        """Xvfb on a free display number, and openbox on it; or instead the
        window manager window_manager (an argv), which prints "ready" once
        it manages the display."""
        read_end, write_end = os.pipe()
        self.spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                            f"{width}x{height}x24", "-nolisten", "tcp"],
                   pass_fds=(write_end,))
        os.close(write_end)
        # Xvfb writes the number and then the line end; closing the pipe
        # before the line end would make it give up.
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 1)
            if ready:
                chunk = os.read(read_end, 64)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        number = number.decode().strip() if number.endswith(b"\n") else ""
        if not number:
            raise Failed("Xvfb did not start")
        self.env["DISPLAY"] = f":{number}"
        if window_manager is not None:
            name = f"window-manager-{number}"
            manager = self.spawn(name, window_manager)
            if not wait_for(lambda: "ready" in self.log_text(name) or manager.poll() is not None):
                raise Failed("the window manager did not start")
            if manager.poll() is not None:
                raise Failed(f"the window manager ended: {self.log_text(name)}")
            return
        self.spawn("openbox", ["openbox"])
        if not wait_for(lambda: "window id" in self.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)):
            raise Failed("openbox did not take over the display")

    def xdotool(self, *args):
        return self.run(["xdotool", *args]).strip()

    def x_window(self, title, timeout=30):
        """The X window of the program titled exactly title."""
        found = wait_for(lambda: self.run(
            ["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
            check=False).split(), timeout)
        if not found:
            raise Failed(f"no window titled {title} appeared on the X server")
        return found[0]

    def client_origin(self, window):
        """Top left corner of a window's client area on the screen, in pixels."""
        info = self.run(["xwininfo", "-id", window])
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])

    def click_twips(self, window, left, top, width, height, scale=1.0):
        """Clicks the middle of a control placed at these twips in window."""
        x = round((left + width / 2) / TWIPS_PER_PIXEL * scale)
        y = round((top + height / 2) / TWIPS_PER_PIXEL * scale)
        self.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")

    def close_by_user(self, window, program, attempts=12):
        """Alt+F4 through the window manager until the program ends.

        A window just mapped may not take the key yet, so the close is
        repeated while the program runs."""
        for _ in range(attempts):
            self.run(["xdotool", "windowactivate", "--sync", window, "key",
                      "--clearmodifiers", "alt+F4"], check=False)
            try:
                return program.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        raise Failed("the program did not end after Alt+F4 on its main window")

    # -- session bus, accessibility bus

    def start_session_bus(self):
        """A private session bus with the accessibility bus already up, so a
        program started later finds it at once."""
        address = os.path.join(self.env["XDG_RUNTIME_DIR"], "bus")
        self.spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            f"--address=unix:path={address}"])
        if not wait_for(lambda: os.path.exists(address), 20):
            raise Failed("the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={address}"
        self.env.pop("DBUS_SYSTEM_BUS_ADDRESS", None)
        self.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                  "/org/a11y/bus", "org.a11y.Bus.GetAddress"])

    def atspi(self):
        """The AT-SPI client of this process (pyatspi, on the private bus)."""
        if self._atspi is None:
            # libatspi finds the buses through the environment when it loads.
            os.environ.clear()
            os.environ.update(self.env)
            import pyatspi

            self._atspi = pyatspi
        return self._atspi

    def application(self, name="varnoku", timeout=30):
        """The program as AT-SPI shows it, once it shows both windows."""
        pyatspi = self.atspi()

        def probe():
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and app.name == name and app.childCount >= 2:
                    return app
            return None

        app = wait_for(probe, timeout, 0.5)
        if app is None:
            raise Failed(f"AT-SPI shows no application {name} with two windows")
        return app

    # -- input method

    def write_input_method_profile(self):
        config = os.path.join(self.env["XDG_CONFIG_HOME"], "fcitx5")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "profile"), "w") as f:
            f.write("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=mozc\n\n"
                    "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                    "[Groups/0/Items/1]\nName=mozc\nLayout=\n\n"
                    "[GroupOrder]\n0=Default\n")
        # Every new input context starts with Mozc on, and all windows share
        # one state, as on a desktop where the user has switched it on once.
        with open(os.path.join(config, "config"), "w") as f:
            f.write("[Behavior]\nActiveByDefault=True\nShareInputState=All\n")

    def start_input_method(self):
        """fcitx5 with Mozc, on the X display and the session bus."""
        self.write_input_method_profile()
        self.spawn("fcitx5", ["fcitx5", "--disable=all",
                              "--enable=dbus,dbusfrontend,xcb,keyboard,mozc",
                              "--verbose=default=4"])
        # fcitx5-remote answers once fcitx5 serves its controller on the bus.
        if not wait_for(lambda: subprocess.run(
                ["fcitx5-remote"], env=self.env, capture_output=True,
                timeout=30).returncode == 0, 30, 0.5):
            raise Failed("fcitx5 did not come up on the session bus")
        self.env.update(QT_IM_MODULE="fcitx", XMODIFIERS="@im=fcitx")

    def current_input_method(self):
        return self.run(["fcitx5-remote", "-n"], check=False).strip()

    # -- the program

    def start_program(self, ini=None, env=None, name="program"):
        """A copy of the program in a folder of the run, so its settings
        file lands there; ini, when given, is written beside it first."""
        program = self.install_program()
        if ini is not None:
            with open(self.ini_path(), "wb") as f:
                f.write(ini.encode("cp932"))
        environment = dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        environment.update(env or {})
        return self.spawn(name, [program], env=environment, cwd=self.work)

    def install_program(self):
        """The program's copy in the run's folder, made on first use."""
        program = os.path.join(self.program_dir, "varnoku")
        if not os.path.exists(program):
            shutil.copy2(self.program_source, program)
        return program

    def ini_path(self):
        return os.path.join(self.program_dir, "varnoku.ini")

    def ini_values(self):
        """The settings file's key lines as (key, value) pairs, in order."""
        with open(self.ini_path(), "rb") as f:
            text = f.read().decode("cp932")
        pairs = []
        for line in text.replace("\r\n", "\n").split("\n"):
            key, equals, value = line.partition("=")
            if equals:
                pairs.append((key.strip(), value.strip()))
        return pairs


# --- AT-SPI reading ------------------------------------------------------------


class Node:
    """One accessible object as a screen reader reads it, read afresh."""

    def __init__(self, accessible):
        self.accessible = accessible
        accessible.clearCache()
        self.role = accessible.getRoleName()
        self.name = accessible.name
        self.states = {_state_name(s) for s in accessible.getState().getStates()}
        self.text = None
        try:
            text = accessible.queryText()
            self.text = text.getText(0, -1)
        except NotImplementedError:
            pass
        self.actions = []
        try:
            action = accessible.queryAction()
            self.actions = [action.getName(i) for i in range(action.nActions)]
        except NotImplementedError:
            pass

    def children(self):
        return [Node(child) for child in self.accessible if child is not None]

    def descendants(self):
        found = []
        for child in self.children():
            found.append(child)
            found.extend(child.descendants())
        return found

    def find(self, role=None, name=None):
        """The first descendant with this role and name, or None."""
        for node in self.descendants():
            if (role is None or node.role == role) and (name is None or node.name == name):
                return node
        return None

    def do_action(self, name):
        action = self.accessible.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == name:
                return action.doAction(i)
        raise Failed(f"{self} has no action {name}")

    def refreshed(self):
        return Node(self.accessible)

    def __repr__(self):
        return f"<{self.role} {self.name!r}>"


def _state_name(state):
    import pyatspi

    return pyatspi.stateToString(state)


def window(app, title):
    """The program's top-level window with this title, as a Node."""
    for child in app:
        if child is not None and child.name == title:
            return Node(child)
    raise Failed(f"AT-SPI shows no window titled {title}")
