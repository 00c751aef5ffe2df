#!/usr/bin/env python3
"""How far amber14's covalent terms move pepchain's heavy atoms with pepchain's
hydrogens, against how far they move the heavy atoms pepchain wrote before it
had hydrogens, given OpenMM's hydrogens.

For every residue type in each state (the twenty, and HID HIE HIP ASH GLH LYN
CYM) as GLY-X-GLY with strand torsions (--ss EEE; the proline with
polyproline II torsions, --ss EPE, as its ring takes no strand phi), and a
20-residue alpha helix of all twenty types beginning with a proline
(--ss H...H):

- ours: the file of `pepchain-batch --hydrogens`, read by OpenMM's PDBFile
  and made into an amber14-all.xml System straight (ForceField.createSystem,
  no Modeller);
- before: the heavy atoms of the same chain as pepchain-batch built them
  before it had hydrogens, states, the symmetric carboxylate, the tautomers'
  rings and the prolines' puckers (bench/covalent_before/, one file per
  residue type, as a state's heavy atoms were its type's then; written with
  --write-before from tables of the same torsions, as that build had no
  --ss), with OpenMM's own hydrogens: Modeller's addHydrogens with the
  amber14 force field (which places them, each moved off at random, Python's
  random seeded here, and relaxes them under the whole force field with the
  heavy atoms held) and each residue's state as its variant (HIS as HIE;
  CYM as Modeller's CYX, which has CYM's atoms). This is how the earlier
  comparisons of pepchain's residues were made: heavy atoms only, hydrogens
  from OpenMM;
- relaxed: ours and before with their hydrogens first minimised alone under
  the covalent terms below (the heavy atoms held): each side's hydrogens at
  their covalent optimum for its heavy atoms, so that only the heavy atoms
  differ;
- jittered: ours and before from STARTS starts each, every hydrogen
  coordinate moved off at random (Gaussian, JITTER; seeded): the median and
  the range of the largest displacement;
- OpenMM H: today's heavy atoms (the file without --hydrogens) with OpenMM's
  hydrogens, as before's got them: the same heavy atoms as ours, other
  hydrogens.

Each System keeps only amber14's covalent terms: HarmonicBondForce,
HarmonicAngleForce, and the impropers of PeriodicTorsionForce. A torsion
i-j-k-l is proper when i-j, j-k and k-l are all bonds of the topology (the
force field's Proper entries match only such chains); every other torsion is
an improper (amber's: one atom bonded to the other three, which is checked).
Nonbonded terms, proper torsions and the centre-of-mass remover are dropped.
LocalEnergyMinimizer then minimises it on the Reference platform until the
root-mean-square force component is below TOLERANCE kJ/mol/nm.

The table gives, per chain, the largest displacement of any heavy atom
(Angstrom, no superposition: the covalent forces have no net force or
torque) with the atom, and PASS where ours is no larger than before's, FAIL
where it is larger (a line per chain repeats it); then the relaxed, jittered
and OpenMM H displacements, the covalent energies before the minimisation
(ours, before; the difference is the hydrogens' strain and the heavy atoms'
own), the largest deviation of a bond to a hydrogen from amber14's
equilibrium length in ours, and how far ours and before's heavy atoms lie
apart.

What moves most, and what the test can tell apart. In the chains without
rings the atom that moves most is the terminal carboxylate's O, which the
build before made asymmetric: ours move less. Without proper torsions nothing
costs a turn about a single bond, and nothing holds an aromatic ring's
hydrogens and its first side-chain atom in the ring's plane (amber14 holds
them with proper torsions; its impropers are weak): a five-membered ring's CH
or NH sits at 125 to 127 degrees to both ring bonds in the plane, where
amber14's angles want 120, and held on its heavy atoms it leaves the plane by
20 to 35 degrees; the ring then bends to one side or the other. pepchain's
ring hydrogens start in the plane, on that ridge; OpenMM's come relaxed under
the whole force field, nonbonded terms included, a few degrees off it (TRP's
HD1 3.6 and HE1 7.6 degrees, TYR's HH 26 degrees out of the ring plane), so their ring has begun to bend one way and travels less. Where the
start lies decides a ring atom's displacement by up to a tenth of an Angstrom
(OpenMM H: the same heavy atoms as ours with other hydrogens; jittered: the
spread over starts), more than the differences between ours and before's in
the chains with a ring.

A measurement, not a test: exit status 0 whatever the figures (and when
OpenMM is not installed), 1 when a file fails to load (pepchain-batch writes
none, OpenMM makes no system of it, or its templates are not the residues'
states), 2 for a usage error.

Usage: covalent_minimisation.py [PEPCHAIN_BATCH]   (default build/pepchain-batch)
       covalent_minimisation.py --write-before OLD_PEPCHAIN_BATCH
         (writes bench/covalent_before/ with a build from before the
         hydrogens, the commit fd45791)
"""
import collections
import math
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

