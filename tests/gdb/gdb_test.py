#!/usr/bin/env python3
"""gdb on a stopped example and on its core file: the printer for `object`, `poly describe`,
`poly tasks` and `poly stats` against what the program itself wrote about the same state.

Arguments: gdb (or "none"), the example program, poly.py, a folder for the files."""
import os
import re
import subprocess
import sys

GDB, EXAMPLE, SCRIPT, WORK = sys.argv[1:5]
SKIP = 77
failures = []


def check(ok, what, seen=""):
    if not ok:
        failures.append(what + ("\n--- seen:\n" + seen if seen else ""))


def run_gdb(*commands, program_args=(), core=None):
    """gdb in batch mode without init files, with the script sourced; each command's output
    follows a marker line of its own. Answers {command: output}."""
    argv = [GDB, "-batch", "-nx", "-ex", "set pagination off", "-ex", "source " + SCRIPT]
    if core:
        argv += ["-ex", "core-file " + core]
    else:
        argv += ["-ex", "break gdbStop", "-ex", "run " + " ".join(program_args)]
    for c in commands:
        argv += ["-ex", "echo @@@ %s\\n" % c, "-ex", c]
    argv += ["-ex", "echo @@@ end\\n"]
    if not core:
        argv += ["-ex", "kill"]
    r = subprocess.run(argv + [EXAMPLE], capture_output=True, text=True, timeout=120,
                       stdin=subprocess.DEVNULL)
    text = r.stdout + r.stderr
    out = {}
    parts = re.split(r"^@@@ (.*)$", r.stdout, flags=re.M)
    for name, body in zip(parts[1::2], parts[2::2]):
        out[name] = body.lstrip("\n")
    # Errors go to stderr; tie each one to the command before it as best gdb lets us.
    if "end" not in out:
        failures.append("gdb stopped early:\n" + text)
    return out, r.stderr


def printed(out, name):
    """The text after `$N = ` of a print command."""
    m = re.match(r"\$\d+ = (.*)", out.get(name, ""), flags=re.S)
    return m.group(1).strip() if m else out.get(name, "")


def check_printer(out, where):
    lint = printed(out, "print gLint")
    check(re.fullmatch(r"LInt -42 = \{lastAcc = -?\d+\}", lint), where + ": an LInt's value", lint)
    c = printed(out, "print gCLint")
    check(c == lint, where + ": a C program's poly_object prints as an object", c)
    n = printed(out, "print gNotAHandle")
    check(n == "5", where + ": a type of the program's own named object is left alone", n)
    s = printed(out, "print gString")
    check(s.startswith('String "hello \\"gdb\\"\\n" = {lastAcc = '), where + ": a String's text", s)
    check(re.search(r"Array = Array = \{lastAcc = 32766, Dyn = Dyn size 13 = \{lastAcc = 32766\}\}",
                    s), where + ": a String's parts", s)
    d = printed(out, "print gDyn")
    check(re.fullmatch(r"Dyn size 30 = \{lastAcc = -?\d+\}", d), where + ": a Dyn's size", d)
    for name in ("gStale", "gWild", "gNumber"):
        v = printed(out, "print " + name)
        check(re.fullmatch(r"<poly: 0x[0-9a-f]+ is no live instance>", v),
              where + ": %s said to be no live instance" % name, v)
    f = printed(out, "print gForged")
    check(re.fullmatch(r"<poly: 0x[0-9a-f]+: cannot read memory at 0x12>", f),
          where + ": a forged record's class is not followed", f)
    f = printed(out, "print gSpoilt")
    check(re.fullmatch(r"<poly: 0x[0-9a-f]+: the class at 0x[0-9a-f]+ has 1000 parents>", f),
          where + ": a spoilt class record is not walked", f)
    f = printed(out, "print gLooped")
    check(re.fullmatch(r"<poly: 0x[0-9a-f]+: the parents of its class at 0x[0-9a-f]+ loop>", f),
          where + ": a record that is its own part is not followed round", f)
    f = printed(out, "print gWrongPart")
    check(re.fullmatch(r"<poly: 0x[0-9a-f]+: its part 0 is of LInt, not of Array>", f),
          where + ": a part of the wrong class is not followed", f)
    check(printed(out, "print (object)0") == "<poly: null>", where + ": null",
          out.get("print (object)0", ""))
    c = printed(out, "print *(object*)&String")
    check(c == "<poly: the class String>", where + ": a class handle", c)


def check_tasks(listing, kept, where):
    """The debugger's table is the program's, with each slot's routine added."""
    lines, want = listing.splitlines(), kept.splitlines()
    check(len(lines) == len(want) and lines[0] == want[0] + "  routine",
          where + ": the task table's header and rows", listing)
    routines = {}
    for got, expected in zip(lines[1:], want[1:]):
        check(got.startswith(expected + "  "), where + ": a task row", got + "\n" + expected)
        routines[got.split()[0]] = got[len(expected) + 2:]
    for slot, name in (("1", "sleeper"), ("2", "looker"), ("3", "pauser")):
        check(name in routines.get(slot, ""), where + ": slot %s runs %s" % (slot, name), listing)
    check(re.search(r"^   2  running ", listing, re.M) and re.search(r"^   1  blocked ", listing,
          re.M) and re.search(r"^   3  ready ", listing, re.M) and
          re.search(r"^   4  free .* -$", listing, re.M), where + ": the states", listing)


