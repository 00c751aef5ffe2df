"""pepchain.torsions: phi, psi, omega and chi measured back from coordinates."""
import os
from typing import NamedTuple, Tuple, Union

import numpy as np

from . import _pepchain
from ._chains import _CAP_NAMES, Chains
from ._structures import read_structure

# The protonation states a residue name may give (a sequence of one-letter
# codes would lose them).
_STATES = ("HID", "HIP", "ASH", "GLH", "LYN", "CYM")


class _TorsionFields(NamedTuple):
    phi: np.ndarray
    psi: np.ndarray
    omega: np.ndarray
    sequence: "Union[str, Tuple[str, ...]]"
    chi: np.ndarray


class Torsions(_TorsionFields):
    """Torsions in degrees, in (-180, 180], and the chain's sequence, in the
    order pepchain.build takes them, so that ``pepchain.build(*torsions,
    caps=torsions.caps)`` builds the chain again (its geometry and OXT as
    build's arguments say).

    phi, psi, omega have the shape (residues,) for a Chain or a one-model
    structure and (models, residues) otherwise; chi adds a last axis of 4
    (chi1..chi4). NaN where the chain defines no such torsion: the first
    phi (but through an ACE cap), the last omega, a chi the residue does
    not have, or a torsion through an atom that is missing. sequence holds
    the one-letter codes (the chain's names, a tuple, when a residue is in
    a protonation state of its own); the caps are not residues of it.

    caps is an attribute, not one of the tuple's five fields: the chain's
    caps as build takes them, N-terminal first ("ACE", "NME"), ("NH2",),
    or () for none.
    """

    caps = ()  # none

    def __new__(cls, phi: np.ndarray, psi: np.ndarray, omega: np.ndarray,
                sequence: "Union[str, Tuple[str, ...]]", chi: np.ndarray,
                caps: Tuple[str, ...] = ()) -> "Torsions":
        measured = super().__new__(cls, phi, psi, omega, sequence, chi)
        measured.caps = tuple(caps)
        return measured

    def _replace(self, **fields) -> "Torsions":
        caps = fields.pop("caps", self.caps)
        return Torsions(*super()._replace(**fields), caps=caps)


def _from_gemmi(structure):
    """The residue names, OXT, caps, topology and coordinates (models, atoms, 3) of the
    first polymer chain of each model of a gemmi.Structure, in pepchain's atom
    order, the caps' atoms where build(caps=...) puts them; atoms that are
    missing have NaN coordinates."""
    sequences = []
    for model in structure:
        chain = next((c for c in model if len(c.get_polymer())), None)
        if chain is None:
            raise ValueError("structure: a model without a polymer chain")
        sequences.append(list(chain.get_polymer()))
    names = [residue.name for residue in sequences[0]]
    caps = []
    if names and names[0] == "ACE":
        caps.append("ACE")
    if len(names) > len(caps) and names[-1] in ("NME", "NH2"):
        caps.append(names[-1])
    first = 1 if caps[:1] == ["ACE"] else 0
    last = len(names) - (1 if len(caps) > first else 0)
    chain_names = names[first:last]
    if not chain_names or any(name in _CAP_NAMES for name in chain_names):
        raise ValueError("structure: caps (ACE, NME, NH2) only at the chain's ends, "
                         "around at least one residue")
    oxt = sequences[0][last - 1].find_atom("OXT", "*") is not None
    codes = "".join(_pepchain.residue_code(name) for name in chain_names)
    topology = _pepchain.topology(codes, oxt, False, ",".join(caps))
    atom_names = topology["atom_names"]
    # The topology's residues are the file's: its caps included, in order.
    atom_residues = topology["atom_residues"]
    coordinates = np.full((len(sequences), len(atom_names), 3), np.nan)
    for m, polymer in enumerate(sequences):
        if [residue.name for residue in polymer] != names:
            raise ValueError(f"structure: model {m + 1} has another sequence than model 1")
        for a, (name, r) in enumerate(zip(atom_names, atom_residues)):
            atom = polymer[r].find_atom(name, "*")
            if atom is not None:
                coordinates[m, a] = (atom.pos.x, atom.pos.y, atom.pos.z)
    return chain_names, oxt, tuple(caps), topology, coordinates