TOLERANCE = 0.01  # kJ/mol/nm, root-mean-square force component
STARTS = 9  # jittered starts of each side
JITTER = 0.002  # nm, the standard deviation of each hydrogen coordinate's jitter
BEFORE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "covalent_before")

STATES = ["ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE", "LEU", "LYS",
          "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL",
          "HID", "HIE", "HIP", "ASH", "GLH", "LYN", "CYM"]
HELIX = ["PRO", "ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE", "LEU",
         "LYS", "MET", "PHE", "SER", "THR", "TRP", "TYR", "VAL"]
# amber14's template of each state inside a chain, where it is not the state's name.
TEMPLATE = {"HIS": "HIE"}
# Modeller's variant of each residue in its state; None where it has none.
# Modeller knows no CYM: its CYX has CYM's atoms (no HG), and amber14 matches a
# CYS without HG and without a disulfide bond to CYM.
VARIANT = {"ASP": "ASP", "CYS": "CYS", "GLU": "GLU", "HIS": "HIE", "LYS": "LYS",
           "HID": "HID", "HIE": "HIE", "HIP": "HIP", "ASH": "ASH", "GLH": "GLH", "LYN": "LYN",
           "CYM": "CYX"}
# The residue type whose heavy atoms each state had before the states came.
BEFORE_TYPE = {"HID": "HIS", "HIE": "HIS", "HIP": "HIS", "ASH": "ASP", "GLH": "GLU",
               "LYN": "LYS", "CYM": "CYS"}
PRESETS = {"E": (-139, 135), "P": (-75, 145), "H": (-57, -47)}  # --ss's phi and psi


def cases():
    """(name, residues, ss) of every chain measured."""
    chains = [(s, ["GLY", s, "GLY"], "EPE" if s == "PRO" else "EEE") for s in STATES]
    chains.append(("helix (20)", HELIX, "H" * len(HELIX)))
    return chains


def before_file(residues):
    """The file of the chain's heavy atoms as built before."""
    return os.path.join(BEFORE, ("helix" if len(residues) > 3 else
                                 BEFORE_TYPE.get(residues[1], residues[1])) + ".pdb")


class LoadFailure(Exception):
    pass


Measure = collections.namedtuple("Measure", "moved deviation before after rms geometry")


def write(binary, workdir, name, residues, ss, hydrogens):
    """The chain's PDB file and what pepchain-batch said on standard error."""
    path = os.path.join(workdir, name + (".h.pdb" if hydrogens else ".pdb"))
    argv = [binary, "--sequence", ",".join(residues), "--ss", ss, path]
    if hydrogens:
        argv.insert(1, "--hydrogens")
    done = subprocess.run(argv, capture_output=True, text=True)
    if done.returncode != 0:
        raise LoadFailure(f"{' '.join(argv[1:-1])}: status {done.returncode}: {done.stderr}")
    return path, done.stderr


def read(path):
    from openmm import app
    try:
        return app.PDBFile(path)
    except Exception as error:  # PDBFile raises what its parsing meets
        raise LoadFailure(f"OpenMM cannot read {os.path.basename(path)}: {error}")


