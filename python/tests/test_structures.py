"""Structures as internal coordinates: every atom measured from three
reference atoms and built back, unchanged and after an edit."""
import copy
import gzip
import warnings
from pathlib import Path

import numpy as np
import pytest

import pepchain
from pepchain import Structure

SEQUENCE = "ACDEFGHIKLMNPQRSTVWY"


def _chain(sequence, seed, hydrogens=True, omega=None):
    rng = np.random.default_rng(seed)
    n = len(sequence)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # a proline's strained ring
        return pepchain.build(rng.uniform(-160, -50, n), rng.uniform(-60, 160, n), omega=omega,
                              sequence=sequence, hydrogens=hydrogens)


def _pairwise(points):
    return np.linalg.norm(points[:, None, :] - points[None, :, :], axis=2)


def _turned(points, origin, towards, degrees):
    """`points` turned by `degrees` about the axis origin -> towards (the
    right-hand rule: a torsion about that bond grows by `degrees`)."""
    axis = (towards - origin) / np.linalg.norm(towards - origin)
    angle = np.radians(degrees)
    p = points - origin
    return (origin + p * np.cos(angle) + np.cross(axis, p) * np.sin(angle)
            + axis * (p @ axis)[:, None] * (1 - np.cos(angle)))


@pytest.mark.parametrize("sequence, hydrogens, omega", [
    (SEQUENCE * 2, True, None),
    (SEQUENCE, False, None),
    # States' own hydrogens, and a cis bond before a proline.
    (("HID", "ASH", "GLH", "LYN", "CYM", "HIP", "ALA", "PRO", "GLY"), True,
     [180, 180, 180, 180, 180, 180, 0, 180, 180]),
])
def test_every_atom_comes_back(sequence, hydrogens, omega):
    chain = _chain(sequence, 7, hydrogens, omega)
    structure = Structure.from_chain(chain)
    assert len(structure) == chain.coordinates.shape[1]
    built = structure.build()
    assert np.abs(built - chain.coordinates[0]).max() < 1e-9
    # Every atom but N, CA and C has its own references, and some turn with
    # a chi or psi.
    assert (structure.references[structure.atom_names == "O"] >= 0).all()
    assert {0, 4} <= set(structure.torsion_about.tolist())


def test_a_psi_edit_turns_the_rest_of_the_chain_as_one_body():
    chain = _chain(SEQUENCE, 11)
    structure = Structure.from_chain(chain)
    before = structure.build()
    edited = 9
    structure.psi[edited] += 30
    after = structure.build()
    residue = structure.atom_residues
    moving = (residue > edited) | ((residue == edited) & (structure.atom_names == "O"))
    assert np.abs(after[~moving] - before[~moving]).max() < 1e-9
    assert np.abs(after[moving] - before[moving]).max() > 1.0
    assert np.abs(_pairwise(after[moving]) - _pairwise(before[moving])).max() < 1e-9
    ca, c = (before[structure._backbone[edited, k]] for k in (1, 2))
    assert np.abs(after[moving] - _turned(before[moving], ca, c, 30)).max() < 1e-9
    # The O stays in its peptide plane, and psi measures as edited.
    measured = pepchain.torsions(pepchain.Chain(after[None], chain.sequence, "standard",
                                                "standard", chain.oxt, True))
    for name in ("psi", "omega"):
        turn = getattr(measured, name)[edited] - getattr(structure, name)[edited]
        assert abs((turn + 180) % 360 - 180) < 1e-9


@pytest.mark.parametrize("code, chi, bond, turned", [
    ("K", 1, ("CB", "CG"),
     {"CD", "CE", "NZ", "HG2", "HG3", "HD2", "HD3", "HE2", "HE3", "HZ1", "HZ2", "HZ3"}),
    ("L", 1, ("CB", "CG"), {"CD1", "CD2", "HG", "HD11", "HD12", "HD13", "HD21", "HD22", "HD23"}),
    ("F", 0, ("CA", "CB"),
     {"CG", "CD1", "CD2", "CE1", "CE2", "CZ", "HB2", "HB3", "HD1", "HD2", "HE1", "HE2", "HZ"}),
])
def test_a_chi_edit_turns_only_the_atoms_beyond_its_bond(code, chi, bond, turned):
    sequence = "GA" + code + "AG"
    structure = Structure.from_chain(_chain(sequence, 5))
    before = structure.build()
    structure.chi[2, chi] += 60
    after = structure.build()
    moved = np.linalg.norm(after - before, axis=1) > 1e-6
    names = set(structure.atom_names[moved].tolist())
    assert names == turned
    assert (structure.atom_residues[moved] == 2).all()
    origin, towards = (before[(structure.atom_residues == 2) & (structure.atom_names == name)][0]
                       for name in bond)
    assert np.abs(after[moved] - _turned(before[moved], origin, towards, 60)).max() < 1e-9


