"""Shared fixtures of the pepchain package's tests.

The programs the package is compared with are those of the CMake build:
PEPCHAIN_BINARY and PEPCHAIN_BATCH_BINARY name them (the test command sets
both); by default build/pepchain and build/pepchain-batch of this checkout.
"""
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

ROOT = Path(__file__).resolve().parents[2]
ACCEPTANCE = ROOT / "tests" / "acceptance"


def _program(variable, name):
    path = Path(os.environ.get(variable, ROOT / "build" / name))
    if not path.is_file():
        pytest.skip(f"{path} is not built (set {variable} or build it first)")
    return path


@pytest.fixture(scope="session")
def pepchain_binary():
    return _program("PEPCHAIN_BINARY", "pepchain")


@pytest.fixture(scope="session")
def batch_binary():
    return _program("PEPCHAIN_BATCH_BINARY", "pepchain-batch")


def classic_model_text(phi, psi):
    """A classic model file for these torsions, with CR LF line ends."""
    lines = ["2", str(len(phi)), "3"]
    lines += [f"{i},{a},{b}" for i, (a, b) in enumerate(zip(phi, psi), 1)]
    return "".join(line + "\r\n" for line in lines)


def run_pepchain(binary, workdir, model_name, output_name):
    """Runs pepchain on a model in workdir, typing both names; returns the
    bytes of the file it wrote."""
    typed = f"{model_name}\r\n{output_name}\r\n".encode()
    done = subprocess.run([str(binary)], input=typed, cwd=workdir, capture_output=True,
                          timeout=120)
    assert done.returncode == 0
    assert b"DISTANCE:" in done.stdout, done.stdout
    return (Path(workdir) / output_name).read_bytes()


@pytest.fixture
def rng():
    return np.random.default_rng(20251226)
