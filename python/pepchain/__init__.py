"""pepchain: peptide chains from torsion angles, with numpy.

Build one chain from 1-D arrays of phi and psi (degrees), or many models of
one sequence at once from 2-D arrays, write them as PDB or mmCIF files
(many models in one file), measure their torsions back, or hand them to
gemmi::

    import numpy as np
    import pepchain

    phi = np.full(18, -57.0)
    psi = np.full(18, -47.0)
    helix = pepchain.build(phi, psi)               # a Chain: N CA C O ... OXT
    helix.coordinates.shape                        # (1, 73, 3), float64
    helix.write("helix.pdb")
    pepchain.torsions(helix).psi                   # -47.0 (the first phi is NaN)
    again = pepchain.build(*pepchain.torsions(helix))  # the same chain

    rng = np.random.default_rng(1)
    many = pepchain.build(rng.uniform(-180, 180, (10000, 18)),
                          rng.uniform(-180, 180, (10000, 18)))  # all cores
    many.write("conformers.cif")                   # 10,000 models, one file

    # Secondary-structure presets instead of phi and psi, one letter a
    # residue (H, G, I, E, P, L), and the clashes that --check reports.
    peptide = pepchain.build(ss="HHHHHHHHHHPPPP", sequence="ACDEFGHIKLPPPP")
    peptide.clashes()["text"]                      # ["CD PRO 11 - O HIS 7: 1.70 A"]

    classic = pepchain.build(phi, psi, arithmetic="classic")
    classic.write("helix-classic.pdb", classic=True)  # pepchain's own bytes

    # A real structure: every atom as internal coordinates, edited and
    # built back (the structure's atoms, in its order).
    structure = pepchain.read_structure("1a8o.pdb.gz")
    structure.psi[40] += 30
    structure.chi[12, 1] = 180.0
    coordinates = structure.build()                # (atoms, 3)
    pepchain.torsions("1a8o.pdb.gz").phi           # its residues' phi

pepchain.distributed maps builds over a Dask cluster (when dask is
installed).
"""
from ._pepchain import __version__
from ._chains import Chain, Chains, build
from ._models import Model, read_model
from ._structures import FROM_PSI, GEOMETRY_FIELDS, OWN_TORSION, Structure, read_structure
from ._torsions import Torsions, torsions

__all__ = ["Chain", "Chains", "FROM_PSI", "GEOMETRY_FIELDS", "Model", "OWN_TORSION", "Structure",
           "Torsions", "__version__", "build", "read_model", "read_structure", "torsions"]
