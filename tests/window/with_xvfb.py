"""Runs a command with DISPLAY set to a private Xvfb that lives as long as the command:
    with_xvfb.py COMMAND [ARG...]
Exits with the command's status."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XServer  # noqa: E402

if __name__ == "__main__":
    server = XServer()
    try:
        server.start()
        status = subprocess.call(sys.argv[1:], env=server.env)
    finally:
        server.close()
    sys.exit(status)
