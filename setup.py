# The wheel's build: the extension skycov._skycov and the package's files are
# built by this project's CMake (python/CMakeLists.txt) for the interpreter
# that runs this script, then taken into the wheel as CMake laid them out in
# its build tree. The version is the project's, read from CMakeLists.txt, so
# that the wheel, skycov.__version__ and `skycov --version` say one number.
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"project\(skycov VERSION ([0-9.]+)", text)
    if not found:
        sys.exit("setup.py: CMakeLists.txt names no version in project(skycov VERSION ...)")
    return found.group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures the project with the module alone (no tests, no
    benchmarks) and builds the module's target."""

    def build_extension(self, ext):
        build_dir = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release", "-DSKYCOV_PYTHON=ON", "-DSKYCOV_TESTS=OFF", "-DSKYCOV_BENCH=OFF",
            "-DPython3_EXECUTABLE=" + sys.executable,
        ]
        jobs = os.environ.get("SKYCOV_JOBS") or str(os.cpu_count() or 1)
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "skycov_python", "-j", jobs], check=True)
        # The package as CMake laid it out: the extension and the Python files.
        built = build_dir / "python" / "skycov"
        target = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        target.mkdir(parents=True, exist_ok=True)
        for path in built.iterdir():
            if path.is_file():
                shutil.copy2(path, target / path.name)


setup(
    version=project_version(),
    packages=[],
    ext_modules=[CMakeExtension("skycov._skycov")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
    # Out of build/, the folder of the README's CMake build.
    options={"build": {"build_base": "build-wheel"}},
)