def _beyond(coordinates, elements, residue_atoms, b, c):
    """The atoms of a residue bonded on c's side of the bond b-c (bonds by
    distance), c itself left out."""
    points = coordinates[residue_atoms]
    hydrogen = elements[residue_atoms] == "H"
    longest = np.where(hydrogen[:, None] | hydrogen[None, :], 1.45, 1.9)
    bonded = _pairwise(points) < longest
    local = {a: k for k, a in enumerate(residue_atoms)}
    seen, todo = {local[c]}, [local[c]]
    while todo:
        atom = todo.pop()
        for other in np.flatnonzero(bonded[atom]):
            if other != local[b] and other not in seen:
                seen.add(other)
                todo.append(other)
    return {residue_atoms[k] for k in seen} - {c}


def test_every_chi_edit_turns_exactly_the_atoms_beyond_its_bond():
    # Every residue with chi angles in every state, but the ring of proline.
    names = ("ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "HIS", "ILE", "LEU", "LYS", "MET", "PHE",
             "SER", "THR", "TRP", "TYR", "VAL", "HID", "HIP", "ASH", "GLH", "LYN", "CYM")
    sequence = ("GLY",) + sum(((name, "GLY") for name in names), ())
    structure = Structure.from_chain(_chain(sequence, 9))
    before = structure.build()
    chi_atoms = pepchain._pepchain.chi_atoms
    for r, name in enumerate(sequence):
        own = np.flatnonzero(structure.atom_residues == r)
        for k, atoms in enumerate(chi_atoms(name)):
            b, c = (own[structure.atom_names[own] == atom][0] for atom in atoms[1:3])
            edited = copy.deepcopy(structure)
            edited.chi[r, k] += 40
            after = edited.build()
            moved = np.flatnonzero(np.linalg.norm(after - before, axis=1) > 1e-6)
            assert set(moved) == _beyond(before, structure.elements, own, b, c), (name, k)
            turned = _turned(before[moved], before[b], before[c], 40)
            assert np.abs(after[moved] - turned).max() < 1e-9, (name, k)


def test_unusable_values_are_refused():
    structure = Structure.from_chain(_chain("GAVG", 1, hydrogens=False))
    structure.phi[0] = np.nan  # a segment's first phi is unused
    structure.omega[-1] = np.nan
    assert np.abs(structure.build() - structure.coordinates).max() < 1e-9
    structure.phi[2] = np.nan
    with pytest.raises(ValueError, match=r"phi: residue 3 \(VAL\): not a number"):
        structure.build()
    structure.phi[2] = -60
    structure.chi[2, 0] = np.nan
    with pytest.raises(ValueError, match=r"residue 3 \(VAL\): chi1 is not a number"):
        structure.build()
    structure.chi[2, 0] = 60
    with pytest.raises(ValueError, match="bonds: expected shape"):
        pepchain._pepchain.build_structure(
            structure.residue_names.tolist(), structure.chain_ids.tolist(),
            structure.segment_starts, structure.atom_residues, structure._backbone,
            structure.phi, structure.psi, structure.omega, structure.chi, structure.geometry,
            structure.frames, structure.references, structure.bonds[:-1], structure.angles,
            structure.torsions, structure.torsion_about, structure._order)


@pytest.mark.parametrize("name, value, message", [
    ("phi", lambda n: np.array(["-60"] * n), "phi: expected real numbers, got dtype <U3"),
    ("psi", lambda n: np.zeros(n, dtype=complex),
     "psi: expected real numbers, got dtype complex128"),
    ("chi", lambda n: np.zeros((n, 3)), r"chi: expected shape \(4, 4\), got \(4, 3\)"),
    ("bonds", lambda n: np.zeros(2), r"bonds: expected shape \(\d+,\), got \(2,\)"),
])
def test_edited_arrays_of_the_wrong_kind_are_refused_by_name(name, value, message):
    structure = Structure.from_chain(_chain("GAVG", 1, hydrogens=False))
    setattr(structure, name, value(structure.residues))
    with pytest.raises(ValueError, match=message):
        structure.build()


