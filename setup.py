"""Builds the Python package pepchain with the project's own CMake build.

The compiled module pepchain._pepchain comes from the CMake target _pepchain
(python/CMakeLists.txt, switched on by PEPCHAIN_PYTHON), so the sources and
the compiler flags that the arithmetic depends on are said once, in CMake.
Offline, with Debian's packages:

    /usr/bin/python3 -m venv --system-site-packages .venv
    .venv/bin/pip install --no-build-isolation .
    /usr/bin/python3 -m build --wheel --no-isolation
"""
import os
import re
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(pepchain VERSION ([0-9.]+)", text).group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures and builds the CMake target of each extension."""

    def build_extension(self, ext):
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        build_dir = Path(self.build_temp).resolve() / "cmake"
        build_dir.mkdir(parents=True, exist_ok=True)
        jobs = os.environ.get("PEPCHAIN_BUILD_JOBS", str(min(os.cpu_count() or 1, 8)))
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DPEPCHAIN_PYTHON=ON",
            "-DPEPCHAIN_TESTS=OFF",
            "-DPEPCHAIN_BENCH=OFF",
            f"-DPython3_EXECUTABLE={sys.executable}",
            f"-DPEPCHAIN_PYTHON_MODULE_DIR={target.parent}",
        ]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_pepchain",
                        "-j", jobs], check=True)
        if not target.exists():
            raise RuntimeError(f"the CMake build did not produce {target.name}")


setup(
    version=project_version(),
    packages=["pepchain"],
    package_dir={"": "python"},
    package_data={"pepchain": ["py.typed", "*.pyi"]},
    ext_modules=[CMakeExtension("pepchain._pepchain")],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": "build-python"}},
    zip_safe=False,
)