def _dihedrals(a, b, c, d):
    """The torsions a-b-c-d in degrees, one per row of the (models, 3) arrays."""
    b0, b1, b2 = a - b, c - b, d - c
    b1 = b1 / np.linalg.norm(b1, axis=1)[:, None]
    v = b0 - np.sum(b0 * b1, axis=1)[:, None] * b1
    w = b2 - np.sum(b2 * b1, axis=1)[:, None] * b1
    x = np.sum(v * w, axis=1)
    y = np.sum(np.cross(b1, v) * w, axis=1)
    return np.degrees(np.arctan2(y, x))


def _measure(names, oxt, caps, coordinates, atom_names, residue_names, residue_of_atom, heavy):
    """phi, psi, omega, chi (models, residues) of the chain's own heavy atoms
    (`heavy`, a mask), the first phi through an ACE's C and the last psi
    through a C cap's N."""
    keep = heavy & ~np.isin(residue_names, _CAP_NAMES)
    measured = _pepchain.measure_torsions(list(names), oxt,
                                          coordinates if keep.all() else coordinates[:, keep])
    own = np.flatnonzero(keep)
    # Each residue's first three atoms are N, CA, C.
    first = own[:3]
    last = own[residue_of_atom[own] == residue_of_atom[own[-1]]][:3]
    if "ACE" in caps:
        ace_c = np.flatnonzero((residue_names == "ACE") & (atom_names == "C"))[0]
        measured[0][:, 0] = _dihedrals(coordinates[:, ace_c], *(coordinates[:, a] for a in first))
    if any(name != "ACE" for name in caps):
        cap_n = np.flatnonzero(np.isin(residue_names, ("NME", "NH2")) & (atom_names == "N"))[0]
        measured[1][:, -1] = _dihedrals(*(coordinates[:, a] for a in last), coordinates[:, cap_n])
    return measured


def torsions(chain_or_structure) -> Torsions:
    """Measures phi, psi, omega and chi back from a chain's coordinates.

    Takes a Chain or Chains, a gemmi.Structure (the first polymer chain
    of each model, with an ACE before it and an NME or NH2 after it taken
    as its caps), or the path of a PDB or PDBx/mmCIF file (gzip-compressed
    too), read as read_structure reads it: the first model's residues of
    every amino-acid chain, one after the other (1-D arrays), NaN at each
    segment's first phi and last omega; build() takes them as one chain
    only where the file has one segment (read_structure(path).build()
    builds the file's chains and segments back). The last psi is measured through OXT, through the N of a
    C-terminal cap, or else through O (placed at psi + 180); the first phi
    is NaN but through the C of an ACE cap. Returns a Torsions
    (phi, psi, omega, sequence, chi, and the caps as an attribute), so that
    a round trip reads

    >>> np.allclose(pepchain.torsions(pepchain.build(phi, psi)).psi, psi)
    True
    >>> measured = pepchain.torsions(chain)
    >>> again = pepchain.build(*measured, caps=measured.caps)   # the same chain
    """
    if isinstance(chain_or_structure, (str, os.PathLike)):
        structure = read_structure(chain_or_structure)
        names = structure.residue_names.tolist()
        if any(name in _STATES for name in names):
            sequence = tuple(names)
        else:
            sequence = "".join(_pepchain.residue_code(name) for name in names)
        return Torsions(structure.phi, structure.psi, structure.omega, sequence, structure.chi)
    if isinstance(chain_or_structure, Chains):
        chain = chain_or_structure
        one_model = type(chain).__name__ == "Chain"
        sequence = chain.sequence
        caps = chain.caps
        # Measured on the chain's heavy atoms, which keep their order.
        measured = _measure(sequence, chain.oxt, caps, chain.coordinates, chain.atom_names,
                            chain.residue_names, chain.residue_numbers, chain.elements != "H")
    elif type(chain_or_structure).__module__.startswith("gemmi"):
        names, oxt, caps, topology, coordinates = _from_gemmi(chain_or_structure)
        one_model = coordinates.shape[0] == 1
        sequence = "".join(_pepchain.residue_code(name) for name in names)
        residue_of_atom = np.asarray(topology["atom_residues"], dtype=np.intp)
        residue_names = np.asarray(topology["residue_names"])[residue_of_atom]
        measured = _measure(names, oxt, caps, coordinates, np.asarray(topology["atom_names"]),
                            residue_names, residue_of_atom,
                            np.ones(len(residue_of_atom), dtype=bool))
    else:
        raise TypeError("torsions() takes a pepchain Chain or Chains, a gemmi.Structure or "
                        "the path of a structure file")
    if one_model:
        measured = [array[0] for array in measured]
    phi, psi, omega, chi = measured
    return Torsions(phi, psi, omega, sequence, chi, caps)
