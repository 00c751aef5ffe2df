"""pepchain.read_model: the torsions of a model file, as arrays."""
import os
import warnings
from typing import NamedTuple, Optional

import numpy as np

from . import _pepchain


class Model(NamedTuple):
    """The torsions of a model file, in the order pepchain.build takes them,
    so that ``pepchain.build(*pepchain.read_model(path))`` builds it.

    phi, psi (and omega) are 1-D (residues,) for one model, 2-D (models,
    residues) for a table that holds several. omega, sequence and chi are
    None where the file does not give them (a classic model file gives phi
    and psi only).
    """

    phi: np.ndarray
    psi: np.ndarray
    omega: Optional[np.ndarray] = None
    sequence: Optional[str] = None
    chi: Optional[np.ndarray] = None


def read_model(path, lenient=False):
    """Reads a model file: the classic format (markers, residue count, one
    "label, phi, psi" record per residue) or the table format (a first line
    naming its columns, phi and psi among them).

    The numbers are read as pepchain-batch reads them: in a classic model
    each is the program's single-precision value, so that a build with
    arithmetic="classic" gives the program's atom table bit for bit. A wrong
    marker in a classic model is a warning (UserWarning), as in
    pepchain-batch; a file that cannot be read is a ValueError with
    pepchain-batch's message ("m.mod: residue 3 of 10, phi: Input past end
    of file"), an OSError when it cannot be opened.

    pepchain-batch reads classic models strictly: an item that is no number
    as a whole, a count below 1 or rows beyond the count refuse the model.
    lenient=True reads as pepchain itself does (as pepchain-batch --lenient).
    """
    path = os.fspath(path)
    with open(path, "rb"):
        pass  # a file that cannot be opened raises its own OSError here
    phi, psi, read_warnings = _pepchain.read_classic_model(path, bool(lenient))
    for message in read_warnings:
        warnings.warn(message, UserWarning, stacklevel=2)
    return Model(phi, psi)
