#!/usr/bin/env python3
"""Hands pepchain's mmCIF files to the structure tools of the field.

For a 10-residue -57/-47 helix, a 10-residue -139/135 strand and an
8191-residue -57/-47 helix, pepchain writes a .cif file and each tool must
take it whole:

- mkdssp (Debian's dssp) finds every residue in one chain; the helix has
  every residue but the two ends in state H, the strand none;
- cif-validate (cif-tools) and gemmi validate accept the file against the
  PDBx dictionary of Debian's libcifpp-data (mmcif_pdbx.dic); a copy with a
  value the dictionary does not allow is refused, so a validator that read no
  dictionary would show here;
- Biopython's MMCIFParser reads every atom with warnings turned into errors;
- gemmi reads the one polymer entity, its sequence (per residue and as the
  one-letter code) and every atom;
- PyMOL loads every atom and its dss marks the helix as helix.

Usage: check_tools.py PEPCHAIN_BINARY
Exit status 77 (skipped) when a tool is missing, after running the others.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import warnings

from check_readers import MISSING_READERS, run_pepchain
from field_tools import pdbx_dictionary

if not MISSING_READERS:
    import gemmi
    from Bio.PDB import MMCIFParser

TOOL_TIMEOUT_SECONDS = 300
HELIX = (-57, -47)
STRAND = (-139, 135)
PYMOL_SCRIPT = """
from pymol import cmd, stored
cmd.dss()
stored.ss = []
cmd.iterate("name CA", "stored.ss.append(ss or '-')")
print("atoms", cmd.count_atoms("all"))
print("ss", "".join(stored.ss))
"""


def run_tool(arguments, **options):
    return subprocess.run(arguments, capture_output=True, text=True,
                          timeout=TOOL_TIMEOUT_SECONDS, **options)


def expected_helix_states(count):
    """States H for residues 2 to count - 1, the ends as the tools leave them."""
    return {number: "H" for number in range(2, count)}


def check_states(states, count, helix):
    """`states`: residue number -> one-letter state. A list of failures."""
    if helix:
        wrong = [n for n, s in expected_helix_states(count).items() if states.get(n) != s]
        return [f"residues not in H: {wrong[:10]} ({len(wrong)} in all)"] if wrong else []
    marked = [n for n, s in states.items() if s == "H"]
    return [f"strand residues in H: {marked[:10]}"] if marked else []


def check_mkdssp(path, count, helix, workdir):
    out = os.path.join(workdir, "out.dssp")
    done = run_tool(["mkdssp", "--output-format", "dssp", path, out])
    if done.returncode != 0:
        return [f"mkdssp failed: {done.stderr.strip()[:300]}"]
    lines = open(out).read().splitlines()
    totals = next((l for l in lines if "TOTAL NUMBER OF RESIDUES, NUMBER OF CHAINS" in l), "")
    failures = []
    if totals.split()[:2] != [str(count), "1"]:
        failures.append(f"mkdssp counts residues and chains as {totals.split()[:2]}")
    start = next((i + 1 for i, l in enumerate(lines) if l.startswith("  #  RESIDUE")), len(lines))
    states = {int(l[5:10]): l[16] for l in lines[start:] if l[13] != "!"}
    return failures + check_states(states, count, helix)


def check_validators(path, dictionary, workdir, refuse_control):
    """Both validators accept `path`; with `refuse_control` they also refuse a
    copy whose _entity.type is no value of the dictionary."""
    failures = []
    commands = {
        "cif-validate": lambda f: ["cif-validate", "--validate-links", "--dict", dictionary, f],
        "gemmi validate": lambda f: ["gemmi", "validate", "-d", dictionary, f],
    }
    control = os.path.join(workdir, "control.cif")
    if refuse_control:
        text = open(path, newline="").read()
        if "\r\n_entity.type polymer\r\n" not in text:
            return ["no line _entity.type polymer"]
        open(control, "w", newline="").write(text.replace("\r\n_entity.type polymer\r\n",
                                                          "\r\n_entity.type polymerx\r\n"))
    for name, command in commands.items():
        done = run_tool(command(path))
        if done.returncode != 0 or done.stdout.strip() or done.stderr.strip():
            failures.append(f"{name} refuses the file: {(done.stdout + done.stderr).strip()[:300]}")
        if refuse_control and run_tool(command(control)).returncode == 0:
            failures.append(f"{name} accepts an _entity.type the dictionary does not allow")
    return failures


def check_biopython(path, count):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        try:
            structure = MMCIFParser().get_structure("chain", path)
        except Warning as warning:
            return [f"Biopython warns: {warning}"]
    atoms = [(atom.get_parent().get_parent().id, atom.get_parent().id[1],
              atom.get_parent().get_resname(), atom.get_id())
             for atom in next(structure.get_models()).get_atoms()]
    expected = [("A", 1 + i // 4, "GLY", ("N", "CA", "C", "O")[i % 4]) for i in range(4 * count)]
    return [] if atoms == expected else [f"Biopython reads {len(atoms)} atoms, not the expected"]


def check_gemmi(path, count):
    failures = []
    structure = gemmi.read_structure(path)
    entities = [(e.entity_type, e.polymer_type, list(e.subchains), list(e.full_sequence))
                for e in structure.entities]
    if entities != [(gemmi.EntityType.Polymer, gemmi.PolymerType.PeptideL, ["A"],
                     ["GLY"] * count)]:
        failures.append(f"gemmi reads other entities: {str(entities)[:300]}")
    code = gemmi.cif.read(path).sole_block().find_value("_entity_poly.pdbx_seq_one_letter_code")
    if code is None or "".join(gemmi.cif.as_string(code).split()) != "G" * count:
        failures.append("gemmi reads another one-letter code")
    atoms = [(chain.name, residue.seqid.num, residue.name, atom.name)
             for chain in structure[0] for residue in chain for atom in residue]
    expected = [("A", 1 + i // 4, "GLY", ("N", "CA", "C", "O")[i % 4]) for i in range(4 * count)]
    if atoms != expected:
        failures.append(f"gemmi reads {len(atoms)} atoms, not the expected")
    return failures


def check_pymol(path, count, helix, workdir):
    script = os.path.join(workdir, "states.py")
    with open(script, "w") as f:
        f.write(PYMOL_SCRIPT)
    # Debian's pymol starts the python3 found on PATH: the one running this
    # script, which has the system's modules.
    env = dict(os.environ)
    env["PATH"] = os.path.dirname(sys.executable) + os.pathsep + env.get("PATH", "")
    done = run_tool(["pymol", "-cq", path, script], env=env)
    values = dict(l.split(" ", 1) for l in done.stdout.splitlines() if l.startswith(("atoms ", "ss ")))
    if done.returncode != 0 or "ss" not in values:
        return [f"pymol failed: {(done.stdout + done.stderr).strip()[-300:]}"]
    failures = []
    if values["atoms"] != str(4 * count):
        failures.append(f"PyMOL loads {values['atoms']} atoms")
    if len(values["ss"]) != count:
        failures.append(f"PyMOL finds {len(values['ss'])} residues")
    states = {i + 1: s for i, s in enumerate(values["ss"])}
    return failures + check_states(states, count, helix)


def main():
    binary = os.path.abspath(sys.argv[1])
    dictionary = pdbx_dictionary()
    missing = {
        "mkdssp": "dssp" if not shutil.which("mkdssp") else None,
        "validators": None,
        "pymol": "pymol" if not shutil.which("pymol") else None,
        "readers": MISSING_READERS,
    }
    absent_validators = [p for p, t in (("cif-tools", "cif-validate"), ("gemmi", "gemmi"))
                         if not shutil.which(t)]
    if not dictionary:
        absent_validators.append("libcifpp-data (mmcif_pdbx.dic)")
    missing["validators"] = ", ".join(absent_validators) or None

    cases = [
        ("10-residue helix", HELIX, 10, True),
        ("10-residue strand", STRAND, 10, False),
        ("8191-residue helix", HELIX, 8191, True),
    ]
    failed = 0
    for name, torsions, count, helix in cases:
        with tempfile.TemporaryDirectory() as workdir:
            path = run_pepchain(binary, workdir, [torsions] * count, "chain.cif")
            checks = {
                "mkdssp": lambda: check_mkdssp(path, count, helix, workdir),
                "validators": lambda: check_validators(path, dictionary, workdir, count == 10),
                "readers": lambda: check_biopython(path, count) + check_gemmi(path, count),
                "pymol": lambda: check_pymol(path, count, helix, workdir),
            }
            for tool, check in checks.items():
                if missing[tool]:
                    continue
                failures = check()
                failed += bool(failures)
                print(f"{'FAILED' if failures else 'ok'}: {name}, {tool}")
                for failure in failures:
                    print(f"    {failure}")
    absent = sorted({m for m in missing.values() if m})
    if failed:
        return 1
    if absent:
        print(f"skipped: missing {', '.join(absent)}; install the Debian packages named")
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
