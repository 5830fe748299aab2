#!/usr/bin/env python3
"""A keyboard plugged in through /dev/uinput for the VM lane's program test.

Reads commands, one a line, from standard input: "down KEY", "up KEY" (KEY
a letter, or a kernel key code as a number), "quit". Prints "ready" once
the keyboard exists. The keyboard is unplugged at "quit" or end of input.
"""
import fcntl
import os
import struct
import sys
import time

UI_SET_EVBIT = 0x40045564
UI_SET_KEYBIT = 0x40045565
UI_DEV_SETUP = 0x405C5503
UI_DEV_CREATE = 0x5501
UI_DEV_DESTROY = 0x5502
EV_SYN, EV_KEY = 0, 1
KEY_ESC, KEY_MICMUTE = 1, 248
BUS_USB = 3
# The kernel's codes of the letters (KEY_A ...), QWERTY rows.
LETTERS = dict(zip("qwertyuiop", range(16, 26)))
LETTERS.update(zip("asdfghjkl", range(30, 39)))
LETTERS.update(zip("zxcvbnm", range(44, 51)))


def event(fd, type_, code, value):
    os.write(fd, struct.pack("llHHi", 0, 0, type_, code, value))


def main():
    fd = os.open("/dev/uinput", os.O_WRONLY | os.O_NONBLOCK)
    fcntl.ioctl(fd, UI_SET_EVBIT, EV_SYN)
    fcntl.ioctl(fd, UI_SET_EVBIT, EV_KEY)
    for code in range(KEY_ESC, KEY_MICMUTE + 1):
        fcntl.ioctl(fd, UI_SET_KEYBIT, code)
    name = b"velkaro vm test keyboard"
    setup = struct.pack("HHHH80sI", BUS_USB, 0x1234, 0x5678, 1, name, 0)
    fcntl.ioctl(fd, UI_DEV_SETUP, setup)
    fcntl.ioctl(fd, UI_DEV_CREATE)
    time.sleep(0.3)  # the node appears
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "quit":
            break
        if words[0] in ("down", "up") and len(words) == 2:
            key = words[1]
            code = LETTERS[key] if key in LETTERS else int(key)
            event(fd, EV_KEY, code, 1 if words[0] == "down" else 0)
            event(fd, EV_SYN, 0, 0)
    fcntl.ioctl(fd, UI_DEV_DESTROY)
    os.close(fd)


if __name__ == "__main__":
    main()
