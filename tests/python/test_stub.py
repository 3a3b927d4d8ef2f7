"""The type stub beside the module names what the module has, and everything has its help."""

import ast
import pathlib

import quorin_boids


def public(names):
    return {name for name in names if not name.startswith("_")}


def test_the_stub_matches_the_module_and_every_name_has_a_docstring():
    stub = pathlib.Path(quorin_boids.__file__).with_name("quorin_boids.pyi")
    tree = ast.parse(stub.read_text())
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    functions = {node.name for node in tree.body if isinstance(node, ast.FunctionDef)}
    module = public(vars(quorin_boids)) - {"SettingName"}
    assert public(classes) | functions == module
    for name, node in classes.items():
        members = {item.name for item in node.body if isinstance(item, ast.FunctionDef)}
        assert public(members) == public(vars(getattr(quorin_boids, name))), name
    for name in module:
        assert getattr(quorin_boids, name).__doc__, name
    for name in public(vars(quorin_boids.Flock)):
        assert getattr(quorin_boids.Flock, name).__doc__, name
