# poly's debugger support for gdb: a printer for `object` handles and the commands
# `poly describe [HANDLE]`, `poly tasks` and `poly stats`.
#
# Everything is read from memory through the descriptor the library exports as
# poly_debug_info, so that it works on a core file as on a live process, and on a
# library built without debug information or stripped. Nothing here calls into the
# program. Every read is guarded: a handle that names no live instance (a released
# one, a number, a wild pointer) is said to be so and never followed further.
import struct

import gdb

DESCRIPTOR = "poly_debug_info"
MAGIC = b"polydbg\0"
VERSION = 1

# The descriptor's fields in their order, one 64-bit word each (core/debuginfo_internal.h).
FIELDS = """magic version words genShift instLow instHigh instAlign
instHeader offLastAcc offVerify offClass offChild clsHeader offIvSize offNumPar
classList numClasses classEntry offEntryClass offEntryName
ops numOps opEntry rcdSize offRcdClass offRcdOwner offRcdRoutine nulls
collector offNumInst offAgeDcr offShftVal collectCounts heap
lintClass dynClass arrayClass stringClass offLIntValue offDynSize offDynBytes
threadClass slotsIn kernel offThreadSlot offThreadFlags offThreadPriority
flagUsed flagBlocked flagCurrent stacks stackMarks hooks""".split()

MASK64 = (1 << 64) - 1
# The most classes and parts worth walking: beyond them a record is taken as corrupt.
MOST_CLASSES = 32767
MOST_PARTS = 256
MOST_TEXT = 200
# The most task slots MTaskSlots sets up (taskSlotsMost, mtask/slots.h).
MOST_SLOTS = 4096


class Unreadable(Exception):
    """Memory the process or core file does not have at an address."""

    def __init__(self, addr):
        super().__init__("cannot read memory at 0x%x" % addr)
        self.addr = addr


class Corrupt(Exception):
    """A record whose fields cannot be right (a count past any the library makes)."""


def read(addr, size):
    try:
        return bytes(gdb.selected_inferior().read_memory(addr, size))
    except (gdb.MemoryError, gdb.error, OverflowError, ValueError):
        raise Unreadable(addr)


def number(addr, size, signed=False):
    code = {1: "B", 2: "H", 4: "I", 8: "Q"}[size]
    return struct.unpack("<" + (code.lower() if signed else code), read(addr, size))[0]


def word(addr):
    return number(addr, 8)


def text_at(addr, most=64):
    """A zero-terminated text of at most `most` bytes, or None for a null address."""
    if not addr:
        return None
    out = b""
    while len(out) < most:
        chunk = read(addr + len(out), 1)
        if chunk == b"\0":
            break
        out += chunk
    return out.decode("latin-1")


