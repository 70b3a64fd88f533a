"""Reading a build's compile_commands.json, shared by the checks that preprocess its commands."""
import os
import shlex


# What a precompiled header adds to a command (VISTRO_PCH): clang-tidy and the preprocessor runs read
# the sources as their own includes give them, never a header made by GCC.
PCH_FLAGS = ('-Winvalid-pch', '-Werror=invalid-pch')


def without_pch(args):
    """The command without a precompiled header: its forced include and its validity warnings."""
    out, i = [], 0
    while i < len(args):
        a = args[i]
        if a == '-include' and i + 1 < len(args) and os.path.basename(args[i + 1]) == 'cmake_pch.hxx':
            i += 2
            continue
        if a not in PCH_FLAGS:
            out.append(a)
        i += 1
    return out


def arguments(entry):
    """The command of one entry as a list, without a precompiled header; a compiler cache in front adds
    nothing to preprocessing."""
    args = entry['arguments'] if 'arguments' in entry else shlex.split(entry['command'])
    args = args[1:] if os.path.basename(args[0]) in ('ccache', 'sccache') else args
    return without_pch(args)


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
