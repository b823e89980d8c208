#!/usr/bin/env python3
"""The adjustment window tells that its server is lost, on a real X server.

Runs orvane-host with the adjustment module (QTVB58C.so) against the daemon
(orvane-appserver on a free loopback port, the user alice logged in) on
Xvfb. The daemon is stopped (SIGTERM) while the window is open; a new date
typed into the date field and left with Tab cannot read its rates, and a
message says that the connection to the application server was lost
(captured as lost-server.png, checked by its pixels; Return closes it; the
end-to-end tests check its text). The
daemon started again on its port takes the window back as its session: the
window's first date typed again brings that date's rates back.
"""
import datetime
import os
import signal
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_dialogs import (Display, ScriptedHost, check_dialog_pixels, clean_up, fail, host_arguments, install,  # noqa: E402
                          run, wait_for, write_png)


class Daemon:
    """orvane-appserver on the installation; its output is read all along."""

    def __init__(self, exe, work, port=0):
        self.proc = subprocess.Popen([exe, "--install", work, "--port", str(port)], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True)
        self.output = ""
        threading.Thread(target=self._read, daemon=True).start()
        self.port = int(wait_for("the daemon to listen", self._port, timeout=60))

    def _read(self):
        for line in self.proc.stderr:
            self.output += line

    def _port(self):
        if self.proc.poll() is not None:
            fail("the daemon ended: " + self.output)
        at = self.output.find("listening on ")
        end = self.output.find(" (installation", at)
        return self.output[at:end].rsplit(":", 1)[1] if at >= 0 and end > at else None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(30)


def main():
    args = host_arguments("--appserver", "--out")
    work = tempfile.mkdtemp(prefix="orvane-gui-")
    display = Display()
    host = daemon = None
    try:
        env = install(work, display, args.demodata, args.lsan_suppressions, invoices=1)
        password = work + "/pw"
        with open(password, "w") as f:
            f.write("alice-secret\n")
        subprocess.run([args.appserver, "user", "add", "alice", "--admin", "--install", work, "--password-file",
                        password], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        daemon = Daemon(args.appserver, work)
        with open(work + "/OrvaneC.ini", "w") as f:
            f.write("[Server Information]\nComputerName=localhost\nServerPort=%d\n" % daemon.port)
        # Messages are shown on the screen, for the user to read and close.
        host = ScriptedHost(args.host, args.module, work, env,
                            ("--user", "alice", "--password-file", password, "--dialogs", "ask"))
        main_id, _ = host.open_window(display)

        def rate():
            return host.get("gd02", field="MG007", record=1)

        def type_date(day):
            host.focus("me01")
            display.run("xdotool", "key", "Home", *day.strftime("%Y%m%d"), "Tab")

        first = host.get("me01", "Text")
        first_day = datetime.datetime.strptime(first, "%Y/%m/%d").date()
        first_rate = rate()
        if not first_rate:
            fail("the window opened without a rate for %s" % first)

        daemon.stop()
        other_day = first_day + datetime.timedelta(days=-1 if first_day.day > 1 else 1)
        type_date(other_day)
        message_id, _ = wait_for("the lost-server message", lambda: display.other_window(main_id), timeout=30)
        shot = work + "/lost.xwd"
        image = wait_for("the lost-server message to be painted", lambda: display.painted(message_id, shot))
        write_png(os.path.join(args.out, "lost-server.png"), image)
        check_dialog_pixels(image)
        display.wait_focus(message_id, "the lost-server message")
        display.key("Return")
        wait_for("the message to close", lambda: display.other_window(main_id) is None)
        display.wait_focus(main_id, "the window")

        daemon = Daemon(args.appserver, work, daemon.port)
        type_date(first_day)
        host.until("the grid to show %s's rates from the restarted daemon" % first, "gd02", None, first_rate,
                   field="MG007", record=1)
        if display.other_window(main_id) is not None:
            fail("a message came with the rates of the restarted daemon")
        host.finish()
    finally:
        if daemon:
            daemon.stop()
        clean_up(host and host.proc, display, work)
    print("lost server: the window tells a lost daemon and goes on as its session once it is back")


if __name__ == "__main__":
    run(main)