def covalent_system(forcefield, topology, residues):
    """amber14's System of `topology` with only its covalent terms; checks
    that the templates are the residues' states."""
    import openmm
    try:
        system = forcefield.createSystem(topology)
    except Exception as error:  # OpenMM raises ValueError for a residue it cannot match
        raise LoadFailure(f"OpenMM creates no system: {error}")
    templates = [t.name for t in forcefield.getMatchingTemplates(topology)]
    expected = [TEMPLATE.get(r, r) for r in residues]
    expected[0], expected[-1] = "N" + expected[0], "C" + expected[-1]
    if templates != expected:
        raise LoadFailure(f"templates {templates}, expected {expected}")
    bonded = {(a.index, b.index) for a, b in topology.bonds()}
    bonded |= {(j, i) for i, j in bonded}
    neighbours = {}
    for i, j in bonded:
        neighbours.setdefault(i, set()).add(j)
    torsions = next(f for f in system.getForces() if isinstance(f, openmm.PeriodicTorsionForce))
    impropers = openmm.PeriodicTorsionForce()
    for k in range(torsions.getNumTorsions()):
        i, j, l, m, periodicity, phase, barrier = torsions.getTorsionParameters(k)
        if (i, j) in bonded and (j, l) in bonded and (l, m) in bonded:
            continue
        atoms = {i, j, l, m}
        if not any(atoms - {c} <= neighbours.get(c, set()) for c in atoms):
            raise LoadFailure(f"torsion {i}-{j}-{l}-{m} is neither a chain nor an improper")
        impropers.addTorsion(i, j, l, m, periodicity, phase, barrier)
    for index in reversed(range(system.getNumForces())):
        force = system.getForce(index)
        if not isinstance(force, (openmm.HarmonicBondForce, openmm.HarmonicAngleForce)):
            system.removeForce(index)
    system.addForce(impropers)
    return system


def hydrogen_deviation(system, topology, positions):
    """The largest |length - amber14's equilibrium| of a bond to a hydrogen
    (Angstrom), with the bond's name."""
    import openmm
    from openmm import unit
    atoms = list(topology.atoms())
    bonds = next(f for f in system.getForces() if isinstance(f, openmm.HarmonicBondForce))
    worst = (0.0, "")
    for k in range(bonds.getNumBonds()):
        i, j, length, _ = bonds.getBondParameters(k)
        if "H" not in (atoms[i].element.symbol, atoms[j].element.symbol):
            continue
        equilibrium = length.value_in_unit(unit.nanometer)
        deviation = abs(math.dist(positions[i], positions[j]) - equilibrium) * 10
        if deviation > worst[0]:
            worst = (deviation, f"{atoms[i].residue.name}{atoms[i].residue.id} "
                                f"{atoms[i].name}-{atoms[j].name}")
    return worst


def minimised(system, positions):
    """A context of `system` at `positions`, minimised; the energy before."""
    import openmm
    context = openmm.Context(system, openmm.VerletIntegrator(0.001),
                             openmm.Platform.getPlatformByName("Reference"))
    context.setPositions(positions)
    before = context.getState(getEnergy=True).getPotentialEnergy()
    openmm.LocalEnergyMinimizer.minimize(context, TOLERANCE, 0)
    return context, before


def measure(forcefield, topology, positions, residues, relax_hydrogens=False):
    """Minimises the covalent terms; the largest heavy-atom displacement
    (Angstrom) with its atom, the largest X-H deviation, the covalent energy
    before and after (kJ/mol), the final root-mean-square force component
    and the heavy atoms' geometry at the minimum. With `relax_hydrogens`,
    the hydrogens are first minimised alone (the heavy atoms held, as
    massless particles are), and the energy before is theirs then."""
    from openmm import unit
    system = covalent_system(forcefield, topology, residues)
    start = [tuple(p) for p in positions.value_in_unit(unit.nanometer)]
    deviation = hydrogen_deviation(system, topology, start)
    begin = start
    if relax_hydrogens:
        held = covalent_system(forcefield, topology, residues)
        for atom in topology.atoms():
            if atom.element.symbol != "H":
                held.setParticleMass(atom.index, 0)
        context, _ = minimised(held, start)
        begin = context.getState(getPositions=True).getPositions().value_in_unit(unit.nanometer)
    context, before = minimised(system, begin)
    state = context.getState(getPositions=True, getForces=True, getEnergy=True)
    end = state.getPositions().value_in_unit(unit.nanometer)
    forces = state.getForces().value_in_unit(unit.kilojoule_per_mole / unit.nanometer)
    rms = math.sqrt(sum(c * c for f in forces for c in f) / (3 * len(forces)))
    moved = (0.0, "")
    for atom in topology.atoms():
        if atom.element.symbol == "H":
            continue
        d = math.dist(start[atom.index], tuple(end[atom.index])) * 10
        if d > moved[0]:
            moved = (d, f"{atom.residue.name}{atom.residue.id} {atom.name}")
    energies = [e.value_in_unit(unit.kilojoule_per_mole)
                for e in (before, state.getPotentialEnergy())]
    return Measure(moved, deviation, *energies, rms, heavy_geometry(topology, end))


