#!/usr/bin/env python3
"""Hands pepchain-batch's files of a table with chain and number columns to the field's readers.

A table of two chains numbers its residues with gaps, a negative number,
insertion codes and a run numbered apart (1001, 1002 between 52B and 53, as
entries number an inserted domain); written as PDB and as mmCIF (with and
without --hydrogens, and with --caps ACE,NME), and:

- gemmi and Biopython read every file, MDAnalysis and mdtraj every PDB
  file, without a warning, with the table's chain, numbers and insertion
  codes (mdtraj keeps no insertion code: its numbers only), each chain
  with its own terminal atoms;
- each later chain lies apart from the ones before (no two atoms of
  different chains closer than 5 A);
- cif-validate and gemmi validate accept every mmCIF against mmcif_pdbx.dic.

The same for the PDB entry 6WQA of python-biopython-doc (chain A numbered
-2 to 208, 1001 to 1106, 219 to 308, with gaps), extracted and rebuilt: the readers
find every residue of its chain with a backbone, with its own number.

Usage: check_numbers.py PEPCHAIN_BATCH_BINARY
Exit status 77 (skipped) when a tool is missing.
"""
import os
import subprocess
import sys
import tempfile
import warnings

from check_hydrogens import missing_tools
from field_tools import check_validators, program_argument, report, validators_available

# (chain, residue, number as the table writes it).
ROWS = [("A", "MET", "-2"), ("A", "ALA", "1"), ("A", "GLY", "52"), ("A", "SER", "52A"),
        ("A", "PRO", "52B"), ("A", "THR", "1001"), ("A", "ASN", "1002"), ("A", "LYS", "53"), ("B", "TRP", "120"), ("B", "GLU", "121"),
        ("B", "PRO", "121A"), ("B", "ALA", "200")]


def expected(caps):
    """(chain, number, insertion code) of each residue; with caps, ACE numbered
    before each chain's first residue and NME after its last."""
    out = []
    for chain, _, text in ROWS:
        code = text[-1] if text[-1].isalpha() else " "
        number = (chain, int(text.rstrip("AB")), code)
        if caps and (not out or out[-1][0] != chain):
            if out:
                out.append((out[-1][0], out[-1][1] + 1, " "))
            out.append((chain, number[1] - 1, " "))
        out.append(number)
    if caps:
        out.append((out[-1][0], out[-1][1] + 1, " "))
    return out


def write(binary, workdir):
    table = os.path.join(workdir, "numbered.tsv")
    with open(table, "w") as out:
        out.write("chain\tresidue\tnumber\tphi\tpsi\n")
        for chain, residue, number in ROWS:
            out.write(f"{chain}\t{residue}\t{number}\t-57\t-47\n")
    paths = []
    for options, name in (([], "numbered"), (["--hydrogens"], "numbered-h"),
                          (["--caps", "ACE,NME"], "numbered-caps")):
        for extension in ("pdb", "cif"):
            path = os.path.join(workdir, f"{name}.{extension}")
            subprocess.run([binary, *options, table, path], check=True, capture_output=True)
            paths.append((path, bool(options) and options[0] == "--caps"))
    return paths


def check_chains(path, caps):
    """Each chain ends in its own terminal atoms and lies apart from the others."""
    import gemmi
    model = gemmi.read_structure(path)[0]
    failures = []
    for chain in model:
        first, last = chain[0], chain[len(chain) - 1]
        ends = (first.name, last.name) if caps else (bool(last.find_atom("OXT", "*")),)
        if ends != (("ACE", "NME") if caps else (True,)):
            failures.append(f"{path}: chain {chain.name} ends {ends}")
    atoms = [(chain.name, atom.pos) for chain in model for residue in chain for atom in residue]
    closest = min(a.dist(b) for i, (ca, a) in enumerate(atoms) for cb, b in atoms[i + 1:]
                  if ca != cb)
    if closest < 5:
        failures.append(f"{path}: atoms of two chains {closest:.2f} A apart")
    return failures


ENTRY = "/usr/share/doc/python-biopython-doc/Tests/PDB/6WQA.cif.gz"


