"""The program as a person starts and drives it: a start with a home of its
own, and the windows' sizes and the places of the controls used."""

import os
import subprocess
import tempfile
import time

from desktop import Failure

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
MAIN_HIDE = (434, 324)              # SpeedButton5
SETTINGS_INTERVAL = (58, 80)        # Edit1 on "Основные настройки"
SETTINGS_JOURNAL_TAB = (222, 20)    # "Журнал"
SETTINGS_JOURNAL_BOX = (46, 47)     # CheckBox8
SETTINGS_JOURNAL_PATH = (139, 89)   # Edit_log
SETTINGS_OK = (348, 44)             # "ОК"
SETTINGS_CANCEL = (348, 75)         # "Отмена"


def read_cp1251(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("cp1251")
    except FileNotFoundError:
        return ""


class Run:
    """One start of the program with a home of its own."""

    def __init__(self, desktop, bin_dir, service, name, home=None, env_changes=None):
        """env_changes: variables to set, or to remove where the value is None."""
        self.desktop = desktop
        self.home = home or tempfile.mkdtemp(prefix=f"halvecor-e2e-{name}-")
        self.temp = os.path.join(self.home, "tmp")
        os.makedirs(self.temp, exist_ok=True)
        self.runtime = os.path.join(self.home, "run")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        env = dict(desktop.env)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "TEMP": self.temp,
            # Its own, so that no other copy of the program is found there.
            "XDG_RUNTIME_DIR": self.runtime,
            "HALVECOR_SERVICE_HOST": service.host,
            "HALVECOR_SERVICE_SCHEME": "http",
        })
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        for key, value in (env_changes or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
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


def signed_in(d, bin_dir, service, name, login, password, env_changes=None):
    """A fresh start through the intro and sign-in windows up to the main window."""
    run = Run(d, bin_dir, service, name, env_changes=env_changes)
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
