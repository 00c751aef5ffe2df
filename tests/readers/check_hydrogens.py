#!/usr/bin/env python3
"""Hands pepchain-batch's files with hydrogens (--hydrogens) to the field's tools.

Every residue type in every protonation state as GLY-X-GLY, a 20-residue
alpha helix of all twenty types beginning with a proline, and ALA-GLY-PRO-ALA
with a cis GLY-PRO bond (GLY's omega 0: the cis geometry at the proline's N),
each written as PDB and as mmCIF, and:

- OpenMM 7.7 with amber14-all.xml creates a system straight from the file
  (no Modeller, no PDBFixer), and getMatchingTemplates names the intended
  template of every residue: the state's name (HIS as HIE), with N or C
  before it at the termini;
- every bond to a hydrogen is within 0.02 A of amber14's equilibrium length
  for it (the system's HarmonicBondForce);
- PDBFixer finds no missing atom or terminal in a default-state file, and its
  addMissingHydrogens(7.0) adds no atom;
- cif-validate and gemmi validate accept the helix's mmCIF against
  mmcif_pdbx.dic;
- Biopython and gemmi read every file, MDAnalysis and mdtraj every PDB file
  (they read no mmCIF), with every atom and without a warning.

Usage: check_hydrogens.py PEPCHAIN_BATCH_BINARY
Exit status 77 (skipped) when a tool is missing.
"""
import os
import subprocess
import sys
import tempfile
import warnings

from field_tools import check_validators, program_argument, report, validators_available

STATES = ["ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE", "LEU", "LYS",
          "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL",
          "HID", "HIE", "HIP", "ASH", "GLH", "LYN", "CYM"]
# amber14's template of each state inside a chain.
TEMPLATE = {"HIS": "HIE"}
HELIX = ["PRO", "ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE", "LEU",
         "LYS", "MET", "PHE", "SER", "THR", "TRP", "TYR", "VAL"]
# The file's residue name of each state.
STANDARD = {"HID": "HIS", "HIE": "HIS", "HIP": "HIS", "ASH": "ASP", "GLH": "GLU", "LYN": "LYS",
            "CYM": "CYS"}
BOND_TOLERANCE_NM = 0.002


def missing_tools():
    missing = []
    for module, package in (("openmm", "python3-simtk"), ("pdbfixer", "python3-pdbfixer"),
                            ("gemmi", "python3-gemmi"), ("Bio", "python3-biopython"),
                            ("MDAnalysis", "python3-mdanalysis"), ("mdtraj", "python3-mdtraj")):
        try:
            __import__(module)
        except ImportError:
            missing.append(package)
    return missing


def write(binary, workdir, name, residues, phi, psi, omega):
    """The chain of `residues` (state names) as NAME.pdb and NAME.cif, with
    omega[i] the torsion of residue i's peptide bond to the next (None: trans);
    the two paths."""
    table = os.path.join(workdir, name + ".tsv")
    with open(table, "w") as out:
        out.write("residue\tphi\tpsi\tomega\n")
        for residue, torsion in zip(residues, omega):
            out.write(f"{residue}\t{phi}\t{psi}\t{'' if torsion is None else torsion}\n")
    paths = []
    for extension in ("pdb", "cif"):
        path = os.path.join(workdir, f"{name}.{extension}")
        subprocess.run([binary, "--hydrogens", table, path], check=True, capture_output=True)
        paths.append(path)
    return paths


def read_openmm(path):
    from openmm import app
    return app.PDBxFile(path) if path.endswith(".cif") else app.PDBFile(path)


def check_openmm(path, residues):
    """createSystem straight from the file, the templates and the H bond lengths."""
    import openmm
    from openmm import app, unit
    failures = []
    structure = read_openmm(path)
    forcefield = app.ForceField("amber14-all.xml")
    try:
        system = forcefield.createSystem(structure.topology)
    except Exception as error:  # OpenMM raises ValueError for a residue it cannot match
        return [f"{path}: OpenMM creates no system: {error}"]
    templates = [t.name for t in forcefield.getMatchingTemplates(structure.topology)]
    expected = [TEMPLATE.get(r, r) for r in residues]
    expected[0] = "N" + expected[0]
    expected[-1] = "C" + expected[-1]
    if templates != expected:
        failures.append(f"{path}: templates {templates}, expected {expected}")
    atoms = list(structure.topology.atoms())
    positions = structure.positions.value_in_unit(unit.nanometer)
    bonds = next(f for f in system.getForces() if isinstance(f, openmm.HarmonicBondForce))
    hydrogens = 0
    for k in range(bonds.getNumBonds()):
        i, j, length, _ = bonds.getBondParameters(k)
        if "H" not in (atoms[i].element.symbol, atoms[j].element.symbol):
            continue
        hydrogens += 1
        d = sum((positions[i][c] - positions[j][c]) ** 2 for c in range(3)) ** 0.5
        if abs(d - length.value_in_unit(unit.nanometer)) > BOND_TOLERANCE_NM:
            failures.append(f"{path}: {atoms[i].residue.name}{atoms[i].residue.id} "
                            f"{atoms[i].name}-{atoms[j].name} {d * 10:.3f} A, amber14 "
                            f"{length.value_in_unit(unit.angstrom):.3f}")
    if hydrogens != sum(1 for a in atoms if a.element.symbol == "H"):
        failures.append(f"{path}: {hydrogens} bonds to hydrogens for "
                        f"{sum(1 for a in atoms if a.element.symbol == 'H')} hydrogens")
    return failures


