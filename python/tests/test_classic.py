"""arithmetic="classic": the classic program's reader, builder and writers
from Python, compared byte for byte with what pepchain itself writes."""
import threading

import numpy as np
import pytest

import pepchain
from conftest import ACCEPTANCE, classic_model_text, run_pepchain

ACCEPTANCE_MODELS = sorted(path.stem for path in ACCEPTANCE.glob("*.mod"))


@pytest.mark.parametrize("name", ACCEPTANCE_MODELS)
def test_acceptance_models_give_pepchains_records(name, tmp_path):
    model = pepchain.read_model(ACCEPTANCE / f"{name}.mod", classic=True)
    chain = pepchain.build(*model, arithmetic="classic")
    chain.write(tmp_path / "out.pdb", classic=True)
    assert (tmp_path / "out.pdb").read_bytes() == (ACCEPTANCE / f"{name}.pdb").read_bytes()


def test_random_models_match_pepchain_bit_for_bit(pepchain_binary, tmp_path, rng):
    # 100 models of 1 to 600 residues (and decimals of every length), so
    # that both the plain and the fast placement of the program are exercised.
    # The last case is the longest chain the program takes, written as mmCIF.
    for case in range(101):
        residues = int(rng.integers(1, 600)) if case % 10 else int(rng.integers(1, 20))
        if case == 100:
            residues = 8191
        decimals = int(rng.integers(0, 7))
        phi = np.round(rng.uniform(-180, 180, residues), decimals)
        psi = np.round(rng.uniform(-180, 180, residues), decimals)
        workdir = tmp_path / f"m{case}"
        workdir.mkdir()
        (workdir / "model.mod").write_bytes(classic_model_text(phi, psi).encode())
        extension = "cif" if case % 7 == 0 or case == 100 else "pdb"
        expected = run_pepchain(pepchain_binary, workdir, "model.mod", f"out.{extension}")

        chain = pepchain.build(*pepchain.read_model(workdir / "model.mod", classic=True),
                               arithmetic="classic")
        written = workdir / f"python.{extension}"
        chain.write(written, classic=True)
        assert written.read_bytes() == expected, f"model {case}: {residues} residues"


def test_coordinates_are_the_atom_tables_reals():
    chain = pepchain.build(np.full(40, -57.0), np.full(40, -47.0), arithmetic="classic")
    xyz = chain.coordinates
    assert xyz.shape == (1, 160, 3) and xyz.dtype == np.float64
    assert np.array_equal(xyz.astype(np.float32).astype(np.float64), xyz)
    # The classic frame: the last C at the origin.
    assert np.array_equal(xyz[0, -2], [0.0, 0.0, 0.0])
    assert list(chain.atom_names[:4]) == ["N", "CA", "C", "O"]
    assert chain.sequence == "G" * 40 and not chain.oxt


def test_many_models_equal_their_single_builds(rng):
    phi = rng.uniform(-180, 180, (5, 30))
    psi = rng.uniform(-180, 180, (5, 30))
    many = pepchain.build(phi, psi, arithmetic="classic")
    assert isinstance(many, pepchain.Chains) and many.coordinates.shape == (5, 120, 3)
    for m in range(5):
        one = pepchain.build(phi[m], psi[m], arithmetic="classic")
        assert np.array_equal(one.coordinates[0], many.coordinates[m])


@pytest.mark.parametrize("arguments, named", [
    ({"omega": np.full(3, 180.0)}, "omega"),
    ({"chi": np.full((3, 4), np.nan)}, "chi"),
    ({"sequence": "GAG"}, "sequence"),
    ({"geometry": "standard"}, "geometry"),
    ({"oxt": True}, "oxt"),
])
def test_classic_refuses_what_the_program_cannot_build(arguments, named):
    with pytest.raises(ValueError, match=named):
        pepchain.build(np.zeros(3), np.zeros(3), arithmetic="classic", **arguments)


def test_classic_takes_glycine_named_explicitly():
    chain = pepchain.build(np.zeros(3), np.zeros(3), sequence="GGG", geometry="classic",
                           oxt=False, arithmetic="classic")
    assert chain.coordinates.shape == (1, 12, 3)