@pytest.mark.parametrize("field, value, message", [
    ("N-CA", -1.0, "N-CA -1 is not a bond length"),
    ("C-N", np.inf, "C-N inf is not a bond length"),
    ("N-CA-C", 0.0, "N-CA-C 0 is not a bond angle"),
    ("CA-C-N", 180.0, "CA-C-N 180 is not a bond angle"),
])
def test_edited_values_are_refused_naming_the_residue_as_the_file_numbers_it(
        field, value, message):
    structure = Structure.from_chain(_chain("GAVG", 1, hydrogens=False))
    structure.chain_ids[:] = "B"
    structure.residue_numbers += 40
    structure.insertion_codes[2] = "A"
    structure.geometry[2, pepchain.GEOMETRY_FIELDS.index(field)] = value
    with pytest.raises(ValueError, match=rf"geometry: residue B:43A \(VAL\): {message}"):
        structure.build()
    structure.geometry[2] = np.nan  # the preset's geometry
    structure.psi[2] = np.nan
    with pytest.raises(ValueError, match=r"psi: residue B:43A \(VAL\): not a number"):
        structure.build()


@pytest.mark.parametrize("name", ["s.pdb", "s.cif"])
def test_coordinates_that_are_no_numbers_are_not_written(tmp_path, name):
    structure = Structure.from_chain(_chain("GAVG", 1, hydrogens=False))
    coordinates = structure.build()
    for value in (np.nan, np.inf):
        coordinates[5, 1] = value
        atom = structure.atom_names[5]
        with pytest.raises(ValueError,
                           match=rf"coordinates: atom 5 \({atom}\): not a finite number"):
            structure.write(tmp_path / name, coordinates)
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("name", ["s.pdb", "s.cif.gz"])
def test_written_structures_read_back_with_their_names_and_numbers(tmp_path, name):
    gemmi = pytest.importorskip("gemmi")
    structure = Structure.from_chain(_chain("AKDHW", 2))
    structure.chain_ids[:] = "B"
    structure.residue_numbers += 40
    structure.insertion_codes[2] = "A"
    structure.psi[1] += 30
    built = structure.build()
    structure.write(tmp_path / name)
    read = gemmi.read_structure(str(tmp_path / name))
    atoms = [(chain.name, str(residue.seqid), atom.name, atom.pos.tolist())
             for chain in read[0] for residue in chain for atom in residue]
    numbers = [f"{n}{code}" for n, code in zip(structure.residue_numbers,
                                                structure.insertion_codes)]
    assert [atom[:3] for atom in atoms] == [
        (str(structure.chain_ids[r]), numbers[r], str(name))
        for r, name in zip(structure.atom_residues, structure.atom_names)]
    assert np.abs(np.array([atom[3] for atom in atoms]) - built).max() < 0.0006


def test_a_residue_takes_its_own_backbone_geometry():
    structure = Structure.from_chain(_chain(SEQUENCE, 4))
    column = {name: k for k, name in enumerate(pepchain.GEOMETRY_FIELDS)}
    structure.geometry[6, column["N-CA-C"]] = 116.5
    structure.geometry[6, column["CA-C"]] = 1.61
    structure.geometry[7, column["C-N"]] = 1.2
    built = structure.build()
    n, ca, c = (built[structure._backbone[6, k]] for k in range(3))
    next_n = built[structure._backbone[7, 0]]
    u, v = n - ca, c - ca
    angle = np.degrees(np.arccos(u @ v / np.linalg.norm(u) / np.linalg.norm(v)))
    assert angle == pytest.approx(116.5, abs=1e-9)
    assert np.linalg.norm(c - ca) == pytest.approx(1.61, abs=1e-12)
    assert np.linalg.norm(next_n - c) == pytest.approx(1.2, abs=1e-12)
    # The residues before keep their place.
    before = structure.atom_residues < 6
    assert np.abs(built[before] - structure.coordinates[before]).max() < 1e-9


# Real entries of the PDB, as Debian's python-biopython-doc ships them.
ENTRIES = Path("/usr/share/doc/python-biopython-doc/Tests/PDB")


def _entry(name):
    path = ENTRIES / name
    if not path.is_file():
        pytest.skip(f"{path} is not installed (python-biopython-doc)")
    return path


# Every entry of that folder with an amino-acid chain that the reader takes,
# in one format (the other gives the same atoms).
@pytest.mark.parametrize("name", ["1A7G.cif.gz", "1A8O.pdb.gz", "1AS5.cif.gz", "1LCD.pdb.gz",
                                  "2BEG.pdb.gz", "2OFG.cif.gz", "2XHE.cif.gz", "2n0n_M1.pdb.gz",
                                  "3JQH.cif.gz", "4CUP.cif.gz", "4ZHL.cif.gz", "6WQA.cif.gz",
                                  "7CFN.cif.gz", "7DDO.pdb.gz"])
