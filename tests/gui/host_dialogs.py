#!/usr/bin/env python3
"""The host and the test module on a real X server with real input.

Starts Xvfb on a display it picks itself, runs orvane-host interactively with
XYZR01C.so and drives it with xdotool: the arrow beside OK drops down OK's
menu, whose second item submits and keeps the window open; the job-number
dialog shows and Enter dismisses it; OK again (the window still stays), and a
mouse click on the dialog's button dismisses it; Cancel closes the window and
the host exits. The dialog is
captured with xwd and checked by its pixels: the text lies fully inside it,
clear of its edges and of the button row (the window is captured on its
own, so the check is that no line of text is cut at its edges or runs into
the buttons). The capture is kept as
host-dialog.png in the output folder.
"""
import argparse
import contextlib
import json
import os
import queue
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

TOOLS = ("Xvfb", "xdotool", "xwd")

# Where the generic form puts OK and Cancel: Panel1 is docked at the bottom,
# 43 pixels high; the buttons are 75 x 25 at (330, 9) and (415, 9) in it.
PANEL_HEIGHT = 43
OK_CENTRE = (330 + 37, 9 + 12)
# The arrow right of OK (11 pixels wide) that drops down OK's menu.
MENU_ARROW_CENTRE = (330 + 75 + 5, 9 + 12)
CANCEL_CENTRE = (415 + 37, 9 + 12)


def fail(message):
    raise AssertionError(message)


def poll(probe, timeout, step=0.1):
    """The probe's first true value within the time, else None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(step)
    return None


def wait_for(what, probe, timeout=20.0, step=0.1):
    value = poll(probe, timeout, step)
    if not value:
        fail("timed out waiting for " + what)
    return value


def wait_for_first_window(host, display, log, timeout=60.0):
    """The host's first visible windows; fails at once, with what the host
    wrote to its log file, when the host ends first, and names that output
    when no window comes in time."""
    def output():
        log.seek(0)
        return log.read()

    def shown():
        if host.poll() is not None:
            fail("the host ended (%d) before showing a window:\n%s" % (host.returncode, output()))
        return display.windows()

    found = poll(shown, timeout)
    if not found:
        fail("timed out waiting for the host's window; its output so far:\n" + output())
    return found


class Display:
    """An Xvfb server on a display number drawn at random from a high range,
    started again on another number (at most five times) when the number is
    taken or clients cannot connect to it. It runs with -noreset: by default
    the server resets when its last client leaves (the readiness check's
    xdotool), and a client connecting meanwhile (the host) is refused."""

    def __init__(self):
        for _ in range(5):
            if self.start() and poll(self.accepts_clients, timeout=5):
                return
            self.close()
        fail("Xvfb does not accept clients")

    def start(self):
        """Starts Xvfb; False when it ended before taking its display."""
        number = random.randrange(100, 30000)
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        told = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not told.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    return False
                told += chunk
        self.name = ":" + told.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        return True

    def accepts_clients(self):
        try:
            self.run("xdotool", "getdisplaygeometry")
            return True
        except subprocess.CalledProcessError:
            return False

    def run(self, *args):
        return subprocess.run(list(args), env=self.env, check=True, capture_output=True, text=True).stdout

    def windows(self):
        """Visible top-level windows of the host: {id: (x, y, w, h)}."""
        found = {}
        try:
            ids = self.run("xdotool", "search", "--onlyvisible", "--class", "orvane").split()
        except subprocess.CalledProcessError:
            return found
        for wid in ids:
            try:
                shell = self.run("xdotool", "getwindowgeometry", "--shell", wid)
            except subprocess.CalledProcessError:
                continue
            g = dict(line.split("=", 1) for line in shell.split())
            w, h = int(g["WIDTH"]), int(g["HEIGHT"])
            if w > 10 and h > 10:
                found[wid] = (int(g["X"]), int(g["Y"]), w, h)
        return found

    def click(self, x, y, repeat=1):
        """Moves the pointer there, then clicks (twice for a double click);
        the X server takes both in order, so the press is where the pointer
        went. As for a user, a click soon after one within a few pixels of
        the same spot is a double click: a test clicking a control twice
        clicks two points of it further apart."""
        self.run("xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(repeat), "--delay", "80", "1")

    def focused(self):
        """The window holding the keyboard focus, or None."""
        try:
            return self.run("xdotool", "getwindowfocus").strip()
        except subprocess.CalledProcessError:
            return None

    def wait_focus(self, window, what):
        """Waits until the window takes the keys typed next."""
        wait_for(what + " to take the keyboard focus", lambda: self.focused() == window)

    def key(self, name):
        self.run("xdotool", "key", name)

    def capture(self, window, path):
        self.run("sh", "-c", "xwd -id %s -silent > '%s'" % (window, path))
        return read_xwd(path)

    def other_window(self, main_id):
        """A visible host window other than main_id (a dialog): (id, geometry), or None."""
        others = {k: v for k, v in self.windows().items() if k != main_id}
        return next(iter(others.items()), None)

    def painted(self, window, path):
        """The window's pixels once it is painted (not mostly black), else None."""
        image = self.capture(window, path)
        black = sum(1 for row in image for px in row if px == (0, 0, 0))
        return image if black < len(image) * len(image[0]) // 2 else None

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()