@pytest.mark.parametrize("phi, psi, message", [
    (np.zeros(8192), np.zeros(8192),
     "model 1: residue count: Overflow: at most 8191 residues"),
    ([0.0, 1e12], [0.0, 0.0], "model 1: residue 2 of 2, phi: Illegal function call"),
    ([0.0, 0.0], [0.0, 1e39], "model 1: residue 2 of 2, psi: Overflow"),
    ([0.0, np.nan], [0.0, 0.0], "phi: model 1, residue 2: not a number: nan"),
    ([[0.0, 0.0], [0.0, np.inf]], [[0.0, 0.0], [0.0, 0.0]],
     "phi: model 2, residue 2: not a finite number: inf"),
])
def test_classic_build_errors(phi, psi, message):
    with pytest.raises(ValueError) as raised:
        pepchain.build(phi, psi, arithmetic="classic")
    assert str(raised.value) == message


def test_classic_write_refusals(tmp_path, rng):
    many = pepchain.build(np.zeros((2, 3)), np.zeros((2, 3)), arithmetic="classic")
    with pytest.raises(ValueError, match="one model"):
        many.write(tmp_path / "x.pdb", classic=True)
    many[1].write(tmp_path / "x.pdb", classic=True)
    standard = pepchain.build(np.zeros(3), np.zeros(3))
    with pytest.raises(ValueError, match="arithmetic='classic'"):
        standard.write(tmp_path / "y.pdb", classic=True)


def test_classic_write_that_overflows_leaves_no_file(tmp_path):
    # A -57/-47 helix leaves the record's columns from about 711 residues on.
    chain = pepchain.build(np.full(900, -57.0), np.full(900, -47.0), arithmetic="classic")
    target = tmp_path / "helix.pdb"
    with pytest.raises(ValueError, match="does not fit the PDB columns; write .cif"):
        chain.write(target, classic=True)
    assert list(tmp_path.iterdir()) == []
    chain.write(tmp_path / "helix.cif", classic=True)
    assert (tmp_path / "helix.cif").stat().st_size > 0


def test_classic_builds_from_many_threads_at_once(rng):
    phi = rng.uniform(-180, 180, (16, 300))
    psi = rng.uniform(-180, 180, (16, 300))
    expected = [pepchain.build(phi[i], psi[i], arithmetic="classic").coordinates
                for i in range(16)]
    results = [None] * 16
    start = threading.Barrier(8)

    def work(first):
        start.wait()
        for i in range(first, 16, 8):
            for _ in range(5):
                results[i] = pepchain.build(phi[i], psi[i], arithmetic="classic").coordinates

    threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for i in range(16):
        assert np.array_equal(results[i], expected[i]), f"chain {i}"


def test_read_model_reports_as_pepchain_batch(tmp_path):
    short = tmp_path / "short.mod"
    short.write_bytes(b"2\r\n3\r\n3\r\n1,-57,-47\r\n2,-57\r\n")
    with pytest.raises(ValueError) as raised:
        pepchain.read_model(short, classic=True)
    assert str(raised.value) == f"{short}: residue 2 of 3, psi: Input past end of file"

    marked = tmp_path / "marked.mod"
    marked.write_bytes(b"7\n1\n3\n1,10,20\n")
    with pytest.warns(UserWarning, match="first marker: WRONG FILE"):
        model = pepchain.read_model(marked, classic=True)
    assert model.phi.tolist() == [10.0] and model.psi.tolist() == [20.0]

    with pytest.raises(FileNotFoundError):
        pepchain.read_model(tmp_path / "absent.mod", classic=True)


def test_read_model_gives_the_programs_single_precision_values(tmp_path):
    path = tmp_path / "m.mod"
    path.write_bytes(b"2\r\n1\r\n3\r\n1,0.1,-57.3\r\n")
    model = pepchain.read_model(path, classic=True)
    assert model.phi[0] == float(np.float32(0.1)) and model.psi[0] == float(np.float32(-57.3))
    assert model.omega is None and model.sequence is None and model.chi is None
