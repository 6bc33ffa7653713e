"""The figures of `make bench`: which benchmark of ours stands against which peer."""

# (figure, our benchmark, peer's name, peer's benchmark, goals, how the ratio is read)
#   "le": ratio = ours / peer of times, a goal met when the ratio <= goal
#   "ge": ratio = ours / peer of rates (passes per second), a goal met when the ratio >= goal
#   "abs_le": ratio = ours / peer; the goal is on our own figure, met when ours <= goal
# goals: None, one goal, or a tuple of them (the nearer step first, the standing goal after).
FIGURES = [
    ("1 own dispatch: GetESz on an LInt", "BM_OwnDispatch",
     "virtual call, unseen receiver", "BM_PeerVirtual", 1.8, "le"),
    ("1 own dispatch: GetESz on an LInt", "BM_OwnDispatch",
     "Objective-C message send, GNU runtime", "BM_PeerObjcSend", 0.6, "le"),
    ("2 inherited: Query on a Pipe (Sema4 part)", "BM_InheritedQueryPipe",
     "virtual call, class with two bases", "BM_PeerTwoBases", 2.5, "le"),
    ("2 inherited: Getc on a String (Array part)", "BM_InheritedGetcString",
     "virtual call, class with two bases", "BM_PeerTwoBases", 2.5, "le"),
    ("2 inherited: GetSz on a Pipe (Dyn part, two levels)", "BM_InheritedGetSzPipe",
     "virtual call, class with two bases", "BM_PeerTwoBases", 2.5, "le"),
    ("3 getMorph'd call", "BM_MorphCall",
     "function pointer call", "BM_PeerFnPtr", 1.0, "le"),
    ("4 New of an LInt + its collection", "BM_NewLInt",
     "new/delete, 28 bytes", "BM_PeerNewDelete", 3.0, "le"),
    ("4 New of an LInt + its collection", "BM_NewLInt",
     "Boehm GC_MALLOC, 28 bytes", "BM_PeerBoehm", 1.5, "le"),
    ("4 New of an LInt + its collection", "BM_NewLInt",
     "Lua 5.4 table {i}, its collector running", "BM_PeerLuaTable", 1.0, "le"),
    ("4 New of an LInt + its collection", "BM_NewLInt",
     "GObject g_object_new + g_object_unref", "BM_PeerGObject", 0.25, "le"),
    ("5 Pause, two tasks (per round: 2 switches)", "BM_Pause",
     "Boost.Fiber yield, two fibers", "BM_PeerFiberYield", 0.3, "le"),
    ("5 Pause, two tasks (per round: 2 switches)", "BM_Pause",
     "floor: bare Boost.Context jump pair", "BM_PeerContextSwitch", None, "le"),
    ("6 message hop through a Pipe", "BM_MessageHop",
     "Boost.Fiber buffered_channel", "BM_PeerChannelHop", 0.5, "le"),
    ("6b Sleep of 0 ms, two tasks", "BM_SleepZero",
     "our Pause, two tasks", "BM_Pause", None, "le"),
    ("6c lateness of a 1 ms Sleep, no other task awake (median)", "BM_SleepLateness/manual_time",
     "Boost.Fiber sleep_for, 1 ms", "BM_PeerSleepLateness/manual_time", None, "le"),
    ("6d message hop through a Queue", "BM_QueueHop",
     "Boost.Fiber buffered_channel", "BM_PeerChannelHop", 0.5, "le"),
    ("6e hop through WaitAny over 4 semaphores, the last signalled", "BM_WaitAnyHop/4",
     "the same hop, a plain Wait on one", "BM_WaitAnyHop/1", None, "le"),
    ("7 Puts + Gets, 4 digits, 16-byte Array", "BM_StreamRoundTrip",
     "fmemopen + fputs/fgets", "BM_PeerFmemopen", 0.35, "le"),
    ("8 demo, ns per pass (ratio of passes/s)", "BM_Demo",
     "Boost.Fiber program, same lines", "BM_PeerDemo", (0.35, 0.5), "ge"),
    ("8 demo, ns per pass (ratio of passes/s)", "BM_Demo",
     "Lua 5.4 program, two coroutines, same lines", "BM_PeerLuaDemo", 1.4, "ge"),
    ("8 demo memory, VmRSS kB: 1,000,000 vs 10,000 passes", "DemoRss1M",
     "the demo itself at 10,000 passes", "DemoRss10k", 1.02, "le"),
    ("8b instructions a demo pass (callgrind, 20,000 passes)", "InstrDemo",
     "Boost.Fiber program, same lines", "InstrPeerDemo", 12_000, "abs_le"),
    ("9 demo, tracing compiled in but off (ratio of passes/s)", "BM_DemoTraceOff",
     "the same demo, hooks compiled out", "BM_DemoHooksOut", 0.98, "ge"),
    ("10 echo server round trip, 1 client, 32-byte line", "BM_EchoRoundTrip/1",
     "blocking sockets, a thread per connection", "BM_PeerEchoRoundTrip/1", 1.2, "le"),
    ("10 echo server round trip, 20 clients at once (each its own line in flight)",
     "BM_EchoRoundTrip/20",
     "blocking sockets, a thread per connection", "BM_PeerEchoRoundTrip/20", 1.2, "le"),
    ("10b echo server round trip, 20 clients, each server held to one processor",
     "BM_EchoOneCore/20",
     "blocking sockets, a thread per connection, one processor", "BM_PeerEchoOneCore/20", None,
     "le"),
]

# The Debian package a figure needs beyond the bench's own (scripts/setup.sh bench
# installs them all): a row whose figure is missing names it.
NEEDS = {
    "BM_PeerObjcSend": "gobjc",
    "BM_PeerLuaTable": "liblua5.4-dev",
    "BM_PeerGObject": "libglib2.0-dev",
    "BM_PeerLuaDemo": "lua5.4",
    "InstrDemo": "valgrind",
    "InstrPeerDemo": "valgrind",
    "BM_EchoOneCore/20": "util-linux (taskset)",
    "BM_PeerEchoOneCore/20": "util-linux (taskset)",
}

# Counts that repeat exactly, measured once rather than in every round.
EXACT = {"InstrDemo", "InstrPeerDemo"}

# How a cost grows: (figure, [our benchmarks, smallest case first], goal). The
# ratio is the largest median over the smallest; the goal is met when ratio <= goal.
# A benchmark that counts "visits" is read per visit: its time over its visits.
GROWTH = [
    ("own dispatch on tables of 1, 4, 11 and 40 records",
     [f"BM_GrowthOwnDispatch/{n}" for n in (1, 4, 11, 40)], 1.2),
    ("own dispatch going round the instances of 1, 256 and 4,000 classes",
     [f"BM_RotatingOwnDispatch/{n}" for n in (1, 256, 4000)], 2.0),
    ("one collector visit, 1,000 / 4,000 / 8,000 live registered instances kept in use",
     ["BM_GrowthVisit/1000", "BM_GrowthVisit/4000", "BM_GrowthVisit/8000"], 1.2),
    ("Pause with 2 and 7 tasks installed, all taking turns (14 switches an iteration)",
     ["BM_PauseTasks/2", "BM_PauseTasks/7"], 1.1),
]
