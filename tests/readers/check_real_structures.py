#!/usr/bin/env python3
"""Extracts every protein chain of the PDB entries in Debian's
python-biopython-doc with pepchain-batch --extract, rebuilds each table as
PDB and as mmCIF, and reads both files and the original with gemmi:

- every residue of the table is in the rebuilt file, with the original's
  residue name, and every heavy atom the original gives it (first
  alternative location) is there;
- the backbone (N, CA, C, O and the last residue's OXT) lies within 0.005 A
  of the original, atom by atom, with no superposition;
- the side chains are what their own chi and the standard side-chain
  geometry allow: every chi the rebuilt file shows is the original's to
  0.2 degree (the two files' three decimals move a torsion by less than
  0.1), the symmetric ends (ARG NH1/NH2, ASP OD1/OD2, GLU OE1/OE2, the PHE
  and TYR ring pairs) compared either way; a proline's ring with its own
  pucker (chi1 of the original's sign, where its ring is Cgamma-endo or
  -exo: chi1 and chi2 of opposite signs);
- every side-chain atom within 0.4 A per bond from CA of the original (CB
  0.4 A, ..., TYR OH and ARG NH1/NH2 2.4 A), and each chain's side-chain
  RMSD at most 0.6 A. With its chi exact, an atom lies off by what the
  standard bond angles and lengths differ from the structure's own: a few
  degrees in crystal structures, up to ten in NMR models, each moving the
  atoms beyond it by up to 0.25 A a bond (a TYR OH of the NMR model 1LCD,
  1.8 A off at six bonds). The atoms no chi places (CB, VAL
  and ILE CG2, THR CG2, LEU CD2, ARG NH1/NH2, the rings) are held by this
  bound; a wrong chirality there is 2.4 A off one or two bonds from CA, and
  a swapped pair (ILE CG1/CG2, ASN OD1/ND2, HIS ND1/CD2) shows in its chi;
- where the original has hydrogens, the --hydrogens rebuild gives each HIS,
  ASP, GLU, LYS and CYS the hydrogens of its state as the original does
  (HD1 and HE2 of a histidine, HD2 of an aspartate, ...);
- a file without an amino-acid chain (ions alone, a header alone) and a
  file cut short are refused with one line on standard error, status 1 and
  nothing written.

Prints what --extract leaves out (waters aside), and per chain: the
residues, the backbone's largest deviation, the side chains' RMSD and
largest deviation, the largest chi difference and the largest share of its
bound a side-chain atom takes.

Usage: check_real_structures.py PEPCHAIN_BATCH_BINARY
Exit status 77 (skipped) when gemmi or the entries are missing.
"""
import math
import os
import sys
import tempfile

import real_structures as real
from field_tools import program_argument, report

BACKBONE_BOUND = 0.005
CHI_BOUND = 0.2
SIDE_BOUND_PER_BOND = 0.4  # A, times the atom's bonds from CA
SIDE_RMSD_BOUND = 0.6
# An atom's bonds from CA, by the Greek letter of its name (CB 1, OG1 2, ... OH 6).
REMOTENESS = {"B": 1, "G": 2, "D": 3, "E": 4, "Z": 5, "H": 6}
SHOWN = 20  # the failures shown of one file

