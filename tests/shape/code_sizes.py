#!/usr/bin/env python3
"""Fails when a C++ file is over 600 lines or a function is over 80 lines.

A function is counted from the first line of its signature to its closing brace. Lambdas, local
classes and tables inside a function count as part of it. Tables at namespace or class scope
(`const Case kCases[] = {...}`) are not functions and are not counted.

Usage: code_sizes.py ROOT DIR...     (each DIR relative to ROOT; data folders are skipped)
Prints every offender as "path:line: what (N lines)" and exits 1 if there is one.
"""
import os
import re
import sys

MAX_FILE_LINES = 600
MAX_FUNCTION_LINES = 80

# Functions that are one flat table (a list of cases or entries, no logic) may be longer. An entry
# is "path relative to ROOT": {"name as reported", ...}, with a comment saying what the table holds.
# None is needed today: long tables live at namespace scope or as a table + a loop.
FLAT_TABLES = {
}

# Folders of data, and this check's own examples of code over the limits (relative to ROOT).
SKIPPED_FOLDERS = {"tests/data", "tests/fuzz/corpus", "tests/shape/samples"}

TOKEN = re.compile(r"""
    (?P<preprocessor>^[ \t]*\#(?:[^\n\\]|\\.)*)
  | (?P<newline>\n)
  | (?P<space>[ \t\r\f\v]+|\\\n)
  | (?P<line_comment>//[^\n]*)
  | (?P<block_comment>/\*.*?\*/)
  | (?P<raw_string>(?:u8|u|U|L)?R"(?P<delim>[^()\\ ]{0,16})\(.*?\)(?P=delim)")
  | (?P<string>(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*")
  | (?P<char>(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)*')
  | (?P<word>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<number>\.?[0-9](?:[0-9A-Za-z_.']|[eEpP][+-])*)
  | (?P<arrow>->)
  | (?P<scope>::)
  | (?P<punct>.)
""", re.S | re.M | re.X)


def tokens(text):
    """(text, line) for every token that matters: no comments, strings, spaces or directives."""
    line = 1
    found = []
    for match in TOKEN.finditer(text):
        kind, value = match.lastgroup, match.group()
        if kind in ("word", "number", "arrow", "scope", "punct"):
            found.append((value, line))
        elif kind in ("string", "raw_string", "char"):
            found.append(('""', line))
        line += value.count("\n")
    return found


CONTAINERS = {"namespace", "class", "struct", "union"}
AFTER_PARAMETERS = {"const", "volatile", "noexcept", "override", "final", "mutable", "&", "&&", "constexpr",
                    "try"}


def matching(toks, start, opening, closing):
    """The index of the token that closes the one at start (the last token if none does)."""
    depth = 0
    for i in range(start, len(toks)):
        if toks[i][0] == opening:
            depth += 1
        elif toks[i][0] == closing:
            depth -= 1
            if depth == 0:
                return i
    return len(toks) - 1


def is_function_header(header):
    """True when the tokens before a '{' at namespace or class scope end a function's signature."""
    words = without_template_head([t for t, _ in header])
    if "=" in words and words[words.index("=") + 1:words.index("=") + 2] == ["["]:
        return True  # a lambda kept in a variable or a member
    if not words or ")" not in words:
        return False
    if "=" in words and "(" not in words[words.index("="):]:
        return False
    if starts_initialiser_list(words):
        return True
    # After the last parameter list only qualifiers or a trailing return type may follow; anything
    # else (an operator, a name) makes it an expression. noexcept(...) and decltype(...) end in ')'.
    last_close = len(words) - 1 - words[::-1].index(")")
    tail = words[last_close + 1:]
    if not tail or tail[0] == "->":
        return True
    return all(w in AFTER_PARAMETERS for w in tail)


def is_container(header):
    """True for the head of a namespace, class, struct, union or extern "C" block (maybe a template)."""
    words = [t for t, _ in header]
    if words[:2] == ["extern", '""']:
        return len(words) == 2
    return "=" not in words and any(w in CONTAINERS for w in words)


