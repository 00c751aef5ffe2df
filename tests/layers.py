#!/usr/bin/env python3
"""The layers of the code, and the includes between them.

Every quoted include of src/ and python/src/ must run downward, to a layer
that LAYERS lets the including layer see (the layers it names and,
transitively, those below them), and no file may reach itself through its
includes (a circle that #pragma once hides). The headers of a library that
LIBRARIES gives to one layer are included by that layer alone. Prints each fault and exits 1,
else exits 0.

    tests/layers.py [ROOT]        (ROOT: the checkout, by default this one)
    tests/layers.py --self-test   (the check on a small tree of known faults)
"""

import pathlib
import re
import sys
import tempfile

# Each layer over the layers it may include; a layer always sees itself.
LAYERS = {
    "platform": [],
    # The PDBx table of names (categories, atom names) that both mmCIF
    # writers and the builders take: below them all, over nothing.
    "pdbx": [],
    "textio": ["platform"],
    "backbone": ["textio", "pdbx"],
    "files": ["platform"],
    "structure": ["platform", "pdbx"],
    # The classic program's phases on host paths, for pepchain-batch --classic
    # and the Python module.
    "hosted": ["backbone", "files", "structure"],
    # Real structures read (with gemmi, its only includer) and measured into
    # model sets.
    "extract": ["structure", "files", "platform", "pdbx"],
    "batch": ["hosted", "backbone", "files", "structure", "extract"],
    # pepchain's start (src/main.cpp).
    "main": ["backbone"],
    # The Python module's bindings: the libraries, never the batch program.
    "python": ["hosted", "backbone", "files", "structure", "extract"],
}

# The folders of a library's headers, and the one layer that includes them.
LIBRARIES = {
    # gemmi (Debian's gemmi-dev): the structure files' reader.
    "gemmi/": "extract",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
ANGLE_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.MULTILINE)
SOURCE_SUFFIXES = {".hpp", ".cpp", ".h", ".cc"}


def below(layer):
    """The layers `layer` may include: itself and all those under it."""
    seen = {layer}
    stack = [layer]
    while stack:
        for lower in LAYERS[stack.pop()]:
            if lower not in seen:
                seen.add(lower)
                stack.append(lower)
    return seen


def layer_of(root, path):
    """The layer of a file of the tree, or None for one outside the layers."""
    parts = path.relative_to(root).parts
    if parts[0] == "python" and len(parts) > 2 and parts[1] == "src":
        return "python"
    if parts[0] != "src":
        return None
    if len(parts) == 2:
        return "main" if parts[1] == "main.cpp" else None
    return parts[1] if parts[1] in LAYERS else None


def resolve(root, including, name):
    """The file an include names: beside the including file, else under src/.
    None for a file the tree lacks (a generated header)."""
    for base in (including.parent, root / "src"):
        candidate = (base / name).resolve()
        if candidate.is_file():
            return candidate
    return None


def sources(root):
    for top in (root / "src", root / "python" / "src"):
        if top.is_dir():
            yield from sorted(p.resolve() for p in top.rglob("*") if p.suffix in SOURCE_SUFFIXES)


def find_faults(root):
    root = root.resolve()
    faults = []
    graph = {}
    for path in sources(root):
        layer = layer_of(root, path)
        text = path.read_text(encoding="utf-8", errors="replace")
        edges = []
        for match in INCLUDE.finditer(text):
            name = match.group(1)
            line = text.count("\n", 0, match.start()) + 1
            target = resolve(root, path, name)
            if target is None:
                # A header of the build (generated): its layer by its folder.
                first = name.split("/")[0]
                target_layer = first if "/" in name and first in LAYERS else None
            else:
                target_layer = layer_of(root, target)
                edges.append(target)
            if layer is not None and target_layer is not None and target_layer not in below(layer):
                faults.append(f"{path.relative_to(root)}:{line}: includes \"{name}\": "
                              f"{layer} does not stand over {target_layer}")
        for match in ANGLE_INCLUDE.finditer(text):
            name = match.group(1)
            for folder, owner in LIBRARIES.items():
                if name.startswith(folder) and layer != owner:
                    line = text.count("\n", 0, match.start()) + 1
                    faults.append(f"{path.relative_to(root)}:{line}: includes <{name}>: "
                                  f"only {owner} includes {folder}")
        graph[path] = edges
    faults.extend(circles(root, graph))
    return faults


def circles(root, graph):
    """One line for each circle of includes, found by a depth-first walk."""
    faults = []
    state = {}  # 1: on the walk's path, 2: done
    path = []

    def walk(node):
        state[node] = 1
        path.append(node)
        for nxt in graph.get(node, []):
            if state.get(nxt) == 1:
                loop = path[path.index(nxt):] + [nxt]
                faults.append("include circle: " +
                              " -> ".join(str(p.relative_to(root)) for p in loop))
            elif nxt not in state:
                walk(nxt)
        path.pop()
        state[node] = 2

    for node in graph:
        if node not in state:
            walk(node)
    return faults


def self_test():
    """The check finds an upward include, a circle, and nothing in a sound
    tree; a header that only the build makes is placed by its folder."""
    files = {
        "src/platform/host.hpp": '#include "textio/print.hpp"\n',
        "src/textio/print.hpp": '#include "textio/channels.hpp"\n',
        "src/textio/channels.hpp": '#include "textio/print.hpp"\n',
        "src/structure/model.hpp": '#include "platform/host.hpp"\n#include "batch/made.hpp"\n'
                                   '#include <gemmi/model.hpp>\n',
        "src/extract/read.cpp": '#include <gemmi/mmread.hpp>\n',
        "python/src/module.cpp": '#include "bindings.hpp"\n#include "structure/model.hpp"\n',
        "python/src/bindings.hpp": '#include "files/none.hpp"\n',
    }
    with tempfile.TemporaryDirectory() as directory:
        root = pathlib.Path(directory)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        found = find_faults(root)
        expected = [
            'src/platform/host.hpp:1: includes "textio/print.hpp": platform does not stand over textio',
            'src/structure/model.hpp:2: includes "batch/made.hpp": structure does not stand over batch',
            "src/structure/model.hpp:3: includes <gemmi/model.hpp>: only extract includes gemmi/",
            "include circle: src/textio/print.hpp -> src/textio/channels.hpp -> src/textio/print.hpp",
        ]
        if sorted(found) != sorted(expected):
            print("the layer check found:", *found, sep="\n  ", file=sys.stderr)
            return 1
        (root / "src/platform/host.hpp").write_text("")
        (root / "src/structure/model.hpp").write_text("")
        (root / "src/textio/channels.hpp").write_text('#include "platform/host.hpp"\n')
        found = find_faults(root)
        if found:
            print("the layer check found faults in a sound tree:", *found, sep="\n  ",
                  file=sys.stderr)
            return 1
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent
    faults = find_faults(root)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
