"""Reading a build's compile_commands.json, shared by the checks that preprocess its commands."""
import os
import shlex


def arguments(entry):
    """The command of one entry as a list; a compiler cache in front adds nothing to preprocessing."""
    args = entry['arguments'] if 'arguments' in entry else shlex.split(entry['command'])
    return args[1:] if os.path.basename(args[0]) in ('ccache', 'sccache') else args


def without_output(args):
    """The command without its object and dependency-file outputs, ready to run with -E."""
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
        elif a in ('-o', '-MF', '-MT', '-MQ'):
            skip = True
        elif a not in ('-MD', '-MMD'):
            out.append(a)
    return out
