#!/usr/bin/python3
"""Asks the Wayland compositor for an xdg-activation token, as a launcher does before it
starts a program (XDG_ACTIVATION_TOKEN), and prints it.

  wayland_token.py [APP_ID]

The compositor is found as every client finds it: WAYLAND_DISPLAY, a name in
XDG_RUNTIME_DIR or an absolute path. The token names no seat, serial or surface: a
launcher started from a keyboard shortcut or a script has none to give. The wire protocol
is spoken directly (a few messages), so no Wayland bindings are needed.
"""
import os
import socket
import struct
import sys


def socket_path():
    name = os.environ.get("WAYLAND_DISPLAY", "wayland-0")
    if name.startswith("/"):
        return name
    return os.path.join(os.environ["XDG_RUNTIME_DIR"], name)


def string_arg(text):
    data = text.encode() + b"\0"
    padded = data + b"\0" * (-len(data) % 4)
    return struct.pack("=I", len(data)) + padded


class Connection:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(10)
        self.sock.connect(path)
        self.buffer = b""

    def send(self, obj, opcode, payload=b""):
        size = 8 + len(payload)
        self.sock.sendall(struct.pack("=II", obj, (size << 16) | opcode) + payload)

    def event(self):
        while True:
            if len(self.buffer) >= 8:
                obj, word = struct.unpack_from("=II", self.buffer)
                size = word >> 16
                if len(self.buffer) >= size:
                    payload = self.buffer[8:size]
                    self.buffer = self.buffer[size:]
                    return obj, word & 0xFFFF, payload
            chunk = self.sock.recv(4096)
            if not chunk:
                raise SystemExit("the compositor closed the connection")
            self.buffer += chunk


def read_string(payload, offset=0):
    (length,) = struct.unpack_from("=I", payload, offset)
    return payload[offset + 4 : offset + 4 + length - 1].decode()


DISPLAY, REGISTRY, SYNC, ACTIVATION, TOKEN = 1, 2, 3, 4, 5


def main():
    app_id = sys.argv[1] if len(sys.argv) > 1 else ""
    conn = Connection(socket_path())
    conn.send(DISPLAY, 1, struct.pack("=I", REGISTRY))  # wl_display.get_registry
    conn.send(DISPLAY, 0, struct.pack("=I", SYNC))  # wl_display.sync
    activation = None
    while True:
        obj, opcode, payload = conn.event()
        if obj == DISPLAY and opcode == 0:
            raise SystemExit("protocol error: " + read_string(payload, 8))
        if obj == REGISTRY and opcode == 0:  # wl_registry.global
            (name,) = struct.unpack_from("=I", payload)
            interface = read_string(payload, 4)
            if interface == "xdg_activation_v1":
                activation = name
        if obj == SYNC and opcode == 0:
            break
    if activation is None:
        raise SystemExit("the compositor offers no xdg_activation_v1")
    conn.send(  # wl_registry.bind
        REGISTRY,
        0,
        struct.pack("=I", activation)
        + string_arg("xdg_activation_v1")
        + struct.pack("=II", 1, ACTIVATION),
    )
    conn.send(ACTIVATION, 1, struct.pack("=I", TOKEN))  # get_activation_token
    if app_id:
        conn.send(TOKEN, 1, string_arg(app_id))  # set_app_id
    conn.send(TOKEN, 3)  # commit
    while True:
        obj, opcode, payload = conn.event()
        if obj == DISPLAY and opcode == 0:
            raise SystemExit("protocol error: " + read_string(payload, 8))
        if obj == TOKEN and opcode == 0:  # done
            print(read_string(payload))
            return


if __name__ == "__main__":
    main()
