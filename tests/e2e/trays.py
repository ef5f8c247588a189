"""The program in real trays: what every tray kind must show, and the XEmbed
tray (trayer) that comes up after the program."""

import tempfile

from desktop import Failure, wait_for
from program import (MAIN_HIDE, MAIN_SETTINGS, SETTINGS, SETTINGS_CANCEL, SETTINGS_OK,
                     close_main, read_cp1251, set_interval, signed_in)


def hidden_in_tray(d, main):
    return d.window_state(main) == "Withdrawn" and main not in d.windows("Halvecor")


def back_in_front(d, pid, window, what):
    wait_for(f"{what} back on the screen", lambda: window in d.windows_of(pid))
    wait_for(f"{what} in front", lambda: d.active_window() == window)


def hiding_and_coming_back(d, service, pid, main, click_icon, click_under_modal=None):
    """Minimising and "Свернуть в трей" hide the window into the tray; a click on
    the icon brings it back, or the modal window open over it; with ShowWindow on
    (the default), a new signal brings it to the front."""
    d.xdotool("windowminimize", "--sync", main)
    wait_for("the window hidden in the tray", lambda: hidden_in_tray(d, main))
    d.screenshot("tray-minimised")
    click_icon()
    back_in_front(d, pid, main, "the main window")
    d.screenshot("tray-restored")

    d.click(main, *MAIN_HIDE)
    wait_for("the window hidden by its button", lambda: hidden_in_tray(d, main))
    click_icon()
    back_in_front(d, pid, main, "the main window")

    # With a modal window open, the click brings that one to the front.
    d.click(main, *MAIN_SETTINGS)
    settings = d.window("Настройки", SETTINGS)
    d.xdotool("windowminimize", "--sync", main)
    wait_for("the window hidden in the tray", lambda: hidden_in_tray(d, main))
    (click_under_modal or click_icon)()
    wait_for("the main window back under its settings window",
             lambda: main in d.windows_of(pid))
    back_in_front(d, pid, settings, "the settings window")
    d.screenshot("tray-modal-in-front")
    d.click(settings, *SETTINGS_CANCEL)
    d.gone(settings)

    d.xdotool("windowminimize", "--sync", main)
    wait_for("the window hidden in the tray", lambda: hidden_in_tray(d, main))
    service.admin("publish", "GBPUSD: ПРОДАЖА по 1.2715\nСтоп-лосс 1.2760")
    back_in_front(d, pid, main, "the main window, for the signal")
    d.screenshot("tray-signal-brings-window")


def tray_icon(d, pid):
    """The program's icon embedded in the tray: a small window of its own on the screen."""
    for w in d.windows_of(pid):
        try:
            x, y, width, height = d.geometry(w)
        except Failure:
            continue  # a tooltip or balloon that closed meanwhile
        if 16 <= width <= 64 and 16 <= height <= 64:
            return w
    return None


def popups(d, pid, known):
    """Windows of the program other than the known ones (tooltip, balloon)."""
    return [w for w in d.windows_of(pid) if w not in known]


def xembed_tray(d, bin_dir, service):
    """A real XEmbed tray (trayer) that comes up after the program: icon and
    tooltip, the balloon of a signal, hiding into the tray and coming back."""
    env = {"DBUS_SESSION_BUS_ADDRESS": d.start_session_bus(),
           "XDG_RUNTIME_DIR": tempfile.mkdtemp(prefix="halvecor-e2e-runtime-")}
    service.admin("add-user", "olga", "olga-pass", "--balance", "3.00", "--account", "7700123")
    run, main = signed_in(d, bin_dir, service, "tray", "olga", "olga-pass", env_changes=env)
    pid = run.proc.pid
    try:
        settings = set_interval(d, main, 1)
        d.click(settings, *SETTINGS_OK)
        d.gone(settings)
        if tray_icon(d, pid):
            raise Failure("a tray icon before any tray was there")
        # The panel comes up after the program, as at logon.
        d.start(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                 "--height", "32", "--transparent", "false", "--SetDockType", "true"])
        icon = wait_for("the icon in the tray", lambda: tray_icon(d, pid), timeout=45)
        known = [main, icon]

        x, y, width, height = d.geometry(icon)
        d.xdotool("mousemove", "--window", icon, str(width // 2), str(height // 2))
        wait_for("the tooltip", lambda: popups(d, pid, known))
        d.screenshot("tray-tooltip")
        d.xdotool("mousemove", "640", "600")
        wait_for("the tooltip to go", lambda: not popups(d, pid, known))

        # A signal: the balloon from the icon.
        service.admin("publish", "EURUSD: ПОКУПКА по 1.0850\nСтоп-лосс 1.0810")
        wait_for("the balloon", lambda: popups(d, pid, known))
        d.screenshot("tray-balloon")
        wait_for("the signal in the message log",
                 lambda: "1.0850" in read_cp1251(run.message_log))

        def click_icon():
            d.xdotool("mousemove", "--window", icon, str(width // 2), str(height // 2))
            d.xdotool("click", "1")

        def click_under_modal():
            d.activate(icon)
            click_icon()

        hiding_and_coming_back(d, service, pid, main, click_icon, click_under_modal)
        close_main(d, run, main)
    finally:
        run.kill()
