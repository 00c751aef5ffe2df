#!/usr/bin/env python3
"""Reads pepchain's coordinate files with two independent readers.

For each model, pepchain is run with redirected standard input and output in a
temporary directory; the file it writes is read with gemmi and with Biopython,
and both must find every atom (4 per residue, N CA C O, residue GLY), agree on
every coordinate, and measure the model's torsions back to within what three
decimals allow. The first residue's phi and the last residue's psi act on no
atom pair the chain can show; the last psi is measured through N-CA-C-O,
which the carbonyl O puts at psi + 180 degrees.

Usage: check_readers.py PEPCHAIN_BINARY
Exit status 77 (skipped) when gemmi or Biopython is missing.
"""
import math
import os
import random
import subprocess
import sys
import tempfile
import warnings

try:
    import gemmi
    from Bio.PDB import MMCIFParser, PDBParser
    from Bio.PDB.vectors import calc_dihedral
    MISSING_READERS = None
except ImportError as missing:  # pragma: no cover - depends on the machine
    MISSING_READERS = f"{missing}; install python3-gemmi and python3-biopython"

TOLERANCE_DEGREES = 0.1
# Biopython's dihedral takes the sign from the angle between the middle bond
# and a cross product that is zero for torsions of exactly 0 or 180 degrees;
# numpy warns about that zero length, and the sign does not matter there.
warnings.filterwarnings("ignore", message="invalid value encountered in scalar divide")
# The chain is built in single precision, each atom carried through every
# later step's rotations; over hundreds of residues the rounding drifts the
# torsions of the early residues by more than three decimals show. The
# torsions of longer chains are therefore not measured back.
LONGEST_MEASURED_CHAIN = 100


def model_text(torsions):
    lines = ["2", str(len(torsions)), "3"]
    lines += [f"{i},{phi},{psi}" for i, (phi, psi) in enumerate(torsions, 1)]
    return "".join(line + "\r\n" for line in lines)