class Poly:
    """The program's poly, as the descriptor describes it."""

    def __init__(self, running=False):
        # Without a process or a core file gdb reads the executable's own data: the
        # figures of a program that has not started, which the commands must not pass off as
        # the program's. (`print` of a global shows that data as gdb itself does.)
        if running and gdb.selected_thread() is None:
            raise gdb.GdbError("poly: no process runs and no core file is loaded: start the "
                               "program (run, start) or load a core file (core-file FILE)")
        try:
            where = int(gdb.parse_and_eval("&" + DESCRIPTOR))
        except gdb.error:
            raise gdb.GdbError(
                "poly: no %s in this program: it is not linked with poly, "
                "or with a poly older than this script" % DESCRIPTOR)
        try:
            raw = read(where, 8 * len(FIELDS))
        except Unreadable:
            raise gdb.GdbError("poly: %s cannot be read: no process runs "
                               "and no core file is loaded" % DESCRIPTOR)
        values = struct.unpack("<8s" + "Q" * (len(FIELDS) - 1), raw)
        self.d = dict(zip(FIELDS, values))
        if self.d["magic"] != MAGIC:
            raise gdb.GdbError("poly: %s at 0x%x is not poly's descriptor" % (DESCRIPTOR, where))
        if self.d["version"] != VERSION:
            raise gdb.GdbError("poly: the library's descriptor is version %d; this script reads "
                               "version %d" % (self.d["version"], VERSION))
        self._classes = None

    def __getattr__(self, name):
        try:
            return self.__dict__["d"][name]
        except KeyError:
            raise AttributeError(name)

    # Handles and records.

    def address(self, h):
        """The record's address of an instance handle (the generation stripped)."""
        shift = self.genShift
        if not shift:
            return h
        low = h & ((1 << shift) - 1)
        if low >> (shift - 1) & 1:
            low |= MASK64 ^ ((1 << shift) - 1)
        return low

    def is_instance(self, h):
        """The library's instance check, with guarded reads."""
        addr = self.address(h)
        span = 1 << (self.instHigh - 1).bit_length()
        if (addr - self.instLow) & MASK64 >= span or addr % self.instAlign:
            return False
        want = (h ^ (h >> self.genShift)) & 0xFFFF if self.genShift else ~h & 0xFFFF
        try:
            return number(addr + self.offVerify, 2) == want
        except Unreadable:
            return False

    def classes(self):
        """The class list: (handle, name or None) in order of creation."""
        if self._classes is None:
            count = number(self.numClasses, 4, signed=True)
            if not 0 <= count <= MOST_CLASSES:
                raise Corrupt("the class list counts %d classes" % count)
            base = word(self.classList)
            size = self.classEntry
            entries = read(base, count * size) if count else b""
            out = []
            for i in range(count):
                e = entries[i * size:(i + 1) * size]
                cls = struct.unpack_from("<Q", e, self.offEntryClass)[0]
                name = struct.unpack_from("<Q", e, self.offEntryName)[0]
                out.append((cls, text_at(name)))
            self._classes = out
        return self._classes

    def class_index(self, cls):
        for i, (c, _) in enumerate(self.classes()):
            if c == cls:
                return i
        return -1

    def label(self, cls):
        """A class's name as the library's texts write it."""
        i = self.class_index(cls)
        if i >= 0 and self.classes()[i][1] is not None:
            return self.classes()[i][1]
        if i >= 0:
            return "class#%d" % (i + 1)
        return "class@0x%x" % cls if cls else "class@(nil)"

    def parents(self, cls):
        n = number(cls + self.offNumPar, 2)
        if n > MOST_PARTS:
            raise Corrupt("the class at 0x%x has %d parents" % (cls, n))
        return [word(cls + self.clsHeader + 8 * i) for i in range(n)]

    def inst_class(self, h):
        return word(self.address(h) + self.offClass)

    def parts(self, h):
        n = len(self.parents(self.inst_class(h)))
        base = self.address(h) + self.instHeader
        return [word(base + 8 * i) for i in range(n)]

    def vars_of(self, h):
        """The address of an instance's own variables."""
        return self.address(h) + self.instHeader + 8 * len(self.parts(h))

    def class_handle(self, where):
        return word(where)

    # Operations.

    def operations(self):
        """(name, {class: (owner, routine)}, count) per operation, in catalogue order."""
        out = []
        for i in range(self.numOps):
            entry = self.ops + i * self.opEntry
            name = text_at(word(entry), 32)
            table = word(word(entry + 8))
            count = number(word(entry + 16), 2, signed=True)
            records = {}
            if count > 0:
                raw = read(table, count * self.rcdSize)
                for k in range(count):
                    cls, owner, rtn = (struct.unpack_from("<Q", raw, k * self.rcdSize + off)[0]
                                       for off in (self.offRcdClass, self.offRcdOwner,
                                                   self.offRcdRoutine))
                    records[cls] = (owner, rtn)
            out.append((name, records, count))
        return out

    def null_routines(self):
        array = word(self.nulls)
        count = number(word(self.nulls + 8), 4, signed=True)
        return {word(array + 8 * i) for i in range(max(0, min(count, 64)))}


# The printer for `object`.

def describe_value(p, h):
    """The one-line text of a handle, and its children for gdb."""
    if h == 0:
        return "<poly: null>", []
    if h == MASK64:
        return "<poly: -1>", []
    if p.class_index(h) >= 0:
        return "<poly: the class %s>" % p.label(h), []
    if not p.is_instance(h):
        return "<poly: 0x%x is no live instance>" % h, []
    cls = p.inst_class(h)
    parents = p.parents(cls)
    if cls in ancestors(p, cls, set()):
        raise Corrupt("the parents of its class at 0x%x loop" % cls)
    parts = p.parts(h)
    check_parts(p, h, parents, parts)
    name = p.label(cls)
    text = name + extra_text(p, h, cls)
    children = [("lastAcc", number(p.address(h) + p.offLastAcc, 2, signed=True))]
    for parent, part in zip(parents, parts):
        children.append((p.label(parent), part))
    return text, children


def check_parts(p, h, parents, parts):
    """Each live part is of its parent class, as the library makes them; else the record is
    spoilt, and printing the part could lead back to the instance itself without end."""
    for i, (parent, part) in enumerate(zip(parents, parts)):
        if part == h:
            raise Corrupt("its part %d is the instance itself" % i)
        if p.is_instance(part) and p.inst_class(part) != parent:
            raise Corrupt("its part %d is of %s, not of %s" %
                          (i, p.label(p.inst_class(part)), p.label(parent)))