def test_real_structures_come_back_atom_for_atom(name):
    structure = pepchain.read_structure(_entry(name))
    built = structure.build()
    distance = np.linalg.norm(built - structure.coordinates, axis=1)
    for chain in dict.fromkeys(structure.chain_ids.tolist()):
        atoms = structure.chain_ids[structure.atom_residues] == chain
        print(f"{name} chain {chain}: {np.count_nonzero(structure.chain_ids == chain)} residues, "
              f"{np.count_nonzero(atoms)} atoms "
              f"({np.count_nonzero(atoms & (structure.elements == 'H'))} H), "
              f"{np.count_nonzero(structure.segment_starts & (structure.chain_ids == chain))} "
              f"segment(s), largest distance {distance[atoms].max():.1e} A")
    assert distance.max() < 0.002


def test_a_psi_edit_of_a_real_chain_turns_the_rest_of_its_segment():
    structure = pepchain.read_structure(_entry("1A8O.pdb.gz"))
    starts = np.flatnonzero(structure.segment_starts)
    ends = np.append(starts[1:], structure.residues)
    longest = np.argmax(ends - starts)
    edited = (starts[longest] + ends[longest]) // 2
    structure.psi[edited] += 30
    built = structure.build()
    residue = structure.atom_residues
    moving = (((residue > edited) & (residue < ends[longest])) |
              ((residue == edited) & np.isin(structure.atom_names, ("O", "OXT"))))
    original = structure.coordinates
    still = np.linalg.norm(built[~moving] - original[~moving], axis=1).max()
    rigid = np.abs(_pairwise(built[moving]) - _pairwise(original[moving])).max()
    ca, c = (original[structure._backbone[edited, k]] for k in (1, 2))
    turned = np.abs(built[moving] - _turned(original[moving], ca, c, 30)).max()
    print(f"1A8O residue {structure.residue_numbers[edited]}: psi + 30, atoms before it within "
          f"{still:.1e} A, the {np.count_nonzero(moving)} after it rigid within {rigid:.1e} A "
          f"(turned by 30 degrees about CA-C within {turned:.1e} A)")
    assert still < 0.002 and rigid < 0.002 and turned < 0.002
    assert np.linalg.norm(built[moving] - original[moving], axis=1).max() > 1.0


def test_a_segment_start_takes_a_whole_frame():
    structure = pepchain.read_structure(_entry("1A8O.pdb.gz"))
    second = np.flatnonzero(structure.segment_starts)[1]
    number = structure.residue_numbers[second]
    for edit, message in [
            (lambda frames: frames.__setitem__(second, np.nan),
             "starts a segment and has no frame"),
            (lambda frames: frames.__setitem__((second, 1, 2), np.nan),
             "the frame needs all nine numbers"),
            (lambda frames: frames.__setitem__(second, 0.0), "its N, CA and C lie on one line")]:
        edited = copy.deepcopy(structure)
        edit(edited.frames)
        with pytest.raises(ValueError, match=rf"frames: residue {number} \(\w+\): {message}"):
            edited.build()
    # A chain's first residue without a frame lies where a chain without one does.
    structure.frames[0] = np.nan
    assert np.isfinite(structure.build()).all()


def test_torsion_about_takes_the_values_the_module_names():
    structure = pepchain.read_structure(_entry("1A8O.pdb.gz"))
    about = dict(zip(structure.atom_names.tolist(), structure.torsion_about.tolist()))
    assert about["O"] == pepchain.FROM_PSI and about["CB"] == pepchain.OWN_TORSION


def test_torsions_of_a_path_are_those_of_its_first_chain_read_by_gemmi():
    gemmi = pytest.importorskip("gemmi")
    path = _entry("2BEG.pdb.gz")
    measured = pepchain.torsions(path)  # its five chains, one after the other
    # The same atoms read by gemmi (its first chain) and measured as a chain's.
    by_gemmi = pepchain.torsions(gemmi.read_structure(str(path)))
    n = len(by_gemmi.phi)
    assert len(measured.phi) == 5 * n and measured.sequence[:n] == by_gemmi.sequence
    for name in ("phi", "psi", "omega", "chi"):
        ours, theirs = getattr(measured, name)[:n], getattr(by_gemmi, name)
        assert np.array_equal(np.isnan(ours), np.isnan(theirs)), name
        both = np.isfinite(ours)
        assert np.abs((ours[both] - theirs[both] + 180) % 360 - 180).max() < 1e-9, name


