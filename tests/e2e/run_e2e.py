#!/usr/bin/env python3
"""End-to-end runs of the real program on a real X server, driven only the way
a person drives it: keys and clicks. Each step leaves a screenshot in the
artifacts folder.

usage: run_e2e.py BIN_DIR ARTIFACTS_DIR [scenario...]
"""

import base64
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop, Failure, require_tools, wait_for  # noqa: E402
from service import Service  # noqa: E402

MAIN = (463, 350)
LOGIN = (315, 144)
INTRO = (634, 391)
REGISTRATION = (458, 273)
SETTINGS = (396, 319)

# Client coordinates of the controls used, from the windows' fixed layouts.
INTRO_SIGN_IN = (463, 371)          # "Вход"
INTRO_REGISTER = (565, 371)         # "Регистрация"
REGISTRATION_REGISTER = (400, 31)   # "Регистрация"
MAIN_SETTINGS = (398, 324)          # SpeedButton6
SETTINGS_INTERVAL = (58, 80)        # Edit1 on "Основные настройки"
SETTINGS_JOURNAL_TAB = (222, 20)    # "Журнал"
SETTINGS_JOURNAL_BOX = (46, 47)     # CheckBox8
SETTINGS_JOURNAL_PATH = (139, 89)   # Edit_log
SETTINGS_OK = (348, 44)             # "ОК"