# The atoms of each chi, after N, CA (chi1), CA (chi2) ...
CHI = {
    "ARG": ("CB", "CG", "CD", "NE", "CZ"), "ASN": ("CB", "CG", "OD1"),
    "ASP": ("CB", "CG", "OD1"), "CYS": ("CB", "SG"), "GLN": ("CB", "CG", "CD", "OE1"),
    "GLU": ("CB", "CG", "CD", "OE1"), "HIS": ("CB", "CG", "ND1"), "ILE": ("CB", "CG1", "CD1"),
    "LEU": ("CB", "CG", "CD1"), "LYS": ("CB", "CG", "CD", "CE", "NZ"),
    "MET": ("CB", "CG", "SD", "CE"), "PHE": ("CB", "CG", "CD1"), "PRO": ("CB", "CG", "CD"),
    "SER": ("CB", "OG"), "THR": ("CB", "OG1"), "TRP": ("CB", "CG", "CD1"),
    "TYR": ("CB", "CG", "CD1"), "VAL": ("CB", "CG1"),
}
# The chi whose last atom has a twin: the same atoms either way (180 degrees apart).
SYMMETRIC_CHI = {("ASP", 2), ("GLU", 3), ("PHE", 2), ("TYR", 2)}
SYMMETRIC_PAIRS = {"ARG": [("NH1", "NH2")], "ASP": [("OD1", "OD2")], "GLU": [("OE1", "OE2")],
                   "PHE": [("CD1", "CD2"), ("CE1", "CE2")], "TYR": [("CD1", "CD2"), ("CE1", "CE2")]}
# The hydrogens that tell a residue's state, and the sets of them a state gives
# (a lysine's by their count: a neutral one's two are named either way).
POLAR = {"HIS": ("HD1", "HE2"), "ASP": ("HD2",), "GLU": ("HE2",), "LYS": ("HZ1", "HZ2", "HZ3"),
         "CYS": ("HG",)}
STATES = {"HIS": [{"HD1", "HE2"}, {"HD1"}, {"HE2"}], "ASP": [set(), {"HD2"}],
          "GLU": [set(), {"HE2"}], "LYS": [3, 2], "CYS": [set(), {"HG"}]}
# Residues the extraction may write as their standard kin, and their atoms' new names.
RENAMED = {("MSE", "MET"): {"SE": "SD"}}


def chi_angles(name, atoms):
    """The chi of a residue from its atoms (None where an atom is missing)."""
    import gemmi
    chain = ("N", "CA") + CHI.get(name, ())
    out = []
    for k in range(len(chain) - 3):
        points = [atoms.get(a) for a in chain[k:k + 4]]
        out.append(None if None in points else math.degrees(gemmi.calculate_dihedral(*points)))
    return out


def angle_difference(a, b, period=360.0):
    d = (a - b) % period
    return min(d, period - d)


def side_deviations(name, original, rebuilt):
    """Each side-chain atom's distance from the original, the symmetric pairs
    matched whichever way lies closer."""
    side = {a: p for a, p in original.items() if a not in real.BACKBONE}
    out = {}
    paired = set()
    for first, second in SYMMETRIC_PAIRS.get(name, []):
        if {first, second} <= side.keys() and {first, second} <= rebuilt.keys():
            straight = (side[first].dist(rebuilt[first]), side[second].dist(rebuilt[second]))
            swapped = (side[first].dist(rebuilt[second]), side[second].dist(rebuilt[first]))
            best = min(straight, swapped, key=lambda d: d[0] ** 2 + d[1] ** 2)
            out[first], out[second] = best
            paired |= {first, second}
    for atom, position in side.items():
        if atom not in paired and atom in rebuilt:
            out[atom] = position.dist(rebuilt[atom])
    return out


