#!/usr/bin/env python3
"""switch_frames: how many frames a front-end screen switch takes in the built game, by X input.

    xvfb-run -s "-screen 0 1280x720x24" python3 tools/playthrough/switch_frames.py [--rounds N] [--live-backdrop]

Starts build/Brannoc (1280 x 720, a fresh home), walks Down three times to Options on the main
menu, then N times presses Return (the options screen) and Escape (back): for each switch, the
frames the window drew (the DAMAGE extension's reports) from the key's press until the program
named the new screen ("focus menu: ..."), and the milliseconds between. Prints one line a switch
and the medians and worst."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import playthrough  # noqa: E402  (the X class: window, XTest, DAMAGE)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--source", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    parser.add_argument("--program", default=None)
    parser.add_argument("--live-backdrop", action="store_true",
                        help="the backdrop's layers drawn every frame (BRANNOC_BACKDROP_LIVE=1), as before it was kept")
    args = parser.parse_args()
    source = os.path.abspath(args.source)
    program = os.path.abspath(args.program or os.path.join(source, "build", "Brannoc"))
    home = tempfile.mkdtemp(prefix="brannoc_switch_")
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    for name in ("config", "runtime", "state", "data", "cache"):
        os.makedirs(os.path.join(home, name), exist_ok=True)
        env["XDG_%s_HOME" % name.upper() if name != "runtime" else "XDG_RUNTIME_DIR"] = os.path.join(home, name)
    if args.live_backdrop:
        env["BRANNOC_BACKDROP_LIVE"] = "1"
    os.makedirs(os.path.join(home, "config", "Brannoc"))
    with open(os.path.join(home, "config", "Brannoc", "config.cfg"), "w") as out:
        out.write("[width] 1280\n[height] 720\n[fullscreen] 0\n")
    log_path = os.path.join(home, "program.log")
    log = open(log_path, "w")
    game = subprocess.Popen([program, "-window", "-instance", "switch%d" % os.getpid()], cwd=source, env=env,
                            stdout=log, stderr=subprocess.STDOUT)

    def text():
        with open(log_path) as f:
            return f.read()

    def wait_line(line, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if line in text():
                return True
            time.sleep(0.05)
        return False

    x = playthrough.X()
    try:
        if not wait_line("focus menu: menus.frontend.main_menu\n", 90):
            raise RuntimeError("no main menu:\n" + text())
        end = time.monotonic() + 10
        while not x.find_window() and time.monotonic() < end:
            time.sleep(0.1)
        x.frames_drawn(30, 10.0)
        for _ in range(3):
            x.press(["Down"])
        x.frames_drawn(10, 5.0)

        def switch(key, screen):
            seen = text().count("focus menu: " + screen + "\n")
            code = x.keycode(key)
            x.x11.XSync(x.d, 0)
            x.frames_drawn(1, 3.0)  # the count starts at a frame's end
            start = time.monotonic()
            x.xtst.XTestFakeKeyEvent(x.d, code, 1, 0)
            x.x11.XFlush(x.d)
            frames = 0
            while text().count("focus menu: " + screen + "\n") == seen:
                if not x.frames_drawn(1, 5.0):
                    raise RuntimeError("no frame while waiting for " + screen)
                frames += 1
                if time.monotonic() - start > 20:
                    raise RuntimeError("no " + screen)
            ms = (time.monotonic() - start) * 1000.0
            x.xtst.XTestFakeKeyEvent(x.d, code, 0, 0)
            x.x11.XFlush(x.d)
            x.frames_drawn(20, 5.0)  # its transition over
            return frames, ms

        results = []
        for n in range(args.rounds):
            for key, screen in (("Return", "menus.frontend.options"), ("Escape", "menus.frontend.main_menu")):
                frames, ms = switch(key, screen)
                results.append((frames, ms))
                print("%2d %-7s -> %-24s %d frames, %.1f ms" % (n, key, screen, frames, ms))
        frames = sorted(r[0] for r in results)
        times = sorted(r[1] for r in results)
        print("switches %d: frames median %d, worst %d; ms median %.1f, worst %.1f"
              % (len(results), frames[len(frames) // 2], frames[-1], times[len(times) // 2], times[-1]))
    finally:
        game.terminate()
        try:
            game.wait(10)
        except subprocess.TimeoutExpired:
            game.kill()
        x.close()
        log.close()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