def extra_text(p, h, cls):
    """What the class library's values show beside the class name."""
    if cls == p.class_handle(p.lintClass):
        return " %d" % number(p.vars_of(h) + p.offLIntValue, 4, signed=True)
    if cls == p.class_handle(p.dynClass):
        return " size %d" % number(p.vars_of(h) + p.offDynSize, 2)
    if cls == p.class_handle(p.stringClass):
        return " " + string_text(p, h)
    return ""


def string_text(p, h):
    """A String's text, from the Dyn part of its Array part, within the block's size."""
    array = p.parts(h)[0] if p.parts(h) else 0
    if not p.is_instance(array) or p.inst_class(array) != p.class_handle(p.arrayClass):
        return "<no text: its Array part is not live>"
    dyn = p.parts(array)[0] if p.parts(array) else 0
    if not p.is_instance(dyn) or p.inst_class(dyn) != p.class_handle(p.dynClass):
        return "<no text: its Dyn part is not live>"
    where = p.vars_of(dyn)
    size = number(where + p.offDynSize, 2)
    raw = read(where + p.offDynBytes, min(size, MOST_TEXT + 1))
    raw = raw.split(b"\0", 1)[0]
    more = "..." if len(raw) > MOST_TEXT else ""
    return c_string(raw[:MOST_TEXT]) + more


def c_string(raw):
    out = []
    for b in raw:
        c = chr(b)
        if c in "\"\\":
            out.append("\\" + c)
        elif 32 <= b < 127:
            out.append(c)
        else:
            out.append({10: "\\n", 9: "\\t", 13: "\\r"}.get(b, "\\%03o" % b))
    return '"' + "".join(out) + '"'


class ObjectPrinter:
    def __init__(self, val):
        self.val = val
        self.h = 0
        self.kids = []
        try:
            self.h = int(val) & MASK64
            self.text, kids = describe_value(Poly(), self.h)
            for name, v in kids:
                if name == "lastAcc":
                    self.kids.append((name, v))
                else:
                    self.kids.append((name, gdb.Value(v).cast(val.type)))
        except (Unreadable, Corrupt) as e:
            self.text = "<poly: 0x%x: %s>" % (self.h, e)
        except gdb.GdbError as e:
            self.text = "0x%x <%s>" % (self.h, e)
        except Exception as e:  # a printer never raises into gdb's printing
            self.text = "<poly: 0x%x could not be read: %s>" % (self.h, e)

    def to_string(self):
        return self.text

    def children(self):
        return iter(self.kids)


# The handle's pointee as C++ and as C (capi/poly_c.h) name it.
POINTEES = ("polyDetail::Object", "polyDetail_Object")


def is_object_type(t):
    """A handle's type by what it points to, not by its name: another program's own type
    named `object` is left to gdb."""
    try:
        t = t.strip_typedefs()
        return (t.code == gdb.TYPE_CODE_PTR and
                t.target().strip_typedefs().name in POINTEES)
    except gdb.error:
        return False


def poly_lookup(val):
    return ObjectPrinter(val) if is_object_type(val.type) else None


# The commands.

def handle_of(arg):
    """The handle an expression names: an `object`, a number, or a class as the program's source
    names it (`String`, a pClass whose handle is its field h)."""
    try:
        value = gdb.parse_and_eval(arg)
        if value.type.strip_typedefs().code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
            value = value.referenced_value()
        t = value.type.strip_typedefs()
        if t.code in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION):
            if not (t.name or "").startswith("pClass<"):
                raise gdb.GdbError("poly: %s is a %s, neither a handle nor a class" %
                                   (arg, value.type))
            value = value["h"]
        return int(value) & MASK64
    except gdb.error as e:
        raise gdb.GdbError("poly: %s" % e)


def no_argument(command, arg):
    """A command that shows all there is takes nothing: `poly tasks 3` would look like one slot's
    view and show every slot."""
    if arg.strip():
        raise gdb.GdbError("poly: %s takes no argument" % command)


def guarded(run):
    """Runs a command's body, turning a failed read into one clear line."""
    try:
        run()
    except Unreadable as e:
        raise gdb.GdbError("poly: %s: the process or core file lacks it" % e)
    except Corrupt as e:
        raise gdb.GdbError("poly: %s: the program's records are spoilt" % e)
    except RecursionError:
        raise gdb.GdbError("poly: the program's records nest too deep: they are spoilt")


