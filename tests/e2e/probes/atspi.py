#!/usr/bin/python3
"""Reads the program on the accessibility bus as a screen reader does.

  atspi.py watch LOG     logs focus, value, alert showing and window activation events,
                         a line each, until killed
  atspi.py find ROLE [NAME]
                         prints the first showing object of the role (and name) in the
                         program's tree: role, name, description, value, text
  atspi.py focused       prints the object that has the focus, as above
  atspi.py focus ROLE NAME
                         gives that object the keyboard focus, as a reader's user may

Lines are tab-separated: event, role, name, description, value, text.
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

APP = "dawnling"


def describe(obj):
    role = obj.get_role_name() or ""
    name = obj.get_name() or ""
    description = obj.get_description() or ""
    value = ""
    valued = obj.get_value_iface()
    if valued is not None:
        value = "%g" % valued.get_current_value()
    text = ""
    texted = obj.get_text_iface()
    if texted is not None:
        text = texted.get_text(0, texted.get_character_count()) or ""
    return "\t".join(s.replace("\t", " ").replace("\n", " ")
                     for s in (role, name, description, value, text))


def program():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and (app.get_name() or "").lower() == APP:
            return app
    return None


def walk(obj, depth=0):
    if obj is None or depth > 30:
        return
    yield obj
    for i in range(obj.get_child_count()):
        yield from walk(obj.get_child_at_index(i), depth + 1)


def find(role, name=None):
    app = program()
    if app is None:
        return 1
    for obj in walk(app):
        try:
            if obj.get_role_name() != role or (name is not None and obj.get_name() != name):
                continue
            if not obj.get_state_set().contains(Atspi.StateType.SHOWING):
                continue
            print(describe(obj))
            return 0
        except gi.repository.GLib.Error:
            continue
    return 1


def grab(role, name):
    app = program()
    if app is None:
        return 1
    for obj in walk(app):
        try:
            if obj.get_role_name() == role and obj.get_name() == name:
                component = obj.get_component_iface()
                return 0 if component is not None and component.grab_focus() else 1
        except gi.repository.GLib.Error:
            continue
    return 1


def focused():
    app = program()
    if app is None:
        return 1
    for obj in walk(app):
        try:
            if obj.get_state_set().contains(Atspi.StateType.FOCUSED):
                print(describe(obj))
                return 0
        except gi.repository.GLib.Error:
            continue
    return 1


def watch(path):
    out = open(path, "a", buffering=1, encoding="utf-8")

    def on_event(event):
        source = event.source
        try:
            app = source.get_application()
            if app is None or (app.get_name() or "").lower() != APP:
                return
            kind = event.type
            if kind.startswith("object:state-changed:") and event.detail1 != 1:
                return
            # Every part of a window reports its showing; only the alert's is read here.
            if kind == "object:state-changed:showing" and source.get_role() != Atspi.Role.ALERT:
                return
            out.write(kind + "\t" + describe(source) + "\n")
        except gi.repository.GLib.Error as error:
            out.write("error\t" + event.type + "\t" + str(error) + "\n")

    listener = Atspi.EventListener.new(on_event)
    for kind in ("object:state-changed:focused", "object:state-changed:showing",
                 "object:property-change:accessible-value", "window:activate"):
        listener.register(kind)
    out.write("ready\n")
    Atspi.event_main()


def main():
    # A program built with sanitizers on a loaded machine can take seconds to answer.
    Atspi.set_timeout(10000, 20000)
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "watch":
        watch(sys.argv[2])
        return 0
    if command == "find":
        return find(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
    if command == "focused":
        return focused()
    if command == "focus":
        return grab(sys.argv[2], sys.argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
