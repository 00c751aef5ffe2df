#!/usr/bin/env python3
"""Hands the rebuilt files of real structures to the field's readers and to mkdssp.

The multi-chain entries of Debian's python-biopython-doc (2XHE, 7CFN, 7DDO,
2BEG, and 4ZHL with its insertion codes) are extracted with pepchain-batch
--extract and rebuilt as PDB and as mmCIF, and:

- gemmi and Biopython (PDBParser, MMCIFParser) read every file,
  MDAnalysis and mdtraj every PDB file, with no warning, giving the
  table's residues in its order with the original chain IDs, numbers and
  insertion codes (mdtraj keeps neither chain IDs nor insertion codes: the
  chains in their order and the numbers);
- mkdssp gives at least 98% of the rebuilt residues of the entries (these
  and the single-chain ones, one file of each) the DSSP state it gives
  them in the original file (where mkdssp takes no residue of the original,
  in a copy gemmi writes of its first model and first alternative
  locations). A residue left out (a hetero group inside a chain) breaks
  the chain for mkdssp and changes the states next to it: the bound is on
  all the entries' residues together, the share of each entry is printed.

Usage: check_real_readers.py PEPCHAIN_BATCH_BINARY
Exit status 77 (skipped) when a tool or the entries are missing.
"""
import os
import shutil
import sys
import tempfile
import warnings

import real_structures as real
from field_tools import program_argument, report

MULTI_CHAIN = ["2XHE.pdb.gz", "2XHE.cif.gz", "7CFN.cif.gz", "7DDO.pdb.gz", "2BEG.pdb.gz",
               "4ZHL.cif.gz"]
# One file of each entry for mkdssp.
DSSP_ENTRIES = ["1A7G.cif.gz", "1A8O.pdb.gz", "1AS5.cif.gz", "1LCD.cif.gz", "2BEG.pdb.gz",
                "2OFG.cif.gz", "2XHE.pdb.gz", "2n0n_M1.pdb.gz", "3JQH.cif.gz", "4CUP.cif.gz",
                "4ZHL.cif.gz", "6WQA.cif.gz", "7CFN.cif.gz", "7DDO.pdb.gz", "disordered.pdb"]
KEPT = 0.98


def missing_tools():
    missing = real.available()
    for module, package in (("Bio", "python3-biopython"), ("MDAnalysis", "python3-mdanalysis"),
                            ("mdtraj", "python3-mdtraj")):
        try:
            __import__(module)
        except ImportError:
            missing.append(package)
    if not shutil.which("mkdssp"):
        missing.append("dssp")
    return missing


def read_residues(path):
    """(chain, number, insertion code) of every residue, by each reader that
    takes the file, and the warnings they gave."""
    import gemmi
    import mdtraj
    import MDAnalysis
    from Bio.PDB import MMCIFParser, PDBParser
    found = {}
    failures = []
    model = gemmi.read_structure(path)[0]
    found["gemmi"] = [(c.name, r.seqid.num, r.seqid.icode) for c in model for r in c]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        try:
            parser = MMCIFParser(QUIET=False) if path.endswith(".cif") else PDBParser(QUIET=False)
            structure = parser.get_structure("x", path)
            found["Biopython"] = [(r.get_parent().id, r.id[1], r.id[2])
                                  for r in structure[0].get_residues()]
        except Warning as warning:
            failures.append(f"{path}: Biopython warns {type(warning).__name__}: {warning}")
        except Exception as error:  # a reader that cannot read the file
            failures.append(f"{path}: Biopython fails: {type(error).__name__}: {error}")
    if path.endswith(".pdb"):  # neither reads mmCIF
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            try:
                universe = MDAnalysis.Universe(path)
                found["MDAnalysis"] = [(r.atoms[0].chainID, int(r.resid), r.icode or " ")
                                       for r in universe.residues]
                topology = mdtraj.load(path).topology
                found["mdtraj"] = [(c.index, r.resSeq, " ") for c in topology.chains
                                   for r in c.residues]
            except Exception as error:
                failures.append(f"{path}: {type(error).__name__}: {error}")
        failures += [f"{path}: warning {w.category.__name__}: {w.message}" for w in caught]
    return found, failures


