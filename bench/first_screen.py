#!/usr/bin/env python3
"""Milliseconds from start to first screen for a terminal program, in a pseudo-terminal.

Usage: first_screen.py TEXT RUNS COMMAND [ARG ...]
Starts the command RUNS times in an 120x40 pseudo-terminal and prints the median time until its
output contains TEXT, then ends it.
"""
import fcntl
import os
import pty
import select
import signal
import statistics
import struct
import sys
import termios
import time


def first_screen_ms(text, command):
    began = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.execvp(command[0], command)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))
    seen = b""
    try:
        while text.encode() not in seen:
            ready, _, _ = select.select([fd], [], [], 5)
            if not ready:
                raise TimeoutError(f"{command[0]} never showed {text!r}")
            seen += os.read(fd, 65536)
        return (time.monotonic() - began) * 1000
    finally:
        os.kill(pid, signal.SIGTERM)
        os.waitpid(pid, 0)
        os.close(fd)


def main():
    text, runs, command = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    times = [first_screen_ms(text, command) for _ in range(runs)]
    print(f"{command[0]}: median {statistics.median(times):.1f} ms "
          f"(min {min(times):.1f}, max {max(times):.1f}, {runs} runs)")


if __name__ == "__main__":
    main()
