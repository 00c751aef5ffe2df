#!/usr/bin/env python3
"""Runs two builds of pepchain on the same random models and compares them
byte for byte: the transcript (standard output, with the load-dependent base
of an error's address masked) and every file the run leaves.

pepchain's bytes must not change with a change of its code. Build the
version before the change in a folder of its own, then run

    compare_builds.py OLD/pepchain NEW/pepchain [COUNT] [SEED]

or let the script build a revision of this repository itself:

    compare_builds.py --revision REV NEW/pepchain [COUNT] [SEED]

The models cover what the reader and the writers meet: counts from 0 to a
few hundred (some beyond the coordinates' columns), torsions with and without
decimals, exponents, signs and blanks, wrong markers, short files, items in
other notations, separators of every kind, CIF and record output names, and
names the naming rules refuse. Exit status 0 when every case matches, 1 when
one differs (the first differences are printed), 77 when the reference cannot
be built.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

ADDRESS = re.compile(rb"at address [0-9A-F]{4}:")


def torsion_text(rng):
    kind = rng.random()
    value = rng.uniform(-180, 180)
    if kind < 0.35:
        return str(int(round(value)))
    if kind < 0.7:
        return f"{value:.{rng.randint(1, 7)}f}"
    if kind < 0.8:
        return f"{value:.3E}" if rng.random() < 0.5 else f"{value / 100:.4e}".replace("e", "D")
    if kind < 0.85:
        return rng.choice(["-57", "-47", "-120", "130", "180", "-180", "0", "-0", "+60", ".5"])
    if kind < 0.9:
        return f"{rng.uniform(-1e4, 1e4):.2f}"
    if kind < 0.93:
        return rng.choice(["&H10", "&O17", "&777", "12abc", "", "1e40", "3%", "99999999999999999999"])
    return repr(value)  # up to 17 significant digits


def separator(rng):
    return rng.choice([",", ",", ",", " ", "  ,", " , ", "\r\n", "\r\n", "\r"])


def line_end(rng):
    return rng.choice(["\r\n"] * 30 + ["\r", " \r\n", ",\r\n", "\r\n\r\n"])


def random_model(rng):
    if rng.random() < 0.08:
        count = rng.randint(705, 800)  # beyond the coordinates' columns for a helix
        helix = True
    else:
        count = rng.choice([0, 1, 2, 3]) if rng.random() < 0.1 else rng.randint(1, 60)
        helix = rng.random() < 0.3
    first = "2" if rng.random() > 0.05 else rng.choice(["1", "2.5", "7"])
    second = "3" if rng.random() > 0.05 else rng.choice(["4", "0"])
    parts = [first, line_end(rng), str(count), line_end(rng), second, line_end(rng)]
    for i in range(1, count + 1):
        phi, psi = ("-57", "-47") if helix else (torsion_text(rng), torsion_text(rng))
        parts += [str(i), separator(rng), phi, separator(rng), psi, line_end(rng)]
    text = "".join(parts)
    if rng.random() < 0.05:
        text = text[: rng.randint(0, len(text))]  # a file that ends early
    if rng.random() < 0.03:
        text += "\x1a trailing"
    return text.encode("latin-1")


def output_name(rng):
    r = rng.random()
    if r < 0.6:
        return "out.pdb"
    if r < 0.85:
        return "out.cif"
    return rng.choice(["OUT", "out.txt", "structure.cif", "a+b.pdb", "sub\\x.pdb", "scrn:"])


def run(binary, workdir, typed):
    done = subprocess.run([binary], input=typed, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, cwd=workdir, timeout=60)
    files = {}
    for name in sorted(os.listdir(workdir)):
        path = os.path.join(workdir, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                files[name] = f.read()
    return done.returncode, ADDRESS.sub(b"at address ????:", done.stdout), done.stderr, files


def build_revision(revision, into):
    source = os.path.join(into, "source")
    os.makedirs(source)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    archive = subprocess.run(["git", "-C", root, "archive", revision], stdout=subprocess.PIPE)
    if archive.returncode != 0:
        return None
    subprocess.run(["tar", "x", "-C", source], input=archive.stdout, check=True)
    build = os.path.join(into, "build")
    jobs = str(min(os.cpu_count() or 2, 8))
    for step in (["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                  "-DPEPCHAIN_TESTS=OFF", "-DPEPCHAIN_BENCH=OFF"],
                 ["cmake", "--build", build, "--target", "pepchain", "-j", jobs]):
        if subprocess.run(step, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
            return None
    return os.path.join(build, "pepchain")


def main(argv):
    if len(argv) >= 2 and argv[0] == "--revision":
        revision, argv = argv[1], argv[2:]
    else:
        revision = None
    if len(argv) < (1 if revision else 2):
        print(__doc__, file=sys.stderr)
        return 2
    scratch = tempfile.mkdtemp(prefix="pepchain-compare-")
    try:
        if revision:
            old = build_revision(revision, scratch)
            if old is None:
                print(f"cannot build revision {revision}; skipped", file=sys.stderr)
                return 77
            new, rest = argv[0], argv[1:]
        else:
            old, new, rest = argv[0], argv[1], argv[2:]
        count = int(rest[0]) if rest else 600
        seed = int(rest[1]) if len(rest) > 1 else 21
        rng = random.Random(seed)
        differences = 0
        for case in range(count):
            model = random_model(rng)
            typed = b"model.mod\r" + (b"\n" if rng.random() < 0.9 else b"") + \
                output_name(rng).encode() + b"\r\n"
            results = []
            for binary in (old, new):
                workdir = os.path.join(scratch, f"case{case}-{len(results)}")
                os.makedirs(workdir)
                with open(os.path.join(workdir, "model.mod"), "wb") as f:
                    f.write(model)
                results.append(run(os.path.abspath(binary), workdir, typed))
                shutil.rmtree(workdir)
            if results[0] != results[1]:
                differences += 1
                if differences <= 5:
                    print(f"case {case} differs (typed {typed!r}):", file=sys.stderr)
                    for label, result in zip(("old", "new"), results):
                        print(f"  {label}: status {result[0]}, transcript {result[1][:300]!r}, "
                              f"files {sorted(result[3])}", file=sys.stderr)
        print(f"{count} models, seed {seed}: {count - differences} identical, "
              f"{differences} different")
        return 1 if differences else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
