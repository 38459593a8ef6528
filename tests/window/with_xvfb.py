"""Runs a command with DISPLAY set to a private Xvfb that lives as long as the command:
    with_xvfb.py [--wm] COMMAND [ARG...]
With --wm a window manager (Debian's openbox) runs on the server first: without one X grants
no full screen and no focus changes. Exits with the command's status."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XServer  # noqa: E402

if __name__ == "__main__":
    args = sys.argv[1:]
    with_wm = bool(args) and args[0] == "--wm"
    if with_wm:
        args = args[1:]
    server = XServer()
    try:
        server.start()
        if with_wm:
            server.start_window_manager()
        status = subprocess.call(args, env=server.env)
    finally:
        server.close()
    sys.exit(status)
