#!/usr/bin/python3
"""The window as a screen reader sees it, through the AT-SPI registry.

  atspi_tree.py count            objects by role, and how many are unnamed
  atspi_tree.py dump             one line per object: role, name, states, value, actions
  atspi_tree.py check FILE       every "role<TAB>name" line of FILE is in the tree, and nothing
                                 focusable or with an action is unnamed
  atspi_tree.py has ROLE NAME    an object of that role and name is in the tree (waits up to 5 s)
  atspi_tree.py press NAME       runs the Press action of the push button NAME
  atspi_tree.py set NAME VALUE   sets the value of the slider NAME, then prints it as read back

Exit status 77 when the registry cannot be reached (the caller skips); 1 when the player is
not on the bus or a check fails.
"""
import collections
import sys
import time

try:
    import pyatspi
except ImportError:
    print("no pyatspi", file=sys.stderr)
    sys.exit(77)


def registry_up():
    try:
        pyatspi.Registry.getDesktop(0).childCount
        return True
    except Exception as e:
        print("the registry does not answer: %s" % e, file=sys.stderr)
        return False


def find_app(timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        try:
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == "corvane" and app.childCount > 0:
                    return app
        except Exception:
            pass
        time.sleep(0.2)
    return None


def walk(obj, depth=0):
    yield obj, depth
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def actions(obj):
    try:
        a = obj.queryAction()
        return [a.getName(i) for i in range(a.nActions)]
    except NotImplementedError:
        return []


def value(obj):
    try:
        v = obj.queryValue()
        return (v.minimumValue, v.currentValue, v.maximumValue)
    except NotImplementedError:
        return None


def states(obj):
    s = obj.getState()
    return sorted(pyatspi.stateToString(x) for x in s.getStates())


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    if not registry_up():
        return 77
    app = find_app()
    if app is None:
        print("the player is not on the accessibility bus", file=sys.stderr)
        return 1
    window = app.getChildAtIndex(0)
    objects = [o for o, _ in walk(window)]
    cmd = sys.argv[1]
    if cmd == "count":
        roles = collections.Counter(o.getRoleName() for o in objects)
        unnamed = sum(1 for o in objects if not o.name)
        print("%d objects, %d unnamed" % (len(objects), unnamed))
        for role, n in sorted(roles.items(), key=lambda kv: (-kv[1], kv[0])):
            print("%5d %s" % (n, role))
        return 0
    if cmd == "dump":
        for o, depth in walk(window):
            print("%s%s %r %s %s %s" % ("  " * depth, o.getRoleName(), o.name, ",".join(states(o)),
                                         value(o) or "", ",".join(actions(o))))
        return 0
    if cmd == "check":
        present = {(o.getRoleName(), o.name) for o in objects}
        bad = checked = 0
        for line in open(sys.argv[2], encoding="utf-8"):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            role, name = line.split("\t")
            checked += 1
            if (role, name) not in present:
                print("missing: %s %r" % (role, name))
                bad += 1
        for o in objects:
            # The design's working lists are never shown.
            if not o.name and "visible" in states(o) and ("focusable" in states(o) or actions(o)):
                print("unnamed: %s %s" % (o.getRoleName(), actions(o)))
                bad += 1
        print("%d objects; %d controls found by role and name" % (len(objects), checked - bad))
        return 1 if bad else 0
    if cmd == "has":
        end = time.time() + 5
        while True:
            if any(o.getRoleName() == sys.argv[2] and o.name == sys.argv[3] for o, _ in walk(window)):
                return 0
            if time.time() > end:
                print("no %s %r" % (sys.argv[2], sys.argv[3]))
                return 1
            time.sleep(0.2)
    if cmd == "set":
        for o in objects:
            if o.getRoleName() == "slider" and o.name == sys.argv[2]:
                v = o.queryValue()
                v.currentValue = float(sys.argv[3])
                print("%s: %g" % (sys.argv[2], v.currentValue))
                return 0
        print("no slider %r" % sys.argv[2])
        return 1
    if cmd == "press":
        for o in objects:
            if o.getRoleName() == "push button" and o.name == sys.argv[2]:
                a = o.queryAction()
                for i in range(a.nActions):
                    if a.getName(i) == "Press":
                        a.doAction(i)
                        return 0
                print("%r has no Press action: %s" % (sys.argv[2], actions(o)))
                return 1
        print("no push button %r" % sys.argv[2])
        return 1
    print(__doc__)
    return 2


sys.exit(main())