def compare(entry, rows, original, path):
    """Failures and the per-chain figures of one rebuilt file against the original."""
    rebuilt = real.residues(path)
    failures = []
    chains = {}
    last_of_chain = {row["key"][0]: row["key"] for row in rows}
    for row in rows:
        key = row["key"]
        where = f"{entry} -> {os.path.basename(path)}: {key[0]} {key[1]}{key[2].strip()}"
        figures = chains.setdefault(key[0], {"residues": 0, "backbone": 0.0, "side": [],
                                             "chi": 0.0, "ratio": 0.0})
        figures["residues"] += 1
        if key not in original:
            failures.append(f"{where}: a residue of the table the original does not have")
            continue
        if key not in rebuilt:
            failures.append(f"{where}: missing from the rebuilt file")
            continue
        (old_name, old_atoms), (new_name, new_atoms) = original[key], rebuilt[key]
        renaming = RENAMED.get((old_name, new_name), {})
        if new_name != old_name and not renaming:
            failures.append(f"{where}: rebuilt as {new_name}, the original is {old_name}")
            continue
        old_atoms = {renaming.get(a, a): p for a, p in old_atoms.items()}
        missing = sorted(set(old_atoms) - set(new_atoms))
        if missing:
            failures.append(f"{where} {old_name}: atoms missing from the rebuilt file: "
                            f"{' '.join(missing)}")
        for atom in real.BACKBONE:
            if atom in old_atoms and atom in new_atoms:
                d = old_atoms[atom].dist(new_atoms[atom])
                figures["backbone"] = max(figures["backbone"], d)
                if d > BACKBONE_BOUND:
                    failures.append(f"{where} {atom}: {d:.4f} A from the original")
        if key == last_of_chain[key[0]] and "OXT" in old_atoms and "OXT" not in new_atoms:
            failures.append(f"{where}: the original's OXT is not rebuilt")
        name = new_name
        deviations = side_deviations(name, old_atoms, new_atoms)
        figures["side"] += list(deviations.values())
        for atom, d in deviations.items():
            bound = SIDE_BOUND_PER_BOND * REMOTENESS.get(atom[1:2], 6)
            figures["ratio"] = max(figures["ratio"], d / bound)
            if d > bound:
                failures.append(f"{where} {name} {atom}: {d:.3f} A from the original "
                                f"(bound {bound:.1f} A)")
        old_chi, new_chi = chi_angles(name, old_atoms), chi_angles(name, new_atoms)
        if name == "PRO":  # the ring follows its pucker, not its own chi
            if None not in old_chi + new_chi and (old_chi[0] > 0) != (old_chi[1] > 0) and \
                    (old_chi[0] > 0) != (new_chi[0] > 0):
                failures.append(f"{where} PRO: chi1 {new_chi[0]:.1f}, the original's "
                                f"{old_chi[0]:.1f} (another pucker)")
            old_chi = []
        for k, (a, b) in enumerate(zip(old_chi, new_chi), 1):
            if a is None or b is None:
                continue
            period = 180.0 if (name, k) in SYMMETRIC_CHI else 360.0
            d = angle_difference(a, b, period)
            figures["chi"] = max(figures["chi"], d)
            if d > CHI_BOUND:
                failures.append(f"{where} {name}: chi{k} {b:.2f}, the original's {a:.2f}")
    lines = []
    for chain, figures in chains.items():
        side = figures["side"]
        rmsd = math.sqrt(sum(d * d for d in side) / len(side)) if side else 0.0
        if rmsd > SIDE_RMSD_BOUND:
            failures.append(f"{entry} -> {os.path.basename(path)}: chain {chain}: side-chain "
                            f"RMSD {rmsd:.3f} A")
        lines.append(f"{entry:15} {os.path.splitext(path)[1]:4} chain {chain:2} "
                     f"{figures['residues']:4} residues  backbone max {figures['backbone']:.4f} A"
                     f"  side chains RMSD {rmsd:.3f} A max {max(side, default=0):.3f} A"
                     f"  chi max {figures['chi']:.3f} deg  worst/bound {figures['ratio']:.2f}")
    return failures, lines


def polar_hydrogens(path):
    """{key: (residue name, the state's hydrogens)} of the residues of the
    first model of `path` that have hydrogens and a state (POLAR)."""
    import gemmi
    structure = gemmi.read_structure(path)
    structure.remove_alternative_conformations()
    out = {}
    for chain in structure[0]:
        for residue in chain:
            names = {atom.name for atom in residue if atom.is_hydrogen()}
            if residue.name in POLAR and names:
                polar = names & set(POLAR[residue.name])
                out[(chain.name, residue.seqid.num, residue.seqid.icode)] = (
                    residue.name, len(polar) if residue.name == "LYS" else polar)
    return out


