"""pepchain.read_structure and Structure: a real structure's every atom as
internal coordinates in numpy arrays, edited and built back."""
import os
from typing import Union

import numpy as np

from . import _pepchain
from ._chains import Chains

# The columns of Structure.geometry, named after the atoms they join, as a
# table's columns are: lengths in angstroms, angles and torsions in degrees.
GEOMETRY_FIELDS = _pepchain.GEOMETRY_FIELDS

# Structure.torsion_about: what an atom's torsion is an offset from.
OWN_TORSION = -1   # none: the torsion itself
FROM_PSI = 4       # its residue's psi (O and OXT); 0 to 3: chi1 to chi4

_MEASURED = ("phi", "psi", "omega", "chi", "geometry", "frames", "segment_starts", "backbone",
             "references", "bonds", "angles", "torsions", "torsion_about", "order")


class Structure:
    """One model of a structure: its residues' torsions and backbone
    geometry, and every other atom's own internal coordinates.

    Per residue (n residues, in the file's order, chain after chain):

    chain_ids, residue_names : numpy.ndarray of str, (n,)
        The author's chain IDs; the residues' names, a protonation state's
        where the hydrogens show one ("HID", "ASH").
    residue_numbers : numpy.ndarray of int, (n,); insertion_codes : (n,) str
        The author's numbers, and their insertion codes ("" for none).
    phi, psi, omega : numpy.ndarray of float64, (n,)
        Degrees. NaN where a segment defines none: the first phi of a
        segment, its last omega; a segment's last psi is measured through
        OXT, else through O (at psi + 180).
    chi : numpy.ndarray of float64, (n, 4)
        chi1 to chi4 through the atoms as the file names them (NaN: none).
    geometry : numpy.ndarray of float64, (n, 12)
        The backbone's own bonds and angles and the O's and OXT's, columns
        GEOMETRY_FIELDS; NaN where a residue has none (the geometry
        preset's value when built). build() uses C-N to CA-C-N; it places
        O and OXT, like every other atom, by their own ``bonds``,
        ``angles`` and ``torsions`` (the O and OXT columns here are what a
        table of the structure holds).
    frames : numpy.ndarray of float64, (n, 3, 3)
        The N, CA and C of each segment's first residue (a segment is a run
        of bonded residues, one placement); NaN rows elsewhere.
    segment_starts : numpy.ndarray of bool, (n,)

    Per atom (every atom of those residues, heavy and hydrogen, in the
    file's order):

    atom_names, elements : numpy.ndarray of str; atom_residues : of int
        Each atom's name, element and residue (an index into the above).
    coordinates : numpy.ndarray of float64, (atoms, 3)
        Where the atoms are in the file.
    references : numpy.ndarray of int, (atoms, 3)
        The atoms each one is placed from (-1 for N, CA and C, which the
        backbone places): at ``bonds`` from the third, at ``angles``
        second-third-atom and at the torsion first-second-third-atom.
    bonds, angles, torsions : numpy.ndarray of float64, (atoms,)
        A side-chain atom's references are its residue template's, a
        hydrogen's the two heavy atoms its row names and the one it is
        bonded to, and an O's and OXT's N, CA, C; an atom without such
        references is placed from its residue's N, CA and C.
    torsion_about : numpy.ndarray of int8, (atoms,)
        What an atom's torsion is an offset from, so that an edit turns
        what hangs on it: 0 to 3 chi1 to chi4 of its residue (a side-chain
        atom whose row hangs on that chi), 4 (FROM_PSI) its residue's psi
        (O, OXT), -1 (OWN_TORSION) nothing: the torsion is the atom's own.

    The arrays are writable: change phi, psi, omega, chi, geometry, frames,
    bonds, angles or torsions and call build(). skipped holds what the file
    had that the structure left out, one sentence each.
    """

    def __init__(self, arrays, residue_names, chain_ids, residue_numbers, insertion_codes,
                 atom_names, elements, atom_residues, coordinates, skipped=()):
        self.residue_names = np.asarray(residue_names, dtype="<U3")
        self.chain_ids = np.asarray(chain_ids, dtype="<U4")
        self.residue_numbers = np.asarray(residue_numbers, dtype=np.int64)
        self.insertion_codes = np.asarray(insertion_codes, dtype="<U1")
        self.atom_names = np.asarray(atom_names, dtype="<U4")
        self.elements = np.asarray(elements, dtype="<U2")
        self.atom_residues = np.asarray(atom_residues, dtype=np.int64)
        self.coordinates = np.asarray(coordinates, dtype=np.float64)
        self.skipped = list(skipped)
        for name in _MEASURED:
            setattr(self, name if name not in ("backbone", "order") else "_" + name,
                    arrays[name])

    @classmethod
    def from_chain(cls, chain: Chains) -> "Structure":
        """The Structure of a built chain's (first) model: one chain A,
        numbered from 1, every atom of it (its hydrogens when it has them)."""
        if not isinstance(chain, Chains):
            raise TypeError("from_chain() takes a pepchain Chain or Chains")
        if chain.caps:
            raise ValueError("from_chain: a chain with caps is not a structure of amino acids")
        sequence = list(chain.sequence)
        residue_of_atom = chain.residue_numbers - 1
        first = np.searchsorted(residue_of_atom, np.arange(len(sequence)))
        names = [str(chain.residue_names[a]) for a in first]
        names = [name if len(code) == 1 else code for name, code in zip(names, sequence)]
        coordinates = chain.coordinates[0]
        arrays = _pepchain.measure_structure(names, ["A"] * len(names),
                                             [str(n) for n in chain.atom_names],
                                             residue_of_atom, coordinates)
        return cls(arrays, names, ["A"] * len(names), np.arange(1, len(names) + 1),
                   [""] * len(names), chain.atom_names, chain.elements, residue_of_atom,
                   coordinates.copy())

    @property
    def residues(self) -> int:
        return len(self.residue_names)

    def __len__(self):
        return len(self.atom_names)

    def __repr__(self):
        chains = len(dict.fromkeys(self.chain_ids.tolist()))
        return (f"<pepchain.Structure {chains} chain(s), {self.residues} residues, "
                f"{len(self)} atoms, {int(np.count_nonzero(self.segment_starts))} segment(s)>")

    def build(self) -> np.ndarray:
        """The coordinates (atoms, 3) of every atom from the arrays, in the
        atoms' order: each segment's backbone at its frame, built from phi,
        psi, omega and the residues' geometry, then every other atom from
        its references. Built unchanged, it gives back the coordinates (to
        about 1e-9 A)."""
        return _pepchain.build_structure(
            self.residue_names.tolist(), self.chain_ids.tolist(), self.segment_starts,
            self.atom_residues, self._backbone, self.phi, self.psi, self.omega, self.chi,
            self.geometry, self.frames, self.references, self.bonds, self.angles,
            self.torsions, self.torsion_about, self._order,
            self.residue_numbers.tolist(), self.insertion_codes.tolist())

    def write(self, path: "Union[str, os.PathLike]", coordinates=None) -> None:
        """Writes the structure's atoms at `coordinates` ((atoms, 3); by
        default build()'s) to `path`: mmCIF when the name ends in .cif or
        .mmcif, PDB otherwise, a further .gz compressed, with its chain IDs,
        residue numbers, insertion codes and atom names; the file appears
        whole or not at all, as Chains.write writes it."""
        if coordinates is None:
            coordinates = self.build()
        _pepchain.write_structure(
            os.fspath(path), self.residue_names.tolist(), self.chain_ids.tolist(),
            self.residue_numbers.tolist(), self.insertion_codes.tolist(),
            self.atom_names.tolist(), self.elements.tolist(), self.atom_residues.tolist(),
            coordinates)


def read_structure(path: "Union[str, os.PathLike]") -> Structure:
    """Reads the first model of a PDB or PDBx/mmCIF file (gzip-compressed
    too) as a Structure: the residues of its amino-acid chains, by the
    author's chain IDs and numbers, with every atom the file gives them
    (heavy and hydrogen, the first alternative location), as
    pepchain-batch --extract reads it; what it leaves out (waters, hetero
    groups, nucleic acids, residues without N, CA or C, which end their
    segment) is listed in ``skipped``.

    >>> structure = pepchain.read_structure("1a8o.pdb.gz")
    >>> structure.psi[10] += 30            # or chi, geometry, bonds, ...
    >>> coordinates = structure.build()   # (atoms, 3), the atoms' order

    A file that does not read, or has no amino-acid chain, is a ValueError
    with pepchain-batch's message; one that cannot be opened, its OSError
    (FileNotFoundError, ...); a path with a NUL byte, ValueError.
    """
    raw = _pepchain.read_structure(os.fspath(path))
    return Structure(raw, raw["residue_names"], raw["chain_ids"], raw["residue_numbers"],
                     raw["insertion_codes"], raw["atom_names"], raw["elements"],
                     raw["atom_residues"], raw["coordinates"], raw["skipped"])