def jittered_moves(forcefield, structure, residues, rng):
    """The largest heavy-atom displacement (A) of STARTS minimisations, each
    from the hydrogens moved off at random (Gaussian, JITTER nm in each
    coordinate), sorted."""
    import openmm
    from openmm import unit
    values = structure.positions.value_in_unit(unit.nanometer)
    moves = []
    for _ in range(STARTS):
        positions = [openmm.Vec3(*(c + rng.gauss(0, JITTER) for c in values[a.index]))
                     if a.element.symbol == "H" else values[a.index]
                     for a in structure.topology.atoms()]
        moves.append(measure(forcefield, structure.topology, unit.Quantity(positions, unit.nanometer),
                             residues).moved[0])
    return sorted(moves)


def heavy_geometry(topology, positions):
    """The bond lengths (A), bond angles and torsions (degrees) among the heavy
    atoms, each keyed by its atoms' residue indices and names."""
    heavy = {a.index: (a.residue.index, a.name) for a in topology.atoms()
             if a.element.symbol != "H"}
    neighbours = {i: set() for i in heavy}
    for a, b in topology.bonds():
        if a.index in heavy and b.index in heavy:
            neighbours[a.index].add(b.index)
            neighbours[b.index].add(a.index)
    p = [tuple(c * 10 for c in positions[i]) for i in range(len(positions))]

    def vector(i, j):
        return [p[j][c] - p[i][c] for c in range(3)]

    def dot(u, v):
        return sum(a * b for a, b in zip(u, v))

    def cross(u, v):
        return [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]

    lengths, angles, torsions = {}, {}, {}
    for j in heavy:
        for i in neighbours[j]:
            lengths[heavy[i], heavy[j]] = math.dist(p[i], p[j])
            for k in neighbours[j] - {i}:
                u, v = vector(j, i), vector(j, k)
                cosine = dot(u, v) / math.sqrt(dot(u, u) * dot(v, v))
                angles[heavy[i], heavy[j], heavy[k]] = math.degrees(math.acos(cosine))
                for m in neighbours[k] - {i, j}:
                    b0, b1, b2 = vector(i, j), vector(j, k), vector(k, m)
                    n1, n2 = cross(b0, b1), cross(b1, b2)
                    sine = dot(cross(n1, n2), b1) / math.sqrt(dot(b1, b1))
                    torsions[heavy[i], heavy[j], heavy[k], heavy[m]] = \
                        math.degrees(math.atan2(sine, dot(n1, n2)))
    return lengths, angles, torsions


def geometry_apart(first, second):
    """The largest differences between two heavy_geometry results: lengths
    (A), angles and torsions (degrees, modulo 360)."""
    apart = []
    for a, b, period in zip(first, second, (None, None, 360.0)):
        worst = 0.0
        for key, value in a.items():
            d = abs(value - b[key])
            worst = max(worst, min(d, period - d) if period else d)
        apart.append(worst)
    return apart


