#!/usr/bin/env python3
"""A real structure read, its torsions and geometry extracted and the
structure rebuilt: pepchain against Biopython's internal_coords, on one core
(the first the process may run on, as taskset -c would pin it), in one run.

The 2XHE entry of Debian's python-biopython-doc (two chains, 787 residues),
from its .pdb.gz and its .cif.gz:

1. Biopython: PDBParser / MMCIFParser of the file, then
   atom_to_internal_coordinates and internal_to_atom_coordinates of the
   model (every atom placed anew from the internal coordinates but each
   fragment's first N, CA and C: its chains' atom arrays are marked stale
   first, else the call keeps the coordinates it has).
2. pepchain-batch: a whole `--extract FILE TABLE` run and a whole
   `TABLE OUT.pdb` run (processes, start-up included), against 1.
3. The extraction and the rebuild alone (the file already read), against
   atom_to_internal_coordinates and internal_to_atom_coordinates: the
   benchmarks BM_RealStructureExtract and BM_RealStructureRebuild of
   pepchain_bench (with --bench, the .pdb.gz); and the Python package's
   read_structure (the file read too) and Structure.build, where it is
   importable.
4. A whole --extract run against gemmi's own read of the file
   (gemmi.read_structure in this process).

Medians of RUNS runs (default 5) of wall time. Figures only; exit status 0
unless a run itself failed.

Usage: extract_bench.py PEPCHAIN_BATCH [--bench PEPCHAIN_BENCH] [--runs RUNS]
"""
import argparse
import gzip
import io
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
import warnings

FOLDER = "/usr/share/doc/python-biopython-doc/Tests/PDB"
ENTRY = "2XHE"


def median_seconds(call, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def run(argv):
    done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(argv[1:])}: status {done.returncode}: "
                         f"{done.stderr.decode(errors='replace')[:300]}")


def biopython(path, runs):
    """Median seconds of the parse, atom_to_internal_coordinates and
    internal_to_atom_coordinates, and the largest distance of a rebuilt atom
    from where the file has it (that the rebuild did its work)."""
    from Bio.PDB import MMCIFParser, PDBParser
    parser = MMCIFParser if ".cif" in path else PDBParser
    text = None
    figures = {"parse": [], "atom_to_internal": [], "internal_to_atom": []}
    largest = 0.0
    for _ in range(runs):
        start = time.perf_counter()
        with gzip.open(path, "rt") as f:
            text = f.read()
        structure = parser(QUIET=True).get_structure(ENTRY, io.StringIO(text))
        parsed = time.perf_counter()
        model = structure[0]
        model.atom_to_internal_coordinates()
        extracted = time.perf_counter()
        before = {atom.get_full_id(): atom.coord.copy() for atom in model.get_atoms()}
        for chain in model:
            ic = chain.internal_coord
            if ic is not None:
                ic.atomArrayValid[:] = False
                for first in ic.initNCaCs:  # each fragment's first N, CA, C stay
                    ic.atomArrayValid[[ic.atomArrayIndex[key] for key in first]] = True
                ic.atomArray[~ic.atomArrayValid, :3] = 0.0  # what is not rebuilt shows
        start_rebuild = time.perf_counter()
        model.internal_to_atom_coordinates()
        rebuilt = time.perf_counter()
        figures["parse"].append(parsed - start)
        figures["atom_to_internal"].append(extracted - parsed)
        figures["internal_to_atom"].append(rebuilt - start_rebuild)
        for atom in model.get_atoms():
            old = before.get(atom.get_full_id())
            if old is not None:
                largest = max(largest, float(((atom.coord - old) ** 2).sum() ** 0.5))
    return {k: statistics.median(v) for k, v in figures.items()}, largest


def package_figures(path, runs):
    """Median seconds of the package's read_structure (the file read and
    extracted) and of its build, or the reason they are not measured."""
    try:
        import pepchain
    except ImportError:
        return "the Python package is not importable here"
    if not hasattr(pepchain, "read_structure"):
        return "the Python package has no read_structure"
    structure = pepchain.read_structure(path)
    read = median_seconds(lambda: pepchain.read_structure(path), runs)
    return read, median_seconds(structure.build, runs)


