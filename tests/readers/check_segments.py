#!/usr/bin/env python3
"""Hands pepchain-batch's files of a table with frames and backbone geometry to the field's readers.

Three chains: A of two segments, each placed by the frame of its first row
(the second after a break, its first phi and the first segment's last psi
left empty beside an N-CA-C-O); B without frames; C placed by its frame and
without OXT (its C-OXT cell empty). Written as PDB and mmCIF, with and
without --hydrogens, and:

- gemmi and Biopython read every file without a warning;
- each framed row's N, CA and C lie at its frame (to the files' 3
  decimals), each row's N-CA-C is the table's, and chain B lies apart from
  the others;
- only chain A's last residue has OXT (with --hydrogens every chain's
  last residue, whose carboxylate the hydrogens complete);
- with --hydrogens the N that starts A's second segment has one H (1.01 A
  from it, CA-N-H 120 degrees), the chain's first N three;
- with --caps ACE,NME every chain's caps are bonded to its ends (the
  first phi and the last psi of A left empty);
- psi of A's second residue changed by 30 degrees moves nothing of A's
  first two residues' N, CA, C, nor A's second segment, nor chain C.

Usage: check_segments.py PEPCHAIN_BATCH_BINARY
Exit status 77 (skipped) when a tool is missing.
"""
import math
import os
import subprocess
import sys
import tempfile
import warnings

from field_tools import program_argument, report

GEOMETRY = ["N-CA", "N-CA-C", "CA-C", "N-CA-C-O", "C-OXT"]


def frame(origin, n_ca, ca_c, angle, turn):
    """N, CA and C of a residue with those bonds and N-CA-C angle, CA at
    `origin`, N along x and the whole turned by `turn` degrees about z."""
    a = math.radians(angle)
    points = [(n_ca, 0.0, 0.0), (0.0, 0.0, 0.0), (ca_c * math.cos(a), ca_c * math.sin(a), 0.0)]
    t = math.radians(turn)
    return [(origin[0] + x * math.cos(t) - y * math.sin(t),
             origin[1] + x * math.sin(t) + y * math.cos(t), origin[2] + z) for x, y, z in points]


# chain, number, residue, phi, psi, N-CA, N-CA-C, CA-C, N-CA-C-O, C-OXT, frame
ROWS = [
    ("A", "1", "MET", "", "150", "1.47", "109", "1.53", "-30", "", frame((5, 5, 5), 1.47, 1.53, 109, 20)),
    ("A", "2", "SER", "-70", "140", "", "112", "", "-40", "", None),
    ("A", "3", "PRO", "-65", "150", "", "", "", "", "", None),
    ("A", "4", "LYS", "-90", "", "", "110", "", "-25", "", None),
    ("A", "8", "ALA", "", "-40", "1.45", "113", "1.52", "", "", frame((20, -8, 3), 1.45, 1.52, 113, 100)),
    ("A", "9", "GLU", "-60", "-45", "", "", "", "", "", None),
    ("A", "10", "GLY", "-80", "10", "", "", "", "", "1.25", None),
    ("B", "1", "ALA", "-57", "-47", "", "", "", "", "", None),
    ("B", "2", "VAL", "-120", "130", "", "108", "", "", "", None),
    ("C", "5", "TRP", "", "130", "", "", "", "", "", frame((-30, 4, -6), 1.459, 1.525, 111, -45)),
    ("C", "6", "THR", "-110", "125", "", "", "", "", "", None),
]
FRAME = ["N_x", "N_y", "N_z", "CA_x", "CA_y", "CA_z", "C_x", "C_y", "C_z"]


def write_table(path, edit=0.0):
    with open(path, "w") as out:
        out.write("\t".join(["chain", "number", "residue", "phi", "psi"] + GEOMETRY + FRAME) + "\n")
        for i, (chain, number, residue, phi, psi, *geometry, placed) in enumerate(ROWS):
            if i == 1:
                psi = str(float(psi) + edit)
            cells = [f"{v:.4f}" for p in placed for v in p] if placed else [""] * 9
            out.write("\t".join([chain, number, residue, phi, psi, *geometry, *cells]) + "\n")


def read(path):
    """The first model of `path` by gemmi, and the warnings of gemmi's and Biopython's reads."""
    import gemmi
    from Bio.PDB import MMCIFParser, PDBParser
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        model = gemmi.read_structure(path)[0]
        parser = MMCIFParser(QUIET=False) if path.endswith(".cif") else PDBParser(QUIET=False)
        parser.get_structure("x", path)
    return model, [f"{path}: warning {w.category.__name__}: {w.message}" for w in caught]


def atoms_of(model):
    """{(chain, number, atom name): position}."""
    return {(c.name, str(r.seqid.num), a.name): a.pos for c in model for r in c for a in r}


