#!/usr/bin/env python3
"""The host's date pick and help as a user meets them on a real X server.

Runs orvane-host with the adjustment module (QTVB58C.so), its windows shown to
the user (--dialogs ask), once for each interface code page: 936 (simplified
Chinese), 950 (traditional Chinese) and 437 (English). In the date field F2
opens the host's calendar on the field's date; it is captured as
date-pick-<language>.png in the output folder. Right moves to the next day
and Enter picks it: the field shows that day. F2 again, Down (a week on) and
a click on OK pick that day; F2, Left and Escape leave the field as it was.

In simplified Chinese, F1 then asks the host for the window's help topic:
with no help file installed, a message naming the topic says so; once the
client configuration names a help file holding the topic, F1 opens the help
window with the topic's text (captured as help-window.png); Escape closes it.
The message is captured as help-missing.png and checked by its pixels as the
host's other dialogs are.
"""
import datetime
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_dialogs import (Display, ScriptedHost, check_dialog_pixels, clean_up, fail, host_arguments, install, run,  # noqa: E402
                          wait_for, write_png)

# Where the date pick puts OK: the calendar is 300 wide at (8, 36) and 210
# high; the buttons (75 x 25) sit 8 pixels under it, OK second from the right.
OK_CENTRE = (316 - 2 * 83 + 37, 254 + 12)


def day(text):
    return datetime.datetime.strptime(text, "%Y/%m/%d").date()


def session(args, code_page, body):
    work = tempfile.mkdtemp(prefix="orvane-gui-")
    display = Display()
    host = None
    try:
        env = install(work, display, args.demodata, args.lsan_suppressions, invoices=1)
        with open(work + "/OrvaneC.ini", "a") as f:
            f.write("[CodePage]\nUICodePage=%s\n" % code_page)
        host = ScriptedHost(args.host, args.module, work, env, ("--dialogs", "ask"))
        main_id, _ = host.open_window(display)
        body(host, display, work, main_id)
        host.finish()
    finally:
        clean_up(host and host.proc, display, work)


def other_window(display, main_id, what):
    """The window shown over the main one, once it takes the keys."""
    found = wait_for(what, lambda: display.other_window(main_id), timeout=30)
    display.wait_focus(found[0], what)
    return found


def gone(display, main_id, what):
    """Waits until the window is closed and the keys go to the main one again."""
    wait_for(what + " to close", lambda: display.other_window(main_id) is None, timeout=30)
    display.wait_focus(main_id, "the window")


def date_pick(args, language, code_page):
    def body(host, display, work, main_id):
        def date():
            return day(host.get("me01", "Text"))

        start = date()
        host.focus("me01")

        display.key("F2")
        pick_id, _ = other_window(display, main_id, "the date pick")
        shot = work + "/pick.xwd"
        image = wait_for("the date pick to be painted", lambda: display.painted(pick_id, shot))
        write_png(os.path.join(args.out, "date-pick-%s.png" % language), image)
        display.key("Right")
        display.key("Return")
        gone(display, main_id, "the date pick")
        if date() != start + datetime.timedelta(days=1):
            fail("%s: Right and Enter gave %s, not the day after %s" % (language, date(), start))

        display.key("F2")
        pick_id, (x, y, _, _) = other_window(display, main_id, "the date pick")
        display.key("Down")
        display.click(x + OK_CENTRE[0], y + OK_CENTRE[1])
        gone(display, main_id, "the date pick")
        if date() != start + datetime.timedelta(days=8):
            fail("%s: Down and OK gave %s, not a week after the day after %s" % (language, date(), start))

        display.key("F2")
        other_window(display, main_id, "the date pick")
        display.key("Left")
        display.key("Escape")
        gone(display, main_id, "the date pick")
        if date() != start + datetime.timedelta(days=8):
            fail("%s: Escape changed the date to %s" % (language, date()))

        if language == "CHS":
            help_window(host, display, work, main_id, args.out)
    session(args, code_page, body)


def help_window(host, display, work, main_id, out):
    display.key("F1")
    topic = host.event("help")["topic"]
    # The message is the user's, not the script's (its text is checked by
    # the unit tests); here it must show whole and Enter must close it.
    message_id, _ = other_window(display, main_id, "the no-help message")
    shot = work + "/message.xwd"
    image = wait_for("the no-help message to be painted", lambda: display.painted(message_id, shot))
    write_png(os.path.join(out, "help-missing.png"), image)
    check_dialog_pixels(image)
    display.key("Return")
    gone(display, main_id, "the no-help message")

    with open(work + "/help.txt", "w") as f:
        f.write("[%s]\n调整汇率：按调整日期的汇率重估外币应收账款。\n" % topic)
    with open(work + "/OrvaneC.ini", "a") as f:
        f.write("[Help]\nFile=help.txt\n")
    display.key("F1")
    host.event("help")
    help_id, _ = other_window(display, main_id, "the help window")
    shot = work + "/help.xwd"
    image = wait_for("the help window to be painted", lambda: display.painted(help_id, shot))
    write_png(os.path.join(out, "help-window.png"), image)
    display.key("Escape")
    gone(display, main_id, "the help window")


def main():
    args = host_arguments("--out")
    for language, code_page in (("CHS", "936"), ("CHT", "950"), ("ENG", "437")):
        date_pick(args, language, code_page)
    print("date pick: F2 opens the calendar in CHS, CHT and ENG; Enter, OK and Escape; F1 help and its absence")


if __name__ == "__main__":
    run(main)