def check_pdbfixer(path):
    from pdbfixer import PDBFixer
    fixer = PDBFixer(filename=path)
    atoms = fixer.topology.getNumAtoms()
    fixer.findMissingResidues()
    fixer.findMissingAtoms()
    failures = []
    if fixer.missingAtoms or fixer.missingTerminals:
        failures.append(f"{path}: PDBFixer finds missing atoms {fixer.missingAtoms} "
                        f"or terminals {fixer.missingTerminals}")
    fixer.addMissingHydrogens(7.0)
    if fixer.topology.getNumAtoms() != atoms:
        failures.append(f"{path}: PDBFixer's addMissingHydrogens(7.0) makes {atoms} atoms "
                        f"{fixer.topology.getNumAtoms()}")
    return failures


def check_readers(path, atoms, names):
    """Every reader takes `atoms` atoms (the residue names `names`) without a warning."""
    import gemmi
    import mdtraj
    import MDAnalysis
    from Bio.PDB import MMCIFParser, PDBParser
    failures = []
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        structure = gemmi.read_structure(path)
        counts = {"gemmi": structure[0].count_atom_sites()}
        if path.endswith(".pdb"):  # neither reads mmCIF
            counts["MDAnalysis"] = len(MDAnalysis.Universe(path).atoms)
            counts["mdtraj"] = mdtraj.load(path).n_atoms
        parser = MMCIFParser(QUIET=False) if path.endswith(".cif") else PDBParser(QUIET=False)
        counts["Biopython"] = len(list(parser.get_structure("x", path).get_atoms()))
        residue_names = [r.name for r in structure[0][0]]
    for warning in caught:
        failures.append(f"{path}: warning {warning.category.__name__}: {warning.message}")
    for tool, count in counts.items():
        if count != atoms:
            failures.append(f"{path}: {tool} reads {count} atoms of {atoms}")
    if residue_names != names:
        failures.append(f"{path}: residue names {residue_names}, expected {names}")
    return failures


def check_omega(path, omega):
    """The peptide bonds' omega as asked (within a degree), measured by gemmi."""
    import math
    import gemmi
    residues = gemmi.read_structure(path)[0][0]
    failures = []
    for k, asked in enumerate(omega[:-1]):
        measured = math.degrees(gemmi.calculate_omega(residues[k], residues[k + 1]))
        if abs((measured - (180 if asked is None else asked) + 180) % 360 - 180) > 1:
            failures.append(f"{path}: omega of residue {k + 1} {measured:.2f}, asked {asked}")
    return failures


def main():
    binary = program_argument(__doc__)
    missing = missing_tools()
    if not validators_available():
        missing.append("cif-tools gemmi libcifpp-data")
    if missing:
        return report([], missing, "")
    failures = []
    with tempfile.TemporaryDirectory() as workdir:
        cases = [(f"gly_{s.lower()}_gly", ["GLY", s, "GLY"], -120, 130, [None] * 3)
                 for s in STATES]
        cases.append(("helix", HELIX, -57, -47, [None] * len(HELIX)))
        cases.append(("cis_proline", ["ALA", "GLY", "PRO", "ALA"], -75, 145, [None, 0, None, None]))
        for name, residues, phi, psi, omega in cases:
            for path in write(binary, workdir, name, residues, phi, psi, omega):
                atoms = read_openmm(path).topology.getNumAtoms()
                failures += check_openmm(path, residues)
                failures += check_omega(path, omega)
                failures += check_readers(path, atoms, [STANDARD.get(r, r) for r in residues])
                if not any(r in STANDARD and r != "HIE" for r in residues):
                    failures += check_pdbfixer(path)
                if name == "helix" and path.endswith(".cif"):
                    failures += check_validators(path)
    return report(failures, [], f"{len(cases)} chains with hydrogens taken by every tool")


if __name__ == "__main__":
    sys.exit(main())