def print_table(rows, apart, jitters):
    """The table of the measured chains, a verdict line per chain, then what
    they add up to."""
    print(f"amber14's covalent terms only (bonds, angles, impropers), minimised to an RMS force "
          f"below {TOLERANCE} kJ/mol/nm.")
    print("moved: the largest heavy-atom displacement (A). ours: pepchain's hydrogens "
          "(--hydrogens); before: the heavy")
    print("  atoms pepchain wrote before it had hydrogens, with OpenMM's (Modeller.addHydrogens). "
          "relaxed: each")
    print("  side's hydrogens first minimised alone, the heavy atoms held. jittered: the median "
          f"(lowest-highest) of {STARTS} starts")
    print(f"  with each hydrogen coordinate moved off at random by {JITTER * 10} A (standard "
          "deviation). OpenMM H: today's heavy atoms with OpenMM's hydrogens.")
    print("E: the covalent energy (kJ/mol) before minimising. X-H: the largest deviation of a "
          "bond to a hydrogen from")
    print("  amber14's equilibrium (A) in ours. heavy apart: the largest distance between a "
          "heavy atom of ours and of before (A).")
    header = ("chain", "moved: ours", "atom", "before", "atom", "", "relaxed: ours", "before",
              "jittered: ours", "before", "OpenMM H", "E: ours", "before", "X-H", "heavy apart")
    table = [header]
    for name, m in rows:
        table.append((name, f"{m['ours'].moved[0]:.4f}", m["ours"].moved[1],
                      f"{m['before'].moved[0]:.4f}", m["before"].moved[1], verdict(m),
                      f"{m['ours relaxed'].moved[0]:.4f}", f"{m['before relaxed'].moved[0]:.4f}",
                      spread(jitters[name][0]), spread(jitters[name][1]),
                      f"{m['openmm'].moved[0]:.4f}", f"{m['ours'].before:.2f}",
                      f"{m['before'].before:.2f}", f"{m['ours'].deviation[0]:.4f}",
                      f"{apart[name][0]:.3f} {apart[name][1]}"))
    widths = [max(len(row[c]) for row in table) for c in range(len(header))]
    for row in table:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
    for name, m in rows:
        ours, before = m["ours"].moved, m["before"].moved
        print(f"{verdict(m)} {name}: ours moves {ours[1]} {ours[0]:.4f} A, before moves "
              f"{before[1]} {before[0]:.4f} A")
    passed = sum(verdict(m) == "PASS" for _, m in rows)
    print(f"{passed} of {len(rows)} chains: pepchain's heavy atoms with its hydrogens move no "
          f"more than the heavy atoms before, with OpenMM's")
    relaxed = sum(m["ours relaxed"].moved[0] <= m["before relaxed"].moved[0] for _, m in rows)
    print(f"{relaxed} of {len(rows)} chains: the same with both sides' hydrogens relaxed first")
    median = sum(statistics.median(jitters[name][0]) <= statistics.median(jitters[name][1])
                 for name, _ in rows)
    print(f"{median} of {len(rows)} chains: the same in the median of {STARTS} jittered starts")
    lower = sum(m["ours"].before <= m["before"].before for _, m in rows)
    print(f"{lower} of {len(rows)} chains: ours start at a covalent energy no higher than "
          f"before's")
    ring = max(abs(m["ours"].moved[0] - m["openmm"].moved[0]) for _, m in rows)
    print(f"the same heavy atoms (ours, OpenMM H) move up to {ring:.4f} A apart with other "
          f"hydrogens")
    print(f"the minima of ours and OpenMM H differ by at most "
          f"{max(abs(m['ours'].after - m['openmm'].after) for _, m in rows):.4f} kJ/mol; "
          f"bonds within {max(g[0] for g in geometry(rows)):.4f} A, angles within "
          f"{max(g[1] for g in geometry(rows)):.3f} degrees")
    worst = max(rows, key=lambda row: row[1]["ours"].deviation[0])
    print(f"largest X-H deviation with pepchain's hydrogens: {worst[1]['ours'].deviation[0]:.4f} A "
          f"({worst[0]}: {worst[1]['ours'].deviation[1]})")
    print(f"largest final RMS force component: "
          f"{max(x.rms for _, m in rows for x in m.values()):.4f} kJ/mol/nm")


def spread(moves):
    return f"{statistics.median(moves):.4f} ({moves[0]:.3f}-{moves[-1]:.3f})"


def verdict(m):
    return "PASS" if m["ours"].moved[0] <= m["before"].moved[0] else "FAIL"


