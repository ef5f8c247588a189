#!/usr/bin/env python3
"""End-to-end runs of the real program on a real X server, driven only the way
a person drives it: keys and clicks. Each step leaves a screenshot in the
artifacts folder.

usage: run_e2e.py BIN_DIR ARTIFACTS_DIR [scenario...]
"""

import base64
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop, Failure, require_tools, wait_for  # noqa: E402
from desktop_kinds import notifications_without_tray, one_instance  # noqa: E402
from program import (INTRO, INTRO_REGISTER, INTRO_SIGN_IN,  # noqa: E402
                     REGISTRATION, REGISTRATION_REGISTER, SETTINGS_JOURNAL_BOX,
                     SETTINGS_JOURNAL_PATH, SETTINGS_JOURNAL_TAB, SETTINGS_OK, Run,
                     answer_boxes, close_main, main_window, message_boxes, read_cp1251,
                     set_interval, sign_in, signed_in)
from service import Service  # noqa: E402
from status_notifier_trays import status_notifier_tray_later, xfce_panel_tray  # noqa: E402
from trays import xembed_tray  # noqa: E402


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
    "one-instance-bus": lambda d, b, s: one_instance(d, b, s, bus=True),
    "one-instance-no-bus": lambda d, b, s: one_instance(d, b, s, bus=False),
    "notifications-without-tray": notifications_without_tray,
    "xembed-tray": xembed_tray,
    "status-notifier-tray": xfce_panel_tray,
    "status-notifier-tray-later": status_notifier_tray_later,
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