def read_xwd(path):
    """A ZPixmap XWD file of a true-colour screen as rows of (r, g, b)."""
    data = open(path, "rb").read()
    h = struct.unpack(">25I", data[:100])
    header_size, width, height = h[0], h[4], h[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = h[7], h[11], h[12], h[19]
    step = bits_per_pixel // 8
    pixels = data[header_size + ncolors * 12:]
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        row = []
        for x in range(0, width * step, step):
            p = line[x:x + step]
            row.append((p[2], p[1], p[0]) if byte_order == 0 else (p[-3], p[-2], p[-1]))
        rows.append(row)
    return rows


def write_png(path, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def is_text(px):
    return sum(px) < 3 * 100  # dark ink on the light dialog face


def check_dialog_pixels(image):
    """The message's ink lies inside the dialog, clear of its edges and of the
    button row, with whole lines (some blank rows above and below)."""
    h, w = len(image), len(image[0])
    if sum(1 for row in image for px in row if px == (0, 0, 0)) > w * h // 2:
        fail("the dialog is not painted")
    # The icon (32 pixels after the 12-pixel margin) is left out; the ink
    # right of it is the text lines and, last, the button's caption.
    text_left = 12 + 32 + 6
    rows_with_ink = [y for y in range(h) if any(is_text(px) for px in image[y][text_left:w])]
    if not rows_with_ink:
        fail("the dialog shows no text")
    # Groups of consecutive rows with ink: the text lines, then the button.
    groups = []
    for y in rows_with_ink:
        if groups and y == groups[-1][1] + 1:
            groups[-1][1] = y
        else:
            groups.append([y, y])
    if len(groups) < 2:
        fail("the text and the button row run together: %s" % groups)
    text_top, text_bottom = groups[0][0], groups[-2][1]
    button_top = groups[-1][0]
    cols = [x for y in range(text_top, text_bottom + 1) for x in range(text_left, w) if is_text(image[y][x])]
    if text_top < 4 or text_bottom > button_top - 4:
        fail("the text touches the dialog's top or its buttons (rows %d..%d, buttons at %d)"
             % (text_top, text_bottom, button_top))
    if min(cols) < text_left + 2 or max(cols) > w - 5:
        fail("the text runs into the dialog's side (columns %d..%d of %d)" % (min(cols), max(cols), w))
    if text_bottom - text_top < 9:
        fail("the text is only %d rows high: clipped" % (text_bottom - text_top + 1))


def install(work, display, demodata, lsan_suppressions, invoices, server_libraries=None):
    """A client and server installation in `work` with a demo company
    database (the application server runs in the host's process); the
    environment the host runs in on the display. `server_libraries` is a
    folder where direct runs find the programs' server libraries."""
    subprocess.run([demodata, "--folder", work + "/data", "--invoices", str(invoices)], check=True,
                   stdout=subprocess.DEVNULL)
    with open(work + "/registry.ini", "w") as f:
        f.write("[HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane]\nClientPath=%s\nServerPath=%s\n" % (work, work))
    with open(work + "/OrvaneC.ini", "w") as f:
        f.write("[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n")
    with open(work + "/OrvaneS.ini", "w") as f:
        f.write("[DBE Setting]\nMainDBType=SQLITE\nMainDBName=data\n")
        if server_libraries:
            f.write("[WorkDLLPath]\nBuild=%s/\n" % server_libraries)
    return dict(display.env, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=work,
                ASAN_OPTIONS="detect_leaks=1:abort_on_error=0",
                LSAN_OPTIONS="suppressions=" + lsan_suppressions)


class ScriptedHost:
    """orvane-host with the module, driven by JSON commands on its standard
    input; its events are read back line by line (by a thread, so that a
    missing answer fails the test instead of hanging it)."""

    def __init__(self, host, module, work, env, extra=()):
        self.proc = subprocess.Popen([host, "--install", work, "--module", module, "--script", "-", *extra],
                                     env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, bufsize=1)
        self.events = queue.Queue()
        self.dialogs = []  # every dialog the host showed, in order

        def read_events():
            for line in self.proc.stdout:
                event = json.loads(line)
                if event.get("event") == "dialog":
                    self.dialogs.append(event)
                self.events.put(event)
            self.events.put(None)

        threading.Thread(target=read_events, daemon=True).start()

    def send(self, command):
        self.proc.stdin.write(json.dumps(command) + "\n")
        self.proc.stdin.flush()

    def bounds(self, control, field=None, record=None):
        """Where the control, or a grid's cell, is on the screen:
        (left, top, width, height)."""
        command = {"cmd": "bounds", "control": control}
        if field is not None:
            command.update(field=field, record=record)
        self.send(command)
        b = self.event("bounds")
        return b["left"], b["top"], b["width"], b["height"]

    def click(self, display, control, dx=None):
        """A real mouse click on the control: `dx` pixels from its left edge
        (its middle by default), half way down."""
        left, top, width, height = self.bounds(control)
        display.click(left + (dx if dx is not None else width // 2), top + height // 2)

    def sync(self):
        """Returns once the commands sent before have run: the X input sent
        next comes after them."""
        self.get("", "Name")

    def focus(self, control):
        """Gives the control the focus: the keys typed next go to it."""
        self.send({"cmd": "focus", "control": control})
        self.sync()

    def until(self, what, control, prop, wanted, timeout=20, field=None, record=None):
        """Waits until the control's property (or a grid's cell) reads
        `wanted`: real input takes effect when the host has taken it in."""
        read = []

        def reached():
            read[:] = [self.get(control, prop, field, record)]
            return read[0] == wanted
        if not poll(reached, timeout):
            fail("timed out waiting for %s: %s reads %r, not %r" % (what, field or prop, read[0], wanted))

    def get(self, control, prop=None, field=None, record=None):
        """A control's published property, or a grid's cell (field, record),
        once the input before it has been processed."""
        self.send({"cmd": "process"})
        command = {"cmd": "get", "control": control}
        if field is None:
            command["property"] = prop
        else:
            command.update(field=field, record=record)
        self.send(command)
        return self.event("value")["value"]

    def event(self, kind, timeout=30):
        """The next event of that kind, once the commands before it ran; an
        error event, the end of the host or no such event in time fails the
        test."""
        while True:
            try:
                event = self.events.get(timeout=timeout)
            except queue.Empty:
                fail("no %s event from the host" % kind)
            if event is None:
                fail("the host ended early: " + self.proc.stderr.read())
            if event.get("event") == kind:
                return event
            if event.get("event") == "error":
                fail("the host reported an error: %s" % event)

    def open_window(self, display):
        """Creates and shows the window; its id and (x, y, w, h) on the screen."""
        self.send({"cmd": "create", "params": ["ADMIN", "DEMO", "DEMO", 0, "x"]})
        self.send({"cmd": "show"})
        self.send({"cmd": "process"})

        def shown():
            if self.proc.poll() is not None:
                fail("the host ended before showing its window: " + self.proc.stderr.read())
            return display.windows()

        window = wait_for("the host's window", shown, timeout=60)
        (wid, geometry), = window.items()
        display.wait_focus(wid, "the host's window")
        return wid, geometry

    def finish(self):
        """Frees the window (when the host still reads) and closes its input;
        the host must then end normally."""
        try:
            self.send({"cmd": "free"})
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        try:
            code = self.proc.wait(30)
        except subprocess.TimeoutExpired:
            fail("the host did not end after free")
        if code != 0:
            fail("the host exited with %d:\n%s" % (code, self.proc.stderr.read()))


@contextlib.contextmanager
def scripted_session(args, invoices=1, extra=(), server_libraries=None):
    """An installation, an X server and a scripted host on them for the
    body (yields the host, the display and the folder); the host must end
    normally after it, and everything is cleaned up either way. `extra`
    are further host arguments."""
    work = tempfile.mkdtemp(prefix="orvane-gui-")
    display = Display()
    host = None
    try:
        env = install(work, display, args.demodata, args.lsan_suppressions, invoices=invoices,
                      server_libraries=server_libraries)
        host = ScriptedHost(args.host, args.module, work, env, extra)
        yield host, display, work
        host.finish()
    finally:
        clean_up(host and host.proc, display, work)


def clean_up(host, display, work):
    """Ends the host if it still runs, then the X server; removes `work`."""
    if host and host.poll() is None:
        host.send_signal(signal.SIGTERM)
        try:
            host.wait(10)
        except subprocess.TimeoutExpired:
            host.kill()
    display.close()
    shutil.rmtree(work, ignore_errors=True)


def run(main):
    """Runs a test's main; a failed check is reported with exit code 1."""
    try:
        main()
    except AssertionError as e:
        print("FAILED: %s" % e, file=sys.stderr)
        sys.exit(1)


def host_arguments(*extra):
    """The arguments every host test takes (and `extra` ones); the tools it
    drives the X server with must be installed (tools/setup-deps)."""
    parser = argparse.ArgumentParser()
    for name in ("--host", "--module", "--demodata", "--lsan-suppressions") + extra:
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print("FAILED: %s not installed (tools/setup-deps installs them)" % ", ".join(missing), file=sys.stderr)
        sys.exit(1)
    return args


def main():
    args = host_arguments("--out")

    work = tempfile.mkdtemp(prefix="orvane-gui-")
    display = Display()
    host = None
    try:
        env = install(work, display, args.demodata, args.lsan_suppressions, invoices=20)
        log = open(work + "/host.log", "w+")
        host = subprocess.Popen([args.host, "--install", work, "--module", args.module,
                                 "--params", "ADMIN,DEMO,DEMO,0,x"], env=env, stdout=log, stderr=subprocess.STDOUT)

        main_window = wait_for_first_window(host, display, log)
        (main_id, (mx, my, mw, mh)), = main_window.items()
        panel_top = my + mh - PANEL_HEIGHT
        ok = (mx + OK_CENTRE[0], panel_top + OK_CENTRE[1])
        menu_arrow = (mx + MENU_ARROW_CENTRE[0], panel_top + MENU_ARROW_CENTRE[1])
        cancel = (mx + CANCEL_CENTRE[0], panel_top + CANCEL_CENTRE[1])

        def dialog_window():
            return display.other_window(main_id)

        def no_dialog():
            return dialog_window() is None

        # Submit from OK's menu, choosing to stay after processing: the
        # job-number dialog; Enter dismisses it.
        display.wait_focus(main_id, "the window")
        display.click(*menu_arrow)
        menu_id, (_, menu_y, _, _) = wait_for("OK's menu", dialog_window)
        if menu_y < panel_top + OK_CENTRE[1]:
            fail("OK's menu does not drop down below OK")
        # A shown menu has taken the keyboard.
        wait_for("OK's menu to be painted", lambda: display.painted(menu_id, work + "/menu.xwd"))
        for key in ("Down", "Down", "Return"):
            display.key(key)

        def new_dialog_window():
            found = dialog_window()
            return found if found and found[0] != menu_id else None

        dialog_id, box = wait_for("the dialog after OK", new_dialog_window)
        shot = work + "/dialog.xwd"
        image = wait_for("the dialog to be painted", lambda: display.painted(dialog_id, shot))
        write_png(os.path.join(args.out, "host-dialog.png"), image)
        check_dialog_pixels(image)
        display.wait_focus(dialog_id, "the dialog")
        display.key("Return")
        wait_for("the dialog to close after Enter", no_dialog)

        # Submit again with OK itself: the window stays as chosen; a mouse
        # click on the dialog's button dismisses it.
        display.wait_focus(main_id, "the window")
        display.click(*ok)
        dialog_id, (dx, dy, dw, dh) = wait_for("the second dialog", dialog_window)
        wait_for("the second dialog to be painted", lambda: display.painted(dialog_id, shot))
        display.click(dx + dw // 2, dy + dh - 12 - 12)
        wait_for("the dialog to close after a click", no_dialog)

        # The window still takes input: Cancel closes it and the host ends.
        display.wait_focus(main_id, "the window")
        display.click(*cancel)
        try:
            code = host.wait(30)
        except subprocess.TimeoutExpired:
            fail("the host did not exit after Cancel")
        log.seek(0)
        output = log.read()
        if code != 0:
            fail("the host exited with %d:\n%s" % (code, output))
        if output.count("ResultValue=") != 1 or "ResultCode=2" not in output:
            fail("the host did not report the cancelled window:\n" + output)
        print("host dialogs: submitted twice staying open as OK's menu chose, dismissed by Enter and by mouse, "
              "closed by Cancel")
    finally:
        clean_up(host, display, work)


if __name__ == "__main__":
    run(main)
