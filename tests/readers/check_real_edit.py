#!/usr/bin/env python3
"""Edits one psi of a real chain's extracted table and rebuilds it.

2XHE (Debian's python-biopython-doc) is extracted with pepchain-batch
--extract; psi of the residue in the middle of chain A's first segment is
raised by 30 degrees and both tables are rebuilt. Read with gemmi, against
the unedited table's rebuild:

- every atom of the residues before it, and its own N, CA, C and side chain,
  lies within 0.002 A of where it was;
- the rest of its segment is a rigid motion of what it was, and it has
  moved (an atom of it by more than 1 A): every distance between two of its
  backbone atoms (N, CA, C, O, which the rebuild puts where the original
  has them) within 0.002 A of the original's (what the edited file's three
  decimals allow), and every atom, side chains too, within 0.002 A of the
  unedited rebuild moved by the best rigid motion (the inner distances of
  two rounded files differ by up to 0.0035 A from rounding alone, and over
  millions of pairs come near that; a fit takes each atom's own rounding);
- the psi the edited file shows is the table's, 30 degrees on, to 0.1 degree;
- every atom of the other segments (the rest of chain A, chain B) lies
  within 0.002 A of where it was.

Usage: check_real_edit.py PEPCHAIN_BATCH_BINARY
Exit status 77 (skipped) when gemmi, numpy or the entry is missing.
"""
import math
import os
import sys
import tempfile

import real_structures as real
from field_tools import program_argument, report

ENTRY = "2XHE.pdb.gz"
CHAIN = "A"
EDIT = 30.0
BOUND = 0.002


def atoms_of(residues, keys, leave_out=()):
    """[(key, atom name, position)] of the residues `keys` (those there are), in order."""
    return [(key, name, position) for key in keys if key in residues
            for name, position in sorted(residues[key][1].items()) if name not in leave_out]


def moved(before, after, atoms):
    """The failures of atoms that are no longer where they were."""
    failures = []
    for key, name, position in atoms:
        there = after.get(key, (None, {}))[1].get(name)
        if there is None:
            failures.append(f"{key} {name}: missing after the edit")
        elif position.dist(there) > BOUND:
            failures.append(f"{key} {name}: {position.dist(there):.4f} A from where it was")
    return failures


def largest_distance_change(first, second):
    """The largest change of a distance between two atoms, over every pair
    (first and second: the same atoms' positions, n x 3)."""
    import numpy
    worst = 0.0
    for start in range(0, len(first), 512):
        a = numpy.linalg.norm(first[start:start + 512, None, :] - first[None, :, :], axis=2)
        b = numpy.linalg.norm(second[start:start + 512, None, :] - second[None, :, :], axis=2)
        worst = max(worst, float(numpy.abs(a - b).max()))
    return worst


def rigid_fit_residual(first, second):
    """The largest distance of an atom of `second` from `first` moved onto it
    by the best rigid motion (least squares, no reflection)."""
    import numpy
    p, q = first - first.mean(axis=0), second - second.mean(axis=0)
    u, _, vt = numpy.linalg.svd(p.T @ q)
    d = numpy.sign(numpy.linalg.det(u @ vt))
    rotation = u @ numpy.diag([1.0, 1.0, d]) @ vt
    return float(numpy.linalg.norm(p @ rotation - q, axis=1).max())