WATER = b"HETATM    1  O   HOH A   1       1.000   2.000   3.000  1.00  0.00           O\nEND\n"


@pytest.mark.parametrize("data, message", [
    (WATER, "no amino-acid chain"),
    (b"ATOM      1  N   GLY A   1       1.000   2.0", "w.pdb"),
    (gzip.compress(WATER)[:-6], "w.pdb: .*gzip"),
])
def test_bad_structures_are_refused(tmp_path, data, message):
    path = tmp_path / "w.pdb"
    path.write_bytes(data)
    with pytest.raises(ValueError, match=message):
        pepchain.read_structure(path)
    with pytest.raises(FileNotFoundError):
        pepchain.read_structure(tmp_path / "absent.pdb")


# ALA and PRO of a real chain's geometry, edited into the files a user or
# an attacker may hand over: one clear error each, or the atoms left out
# said and the rest built, never NaN coordinates.
PEPTIDE = """\
ATOM      1  N   ALA A   1      -0.966   0.493   1.500  1.00  0.00           N
ATOM      2  CA  ALA A   1       0.257   0.418   0.692  1.00  0.00           C
ATOM      3  C   ALA A   1      -0.094   0.017  -0.716  1.00  0.00           C
ATOM      4  O   ALA A   1      -1.056  -0.682  -0.923  1.00  0.00           O
ATOM      5  CB  ALA A   1       1.204  -0.620   1.296  1.00  0.00           C
ATOM      6  N   PRO A   2       0.661   0.480  -1.691  1.00  0.00           N
ATOM      7  CA  PRO A   2       0.409   0.149  -3.087  1.00  0.00           C
ATOM      8  C   PRO A   2       1.604   0.432  -3.968  1.00  0.00           C
ATOM      9  O   PRO A   2       2.500   1.150  -3.600  1.00  0.00           O
ATOM     10  CB  PRO A   2      -0.700   1.080  -3.500  1.00  0.00           C
ATOM     11  CG  PRO A   2      -1.200   1.700  -2.250  1.00  0.00           C
ATOM     12  CD  PRO A   2      -0.300   1.500  -1.100  1.00  0.00           C
END
"""


def _edited(atom, x):
    """PEPTIDE with the x field of `atom` ("CB 2"; "*": every atom) set to `x`."""
    lines = []
    for line in PEPTIDE.splitlines():
        if line.startswith("ATOM") and atom in ("*", f"{line[12:16].strip()} {int(line[22:26])}"):
            line = line[:30] + f"{x:>8}" + line[38:]
        lines.append(line)
    return ("\n".join(lines) + "\n").encode()


@pytest.mark.parametrize("data, skipped, missing", [
    (_edited("O 1", "nan"), "chain A, residue 1 (ALA): O without a usable position", "O"),
    (PEPTIDE.replace("  -1.200   1.700  -2.250", "  -0.700   1.080  -3.500").encode(),
     "chain A, residue 2 (PRO): CG lies on an atom before it", "CG"),
    (b"LINK         SG  CYS A  12                 ZN    ZN A 101     1555   1555  2\n"
     + PEPTIDE.encode(), None, None),
])
def test_atoms_without_a_position_are_left_out_and_said(tmp_path, data, skipped, missing):
    path = tmp_path / "p.pdb"
    path.write_bytes(data)
    structure = pepchain.read_structure(path)
    assert len(structure.residue_names) == 2
    if skipped is None:
        assert structure.skipped == []
    else:
        assert any(line.startswith(skipped) for line in structure.skipped), structure.skipped
        first = 0 if missing == "O" else 1
        names = [name for name, residue in zip(structure.atom_names, structure.atom_residues)
                 if residue == first]
        assert missing not in names
    assert np.all(np.isfinite(structure.build()))


@pytest.mark.parametrize("data, message", [
    (_edited("*", "1e300"), r"p.pdb: no residue to extract \(.*without usable positions"),
    (PEPTIDE.encode()[:100] + b"\0" + PEPTIDE.encode()[100:], "p.pdb: .*a null byte in line 2"),
])
def test_files_without_usable_atoms_are_refused(tmp_path, data, message):
    path = tmp_path / "p.pdb"
    path.write_bytes(data)
    with pytest.raises(ValueError, match=message):
        pepchain.read_structure(path)
