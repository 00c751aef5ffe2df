"""What the tool tests share: where Debian keeps the PDBx dictionary."""

import os
import subprocess


def pdbx_dictionary():
    """mmcif_pdbx.dic of Debian's libcifpp-data, or None where it is not installed."""
    try:
        listing = subprocess.run(["dpkg", "-L", "libcifpp-data"], capture_output=True,
                                 text=True, check=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        return None
    return next((p for p in listing if p.endswith("/mmcif_pdbx.dic") and os.path.exists(p)), None)