def check_states(entry, rows, original_path, rebuilt_path):
    """The states the original's hydrogens show, in the --hydrogens rebuild: the
    same hydrogens of HIS, ASP, GLU, LYS and CYS (where the original's are those
    of a state)."""
    original, rebuilt = polar_hydrogens(original_path), polar_hydrogens(rebuilt_path)
    failures = []
    compared = 0
    for row in rows:
        key = row["key"]
        if key not in original or original[key][1] not in STATES[original[key][0]]:
            continue
        compared += 1
        found = rebuilt.get(key, (None, None))[1]
        if found != original[key][1]:
            failures.append(f"{entry} -> {os.path.basename(rebuilt_path)}: {key[0]} "
                            f"{key[1]}{key[2].strip()} {original[key][0]} (table: "
                            f"{row['residue']}): hydrogens {found}, the original's "
                            f"{original[key][1]}")
    print(f"{entry:15} states: {compared} residues with hydrogens compared")
    return failures


def check_entry(binary, entry, workdir):
    stem = entry.split(".")[0]
    table = os.path.join(workdir, stem + "-" + entry.split(".")[1] + ".tsv")
    done = real.extract(binary, entry, table)
    if done.returncode != 0 or not os.path.exists(table):
        return [f"{entry}: --extract fails with status {done.returncode}: "
                f"{done.stderr.strip()[:500]}"], []
    # What is left out, waters aside, as --extract says it after the file's name.
    prefix = f"{os.path.join(real.FOLDER, entry)}: "
    for line in done.stderr.splitlines():
        if not line.endswith("waters skipped"):
            print(f"  {entry}: {line.split(prefix, 1)[-1]}")
    rows = real.read_table(table)
    if not rows:
        return [f"{entry}: the table has no residue"], []
    original = real.residues(os.path.join(real.FOLDER, entry))
    failures, lines = [], []
    for extension in (".pdb", ".cif"):
        try:
            path = real.rebuild(binary, table, table[:-4] + extension)
        except RuntimeError as error:
            failures.append(f"{entry}: {error}")
            continue
        more, figures = compare(entry, rows, original, path)
        failures += more[:SHOWN] + ([f"{entry} -> {extension}: and {len(more) - SHOWN} more"]
                                    if len(more) > SHOWN else [])
        lines += figures
    source = os.path.join(real.FOLDER, entry)
    if any(row["key"] in polar_hydrogens(source) for row in rows):
        try:
            path = real.rebuild(binary, table, table[:-4] + "-h.pdb", "--hydrogens")
            failures += check_states(entry, rows, source, path)
        except RuntimeError as error:
            failures.append(f"{entry}: {error}")
    return failures, lines


def check_refused(binary, workdir):
    """Files with no amino-acid chain, and a file cut short: one line on standard
    error, status 1, no table."""
    cut = os.path.join(workdir, "cut.pdb.gz")
    with open(os.path.join(real.FOLDER, "1A8O.pdb.gz"), "rb") as f:
        data = f.read()
    with open(cut, "wb") as f:
        f.write(data[:len(data) // 2])
    failures = []
    for path in [os.path.join(real.FOLDER, name) for name in ("ions.pdb", "d256ba_.ent")] + [cut]:
        table = os.path.join(workdir, "refused.tsv")
        done = real.run([binary, "--extract", path, table])
        lines = done.stderr.strip().splitlines()
        if done.returncode != 1 or os.path.exists(table) or len(lines) != 1:
            failures.append(f"--extract {os.path.basename(path)}: status {done.returncode}, "
                            f"table written: {os.path.exists(table)}, standard error: {lines}")
        if os.path.exists(table):
            os.remove(table)
    return failures


def main():
    binary = program_argument(__doc__.split("Usage: ")[1].split("\n")[0])
    missing = real.available()
    if missing:
        return report([], missing, "")
    print("not used:")
    for names, why in real.NOT_USED.items():
        print(f"  {names}: {why}")
    failures = []
    with tempfile.TemporaryDirectory() as workdir:
        for entry in real.ENTRIES:
            more, lines = check_entry(binary, entry, workdir)
            failures += more
            for line in lines:
                print(line)
        failures += check_refused(binary, workdir)
    return report(failures, [], "every chain rebuilds its original")


if __name__ == "__main__":
    sys.exit(main())
