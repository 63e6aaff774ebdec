#!/usr/bin/python3
"""Builds every external's and component's own source against the Max API
headers alone, as the package's users build it against the real SDK.

The include path holds only the headers named as in the SDK (the layer's own
headers, maxapi_*.h, are left out); each source is compiled with
-fsyntax-only from its entry in compile_commands.json. A source whose build
(as Ninja's dependency log records it) read no header of maxapi/ compiles as
it did in the build, whatever the include path, as long as none of the files
it read has changed since: only the others are compiled.
A source that names a layer-only call also fails. Tests, benchmarks, fuzz harnesses, the layer, maxhost and the
reference generator are not checked: they may use the layer's own headers.

usage: sdk_check.py <source dir> <build dir>
"""
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

# Names that only the layer's own headers declare.
LAYER_ONLY = [
    "dictionary_tojsontext", "dictionary_read_path", "dictionary_write_path",
    "object_isatomarray", "object_isdictionary", "object_isbinbuf", "object_isjpatcher",
    "binbuf_getatoms", "binbuf_clear", "buffer_getdirtycount", "CLASS_ATTR_TYPED", "CLASS_ATTR_ARRAY_TYPED",
    "CLASS_ATTR_VARSIZE_TYPED", "ATOMIC_INCREMENT_32", "ATOMIC_DECREMENT_32", "ATOMIC_ADD",
    "ATOMIC_COMPARE_SWAP_PTR", "t_eattr", "c_messlist", "c_messcount", "maxapi_host",
    "maxapi_layer", "maxapi_dsp", "maxapi_host_state", "object_isvalid",
]
LAYER_ONLY_RE = re.compile(r"\b(" + "|".join(LAYER_ONLY) + r")\b")

# A layer-only name kept in an SDK-named header (maxapi/README.md says why),
# and the only sources that may call it.
KEPT = {
    "object_isvalid": {
        "maxkelo/kelo/src/maxKeloNames.cpp", "maxkelo/kelo/src/audioBufferReference.cpp",
        "maxkelo/editor/src/interface/ikelo_buffer_head.cpp",
        "maxkelo/editor/src/interface/ikelo_buffer_tables.cpp",
    },
}

# Folders whose sources may use the layer's own headers.
EXEMPT_PARTS = ("tests", "bench", "testing")
EXEMPT_TOP = ("maxapi", "maxhost", "refdoc", "bench", "testing", "fuzz")

# Conversions C++ rejects are errors in C as well.
C_ERRORS = ["-Werror=implicit-function-declaration", "-Werror=incompatible-pointer-types",
            "-Werror=int-conversion", "-Werror=implicit-int"]

# Must not compile: a long attribute on an int member.
SIZE_PROBE = """#include "ext.h"
typedef struct { t_object ob; int n; } t_probe;
void probe(t_class *c) { CLASS_ATTR_LONG(c, "n", 0, t_probe, n); }
"""


# Must compile: the calls whose declarations once differed from the SDK's,
# taken by their SDK types.
SIGNATURE_PROBE = """#include "ext.h"
#include "ext_obex.h"
#include "jpatcher_api.h"
#include <type_traits>
#define SAME(f, t) static_assert(std::is_same<decltype(&f), t>::value, #f)
SAME(freeobject, void (*)(void *));
SAME(object_method_long, t_max_err (*)(t_object *, t_symbol *, long, t_atom *));
SAME(object_method_float, t_max_err (*)(t_object *, t_symbol *, float, t_atom *));
SAME(object_method_sym, t_max_err (*)(t_object *, t_symbol *, t_symbol *, t_atom *));
SAME(object_method_obj, t_max_err (*)(t_object *, t_symbol *, t_object *, t_atom *));
SAME(attr_args_dictionary, void (*)(t_dictionary *, short, t_atom *));
SAME(dictionary_read, t_max_err (*)(const char *, short, t_dictionary **));
SAME(dictionary_write, t_max_err (*)(t_dictionary *, const char *, short));
"""

# Must not compile: as in the SDK, ext.h does not declare the global symbol
# calls (ext_globalsymbol.h does).
GLOBALSYMBOL_PROBE = """#include "ext.h"
void probe(t_object *x) { globalsymbol_bind(x, "name", 0); }
"""


def exempt(src, path):
    rel = os.path.relpath(path, src)
    if rel.startswith(".."):
        return True
    parts = rel.split(os.sep)
    return parts[0] in EXEMPT_TOP or parts[0].startswith("build") or \
        any(p in EXEMPT_PARTS for p in parts[:-1])


def sdk_headers(src, dest):
    inc = os.path.join(src, "maxapi", "include")
    for name in os.listdir(inc):
        if name.endswith(".h") and not name.startswith("maxapi_"):
            shutil.copy(os.path.join(inc, name), dest)


