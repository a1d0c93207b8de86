"""Reads the running tool's accessibility tree through AT-SPI and operates it
with the keyboard only, the way a screen-reader user would.

Run inside its own session bus (dbus-run-session) on an X display:
    atspi_probe.py EXECUTABLE

Starts EXECUTABLE, then prints tab-separated lines on stdout:
    node  <depth> <role> <role as the tool names it> <name> <description>
          <states> <labelled by>
    focus <name>                       after each Tab
    box   <texts of the message box>   once Enter pressed the focused button
    closed                             once Enter closed the box
    handle <name> <description>        after one more Tab and a Right arrow key
    error <text>                       when something could not be done
"""

import os
import subprocess
import sys
import time

import pyatspi

CAPTION = "QUENZ校准工具"
TARGET = "保存阈值"
HANDLE = "校准框"


def out(*fields):
    print("\t".join(str(f).replace("\t", " ").replace("\n", " ") for f in fields), flush=True)


# Generous: it costs time only when the state never comes.
PATIENCE = 30.0


def wait_for(what, timeout=PATIENCE, step=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            found = what()
        except Exception:  # the tree changes under us while the app starts
            found = None
        if found:
            return found
        time.sleep(step)
    return None


def fresh(acc):
    try:
        acc.clearCache()
    except Exception:
        pass
    return acc


def children(acc):
    fresh(acc)
    return [acc.getChildAtIndex(i) for i in range(acc.childCount)]


def walk(acc, depth=0):
    yield depth, acc
    for child in children(acc):
        if child is not None:
            yield from walk(child, depth + 1)


def app_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def frames(app):
    return [w for w in children(app) if w is not None and w.getRoleName() == "frame"]


def dialogs(app):
    return [w for w in children(app) if w is not None and w.getRoleName() in ("dialog", "alert")]


def focused(frame):
    """The focused control's place in the tree and its name; two controls may
    share a name."""
    for place, (_, acc) in enumerate(walk(frame)):
        if fresh(acc).getState().contains(pyatspi.STATE_FOCUSED):
            return place, acc.name
    return None


def focused_name(frame):
    found = focused(frame)
    return found and found[1]


def labelled_by(acc):
    names = []
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return ",".join(names)


def states(acc):
    wanted = {pyatspi.STATE_FOCUSABLE: "focusable", pyatspi.STATE_FOCUSED: "focused"}
    state = acc.getState()
    return ",".join(label for s, label in wanted.items() if state.contains(s))


def xdotool(*args):
    try:
        return subprocess.run(["xdotool", *args], capture_output=True, text=True,
                              timeout=PATIENCE).stdout
    except subprocess.TimeoutExpired:
        return ""


def key(window, name):
    # Real key events through XTEST, once the window holds the X input focus.
    xdotool("windowfocus", "--sync", window)
    focused = wait_for(lambda: xdotool("getwindowfocus", "-f").strip() == window)
    if not focused:
        out("error", "window " + window + " never held the X input focus for " + name)
        return False
    xdotool("key", name)
    return True


def main():
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    app_process = subprocess.Popen([sys.argv[1]], env=env, stderr=subprocess.DEVNULL)
    try:
        run(app_process)
    finally:
        app_process.terminate()
        try:
            app_process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            app_process.kill()


def run(app_process):
    app = wait_for(lambda: app_of(app_process.pid))
    frame = app and wait_for(lambda: next(iter(frames(app)), None))
    if not frame:
        out("error", "the tool did not appear in the AT-SPI tree")
        return
    # The tree fills in once the window is shown.
    wait_for(lambda: sum(1 for _ in walk(frame)) > 10)
    for depth, acc in walk(frame):
        out("node", depth, acc.getRoleName(), acc.getLocalizedRoleName(), acc.name,
            acc.description, states(acc), labelled_by(acc))

    found = xdotool("search", "--sync", "--onlyvisible", "--name", CAPTION).split()
    if not found:
        out("error", "no X window with the caption")
        return
    window = found[0]
    now = focused(frame)
    for _ in range(12):
        before = now
        if not key(window, "Tab"):
            return
        # Until the focus has moved on: before that the tree still tells the last one.
        now = wait_for(lambda: (seen := focused(frame)) != before and seen)
        name = now and now[1]
        out("focus", name)
        if name == TARGET:
            break
    else:
        out("error", "Tab never reached " + TARGET)
        return

    if not key(window, "Return"):
        return
    box = wait_for(lambda: next(iter(dialogs(app)), None))
    if not box:
        out("error", "no message box after Enter")
        return
    texts = [acc.name for _, acc in walk(box) if acc.getRoleName() == "label" and acc.name]
    out("box", *texts)
    boxes = xdotool("search", "--sync", "--onlyvisible", "--name", "^Quenzcalib$").split()
    if not boxes:
        out("error", "the message box never showed on the X server")
        return
    if not key(boxes[0], "Return"):
        return
    if not wait_for(lambda: not dialogs(app)):
        out("error", "the message box stayed open")
        return
    out("closed")

    # The frame's handle comes last; its description follows its moves.
    if not key(window, "Tab"):
        return
    if not wait_for(lambda: focused_name(frame) == HANDLE):
        out("error", "Tab after " + TARGET + " did not reach " + HANDLE + ", but " +
            str(focused_name(frame)))
        return
    handle = next(acc for _, acc in walk(frame) if acc.name == HANDLE)
    before = handle.description
    if not key(window, "Right"):
        return
    moved = wait_for(lambda: fresh(handle).description != before and handle.description)
    out("handle", handle.name, moved or before)


if __name__ == "__main__":
    main()