def entry_numbers():
    """(chain, number, insertion code) of each amino acid of the entry's
    polymer that has N, CA and C, as gemmi reads the entry."""
    import gemmi
    structure = gemmi.read_structure(ENTRY)
    structure.setup_entities()
    return [(c.name, r.seqid.num, r.seqid.icode) for c in structure[0] for r in c
            if r.entity_type == gemmi.EntityType.Polymer
            and gemmi.find_tabulated_residue(r.name).is_amino_acid()
            and all(r.find_atom(name, "*") for name in ("N", "CA", "C"))]


def check_entry(binary, workdir):
    """The entry extracted and rebuilt as PDB and mmCIF, read back with its
    numbers: the failures, and the packages missing for it."""
    table = os.path.join(workdir, "6wqa.tsv")
    done = subprocess.run([binary, "--extract", ENTRY, table], capture_output=True, text=True)
    if "which this build lacks" in done.stderr:  # built without gemmi's headers
        return [], ["gemmi-dev tao-pegtl-dev"]
    if done.returncode != 0 or not os.path.exists(table):
        return [f"{ENTRY}: --extract fails: {done.stderr}"], []
    want = entry_numbers()
    failures = []
    numbers = [number for _, number, _ in want]
    jumps = [(a, b) for a, b in zip(numbers, numbers[1:]) if b != a + 1]
    if (1106, 219) not in jumps:  # the number run back to that of the chain
        failures.append(f"{ENTRY}: its numbers jump {jumps}, not from 1106 back to 219")
    for extension in ("pdb", "cif"):
        path = os.path.join(workdir, f"6wqa.{extension}")
        subprocess.run([binary, table, path], check=True, capture_output=True)
        failures += check_numbers(path, want)
        if extension == "cif" and validators_available():
            failures += check_validators(path)
    return failures, []


def check_numbers(path, want):
    import gemmi
    import mdtraj
    import MDAnalysis
    from Bio.PDB import MMCIFParser, PDBParser
    found = {}
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        model = gemmi.read_structure(path)[0]
        found["gemmi"] = [(c.name, r.seqid.num, r.seqid.icode) for c in model for r in c]
        parser = MMCIFParser(QUIET=False) if path.endswith(".cif") else PDBParser(QUIET=False)
        structure = parser.get_structure("x", path)
        found["Biopython"] = [(r.get_parent().id, r.id[1], r.id[2]) for r in structure.get_residues()]
        if path.endswith(".pdb"):  # neither reads mmCIF
            universe = MDAnalysis.Universe(path)
            found["MDAnalysis"] = [(r.atoms[0].chainID, int(r.resid), r.icode or " ")
                                   for r in universe.residues]
            # This mdtraj keeps neither chain IDs nor insertion codes: the
            # chains in their order, and the numbers.
            topology = mdtraj.load(path).topology
            found["mdtraj"] = [("ABCDEFGHIJ"[c.index], r.resSeq, " ") for c in topology.chains
                               for r in c.residues]
    failures = [f"{path}: warning {w.category.__name__}: {w.message}" for w in caught]
    for tool, residues in found.items():
        wanted = [(c, n, " ") for c, n, _ in want] if tool == "mdtraj" else want
        if residues != wanted:
            failures.append(f"{path}: {tool} reads {residues}, expected {wanted}")
    return failures


def main():
    binary = program_argument(__doc__.split("Usage: ")[1].split("\n")[0])
    missing = [m for m in missing_tools() if m not in ("python3-simtk", "python3-pdbfixer")]
    if missing:
        return report([], missing, "")
    validators = validators_available()
    failures = []
    with tempfile.TemporaryDirectory() as workdir:
        for path, caps in write(binary, workdir):
            failures += check_numbers(path, expected(caps)) + check_chains(path, caps)
            if path.endswith(".cif") and validators:
                failures += check_validators(path)
        if os.path.exists(ENTRY):
            entry_failures, entry_missing = check_entry(binary, workdir)
            failures += entry_failures
            missing += entry_missing
        else:
            missing.append("python-biopython-doc")
    if not validators:
        missing.append("cif-tools libcifpp-data gemmi")
    if missing:
        return report(failures, missing, "")
    return report(failures, [], "the readers take the chains, residue numbers and insertion codes of "
                  "the table and of the rebuilt 6WQA")


if __name__ == "__main__":
    sys.exit(main())