def check_command(entry, src, sdk_inc):
    args = entry.get("arguments") or shlex.split(entry["command"])
    # Drop a compiler launcher (ccache) and the output and dependency options.
    while args and os.path.basename(args[0]) in ("ccache",):
        args = args[1:]
    out, skip = [], False
    layer_inc = os.path.join(src, "maxapi", "include")
    layer_src = os.path.join(src, "maxapi", "src")
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ", "-c"):
            skip = a != "-c"
            continue
        if a in ("-MD", "-MMD"):
            continue
        if a.startswith("-I"):
            d = os.path.normpath(a[2:])
            if d == os.path.normpath(layer_src):
                continue
            if d == os.path.normpath(layer_inc):
                a = "-I" + sdk_inc
        if a == entry["file"]:
            continue
        out.append(a)
    out += ["-fsyntax-only"]
    if entry["file"].endswith(".c"):
        out += C_ERRORS
    out.append(entry["file"])
    return out


def reaches_layer(build, entries, src):
    """The entries whose object's recorded headers include one of maxapi/, or
    whose object has no record that still holds (every entry when the build
    keeps no Ninja dependency log): a record holds while no file it names is
    newer than the object, since an edit not yet built may add an include."""
    ninja = shutil.which("ninja")
    if not ninja or not os.path.exists(os.path.join(build, "build.ninja")):
        return entries
    p = subprocess.run([ninja, "-C", build, "-t", "deps"], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, text=True)
    if p.returncode != 0:
        return entries
    layer = os.path.join(src, "maxapi") + os.sep
    reaching, recorded, inputs, current = set(), set(), {}, None
    for line in p.stdout.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            current = os.path.normpath(os.path.join(build, line.split(": #deps")[0]))
            inputs[current] = []
            # A record ninja itself no longer trusts counts as none.
            if line.rstrip().endswith("(VALID)"):
                recorded.add(current)
        else:
            path = os.path.normpath(os.path.join(build, line.strip()))
            inputs[current].append(path)
            if path.startswith(layer):
                reaching.add(current)
    mtimes = {}

    def mtime(path):
        if path not in mtimes:
            try:
                mtimes[path] = os.stat(path).st_mtime_ns
            except OSError:
                mtimes[path] = None
        return mtimes[path]

    def holds(obj):
        built = mtime(obj)
        return built is not None and all(
            mtime(i) is not None and mtime(i) <= built for i in inputs[obj])

    kept = []
    for e in entries:
        args = e.get("arguments") or shlex.split(e["command"])
        obj = args[args.index("-o") + 1] if "-o" in args[:-1] else None
        obj = os.path.normpath(os.path.join(e["directory"], obj)) if obj else None
        if obj not in recorded or obj in reaching or not holds(obj):
            kept.append(e)
    return kept


def run(cmd, cwd):
    p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return p.returncode, p.stdout


def main():
    src, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if not exempt(src, e["file"])]
    failures = []

    # Layer-only names in the checked sources and in every header they may reach.
    scanned = set(e["file"] for e in entries)
    for top in os.listdir(src):
        base = os.path.join(src, top)
        if not os.path.isdir(base) or top.startswith(".") or top.startswith("build"):
            continue
        for root, _, files in os.walk(base):
            for n in files:
                p = os.path.join(root, n)
                if n.endswith((".h", ".hpp")) and not exempt(src, p):
                    scanned.add(p)
    for p in sorted(scanned):
        with open(p, errors="replace") as f:
            for i, line in enumerate(f, 1):
                m = LAYER_ONLY_RE.search(line)
                if m and os.path.relpath(p, src) not in KEPT.get(m.group(1), ()):
                    failures.append("%s:%d: layer-only name %s" % (p, i, m.group(1)))

    with tempfile.TemporaryDirectory(prefix="sdk_check_") as tmp:
        sdk_inc = os.path.join(tmp, "include")
        os.mkdir(sdk_inc)
        sdk_headers(src, sdk_inc)
        compiled = reaches_layer(build, entries, src)
        cmds = [(check_command(e, src, sdk_inc), e["directory"]) for e in compiled]
        jobs = int(os.environ.get("SDK_CHECK_JOBS", "4"))
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            for (cmd, _), (rc, text) in zip(cmds, pool.map(lambda c: run(*c), cmds)):
                if rc != 0:
                    failures.append("%s does not build with the SDK headers alone:\n%s" %
                                    (cmd[-1], text))

        probe = os.path.join(tmp, "probe.cpp")
        with open(probe, "w") as f:
            f.write(SIZE_PROBE)
        rc, _ = run(["c++", "-std=c++17", "-fsyntax-only", "-I" + sdk_inc, probe], tmp)
        if rc == 0:
            failures.append("a long attribute on an int member compiles")
        for text, must, what in (
                (SIGNATURE_PROBE, True, "the SDK's declarations"),
                (GLOBALSYMBOL_PROBE, False, "globalsymbol_bind with ext.h alone")):
            with open(probe, "w") as f:
                f.write(text)
            rc, out = run(["c++", "-std=c++17", "-fsyntax-only", "-I" + sdk_inc, probe], tmp)
            if (rc == 0) != must:
                failures.append("%s %s:\n%s" % (what, "do not compile" if must else "compiles",
                                                 out))

    for f in failures:
        print(f)
    print("%d sources checked, %d of them compiled, %d problems" %
          (len(entries), len(compiled), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
