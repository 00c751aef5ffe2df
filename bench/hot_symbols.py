#!/usr/bin/env python3
"""Writes the list of functions that a typical run executes, for the link.

The static binary is linked with these functions first in its code, so that a
run touches a few packed pages and the pages of everything else (the screen
editor, the error paths, the threads of long chains, the unused parts of the
C and C++ run-times) are never mapped. The list is the typical run of
whole_run.py, as valgrind's callgrind sees it, in mangled names, and the
AVX-512 variants of what it executes: callgrind's processor has no AVX-512,
so there the C library's string functions and pepchain's kernels take their
AVX2 or SSE2 variants, while a processor with AVX-512 runs the "avx512" and
"evex" ones. A function missing from the list still works; it only costs the
pages around it.

Usage: hot_symbols.py PEPCHAIN OUTPUT         writes the list (e.g. build/pepchain
                                              bench/hot_symbols.txt), then build again
       hot_symbols.py --check PEPCHAIN LIST   says whether LIST is stale: which
                                              functions of the run it lacks, and
                                              which it names that the run no longer has

The check never fails (a stale list costs pages, not correctness); it exits 0
and, without valgrind, says that it cannot tell.
"""
import os
import re
import subprocess
import sys
import tempfile

from whole_run import MODEL, TYPED

HEADER = """\
# The functions a typical run executes (bench/hot_symbols.py writes this list
# from a callgrind run of the 18-residue model of bench/whole_run.py, with the
# AVX-512 variants of those functions). The link places them together at the
# start of the code; see CMakeLists.txt.
"""


def executed_functions(pepchain):
    with tempfile.TemporaryDirectory() as workdir:
        with open(os.path.join(workdir, "model.mod"), "w", newline="") as f:
            f.write(MODEL)
        typed = os.path.join(workdir, "typed")
        with open(typed, "wb") as f:
            f.write(TYPED)
        out_file = os.path.join(workdir, "callgrind.out")
        with open(typed, "rb") as stdin:
            subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no",
                            f"--callgrind-out-file={out_file}", pepchain],
                           stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           cwd=workdir, check=True)
        with open(out_file) as f:
            names = {m.group(1) for m in re.finditer(r"^c?fn=\(\d+\) (\S+)$", f.read(), re.M)}
    # Callgrind's own names: "(below main)", addresses without a symbol, and
    # the "'2" marks of recursion.
    return {n for n in names if not n.startswith(("(", "0x")) and "'" not in n}


def avx512_variants(pepchain):
    symbols = subprocess.run(["nm", pepchain], capture_output=True, text=True, check=True).stdout
    return {fields[2] for fields in (line.split() for line in symbols.splitlines())
            if len(fields) == 3 and fields[1] in "tTwWiI" and re.search("avx512|evex", fields[2], re.I)}


def listed_names(path):
    with open(path) as f:
        return {line.strip() for line in f if line.strip() and not line.startswith("#")}


def check(pepchain, path):
    if subprocess.run(["sh", "-c", "command -v valgrind"], stdout=subprocess.DEVNULL).returncode:
        print("valgrind is not installed: cannot tell whether the hot-function list is stale")
        return 0
    wanted = executed_functions(pepchain) | avx512_variants(pepchain)
    listed = listed_names(path)
    missing = sorted(wanted - listed)
    gone = sorted(listed - wanted)
    if not missing and not gone:
        print(f"{path} is up to date ({len(listed)} functions)")
        return 0
    print(f"{path} is stale: {len(missing)} functions of a typical run are missing from it, "
          f"{len(gone)} listed ones no longer run")
    for name in missing[:10]:
        print(f"  missing: {name}")
    print(f"  write it again: python3 bench/hot_symbols.py {pepchain} {path}, then build")
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--check":
        return check(os.path.abspath(sys.argv[2]), sys.argv[3])
    pepchain, output = sys.argv[1], sys.argv[2]
    pepchain = os.path.abspath(pepchain)
    names = sorted(set(executed_functions(pepchain)) | avx512_variants(pepchain))
    with open(output, "w") as f:
        f.write(HEADER)
        f.writelines(name + "\n" for name in names)
    print(f"{len(names)} functions written to {output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