def geometry(rows):
    return [geometry_apart(m["ours"].geometry, m["openmm"].geometry) for _, m in rows]


def heavy_apart(first, second):
    """The largest distance (A) between the same heavy atom of two files, with
    the atom."""
    from openmm import unit

    def positions(structure):
        values = structure.positions.value_in_unit(unit.angstrom)
        return {(a.residue.index, a.name): (values[a.index], f"{a.residue.name}{a.residue.id} "
                                            f"{a.name}")
                for a in structure.topology.atoms() if a.element.symbol != "H"}
    a, b = positions(first), positions(second)
    return max((math.dist(a[k][0], b[k][0]), a[k][1]) for k in a if k in b)


def write_before(binary):
    """bench/covalent_before/: each residue type's GLY-X-GLY and the helix as
    `binary` (a build from before the hydrogens) writes them from tables of the
    presets' torsions."""
    os.makedirs(BEFORE, exist_ok=True)
    with tempfile.TemporaryDirectory() as workdir:
        for name, residues, ss in cases():
            if residues[1] in BEFORE_TYPE:
                continue
            table = os.path.join(workdir, "chain.tsv")
            with open(table, "w") as out:
                out.write("residue\tphi\tpsi\n")
                for residue, letter in zip(residues, ss):
                    out.write(f"{residue}\t{PRESETS[letter][0]}\t{PRESETS[letter][1]}\n")
            subprocess.run([binary, table, before_file(residues)], check=True,
                           capture_output=True)
    return 0


def main():
    arguments = sys.argv[1:]
    if len(arguments) == 2 and arguments[0] == "--write-before":
        return write_before(os.path.abspath(arguments[1]))
    if len(arguments) > 1 or (arguments and arguments[0].startswith("-")):
        print(__doc__, file=sys.stderr)
        return 2
    binary = os.path.abspath(arguments[0] if arguments else "build/pepchain-batch")
    if not os.access(binary, os.X_OK):
        print(f"covalent_minimisation.py: {binary} is no program", file=sys.stderr)
        return 2
    try:
        from openmm import app
    except ImportError:
        print("skipped: OpenMM is not installed (Debian's python3-simtk)")
        return 0
    started = time.perf_counter()
    forcefield = app.ForceField("amber14-all.xml")

    def with_openmm_hydrogens(structure, residues):
        modeller = app.Modeller(structure.topology, structure.positions)
        random.seed(0)  # Modeller starts each hydrogen off its place at random
        try:
            modeller.addHydrogens(forcefield, variants=[VARIANT.get(r) for r in residues])
        except ValueError as error:  # what it raises for residues it cannot take
            raise LoadFailure(f"Modeller adds no hydrogens: {error}")
        return modeller

    rows, failures, notes, apart, jitters = [], [], [], {}, {}
    rng = random.Random(1)
    with tempfile.TemporaryDirectory() as workdir:
        for name, residues, ss in cases():
            try:
                files = [write(binary, workdir, name.split()[0], residues, ss, hydrogens)
                         for hydrogens in (True, False)]
                notes += sorted({f"{name}: {line}" for _, said in files
                                 for line in said.splitlines()})
                ours, heavy = (read(path) for path, _ in files)
                before = read(before_file(residues))
                measures = {}
                before = with_openmm_hydrogens(before, residues)
                jitters[name] = [jittered_moves(forcefield, structure, residues, rng)
                                 for structure in (ours, before)]
                for key, structure in (("ours", ours), ("before", before),
                                       ("openmm", with_openmm_hydrogens(heavy, residues))):
                    measures[key] = measure(forcefield, structure.topology, structure.positions,
                                            residues)
                    if key != "openmm":
                        measures[key + " relaxed"] = measure(forcefield, structure.topology,
                                                             structure.positions, residues, True)
            except LoadFailure as failure:
                failures.append(f"{name}: {failure}")
                continue
            apart[name] = heavy_apart(ours, before)
            rows.append((name, measures))
    for failure in failures:
        print("FAIL", failure)
    for note in notes:
        print("pepchain-batch:", note)
    if rows:
        print_table(rows, apart, jitters)
    print(f"{time.perf_counter() - started:.1f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
