# SPDX-License-Identifier: MIT
"""Builds aenc._aenc against libaenc.

The library is found, in this order, through AENC_INCLUDE_DIR and
AENC_LIBRARY_DIR (the folders of aenc.h and libaenc.so), through pkg-config
(an installed aenc.pc; set PKG_CONFIG_PATH for a prefix of your own), or in
the source tree this folder belongs to (../include and ../build/default/src,
after ./scripts/test.sh or cmake --build --preset default). The module is
linked with the library's folder as its run path, so no LD_LIBRARY_PATH is
needed.
"""

import os
import shutil
import subprocess

from setuptools import Extension, setup

HERE = os.path.dirname(os.path.abspath(__file__))


def pkg_config(*args):
    if shutil.which("pkg-config") is None:
        return None
    try:
        out = subprocess.run(["pkg-config", *args, "aenc"], check=True, capture_output=True,
                             text=True).stdout
    except subprocess.CalledProcessError:
        return None
    return out.strip()


def library_folders():
    include, lib = os.environ.get("AENC_INCLUDE_DIR"), os.environ.get("AENC_LIBRARY_DIR")
    if include and lib:
        return include, lib
    if pkg_config("--exists") is not None:
        flags = pkg_config("--cflags-only-I") or ""
        return (flags.split()[0][2:] if flags else "/usr/include",
                pkg_config("--variable=libdir"))
    tree = os.path.dirname(HERE)
    built = os.path.join(tree, "build", "default", "src")
    if os.path.exists(os.path.join(tree, "include", "aenc.h")) and os.path.isdir(built):
        return os.path.join(tree, "include"), built
    raise SystemExit("aenc: libaenc not found: build it (./scripts/test.sh), install it "
                     "(cmake --install) or set AENC_INCLUDE_DIR and AENC_LIBRARY_DIR")


include_dir, library_dir = library_folders()
library_dir = os.path.abspath(library_dir)

setup(ext_modules=[
    Extension(
        "aenc._aenc",
        sources=["src/aenc/_aenc.c"],
        include_dirs=[include_dir],
        library_dirs=[library_dir],
        runtime_library_dirs=[library_dir],
        libraries=["aenc"],
        extra_compile_args=["-std=c11", "-Wall", "-Wextra"],
    )
])