def check_file(path, hydrogens):
    import gemmi
    model, failures = read(path)
    atoms = atoms_of(model)
    for chain, number, residue, _, _, _, angle, _, _, _, placed in ROWS:
        key = lambda name: (chain, number, name)
        for name, point in zip(("N", "CA", "C"), placed or []):
            apart = atoms[key(name)].dist(gemmi.Position(*point))
            if apart > 0.0009:
                failures.append(f"{path}: {chain}{number} {name} {apart:.4f} A from its frame")
        if angle:
            found = math.degrees(gemmi.calculate_angle(atoms[key("N")], atoms[key("CA")],
                                                       atoms[key("C")]))
            if abs(found - float(angle)) > 0.05:
                failures.append(f"{path}: {chain}{number} N-CA-C {found:.3f}, the table {angle}")
    with_oxt = sorted(k[:2] for k in atoms if k[2] == "OXT")
    expected = [("A", "10"), ("B", "2"), ("C", "6")] if hydrogens else [("A", "10")]
    if with_oxt != expected:
        failures.append(f"{path}: OXT on {with_oxt}, expected on {expected}")
    b = [p for k, p in atoms.items() if k[0] == "B"]
    others = [p for k, p in atoms.items() if k[0] != "B"]
    closest = min(p.dist(q) for p in b for q in others)
    if closest < 5:
        failures.append(f"{path}: chain B {closest:.2f} A from the others")
    if hydrogens:
        on_n = lambda number: sorted(k[2] for k, p in atoms.items() if k[:2] == ("A", number)
                                     and k[2].startswith("H") and not k[2].startswith("HA")
                                     and p.dist(atoms[("A", number, "N")]) < 1.1)
        if on_n("1") != ["H", "H2", "H3"] or on_n("8") != ["H"]:
            failures.append(f"{path}: hydrogens on A1's N {on_n('1')}, on A8's N {on_n('8')}")
        else:
            h, n, ca = atoms[("A", "8", "H")], atoms[("A", "8", "N")], atoms[("A", "8", "CA")]
            angle = math.degrees(gemmi.calculate_angle(ca, n, h))
            if abs(h.dist(n) - 1.01) > 0.002 or abs(angle - 120) > 0.1:
                failures.append(f"{path}: A8's H {h.dist(n):.3f} A from N, CA-N-H {angle:.2f}")
    return failures


def check_caps(path):
    """Each chain's ACE C and NME N at a peptide bond's length from its ends."""
    model, failures = read(path)
    for chain in model:
        ace, first, last, nme = chain[0], chain[1], chain[len(chain) - 2], chain[len(chain) - 1]
        bonds = (ace["C"][0].pos.dist(first["N"][0].pos), last["C"][0].pos.dist(nme["N"][0].pos))
        if (ace.name, nme.name) != ("ACE", "NME") or any(abs(b - 1.33) > 0.02 for b in bonds):
            failures.append(f"{path}: chain {chain.name}: {ace.name} and {nme.name} at {bonds}")
    return failures


def check_edit(path, edited):
    """What an edit of A2's psi may move and may not."""
    before, after = atoms_of(read(path)[0]), atoms_of(read(edited)[0])
    failures = []
    kept = [k for k in before if k[:2] == ("A", "1") or k[0] == "C"
            or (k[:2] == ("A", "2") and k[2] in ("N", "CA", "C"))
            or (k[0] == "A" and int(k[1]) >= 8)]
    moved = max(before[k].dist(after[k]) for k in kept)
    if moved > 0.0015:
        failures.append(f"{edited}: an atom before the edit or of another segment moved {moved:.4f} A")
    if before[("A", "4", "CA")].dist(after[("A", "4", "CA")]) < 1:
        failures.append(f"{edited}: the edit did not move A4")
    return failures


def main():
    binary = program_argument(__doc__.split("Usage: ")[1].split("\n")[0])
    try:
        import gemmi  # noqa: F401
        import Bio  # noqa: F401
    except ImportError:
        return report([], ["python3-gemmi python3-biopython"], "")
    failures = []
    with tempfile.TemporaryDirectory() as workdir:
        table, edited = os.path.join(workdir, "t.tsv"), os.path.join(workdir, "e.tsv")
        write_table(table)
        write_table(edited, 30)
        for options in ([], ["--hydrogens"]):
            for extension in ("pdb", "cif"):
                path = os.path.join(workdir, f"t{len(options)}.{extension}")
                done = subprocess.run([binary, *options, table, path], capture_output=True, text=True)
                if done.returncode != 0 or done.stderr:
                    failures.append(f"{path}: status {done.returncode}: {done.stderr}")
                    continue
                failures += check_file(path, bool(options))
        capped = os.path.join(workdir, "caps.pdb")
        done = subprocess.run([binary, "--caps", "ACE,NME", "--hydrogens", table, capped],
                              capture_output=True, text=True)
        if done.returncode != 0 or done.stderr:
            failures.append(f"{capped}: status {done.returncode}: {done.stderr}")
        else:
            failures += check_caps(capped)
        path, out = os.path.join(workdir, "t0.pdb"), os.path.join(workdir, "e.pdb")
        subprocess.run([binary, edited, out], check=True, capture_output=True)
        failures += check_edit(path, out)
    return report(failures, [], "the readers find the segments on their frames, the table's "
                  "geometry, OXT where its cell is and one H on a segment's N")


if __name__ == "__main__":
    sys.exit(main())