# The routine column's text for an InstTaskArg task, from the names gdb gives routines.
LAMBDA_ARG = ('python print(with_argument('
              '"main::{lambda(polyDetail::Object*)#1}::_FUN(polyDetail::Object*)", 0x10))')
PLAIN_ARG = 'python print(with_argument("worker(polyDetail::Object*)", 0x10))'


def check_not_started():
    """Before `run` gdb reads the executable's own data: the commands say that no process
    runs instead of showing the figures of a program that has not started."""
    argv = [GDB, "-batch", "-nx", "-ex", "source " + SCRIPT]
    for c in ("poly stats", "poly tasks", "poly describe", "poly tasks 3", "poly stats x"):
        argv += ["-ex", c]
    r = subprocess.run(argv + [EXAMPLE], capture_output=True, text=True, timeout=60,
                       stdin=subprocess.DEVNULL)
    said = "poly: no process runs and no core file is loaded: start the program (run, start) " \
           "or load a core file (core-file FILE)\n"
    check(r.stderr.count(said) == 3 and "Object statistics" not in r.stdout,
          "the commands before the program runs", r.stdout + r.stderr)
    check("poly: poly tasks takes no argument\n" in r.stderr and
          "poly: poly stats takes no argument\n" in r.stderr, "a command that takes no argument",
          r.stderr)


def main():
    if GDB == "none" or not os.access(GDB, os.X_OK):
        print("SKIP: gdb is not installed (scripts/setup.sh test installs it)")
        return SKIP
    os.makedirs(WORK, exist_ok=True)
    kept_path = os.path.join(WORK, "kept.txt")
    core = os.path.join(WORK, "example.core")
    for f in (kept_path, core):
        if os.path.exists(f):
            os.remove(f)
    prints = ["print gLint", "print gCLint", "print gNotAHandle", "print gString", "print gDyn",
              "print gStale", "print gWild", "print gNumber", "print gForged", "print gSpoilt",
              "print gLooped", "print gWrongPart", "print (object)0", "print *(object*)&String"]
    live, err = run_gdb(*prints, "poly describe", "poly describe gString", "poly tasks",
                        "poly stats", "poly describe gStale", "poly describe gForged",
                        "poly describe gSpoilt", "poly describe String",
                        "poly describe (object&)gString", "poly describe gLooped",
                        LAMBDA_ARG, PLAIN_ARG, "gcore " + core,
                        # A spoilt slot count, put right again at once ("poly ta" keys it
                        # apart from the first "poly tasks").
                        "set var taskSlotsIn = 100000", "poly ta", "set var taskSlotsIn = 8",
                        program_args=[kept_path])
    kept = open(kept_path).read().split("=====\n") if os.path.exists(kept_path) else ["", "", ""]
    check(len(kept) == 3, "the program's own listings", "=====".join(kept))
    described, tasklist, statistics = (kept + ["", "", ""])[:3]
    check_printer(live, "live")
    check(live.get("poly describe") == described, "poly describe is polyDescribe's text",
          live.get("poly describe", ""))
    one = live.get("poly describe gString", "")
    check(one.startswith("class Dyn: no parents; ivSize ") and
          "class Array: parents Dyn;" in one and "class String: parents Array;" in one and
          "class LInt" not in one, "poly describe HANDLE: the class tree of the handle", one)
    # The one class's lines are polyDescribe's, in its order.
    ordered = iter(described.splitlines())
    check(all(any(l == w for w in ordered) for l in one.splitlines()),
          "poly describe HANDLE is a part of polyDescribe's text", one)
    check("operation Acc:\n  String: from Dyn through Array\n" in one,
          "poly describe HANDLE says who answers", one)
    check("is neither a class nor a live instance" in err, "poly describe on a stale handle",
          err)
    check("poly: cannot read memory at 0x12: the process or core file lacks it" in err and
          "has 1000 parents: the program's records are spoilt" in err,
          "poly describe on forged records", err)
    check(live.get("poly describe String") == one,
          "poly describe on a class as the source names it", live.get("poly describe String", ""))
    check(live.get("poly describe (object&)gString") == one, "poly describe on a reference",
          live.get("poly describe (object&)gString", ""))
    check(re.search(r"poly: the class of 0x[0-9a-f]+, at 0x[0-9a-f]+, is in no class list: the "
                    r"record is spoilt", err), "poly describe on a record of no listed class", err)
    check_tasks(live.get("poly tasks", ""), tasklist, "live")
    check(live.get(LAMBDA_ARG) == "main::{lambda(polyDetail::Object*)#1}::_FUN(0x10)\n" and
          live.get(PLAIN_ARG) == "worker(0x10)\n", "a task routine's name with its object",
          live.get(LAMBDA_ARG, "") + live.get(PLAIN_ARG, ""))
    check("poly: the kernel counts 100000 task slots: the program's records are spoilt" in err,
          "poly tasks on a spoilt slot count", err)
    check(live.get("poly stats") == statistics, "poly stats is pStatsPut's text",
          live.get("poly stats", "") + "\n--- program:\n" + statistics)
    check(os.path.exists(core), "gcore wrote a core file", err)
    if os.path.exists(core):
        dead, err = run_gdb(*prints, "poly tasks", "poly stats", core=core)
        check_printer(dead, "core file")
        check_tasks(dead.get("poly tasks", ""), tasklist, "core file")
        check(dead.get("poly stats") == statistics, "core file: poly stats",
              dead.get("poly stats", ""))
    check_not_started()
    for f in failures:
        print("FAIL:", f, file=sys.stderr)
    return 1 if failures else 0


sys.exit(main())