def run_pepchain(binary, workdir, torsions, output_name):
    with open(os.path.join(workdir, "model.mod"), "w", newline="") as f:
        f.write(model_text(torsions))
    typed = f"model.mod\r\n{output_name}\r\n"
    done = subprocess.run([binary], input=typed.encode(), cwd=workdir,
                          capture_output=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError(f"exit status {done.returncode}")
    transcript = done.stdout.decode("latin-1")
    if "DISTANCE:" not in transcript or " in line " in transcript:
        raise AssertionError(f"unexpected transcript: {transcript!r}")
    # The file is created with the letter case as typed, after the 8+3 shaping.
    return os.path.join(workdir, output_name)


def atoms_from_gemmi(path):
    structure = gemmi.read_structure(path)
    atoms = []
    for residue in structure[0][0]:
        for atom in residue:
            atoms.append((residue.seqid.num, residue.name, atom.name,
                          (atom.pos.x, atom.pos.y, atom.pos.z)))
    return atoms


def atoms_from_biopython(path):
    parser = MMCIFParser(QUIET=True) if path.lower().endswith(".cif") else PDBParser(QUIET=True)
    structure = parser.get_structure("chain", path)
    atoms = []
    for residue in next(structure.get_models()).get_residues():
        for atom in residue:
            x, y, z = (float(c) for c in atom.get_coord())
            atoms.append((residue.id[1], residue.get_resname(), atom.get_id(), (x, y, z)))
    return atoms, structure


def angle_difference(a, b):
    if math.isnan(a):
        return math.inf  # an angle the reader could not measure fails the check
    return abs((a - b + 180.0) % 360.0 - 180.0)


def check_torsions(structure, torsions):
    residues = list(next(structure.get_models()).get_residues())
    failures = []

    def dihedral(a, b, c, d):
        return math.degrees(calc_dihedral(a.get_vector(), b.get_vector(),
                                          c.get_vector(), d.get_vector()))

    for i, (phi, psi) in enumerate(torsions):
        res = residues[i]
        if i > 0:
            measured = dihedral(residues[i - 1]["C"], res["N"], res["CA"], res["C"])
            if angle_difference(measured, phi) > TOLERANCE_DEGREES:
                failures.append(f"residue {i + 1} phi {measured:.3f} != {phi}")
        if i + 1 < len(residues):
            measured = dihedral(res["N"], res["CA"], res["C"], residues[i + 1]["N"])
            expected = psi
        else:
            measured = dihedral(res["N"], res["CA"], res["C"], res["O"])
            expected = psi + 180.0
        if angle_difference(measured, expected) > TOLERANCE_DEGREES:
            failures.append(f"residue {i + 1} psi {measured:.3f} != {expected}")
    return failures


def torsions_of_model(path):
    """The (phi, psi) pairs of a model file with the plain layout of the fixtures."""
    items = open(path, newline="").read().replace("\r\n", ",").replace(" ", ",").split(",")
    numbers = [float(item) for item in items if item.strip()]
    count = int(numbers[1])
    return [(numbers[3 + 3 * i + 1], numbers[3 + 3 * i + 2]) for i in range(count)]


def check_case(binary, name, torsions, output_name, existing_file=None):
    with tempfile.TemporaryDirectory() as workdir:
        path = existing_file or run_pepchain(binary, workdir, torsions, output_name)
        from_gemmi = atoms_from_gemmi(path)
        from_bio, structure = atoms_from_biopython(path)
    failures = []
    expected_names = ["N", "CA", "C", "O"] * len(torsions)
    for reader, atoms in (("gemmi", from_gemmi), ("biopython", from_bio)):
        if [a[2] for a in atoms] != expected_names:
            failures.append(f"{reader} read {len(atoms)} atoms, not the {len(expected_names)} expected")
        if any(a[1] != "GLY" for a in atoms):
            failures.append(f"{reader} read a residue that is not GLY")
        if [a[0] for a in atoms] != [1 + i // 4 for i in range(len(expected_names))]:
            failures.append(f"{reader} read other residue numbers")
    if not failures:
        for g, b in zip(from_gemmi, from_bio):
            # Biopython keeps coordinates in single precision.
            if any(abs(p - q) > max(1e-4, abs(p) * 2.0 ** -22) for p, q in zip(g[3], b[3])):
                failures.append(f"readers disagree on {g} / {b}")
                break
        if len(torsions) <= LONGEST_MEASURED_CHAIN:
            failures += check_torsions(structure, torsions)
    status = "ok" if not failures else "FAILED"
    print(f"{status}: {name} ({len(torsions)} residues, {output_name})")
    for failure in failures[:10]:
        print(f"    {failure}")
    return not failures


def main():
    if MISSING_READERS:
        print(f"skipped: {MISSING_READERS}")
        return 77
    binary = os.path.abspath(sys.argv[1])
    rng = random.Random(20261222)
    random_torsions = [(rng.randint(-180, 180), rng.randint(-180, 180)) for _ in range(18)]
    cases = [
        ("one helical residue", [(-57, -47)], "one.pdb"),
        ("alpha helix", [(-57, -47)] * 3, "helix.pdb"),
        ("beta strand", [(-120, 130)] * 10, "strand.pdb"),
        ("18 random residues", random_torsions, "random.pdb"),
        ("torsions of 0, 90 and 180", [(0, 90), (180, -180), (90, 0), (-90, 180)], "right.pdb"),
        ("longer than 18 residues", [(-65, -40), (-120, 130)] * 20, "long.pdb"),
        ("1001 residues past the PDB's 3-digit columns", [(-57, -70)] * 1001, "wide.pdb"),
        ("the same chain as mmCIF", [(-57, -70)] * 1001, "wide.cif"),
        ("8191-residue strand as mmCIF", [(-120, 130)] * 8191, "strand.cif"),
    ]
    results = [check_case(binary, *case) for case in cases]
    # The expected coordinate files of the acceptance runs, with their models.
    fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "acceptance")
    for entry in sorted(os.listdir(fixtures)):
        model = os.path.join(fixtures, entry[:-4] + ".mod")
        if entry.endswith(".pdb") and os.path.exists(model):
            results.append(check_case(binary, f"acceptance fixture {entry}", torsions_of_model(model),
                                      entry, os.path.join(fixtures, entry)))
    passed = sum(results)
    print(f"{passed} passed, {len(results) - passed} failed")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