def read_cp1251(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("cp1251")
    except FileNotFoundError:
        return ""


class Run:
    """One start of the program with a home of its own."""

    def __init__(self, desktop, bin_dir, service, name):
        self.desktop = desktop
        self.home = tempfile.mkdtemp(prefix=f"halvecor-e2e-{name}-")
        self.temp = os.path.join(self.home, "tmp")
        os.makedirs(self.temp)
        env = dict(desktop.env)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "TEMP": self.temp,
            "HALVECOR_SERVICE_HOST": service.host,
            "HALVECOR_SERVICE_SCHEME": "http",
        })
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.proc = subprocess.Popen([os.path.join(bin_dir, "halvecor")], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @property
    def message_log(self):
        return os.path.join(self.temp, "messages.log")

    @property
    def settings_file(self):
        return os.path.join(self.home, ".config", "Halvecor", "settings.json")

    def finish(self, timeout=20):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Failure("the program did not end")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def sign_in(d, login, password, shot):
    w = d.window("Вход", LOGIN)
    d.activate(w)
    d.type(w, login)
    d.key(w, "Tab")
    d.type(w, password)
    d.screenshot(shot)
    d.key(w, "Return")
    return w


def main_window(d, timeout=20.0):
    return d.window("Halvecor", MAIN, timeout)


def message_boxes(d):
    """Visible boxes captioned with the application title (not the main window)."""
    return [w for w in d.windows("Halvecor") if d.geometry(w)[2:] != MAIN]


def signed_in(d, bin_dir, service, name, login, password):
    """A fresh start through the intro and sign-in windows up to the main window."""
    run = Run(d, bin_dir, service, name)
    try:
        intro = d.window("Знакомство", INTRO)
        d.click(intro, *INTRO_SIGN_IN)
        login_window = sign_in(d, login, password, f"{name}-sign-in")
        d.gone(login_window)
        main = main_window(d)
        service.wait_for_request("CheckAcc")
        return run, main
    except BaseException:
        run.kill()
        raise


def set_interval(d, main, seconds):
    """The polling interval typed into the settings window and confirmed."""
    d.click(main, *MAIN_SETTINGS)
    settings = d.window("Настройки", SETTINGS)
    d.click(settings, *SETTINGS_INTERVAL)
    d.key(settings, "ctrl+a")
    d.type(settings, str(seconds))
    return settings


def close_main(d, run, main):
    d.key(main, "alt+F4")
    if run.finish() != 0:
        raise Failure("exit code is not 0")


def answer_boxes(d, most=20):
    """OK on each open box, newest first, as a person clears a pile of them."""
    for _ in range(most):
        boxes = message_boxes(d)
        if not boxes:
            return
        d.key(boxes[-1], "Return")
        time.sleep(0.2)


def first_start(d, bin_dir, service):
    """Intro alone, then sign-in, then the main window; a signal arrives and is logged."""
    service.admin("add-user", "anna", "Parol-1", "--balance", "12.50", "--account", "7700123")
    service.admin("publish", "EURUSD: ПОКУПКА по 1.0850\nСтоп-лосс 1.0810, тейк-профит 1.0930")
    run = Run(d, bin_dir, service, "first")
    try:
        intro = d.window("Знакомство", INTRO)
        if d.windows("Вход") or [w for w in d.windows("Halvecor")]:
            raise Failure("the intro window must be on the screen alone")
        d.screenshot("first-start-intro")
        d.click(intro, *INTRO_SIGN_IN)
        d.gone(intro)
        login = sign_in(d, "anna", "Parol-1", "first-start-sign-in")
        d.gone(login)
        main = main_window(d)
        service.wait_for_request("CheckAcc")
        d.screenshot("first-start-main-window")
        # A fresh store polls every 30 s from id 0: the signal published
        # before the start arrives on the first tick.
        wait_for("the signal in the message log",
                 lambda: "ПОКУПКА по 1.0850" in read_cp1251(run.message_log), timeout=45)
        d.screenshot("first-start-signal")
        raw = open(run.message_log, "rb").read()
        expected = "EURUSD: ПОКУПКА по 1.0850\r\nСтоп-лосс 1.0810, тейк-профит 1.0930\r\n"
        if raw != expected.encode("cp1251"):
            raise Failure(f"message log holds {raw!r}")
        settings = open(run.settings_file, "rb").read()
        for form in (b"Parol-1", "Parol-1".encode("utf-16-le"), base64.b64encode(b"Parol-1")):
            if form in settings:
                raise Failure("the settings file holds the password in the clear")
        if b'"Password"' not in settings:
            raise Failure("the password was not stored")
        close_main(d, run, main)
    finally:
        run.kill()


def registration(d, bin_dir, service):
    """Registration from the intro window, then sign-in with the new account."""
    run = Run(d, bin_dir, service, "registration")
    try:
        intro = d.window("Знакомство", INTRO)
        d.click(intro, *INTRO_REGISTER)
        reg = d.window("Регистрация", REGISTRATION)
        d.activate(reg)
        for i, text in enumerate(["boris", "secret-7", "secret-7", "Boris Petrov",
                                  "boris@example.org", "", "", "+7 900 000-00-00"]):
            if text:
                d.type(reg, text)
            if i < 7:
                d.key(reg, "Tab")
        d.screenshot("registration-filled")
        d.click(reg, *REGISTRATION_REGISTER)
        box = wait_for("the success message", lambda: message_boxes(d))[0]
        d.screenshot("registration-done")
        d.key(box, "Return")
        d.gone(reg)
        d.gone(intro)
        login = sign_in(d, "boris", "secret-7", "registration-sign-in")
        d.gone(login)
        main = main_window(d)
        service.wait_for_request("CheckAcc")
        d.screenshot("registration-main-window")
        close_main(d, run, main)
    finally:
        run.kill()


def settings_and_journal(d, bin_dir, service):
    """Interval and journal changed in the settings window; the next signal is in the journal."""
    service.admin("add-user", "vera", "vera-pass", "--balance", "5.00", "--account", "7700123")
    run, main = signed_in(d, bin_dir, service, "settings", "vera", "vera-pass")
    journal = os.path.join(run.home, "signals", "journal.txt")
    os.makedirs(os.path.dirname(journal))
    try:
        settings = set_interval(d, main, 1)
        d.click(settings, *SETTINGS_JOURNAL_TAB)
        d.click(settings, *SETTINGS_JOURNAL_BOX)
        d.click(settings, *SETTINGS_JOURNAL_PATH)
        d.type(settings, journal)
        d.screenshot("settings-journal-page")
        d.click(settings, *SETTINGS_OK)
        d.gone(settings)
        before = service.count("CheckSignal")
        service.wait_for_request("CheckSignal", before + 2, timeout=10)
        service.admin("publish", "GBPUSD: ПРОДАЖА по 1.2715\nСтоп-лосс 1.2760")
        wait_for("the signal in the journal",
                 lambda: "ПРОДАЖА по 1.2715" in read_cp1251(journal), timeout=20)
        d.screenshot("settings-signal-in-journal")
        text = read_cp1251(journal)
        if not text.startswith("GBPUSD: ПРОДАЖА по 1.2715\r\nСтоп-лосс 1.2760\r\n"):
            raise Failure(f"journal holds {text!r}")
        close_main(d, run, main)
    finally:
        run.kill()


def zero_balance(d, bin_dir, service):
    """Zero balance: one prompt; No stops polling for the run."""
    service.admin("add-user", "gleb", "gleb-pass", "--balance", "0", "--account", "7700123")
    run, main = signed_in(d, bin_dir, service, "zero", "gleb", "gleb-pass")
    try:
        settings = set_interval(d, main, 1)
        d.click(settings, *SETTINGS_OK)
        d.gone(settings)
        prompt = d.window("Нулевой баланс", timeout=20)
        d.screenshot("zero-balance-prompt")
        time.sleep(2.5)  # ticks go on while the prompt is open: no second prompt
        if len(d.windows("Нулевой баланс")) != 1:
            raise Failure("a second zero-balance prompt opened")
        d.key(prompt, "Escape")  # the No button
        d.gone(prompt)
        stopped_at = service.count("CheckSignal")
        time.sleep(3)
        if service.count("CheckSignal") != stopped_at:
            raise Failure("polling went on after No")
        d.screenshot("zero-balance-stopped")
        close_main(d, run, main)
    finally:
        run.kill()


def service_outage(d, bin_dir, service):
    """The service stops while the client runs: an error box per tick, nothing lost."""
    service.admin("add-user", "dina", "dina-pass", "--balance", "9.00", "--account", "7700123")
    run, main = signed_in(d, bin_dir, service, "outage", "dina", "dina-pass")
    try:
        settings = set_interval(d, main, 2)
        d.click(settings, *SETTINGS_OK)
        d.gone(settings)
        service.admin("publish", "USDJPY: ПОКУПКА по 151.20\nСтоп-лосс 150.70")
        wait_for("the first signal", lambda: "151.20" in read_cp1251(run.message_log))
        port = service.port
        service.stop()
        box = wait_for("an error box", lambda: message_boxes(d), timeout=10)[0]
        d.screenshot("outage-error-box")
        # Each tick while the service is away adds its own box.
        wait_for("a second error box from the next tick", lambda: len(message_boxes(d)) >= 2,
                 timeout=10)
        d.screenshot("outage-second-error-box")
        service.admin("publish", "USDJPY: ПРОДАЖА по 152.10\nСтоп-лосс 152.60")
        service.start(port)
        answer_boxes(d)
        wait_for("the signal published during the outage",
                 lambda: "152.10" in read_cp1251(run.message_log), timeout=20)
        answer_boxes(d)
        log = read_cp1251(run.message_log)
        if log.count("151.20") != 1 or log.index("152.10") > log.index("151.20"):
            raise Failure(f"message log holds {log!r}")
        d.screenshot("outage-resumed")
        close_main(d, run, main)
    finally:
        run.kill()


SCENARIOS = {
    "first-start": first_start,
    "registration": registration,
    "settings": settings_and_journal,
    "zero-balance": zero_balance,
    "outage": service_outage,
}


def main(argv):
    bin_dir, artifacts = argv[1], argv[2]
    names = argv[3:] or list(SCENARIOS)
    require_tools()
    failed = []
    with tempfile.TemporaryDirectory(prefix="halvecor-e2e-service-") as workdir:
        for name in names:
            service_dir = os.path.join(workdir, name)
            os.makedirs(service_dir)
            service = Service(bin_dir, service_dir).start()
            try:
                with Desktop(os.path.join(artifacts, name)) as d:
                    SCENARIOS[name](d, bin_dir, service)
                print(f"PASS   : {name}")
            except Failure as e:
                print(f"FAIL!  : {name}: {e}")
                failed.append(name)
            finally:
                service.stop()
    passed = len(names) - len(failed)
    print(f"{passed} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