def functions(toks):
    """(first line, last line, name) of every function defined at namespace or class scope."""
    found = []

    def scope(i, end):
        # Reads a namespace or class body from toks[i] up to toks[end] (exclusive).
        header_start = i
        parens = 0
        while i < end:
            text = toks[i][0]
            if text in ("(", "["):
                parens += 1
            elif text in (")", "]"):
                parens -= 1
            elif text in (";", "}") and parens == 0:
                header_start = i + 1
            elif text == ":" and parens == 0 and i > header_start and \
                    toks[i - 1][0] in ("public", "private", "protected"):
                header_start = i + 1
            elif text == "{" and parens == 0:
                close = matching(toks, i, "{", "}")
                header = toks[header_start:i]
                if in_initialiser_list(header):
                    # A member's braced initialiser, x{1}: the signature goes on.
                    i = close + 1
                    continue
                if is_function_header(header):
                    found.append((toks[header_start][1], toks[close][1], name_of(header)))
                elif is_container(header):
                    scope(i + 1, close)
                i = close
                header_start = close + 1
                if close + 1 < end and toks[close + 1][0] == ";":
                    header_start = close + 2
            i += 1

    scope(0, len(toks))
    return found


def starts_initialiser_list(words):
    """True when a ':' follows a parameter list: a constructor's member initialisers."""
    return any(w == ":" and words[k - 1] == ")" for k, w in enumerate(words) if k > 0)


def without_template_head(words):
    """The words after a leading template <...>."""
    if words[:1] != ["template"]:
        return words
    depth = 0
    for k, w in enumerate(words):
        if w == "<":
            depth += 1
        elif w == ">":
            depth -= 1
            if depth == 0:
                return words[k + 1:]
    return words


def in_initialiser_list(header):
    """True when a '{' after these tokens opens a member's initialiser (x{1}), not the constructor's body."""
    words = [t for t, _ in header]
    return starts_initialiser_list(words) and re.fullmatch(r"[A-Za-z_][A-Za-z_0-9]*|>", words[-1]) is not None and \
        words[-1] not in AFTER_PARAMETERS


def name_of(header):
    """The function's name as written: Suite::method, main, TEST_F(Suite, Case), or the variable a lambda is kept in."""
    words = without_template_head([t for t, _ in header])
    if "operator" in words:
        symbol = words[words.index("operator") + 1:]
        if symbol[:2] == ["(", ")"]:
            return "operator()"
        symbol = symbol[:symbol.index("(")]
        return "operator" + ("".join(symbol) if re.match(r"\W", symbol[0]) else " " + " ".join(symbol))
    if "=" in words:
        return words[words.index("=") - 1]
    opening = words.index("(")
    if re.fullmatch(r"(TYPED_)?TEST(_F|_P)?", words[opening - 1] if opening else ""):
        # A test macro, TEST(Suite, Case): named by its arguments.
        close = words.index(")", opening)
        return words[opening - 1] + "(" + " ".join(words[opening + 1:close]).replace(" ,", ",") + ")"
    name = []
    for word in reversed(words[:opening]):
        # Back over Outer::Inner::~name, stopping at the return type.
        if word in ("::", "~") or (re.fullmatch(r"[A-Za-z_][A-Za-z_0-9]*", word) and
                                   (not name or name[0] in ("::", "~"))):
            name.insert(0, word)
        else:
            break
    return "".join(name)


def source_files(root, folders):
    for folder in folders:
        for here, dirs, names in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(d for d in dirs
                             if os.path.relpath(os.path.join(here, d), root) not in SKIPPED_FOLDERS)
            for name in sorted(names):
                if name.endswith((".cpp", ".h", ".hpp", ".cc")):
                    yield os.path.join(here, name)


def offenders(root, folders):
    found = []
    for path in source_files(root, folders):
        relative = os.path.relpath(path, root)
        with open(path, encoding="utf-8") as source:
            text = source.read()
        lines = text.count("\n") + (0 if text.endswith("\n") or not text else 1)
        if lines > MAX_FILE_LINES:
            found.append(f"{relative}:1: file ({lines} lines)")
        for first, last, name in functions(tokens(text)):
            length = last - first + 1
            if length > MAX_FUNCTION_LINES and name not in FLAT_TABLES.get(relative, ()):
                found.append(f"{relative}:{first}: {name} ({length} lines)")
    return found


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    found = offenders(argv[1], argv[2:])
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} over the limits ({MAX_FILE_LINES} lines a file, {MAX_FUNCTION_LINES} a function)")
        return 1
    print(f"no file over {MAX_FILE_LINES} lines, no function over {MAX_FUNCTION_LINES}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
