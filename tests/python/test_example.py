# The example under examples/ draws its heat map headless (the Agg backend).
import doctest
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


def test_the_readmes_python_session_gives_what_it_shows(tmp_path, source_dir, monkeypatch):
    pytest.importorskip("pandas")
    pytest.importorskip("matplotlib")
    readme = open(os.path.join(source_dir, "README.md"), encoding="utf-8").read()
    session = readme.split("```pycon\n", 1)[1].split("```", 1)[0]
    monkeypatch.chdir(tmp_path)
    test = doctest.DocTestParser().get_doctest(session, {}, "README.md", "README.md", 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    output = []
    runner.run(test, out=output.append)
    assert runner.failures == 0, "".join(output)
    assert test.examples and (tmp_path / "sweep.png").stat().st_size > 0