def main():
    binary = program_argument(__doc__.split("Usage: ")[1].split("\n")[0])
    missing = real.available()
    try:
        import gemmi
        import numpy
    except ImportError:
        missing.append("python3-numpy")
    if missing:
        return report([], missing, "")
    failures = []
    with tempfile.TemporaryDirectory() as workdir:
        table = os.path.join(workdir, "2xhe.tsv")
        done = real.extract(binary, ENTRY, table)
        if done.returncode != 0:
            return report([f"--extract {ENTRY}: status {done.returncode}: {done.stderr[:500]}"],
                          [], "")
        rows = real.read_table(table)
        starts = real.segment_starts(rows) + [len(rows)]
        first = next(i for i, s in enumerate(starts) if rows[s]["key"][0] == CHAIN)
        start, end = starts[first], starts[first + 1]
        edited = (start + end) // 2
        if end - start < 20:
            return report([f"chain {CHAIN}'s first segment has only {end - start} residues"], [],
                          "")
        psi = float(rows[edited]["psi"])
        new_psi = (psi + EDIT + 180.0) % 360.0 - 180.0
        changed = [dict(row) for row in rows]
        changed[edited]["psi"] = f"{new_psi:.6f}"
        edited_table = os.path.join(workdir, "2xhe-edited.tsv")
        real.write_table(edited_table, changed, real.column_names(table))
        try:
            before = real.residues(real.rebuild(binary, table, table[:-4] + ".pdb"))
            after = real.residues(real.rebuild(binary, edited_table, edited_table[:-4] + ".pdb"))
        except RuntimeError as error:
            return report([str(error)], [], "")
        keys = [row["key"] for row in rows]
        key = keys[edited]
        print(f"{ENTRY}: psi of {key[0]} {key[1]}{key[2].strip()} {psi:.3f} -> {new_psi:.3f}; "
              f"its segment: rows {start + 1} to {end} of {len(rows)}")

        # Before the edit, and the edited residue's own atoms that psi does not move.
        failures += moved(before, after, atoms_of(before, keys[:edited]))
        failures += moved(before, after, atoms_of(before, [key], leave_out=("O", "OXT")))

        # The rest of the segment: a rigid motion, and a real one.
        rest = atoms_of(before, keys[edited + 1:end])
        original = real.residues(os.path.join(real.FOLDER, ENTRY))
        backbone = [(k, name, p) for k, name, p in atoms_of(original, keys[edited + 1:end])
                    if name in real.BACKBONE]
        if any(k not in after or name not in after[k][1] for k, name, _ in rest + backbone):
            failures.append("atoms of the segment after the edit are missing")
        else:
            def moved_to(atoms):
                return numpy.array([after[k][1][name].tolist() for k, name, _ in atoms])
            old = numpy.array([p.tolist() for _, _, p in rest])
            new = moved_to(rest)
            change = largest_distance_change(numpy.array([p.tolist() for _, _, p in backbone]),
                                             moved_to(backbone))
            fit = rigid_fit_residual(old, new)
            shift = float(numpy.linalg.norm(old - new, axis=1).max())
            print(f"  after it, {len(backbone)} backbone atoms: inner distances to {change:.4f} A "
                  f"of the original's; all {len(rest)} atoms: a rigid motion of the unedited "
                  f"rebuild to {fit:.4f} A, moved by up to {shift:.3f} A")
            if change > BOUND:
                failures.append(f"the backbone after the edit is no rigid motion of the "
                                f"original: a distance changes by {change:.4f} A")
            if fit > BOUND:
                failures.append(f"the part after the edit is no rigid motion: an atom lies "
                                f"{fit:.4f} A from the best fit")
            if shift < 1.0:
                failures.append(f"the part after the edit moved by only {shift:.3f} A")
            atoms = after[key][1]
            following = after[keys[edited + 1]][1]
            shown = math.degrees(gemmi.calculate_dihedral(atoms["N"], atoms["CA"], atoms["C"],
                                                          following["N"]))
            if abs((shown - new_psi + 180.0) % 360.0 - 180.0) > 0.1:
                failures.append(f"psi in the edited file {shown:.3f}, the table's {new_psi:.3f}")

        # The other segments keep their place.
        other = atoms_of(before, keys[end:])
        failures += moved(before, after, other)
        print(f"  the {len(other)} atoms of the later segments checked in place")
    return report(failures[:40] + ([f"and {len(failures) - 40} more"] if len(failures) > 40
                                   else []), [], "an edited psi moves only the rest of its segment")


if __name__ == "__main__":
    sys.exit(main())