class PolyPrefix(gdb.Command):
    """poly's views of the program: poly describe [HANDLE], poly tasks, poly stats."""

    def __init__(self):
        super().__init__("poly", gdb.COMMAND_DATA, gdb.COMPLETE_NONE, True)


class PolyDescribe(gdb.Command):
    """The class tree and who answers each operation, as polyDescribe writes them.
Without an argument, every class; with HANDLE (an instance or a class), that class
and its ancestors, and the operations it answers."""

    def __init__(self):
        super().__init__("poly describe", gdb.COMMAND_DATA, gdb.COMPLETE_EXPRESSION)

    def invoke(self, arg, from_tty):
        guarded(lambda: gdb.write(describe(Poly(running=True), arg.strip())))


def reaches(p, cls, owner, seen=None):
    """Is `owner` a parent of cls or of one of its ancestors? (Each class looked at once, so
    that a spoilt record whose parents loop ends too.)"""
    seen = set() if seen is None else seen
    for q in p.parents(cls):
        if q == owner:
            return True
        if q not in seen:
            seen.add(q)
            if reaches(p, q, owner, seen):
                return True
    return False


def deep_path(p, cls, owner, depth=0):
    if depth > MOST_PARTS:
        raise Corrupt("the parents of the class at 0x%x loop" % cls)
    for q in reversed(p.parents(cls)):
        if q == owner:
            return ""
        if reaches(p, q, owner):
            return ", " + p.label(q) + deep_path(p, q, owner, depth + 1)
    return ""


def path(p, cls, owner):
    ps = p.parents(cls)
    if owner in ps:
        return ""
    for q in reversed(ps):
        if reaches(p, q, owner):
            return " through " + p.label(q) + deep_path(p, q, owner)
    return ", which no part of it holds"


def record_line(p, cls, owner, rtn, nulls):
    null = rtn in nulls
    if owner == cls:
        how = "polyNull" if null else "own"
    else:
        how = ("polyNull from " if null else "from ") + p.label(owner) + path(p, cls, owner)
    return "  %s: %s\n" % (p.label(cls), how)


def class_line(p, cls):
    ps = p.parents(cls)
    out = "class " + p.label(cls) + (": parents " if ps else ": no parents")
    out += ", ".join(p.label(q) for q in ps)
    return out + "; ivSize %d\n" % number(cls + p.offIvSize, 2)


def ancestors(p, cls, seen):
    for q in p.parents(cls):
        if q not in seen:
            seen.add(q)
            ancestors(p, q, seen)
    return seen


def describe(p, arg):
    classes = [c for c, _ in p.classes()]
    nulls = p.null_routines()
    if not arg:
        out = "".join(class_line(p, c) for c in classes)
        for name, records, count in p.operations():
            if count == 0:
                out += "operation %s: none\n" % name
                continue
            out += "operation %s:\n" % name
            for c in classes:
                if c in records:
                    out += record_line(p, c, records[c][0], records[c][1], nulls)
        return out
    h = handle_of(arg)
    if p.class_index(h) >= 0:
        cls = h
    elif p.is_instance(h):
        cls = p.inst_class(h)
        p.parents(cls)  # a class record that cannot be read says where
        if p.class_index(cls) < 0:
            raise gdb.GdbError("poly: the class of 0x%x, at 0x%x, is in no class list: the "
                               "record is spoilt" % (h, cls))
    else:
        raise gdb.GdbError("poly: 0x%x is neither a class nor a live instance" % h)
    family = ancestors(p, cls, {cls})
    out = "".join(class_line(p, c) for c in classes if c in family)
    for name, records, _ in p.operations():
        if cls in records:
            out += "operation %s:\n" % name
            out += record_line(p, cls, records[cls][0], records[cls][1], nulls)
    return out


class PolyTasks(gdb.Command):
    """The task slots as TaskListPut writes them, with each slot's routine."""

    def __init__(self):
        super().__init__("poly tasks", gdb.COMMAND_DATA, gdb.COMPLETE_NONE)

    def invoke(self, arg, from_tty):
        no_argument("poly tasks", arg)
        guarded(lambda: gdb.write(tasks(Poly(running=True))))


def routine_name(addr):
    try:
        said = gdb.execute("info symbol 0x%x" % addr, to_string=True)
    except gdb.error:
        said = ""
    if " in section " not in said:
        return "0x%x" % addr
    name = said.split(" in section ")[0]
    return name


