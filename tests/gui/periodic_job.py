#!/usr/bin/env python3
"""A monthly job set up on the adjustment window with real clicks and keys.

Runs orvane-host with the adjustment module (QTVB58C.so) over demonstration
data on Xvfb. A click on "周期性" shows the periodic page; a click on "每月"
shows the monthly cycle, where day 31 is typed (Ctrl+A, then the digits), the
run time 22 o'clock, and 3 runs typed into the count (which chooses "在反复").
The adjustment date's rule: a click on "变动日期" enables the rule's controls;
-1 typed into the offset, "月" and "最后一天" chosen from their drop-downs with
the keyboard. A click on OK ("后台处理") submits it. The job stored by the server in the host's process is periodic
(kind "b"), its next run is the last day of this month at 22:00 (day 31,
clamped), and its schedule and rule are the ones typed.
"""
import calendar
import datetime
import os
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_dialogs import fail, host_arguments, run, scripted_session, wait_for  # noqa: E402


def main():
    args = host_arguments()
    with scripted_session(args) as (host, display, work):
        host.open_window(display)

        def type_into(control, text):
            # X delivers the click before the keys: they go to the control.
            host.click(display, control, 8)
            display.key("ctrl+a")
            for ch in text:
                display.key("minus" if ch == "-" else ch)
            host.until(control + " to read " + text, control, "Text", text)

        host.click(display, "btnPeriod")
        host.until("the periodic page", "tsPeriodOption", "TabVisible", True)
        host.click(display, "rdoEveryMonth", 8)
        host.until("the monthly cycle", "pnMonth", "Visible", True)
        type_into("meMonth_D", "31")
        type_into("sePeriodHour", "22")
        type_into("meCycleRang_2", "3")
        host.until("typing a count to choose it", "rbCycleRang_2", "Checked", True)

        host.click(display, "edChangeDate", 6)
        host.until("the rule to be on", "seDay1", "Enabled", True)
        type_into("seDay1", "-1")
        for combo, steps in (("cboDay1", 1), ("cboDay2", 2)):
            host.click(display, combo)
            for _ in range(steps):
                display.key("Down")
            display.key("Return")
            host.until(combo + " to change", combo, "ItemIndex", steps)

        host.click(display, "btnOk")
        host.send({"cmd": "process"})

        def stored_job():
            db = sqlite3.connect(os.path.join(work, "data", "system.db"))
            try:
                return db.execute("SELECT PROGRAM_KIND, STATUS, NEXT_RUN, PERIOD FROM JOBS WHERE PERIOD <> '' "
                                  "ORDER BY JOB_NO DESC").fetchone()
            except sqlite3.OperationalError:  # the server is writing
                return None
            finally:
                db.close()

        row = wait_for("the server to store the periodic job", stored_job)
        kind, status, next_run, period = row
        today = datetime.date.today()
        last = calendar.monthrange(today.year, today.month)[1]
        expected = "%04d-%02d-%02d 22:00:00" % (today.year, today.month, last)
        if kind != "b" or status != "scheduled" or not next_run.startswith(expected):
            fail("the job is %s, %s, next run %s; expected b, scheduled, %s" % (kind, status, next_run, expected))
        # As the server shows it: the rule's separators escaped.
        rule = r"me01\x03Y\x03-1\x031\x032\x030\x03D\x031"
        if rule not in period or '"22:00",[2,[0,"1","31"]]' not in period or ',1,"3"]' not in period:
            fail("the stored schedule and rule are not the ones typed: %r" % period)
    print("periodic job: a monthly job set up with real clicks and keys is stored with its next run and rule")


if __name__ == "__main__":
    run(main)