def check_readers(binary, entry, workdir):
    table = os.path.join(workdir, entry.replace(".", "-") + ".tsv")
    done = real.extract(binary, entry, table)
    if done.returncode != 0:
        return [f"--extract {entry}: status {done.returncode}: {done.stderr.strip()[:300]}"]
    want = [row["key"] for row in real.read_table(table)]
    chains = list(dict.fromkeys(chain for chain, _, _ in want))
    failures = []
    for extension in (".pdb", ".cif"):
        path = real.rebuild(binary, table, table[:-4] + extension)
        found, more = read_residues(path)
        failures += more
        for tool, residues in found.items():
            wanted = ([(chains.index(c), n, " ") for c, n, _ in want] if tool == "mdtraj"
                      else want)
            if residues != wanted:
                wrong = next(i for i, (a, b) in enumerate(zip(residues + [None] * len(wanted),
                                                               wanted)) if a != b)
                failures.append(f"{entry} -> {extension}: {tool} reads {len(residues)} residues, "
                                f"the table has {len(wanted)}; the first that differs: "
                                f"{residues[wrong] if wrong < len(residues) else None} for "
                                f"{wanted[wrong]}")
    return failures


def dssp_states(path, workdir):
    """{(chain, number, insertion code): state} of mkdssp's classic output."""
    out = os.path.join(workdir, "out.dssp")
    if os.path.exists(out):
        os.remove(out)
    done = real.run(["mkdssp", "--output-format", "dssp", path, out])
    if done.returncode != 0 or not os.path.exists(out):
        return {}
    lines = open(out).read().splitlines()
    start = next((i + 1 for i, line in enumerate(lines) if line.startswith("  #  RESIDUE")),
                 len(lines))
    return {(line[11], int(line[5:10]), line[10]): line[16]
            for line in lines[start:] if line[13] != "!"}


def original_states(entry, workdir):
    """mkdssp's states of the original; where it takes no residue of the file
    (a PDB file without a HEADER first, an mmCIF file without the categories
    it wants), of the first model and first alternative locations as gemmi
    writes them."""
    states = dssp_states(os.path.join(real.FOLDER, entry), workdir)
    if states:
        return states, "the original"
    import gemmi
    structure = gemmi.read_structure(os.path.join(real.FOLDER, entry))
    structure.remove_alternative_conformations()
    while len(structure) > 1:
        del structure[1]
    copy = os.path.join(workdir, "original.pdb")
    with open(copy, "w") as f:
        f.write("HEADER    PROTEIN\n" + structure.make_minimal_pdb())
    return dssp_states(copy, workdir), "gemmi's copy"


def check_dssp(binary, entry, workdir):
    """How many residues of the entry's rebuilt file keep their state, of how many."""
    table = os.path.join(workdir, "dssp.tsv")
    done = real.extract(binary, entry, table)
    if done.returncode != 0:
        raise RuntimeError(f"--extract {entry}: status {done.returncode}: "
                           f"{done.stderr.strip()[:300]}")
    keys = [row["key"] for row in real.read_table(table)]
    rebuilt = dssp_states(real.rebuild(binary, table, table[:-4] + ".pdb"), workdir)
    original, source = original_states(entry, workdir)
    kept = sum(1 for key in keys if key in rebuilt and original.get(key) == rebuilt[key])
    share = kept / len(keys) if keys else 0.0
    differ = [f"{k[0]}{k[1]}{k[2].strip()} {original.get(k, '?')}->{rebuilt.get(k, '?')}"
              for k in keys if k not in rebuilt or original.get(k) != rebuilt[k]]
    print(f"{entry:15} mkdssp: {kept}/{len(keys)} residues keep their state ({share:.1%}, "
          f"{source}){'; ' if differ else ''}{' '.join(differ[:12])}")
    return kept, len(keys)


def main():
    binary = program_argument(__doc__.split("Usage: ")[1].split("\n")[0])
    missing = missing_tools()
    if missing:
        return report([], missing, "")
    failures = []
    with tempfile.TemporaryDirectory() as workdir:
        for entry in MULTI_CHAIN:
            try:
                failures += check_readers(binary, entry, workdir)
            except RuntimeError as error:
                failures.append(str(error))
        kept = total = 0
        for entry in DSSP_ENTRIES:
            try:
                counts = check_dssp(binary, entry, workdir)
            except RuntimeError as error:
                failures.append(str(error))
                continue
            kept, total = kept + counts[0], total + counts[1]
        print(f"mkdssp: {kept} of {total} rebuilt residues keep their state "
              f"({kept / max(total, 1):.2%})")
        if kept < KEPT * total or not total:
            failures.append(f"mkdssp gives {kept} of {total} rebuilt residues the original's "
                            f"state, below {KEPT:.0%}")
    return report(failures, [], "the readers take the rebuilt chains; mkdssp finds their states")


if __name__ == "__main__":
    sys.exit(main())