def with_argument(name, arg):
    """A routine's name with its parameter list, the last parenthesised group, replaced by the
    object it was handed: `worker(polyDetail::Object*)` as `worker(0x...)`. A lambda's name
    keeps the parentheses inside it (`main::{lambda(polyDetail::Object*)#1}::_FUN`)."""
    if name.endswith(")"):
        depth = 0
        for i in range(len(name) - 1, -1, -1):
            depth += {")": 1, "(": -1}.get(name[i], 0)
            if depth == 0:
                name = name[:i]
                break
    return "%s(0x%x)" % (name, arg)


def stack_used(p, slot):
    """The slot's stack high-water mark, as taskStackHighWater finds it."""
    base, span, size, count = (word(p.stacks + 8 * i) for i in range(4))
    base, span, size = word(base), word(span), word(size)
    count = number(count, 4, signed=True)
    marked, pattern = word(p.stackMarks), word(p.stackMarks + 8)
    if not base or slot >= count or not number(marked + slot, 1):
        return 0
    low = base + (slot + 1) * span - size
    raw = read(low, size)
    return size - (len(raw) - len(raw.lstrip(bytes([pattern]))))


def tasks(p):
    slots = number(p.slotsIn, 4, signed=True)
    if slots <= 0:
        return "poly: the task kernel is not set up (MTaskIni has not run)\n"
    if slots > MOST_SLOTS:
        raise Corrupt("the kernel counts %d task slots" % slots)
    threads, routines, arg_routines, args, switches = (word(p.kernel + 8 * i) for i in range(5))
    threads, routines, arg_routines, args = (word(t) for t in (threads, routines, arg_routines,
                                                                args))
    thread_class = p.class_handle(p.threadClass)
    out = "slot  state    priority  switched in  stack used  routine\n"
    for slot in range(1, slots):
        t = word(threads + 8 * slot)
        count = word(switches + 8 * slot)
        used = stack_used(p, slot)
        if not p.is_instance(t) or p.inst_class(t) != thread_class:
            out += "%4d  %s\n" % (slot, "<poly: 0x%x is no live Thread>" % t)
            continue
        rec = p.address(t)
        flags = number(rec + p.offThreadFlags, 1)
        if not flags & p.flagUsed:
            state = "free"
        elif flags & p.flagCurrent:
            state = "running"
        elif flags & p.flagBlocked:
            state = "blocked"
        else:
            state = "ready"
        priority = str(number(rec + p.offThreadPriority, 1)) if state != "free" else "-"
        routine = "-"
        if state != "free":
            plain, with_arg = word(routines + 8 * slot), word(arg_routines + 8 * slot)
            if plain:
                routine = routine_name(plain)
            elif with_arg:
                routine = with_argument(routine_name(with_arg), word(args + 8 * slot))
        out += "%4d  %-8s %8s  %11d  %10d  %s\n" % (slot, state, priority, count, used, routine)
    return out


class PolyStats(gdb.Command):
    """The object system's statistics, as pStatsPut writes them."""

    def __init__(self):
        super().__init__("poly stats", gdb.COMMAND_DATA, gdb.COMPLETE_NONE)

    def invoke(self, arg, from_tty):
        no_argument("poly stats", arg)
        guarded(lambda: gdb.write(stats(Poly(running=True))))


def stats(p):
    line = "  %-22s %d\n"
    c = p.collector
    counts = [word(p.collectCounts + 8 * i) for i in range(5)]
    budget, in_use, lowest, allocs, refused = (word(word(p.heap + 8 * i)) for i in range(5))
    out = "Object statistics\n"
    out += line % ("registered instances", number(c + p.offNumInst, 2, signed=True) & MASK64)
    out += line % ("ageDcr", number(c + p.offAgeDcr, 2, signed=True) & MASK64)
    out += line % ("shftVal", number(c + p.offShftVal, 2, signed=True) & MASK64)
    names = ("collector steps", "visits", "releases", "emergency passes", "emergency releases")
    for name, value in zip(names, counts):
        out += line % (name, value)
    out += "Heap statistics\n"
    out += line % ("budget", budget)
    out += line % ("in use", in_use)
    out += line % ("free", budget - in_use if in_use < budget else 0)
    out += line % ("lowest free", lowest)
    out += line % ("allocations", (allocs - refused) & MASK64)
    out += line % ("refused", refused)
    return out


def register():
    PolyPrefix()
    PolyDescribe()
    PolyTasks()
    PolyStats()
    # Sourced again (the auto-load stub of each library load, a second `source`), the
    # printer stays in the list once.
    gdb.pretty_printers[:] = [f for f in gdb.pretty_printers
                              if getattr(f, "__name__", "") != "poly_lookup"]
    gdb.pretty_printers.append(poly_lookup)


register()
