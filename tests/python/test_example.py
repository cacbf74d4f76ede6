# The example under examples/ draws its heat map headless (the Agg backend).
import os
import subprocess
import sys

import pytest


def test_the_heat_map_example_draws_its_picture(tmp_path, source_dir):
    image = pytest.importorskip("matplotlib.image")
    script = os.path.join(source_dir, "examples", "heat_map.py")
    picture = tmp_path / "heat_map.png"
    environment = dict(os.environ, MPLBACKEND="Agg")
    done = subprocess.run([sys.executable, script, str(picture)], capture_output=True, text=True, env=environment,
                          cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("%s: 4459 orbits, the best " % picture)
    pixels = image.imread(picture)
    assert pixels.shape[:2] == (500, 800)
    # A picture, not a blank: the colour scale's many colours.
    assert len({tuple(p) for p in pixels.reshape(-1, pixels.shape[2])[::7]}) > 200
