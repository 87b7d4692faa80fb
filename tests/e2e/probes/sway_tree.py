#!/usr/bin/python3
"""Reads sway's tree (swaymsg -t get_tree, on standard input) as a test looks at windows.

  sway_tree.py find TITLE [SHELL] [PID]
      prints the first window whose title is TITLE (and, where given, whose shell is
      xdg_shell or xwayland, and whose process is PID): "id focused visible urgent shell
      pid workspace x,y", a line, where x,y is a point of its title bar on the screen,
      right of the title's text;
      status 1 when there is none
  sway_tree.py windows
      prints every window: "id focused visible urgent shell pid workspace x,y title", a
      line

A window's "visible" is sway's own: shown on an output, not hidden behind a tab or on a
workspace that is not shown.
"""
import json
import sys


def windows(node, workspace=None):
    if node.get("type") == "workspace":
        workspace = node.get("name")
    if node.get("type") in ("con", "floating_con") and node.get("pid"):
        yield node, workspace
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from windows(child, workspace)


def describe(node, workspace):
    # The container's rect is on the screen, below its title bar; the title bar's own
    # rect is relative to the parent.
    rect = node["rect"]
    deco = node.get("deco_rect") or {"height": 0}
    flag = lambda key: "1" if node.get(key) else "0"  # noqa: E731
    return " ".join(
        [
            str(node["id"]),
            flag("focused"),
            flag("visible"),
            flag("urgent"),
            node.get("shell") or "-",
            str(node.get("pid")),
            workspace or "-",
            "%d,%d" % (rect["x"] + rect["width"] - 6, rect["y"] - deco["height"] // 2),
        ]
    )


def main():
    tree = json.load(sys.stdin)
    if sys.argv[1] == "find":
        title = sys.argv[2]
        shell = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] else None
        pid = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[4] else None
        for node, workspace in windows(tree):
            if node.get("name") != title:
                continue
            if shell and node.get("shell") != shell:
                continue
            if pid and node.get("pid") != pid:
                continue
            print(describe(node, workspace))
            return 0
        return 1
    for node, workspace in windows(tree):
        print(describe(node, workspace), node.get("name"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