def bench_figures(bench, workdir):
    """Seconds of one extraction and one rebuild of 2XHE by pepchain_bench's
    benchmarks (real time), or the reason they are not measured."""
    out = os.path.join(workdir, "bench.json")
    done = subprocess.run([bench, "--benchmark_filter=BM_RealStructure(Extract|Rebuild)$",
                           f"--benchmark_out={out}", "--benchmark_out_format=json",
                           "--benchmark_min_time=0.2"], capture_output=True, text=True)
    try:
        with open(out) as f:
            found = {b["name"]: b for b in json.load(f)["benchmarks"]}
        return tuple(found[f"BM_RealStructure{name}"]["real_time"] * 1e-9
                     for name in ("Extract", "Rebuild"))
    except (OSError, ValueError, KeyError) as error:
        return f"pepchain_bench gave no figure ({error!r}): {done.stderr.strip()[:200]}"


def main():
    arguments = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    arguments.add_argument("batch")
    arguments.add_argument("--bench")
    arguments.add_argument("--runs", type=int, default=5)
    given = arguments.parse_args()
    binary = os.path.abspath(given.batch)
    runs = given.runs
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    warnings.simplefilter("ignore")
    import gemmi
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), "?")
    load = ", ".join(f"{x:.2f}" for x in os.getloadavg())
    print(f"{ENTRY}, one core of {os.cpu_count()} ({cpu}; load average {load}), "
          f"medians of {runs} runs:")
    parent = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(dir=parent) as workdir:
        for extension in ("pdb.gz", "cif.gz"):
            path = os.path.join(FOLDER, f"{ENTRY}.{extension}")
            table = os.path.join(workdir, "2xhe.tsv")
            out = os.path.join(workdir, "2xhe.pdb")
            bio, largest = biopython(path, runs)
            bio_total = sum(bio.values())
            bio_work = bio["atom_to_internal"] + bio["internal_to_atom"]
            print(f"  .{extension}: Biopython: parse {bio['parse'] * 1e3:.1f} ms, "
                  f"atom_to_internal_coordinates {bio['atom_to_internal'] * 1e3:.1f} ms, "
                  f"internal_to_atom_coordinates {bio['internal_to_atom'] * 1e3:.1f} ms "
                  f"(its atoms back to {largest:.4f} A), {bio_total * 1e3:.1f} ms in all")
            gemmi_read = median_seconds(lambda: gemmi.read_structure(path), runs)
            print(f"    gemmi.read_structure {gemmi_read * 1e3:.2f} ms")
            try:
                extract = median_seconds(lambda: run([binary, "--extract", path, table]), runs)
                rebuild = median_seconds(lambda: run([binary, table, out]), runs)
            except RuntimeError as error:
                print(f"    pepchain-batch: not measured ({error})")
                continue
            print(f"    pepchain-batch: --extract run {extract * 1e3:.2f} ms "
                  f"({extract / gemmi_read:.2f} times gemmi.read_structure), rebuild run "
                  f"{rebuild * 1e3:.2f} ms, {(extract + rebuild) * 1e3:.2f} ms in all: "
                  f"{bio_total / (extract + rebuild):.1f} times faster than Biopython "
                  f"(target 10)")
            if given.bench and extension == "pdb.gz":
                alone = bench_figures(given.bench, workdir)
                if isinstance(alone, str):
                    print(f"    extraction and rebuild alone: not measured ({alone})")
                else:
                    print(f"    pepchain_bench: extraction of the file already read "
                          f"{alone[0] * 1e3:.3f} ms, rebuild {alone[1] * 1e3:.3f} ms: "
                          f"{bio_work / sum(alone):.0f} times faster than Biopython's two "
                          f"calls (target 100)")
            alone = package_figures(path, runs)
            if isinstance(alone, str):
                print(f"    the Python package: not measured ({alone})")
            else:
                read, build = alone
                print(f"    the Python package: read_structure {read * 1e3:.2f} ms (the file "
                      f"read too), build() {build * 1e3:.2f} ms: {bio_total / (read + build):.0f} "
                      f"times faster than Biopython's parse and two calls")
    return 0


if __name__ == "__main__":
    sys.exit(main())
