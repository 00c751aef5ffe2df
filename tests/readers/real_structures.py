"""What the tests on real structures share: the PDB entries Debian's
python-biopython-doc ships, the extraction and the rebuild by pepchain-batch,
the extracted table and the residues of a structure as gemmi reads them."""

import os
import subprocess

FOLDER = "/usr/share/doc/python-biopython-doc/Tests/PDB"

# Every file of the folder that holds a protein chain a reader takes; the
# entries shipped both ways are extracted from both.
ENTRIES = ["1A7G.cif.gz", "1A8O.pdb.gz", "1A8O.cif.gz", "1AS5.cif.gz", "1LCD.pdb.gz",
           "1LCD.cif.gz", "2BEG.pdb.gz", "2BEG.cif.gz", "2OFG.cif.gz", "2XHE.pdb.gz",
           "2XHE.cif.gz", "2n0n_M1.pdb.gz", "3JQH.cif.gz", "4CUP.cif.gz", "4ZHL.cif.gz",
           "6WQA.cif.gz", "7CFN.cif.gz", "7DDO.pdb.gz", "disordered.pdb"]

# The folder's other coordinate files, and why no chain of them is used.
NOT_USED = {
    "1A8O.mmtf.gz, 4CUP.mmtf.gz, 4ZHL.mmtf.gz": "MMTF, a binary format (the entries are used "
                                                "from their PDB or mmCIF files)",
    "1MOM_min.cif, 4Q9R_min.cif": "a few mmCIF categories without any atom",
    "7CFN_aligned.cif.gz": "a copy of 7CFN moved by PyMOL, without label_asym_id and "
                           "auth_seq_id: gemmi reads no residue of it",
    "a_structure.pdb.gz, a_structure.cif.gz": "Biopython's file of faults put in on purpose "
                                              "(duplicated atoms, a changed residue name; the "
                                              "mmCIF is no mmCIF)",
    "1SSU_mod.pdb, 1SSU_mod.cif": "one N atom per chain",
    "occupancy.pdb": "three atoms of one residue, one line cut short",
    "d256ba_.ent, header.pdb, ions.pdb": "no amino-acid residue (a header, ions): the "
                                        "extraction must refuse them",
}

BACKBONE = ("N", "CA", "C", "O", "OXT")
FRAME = ("n_x", "n_y", "n_z", "ca_x", "ca_y", "ca_z", "c_x", "c_y", "c_z")
TIMEOUT = 300


def available():
    """The Debian packages missing for these tests (python-biopython-doc's
    entries, python3-gemmi)."""
    missing = []
    if not os.path.isdir(FOLDER):
        missing.append("python-biopython-doc")
    try:
        import gemmi  # noqa: F401
    except ImportError:
        missing.append("python3-gemmi")
    return missing


def run(arguments):
    return subprocess.run(arguments, capture_output=True, text=True, timeout=TIMEOUT)


def extract(binary, entry, table):
    """pepchain-batch --extract of the entry into `table`: the completed process."""
    return run([binary, "--extract", os.path.join(FOLDER, entry), table])


def rebuild(binary, table, output, *options):
    """pepchain-batch's build of `table` into `output`; raises with its message
    when it fails."""
    done = run([binary, *options, table, output])
    if done.returncode != 0 or not os.path.exists(output):
        raise RuntimeError(f"pepchain-batch {table} {output}: status {done.returncode}: "
                           f"{done.stderr.strip()[:500]}")
    return output


def residue_key(chain, number):
    """(chain, number, insertion code) of a table's chain and number cells:
    "52A" -> (chain, 52, "A"), "-2" -> (chain, -2, " ")."""
    code = number[-1] if number[-1].isalpha() else " "
    return (chain, int(number.rstrip("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
            code)


def read_table(path):
    """The rows of a tab-separated table, each a dict by the column's name in
    lower case (empty cells as ""), with its residue's key under "key"."""
    with open(path) as f:
        lines = f.read().splitlines()
    names = [name.strip().lower() for name in lines[0].split("\t")]
    rows = []
    for line in lines[1:]:
        if not line.strip():
            continue
        cells = line.split("\t")
        row = dict(zip(names, [c.strip() for c in cells] + [""] * (len(names) - len(cells))))
        row["key"] = residue_key(row.get("chain", "A"), row["number"])
        rows.append(row)
    return rows


def write_table(path, rows, names):
    """Writes `rows` (dicts of read_table) under the column names `names`."""
    with open(path, "w") as f:
        f.write("\t".join(names) + "\n")
        for row in rows:
            f.write("\t".join(row[name.strip().lower()] for name in names) + "\n")


def column_names(path):
    with open(path) as f:
        return f.readline().rstrip("\n").split("\t")


def segment_starts(rows):
    """The indices of the rows that start a segment (a chain's first row or a
    row with a frame)."""
    starts = []
    for i, row in enumerate(rows):
        if i == 0 or row["key"][0] != rows[i - 1]["key"][0] or row.get("n_x", ""):
            starts.append(i)
    return starts


def residues(path):
    """The residues of the first model of the file at `path` by (chain, number,
    insertion code), the first alternative location of each atom only, as
    {key: (residue name, {atom name: gemmi.Position})}; hydrogens left out."""
    import gemmi
    structure = gemmi.read_structure(path)
    structure.remove_alternative_conformations()
    out = {}
    for chain in structure[0]:
        for residue in chain:
            key = (chain.name, residue.seqid.num, residue.seqid.icode)
            atoms = {atom.name: atom.pos for atom in residue if not atom.is_hydrogen()}
            out.setdefault(key, (residue.name, atoms))
    return out
