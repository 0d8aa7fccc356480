#!/usr/bin/env python3
"""Makes everything that is written from the programs' option and message tables.

Each program's options and messages are written once, in its TOML file
(slide-extractor/tessary.toml, audio-splitter/quorrin.toml,
transcript-converter/lindrow.toml). From them this script makes:

  - the C++ tables the programs declare their options and word their messages
    with (PROGRAMtexts.h and PROGRAMoptionlist.h; the build runs
    `generate.py --headers TOML FOLDER`);
  - the marked sections of the manual pages (man/PROGRAM.1: SYNOPSIS, OPTIONS,
    DIAGNOSTICS), of README.md and docs/PROGRAM.md (synopsis, option and
    message tables) and of the bash completions (completions/PROGRAM: the
    values each option completes to).

  scripts/generate.py               rewrites the marked sections in place
  scripts/generate.py --into DIR    writes the files with fresh sections under
                                    DIR instead (the test that fails on a stale
                                    section compares them byte for byte)

A marked section is everything between a line holding "generated: PROGRAM
KIND" (in a comment of the file's own kind) and the next line holding "end
generated". Everything else in those files is written by hand.
"""

import argparse
import os
import re
import sys
import tomllib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = {
    "tessary": "slide-extractor/tessary.toml",
    "quorrin": "audio-splitter/quorrin.toml",
    "lindrow": "transcript-converter/lindrow.toml",
}
# The hand-written files with marked sections.
DOCUMENTS = [
    "README.md",
    "docs/tessary.md",
    "docs/quorrin.md",
    "docs/lindrow.md",
    "man/tessary.1",
    "man/quorrin.1",
    "man/lindrow.1",
    "completions/tessary",
    "completions/quorrin",
    "completions/lindrow",
]

OPTION_KEYS = {"name", "value", "help", "help-args", "syntax", "default", "default-text", "required", "repeatable",
               "complete", "complete-code", "text"}
MESSAGE_KEYS = {"id", "kind", "text", "args", "when", "within", "stream", "exit", "line"}
KINDS = {"error", "reason", "parser", "terminal", "text", "warning"}


class Failure(Exception):
    pass


# -- Reading -----------------------------------------------------------------


def load(program):
    path = os.path.join(ROOT, SOURCES[program])
    with open(path, "rb") as file:
        table = tomllib.load(file)
    where = SOURCES[program]
    if table.get("program") != program or not table.get("description"):
        raise Failure(f"{where}: needs program = \"{program}\" and a description")
    for option in table.get("option", []):
        unknown = set(option) - OPTION_KEYS
        if unknown or "name" not in option or "help" not in option:
            raise Failure(f"{where}: option {option.get('name')}: needs name and help; unknown keys {sorted(unknown)}")
        if "value" not in option and ("default" in option or "complete" in option):
            raise Failure(f"{where}: option {option['name']} takes no value, so it has no default or completion")
        if option.get("complete") == "code" and "complete-code" not in option:
            raise Failure(f"{where}: option {option['name']}: complete = \"code\" needs complete-code")
        if len(set(re.findall(r"%\d", option["help"]))) != len(option.get("help-args", [])):
            raise Failure(f"{where}: option {option['name']}: one help-arg per place marker of its help")
    ids = set()
    for message in table.get("message", []):
        unknown = set(message) - MESSAGE_KEYS
        if unknown or "id" not in message or "text" not in message:
            raise Failure(f"{where}: message {message.get('id')}: needs id and text; unknown keys {sorted(unknown)}")
        if message["id"] in ids:
            raise Failure(f"{where}: message {message['id']} twice")
        ids.add(message["id"])
        message.setdefault("kind", "error")
        if message["kind"] not in KINDS:
            raise Failure(f"{where}: message {message['id']}: kind {message['kind']} is none of {sorted(KINDS)}")
        markers = set(re.findall(r"%(\d)", message["text"]))
        if markers != {str(n) for n in range(1, len(markers) + 1)}:
            raise Failure(f"{where}: message {message['id']}: place markers must run from %1")
        if message["kind"] not in ("text",) and len(message.get("args", [])) != len(markers):
            raise Failure(f"{where}: message {message['id']}: one arg per place marker")
    for message in table.get("message", []):
        for outer in message.get("within", []):
            if outer not in ids:
                raise Failure(f"{where}: message {message['id']} is within {outer}, which is no message")
    return table


def member(name):
    """The C++ name of an option: "video-changes" gives videoChanges."""
    head, *rest = name.split("-")
    return head + "".join(part[:1].upper() + part[1:] for part in rest)


def messages_of(table, *kinds):
    return [message for message in table.get("message", []) if message["kind"] in kinds]


# -- Markup ------------------------------------------------------------------

# `literal` and *placeholder* spans in the texts of the TOML files.
SPAN = re.compile(r"`([^`]+)`|\*([^*]+)\*")
ROFF_CHARACTERS = {"µ": r"\(mc", "²": r"\(S2", "³": r"\(S3", "–": r"\(en", "—": r"\(em", "×": r"\(mu"}


def roff_escape(text):
    text = text.replace("\\", r"\e").replace("-", r"\-")
    for character, escape in ROFF_CHARACTERS.items():
        text = text.replace(character, escape)
    if any(ord(character) > 126 for character in text):
        raise Failure(f"no roff spelling for a character of: {text}")
    return text


def roff_inline(text):
    """One line of markup as roff text: `x` in bold, *x* in italics."""
    out = []
    position = 0
    for match in SPAN.finditer(text):
        out.append(roff_escape(text[position:match.start()]))
        if match.group(1) is not None:
            out.append(r"\fB" + roff_escape(match.group(1)) + r"\fR")
        else:
            out.append(r"\fI" + roff_escape(match.group(2)) + r"\fR")
        position = match.end()
    out.append(roff_escape(text[position:]))
    line = "".join(out)
    # A line that starts with a dot or an apostrophe would be a request.
    if line.startswith((".", "'")):
        line = r"\&" + line
    return line


def roff_text(text):
    """Markup of one or more lines (paragraphs between empty lines) as roff lines."""
    lines = []
    for line in text.strip().split("\n"):
        line = line.strip()
        lines.append(".IP" if not line else roff_inline(line))
    return lines


def markdown_text(text):
    """Markup as one line of Markdown, for a table cell."""
    words = " ".join(line.strip() for line in text.strip().split("\n") if line.strip())
    return table_cell(words)


def table_cell(text):
    return text.replace("|", r"\|")


def sentence(text, capital=True):
    text = " ".join(text.split())
    if not text:
        return text
    if capital:
        text = text[0].upper() + text[1:]
    return text if text.endswith(".") else text + "."


# -- Messages as the tables show them ----------------------------------------


def fill(message, placeholder, literal):
    """The message's text with its place markers named: literal(text) for the
    fixed parts, placeholder(name) for the markers."""
    names = message.get("args", [])
    parts = re.split(r"%(\d)", message["text"])
    out = []
    for index, part in enumerate(parts):
        if index % 2 == 0:
            if part:
                out.append(literal(part))
        else:
            out.append(placeholder(names[int(part) - 1]))
    return out


def composed(outer, reason):
    """A message whose last place marker holds a reason, as one message."""
    last = max(int(n) for n in re.findall(r"%(\d)", outer["text"]))
    shift = last - 1
    reason_text = re.sub(r"%(\d)", lambda match: "%" + str(int(match.group(1)) + shift), reason["text"])
    text = outer["text"].replace("%" + str(last), reason_text)
    return {
        "id": reason["id"],
        "kind": outer["kind"],
        "text": text,
        "args": outer.get("args", [])[:last - 1] + reason.get("args", []),
        "when": reason.get("when", ""),
        "stream": outer.get("stream", "stderr"),
        "exit": outer.get("exit", 1),
        "line": outer.get("line", True),
    }


def rows(table, kinds):
    """The messages of the kinds given as the tables list them: each followed
    by its reasons that say when they come, one row each; the reasons that
    do not are named in their message's row."""
    result = []
    for message in table.get("message", []):
        if message["kind"] not in kinds:
            continue
        reasons = [reason for reason in messages_of(table, "reason") if message["id"] in reason.get("within", [])]
        row = dict(message)
        listed = [reason for reason in reasons if not reason.get("when")]
        row["reasons"] = listed
        result.append(row)
        result.extend(composed(message, reason) for reason in reasons if reason.get("when"))
    return result


def exit_text(row):
    if row["kind"] == "terminal":
        return "–"
    return str(row.get("exit", 1))


# -- Markdown ----------------------------------------------------------------


def markdown_message(row):
    return "`" + table_cell("".join(fill(row, lambda name: name, lambda text: text))) + "`"


def markdown_when(row):
    when = row.get("when", "")
    parts = [markdown_text(when)] if when else []
    if row.get("stream") == "stdout":
        parts.insert(0, "On standard output.")
    if row["kind"] == "terminal":
        parts.insert(0, "On standard error, when it is a terminal.")
    if row.get("reasons"):
        last = row["args"][-1]
        listed = ", ".join(markdown_message({"text": reason["text"], "args": reason.get("args", [])})
                           for reason in row["reasons"])
        parts.append(f"{last}: {listed}.")
    return " ".join(parts)


def markdown_synopsis(table):
    words = [table["program"]]
    for option in table.get("option", []):
        word = "--" + option["name"] + (" " + option["value"] if "value" in option else "")
        if not option.get("required"):
            word = "[" + word + "]"
        if option.get("repeatable"):
            word += "..."
        words.append(word)
    lines = []
    line = ""
    for word in words:
        if line and len(line) + 1 + len(word) > 100:
            lines.append(line)
            line = " " * (len(table["program"]) + 1) + word
        else:
            line = word if not line else line + " " + word
    lines.append(line)
    return ["```"] + lines + ["```"]


def markdown_default(option):
    if "default-text" in option:
        return markdown_text(option["default-text"])
    if option.get("required"):
        return "(required)"
    if "default" in option:
        return "`" + option["default"] + "`"
    return "(none)" if "value" in option else "(off)"


def help_with_args(option):
    """The one-line help as --help shows it."""
    help_text = option["help"]
    # As QString::arg does: each argument fills every place of the lowest
    # marker left.
    for number, arg in enumerate(option.get("help-args", []), start=1):
        help_text = help_text.replace(f"%{number}", arg["text"])
    return help_text


def option_meaning(option):
    meaning = sentence(help_with_args(option))
    if option.get("syntax"):
        meaning += " " + sentence(option["syntax"])
    return meaning


def markdown_options(table):
    lines = ["| Option | Default | Meaning |", "|---|---|---|"]
    for option in table.get("option", []):
        name = "--" + option["name"] + (" " + option["value"] if "value" in option else "")
        lines.append(f"| `{name}` | {markdown_default(option)} | {table_cell(option_meaning(option))} |")
    return lines


def markdown_messages(table):
    lines = ["| Message | Exit code | When |", "|---|---|---|"]
    for row in rows(table, ("error", "parser", "terminal")):
        lines.append(f"| {markdown_message(row)} | {exit_text(row)} | {markdown_when(row)} |")
    return lines


def warning_prefix(row):
    return "warning: line LINE: " if row.get("line", True) else "warning: "


def markdown_warnings(table):
    lines = ["| Warning on standard error | When |", "|---|---|"]
    for row in rows(table, ("warning",)):
        text = warning_prefix(row) + "".join(fill(row, lambda name: name, lambda text: text))
        lines.append(f"| `{table_cell(text)}` | {markdown_when(row)} |")
    return lines


# -- Manual page -------------------------------------------------------------


def roff_option_name(option):
    return r"\-\-" + option["name"].replace("-", r"\-")


def roff_synopsis(table):
    lines = [".B " + table["program"]]
    for option in table.get("option", []):
        name = roff_option_name(option)
        if option.get("required"):
            lines.append(".B " + name)
            lines.append(".I " + roff_escape(option["value"]))
        elif "value" in option:
            lines.append(".RB [ " + name)
            lines.append(".IR " + roff_escape(option["value"]) + " ]")
        else:
            lines.append(".RB [ " + name + " ]")
        if option.get("repeatable"):
            lines.append(r"\&...")
    lines += [".PP", ".B " + table["program"], r".BR \-h | \-\-help | \-\-help\-all | \-v | \-\-version"]
    return lines


def roff_default(option):
    if "default-text" in option:
        return roff_inline(sentence(option["default-text"], capital=False))
    if "default" in option:
        return roff_escape(option["default"]) + "."
    return None


def roff_options(table):
    lines = []
    for option in table.get("option", []):
        lines.append(".TP")
        if "value" in option:
            lines.append(".BI " + roff_option_name(option) + ' " ' + roff_escape(option["value"]) + '"')
        else:
            lines.append(".B " + roff_option_name(option))
        lines.append(roff_inline(sentence(help_with_args(option))))
        if option.get("syntax"):
            lines.append(roff_inline(sentence(option["syntax"])))
        if option.get("text"):
            lines += roff_text(option["text"])
        if option.get("required"):
            lines.append("Required.")
        default = roff_default(option)
        if default:
            lines.append("Default: " + default)
    lines += [
        ".TP", r'.BR \-h ", " \-\-help', "Show the options and exit.",
        ".TP", r".B \-\-help\-all", "Show the options, including those of Qt, and exit.",
        ".TP", r'.BR \-v ", " \-\-version', "Print the program name and version and exit.",
    ]
    return lines


def roff_message(row, prefix=""):
    parts = fill(row, lambda name: r"\fI" + roff_escape(name) + r"\fB", roff_escape)
    line = (r"\fB" + roff_escape(prefix) + "".join(parts) + r"\fR").replace(r"\fB\fR", r"\fR")
    return r"\&" + line if line.startswith((".", "'")) else line


def roff_when(row):
    lines = []
    if row.get("stream") == "stdout":
        lines.append(f"On standard output, exit code {row.get('exit', 1)}.")
    if row["kind"] == "terminal":
        lines.append("On standard error, when it is a terminal.")
    if row.get("when"):
        lines += roff_text(row["when"])
    if row.get("reasons"):
        lines.append(roff_inline(row["args"][-1]) + ":")
        for index, reason in enumerate(row["reasons"]):
            end = "." if index == len(row["reasons"]) - 1 else ","
            lines.append(roff_message({"text": reason["text"], "args": reason.get("args", [])}) + end)
    return lines


def roff_messages(table):
    lines = []
    for row in rows(table, ("error", "parser", "terminal")):
        lines += [".TP", roff_message(row)] + roff_when(row)
    return lines


def roff_warnings(table):
    lines = []
    for row in rows(table, ("warning",)):
        lines += [".TP", roff_message(row, warning_prefix(row))] + roff_when(row)
    return lines


# -- Completion --------------------------------------------------------------


def completion(table, indent):
    arms = []  # (names, body lines), in the order of the first option of each
    for option in table.get("option", []):
        if "value" not in option:
            continue
        complete = option.get("complete", "none")
        if complete == "files":
            body = ["_filedir"]
        elif complete == "dirs":
            body = ["_filedir -d"]
        elif complete == "none":
            body = ["# a value is typed: nothing to offer"]
        elif complete == "code":
            body = option["complete-code"].strip("\n").split("\n")
        elif isinstance(complete, list):
            body = ["COMPREPLY=($(compgen -W '" + " ".join(complete) + "' -- \"$cur\"))"]
        else:
            body = ["_filedir " + complete]
        for arm in arms:
            if arm[1] == body:
                arm[0].append("--" + option["name"])
                break
        else:
            arms.append((["--" + option["name"]], body))
    lines = ["case $prev in"]
    for names, body in arms:
        lines.append("    " + " | ".join(names) + ")")
        lines += ["        " + line if line else "" for line in body]
        lines += ["        return", "        ;;"]
    lines += ["    -h | --help | --help-all | -v | --version)", "        return", "        ;;", "esac", "",
              "$split && return", ""]
    words = ["--" + option["name"] for option in table.get("option", [])] + ["--help", "--help-all", "--version"]
    wrapped = []
    line = ""
    for word in words:
        if line and len(line) + 1 + len(word) > 72:
            wrapped.append(line)
            line = word
        else:
            line = word if not line else line + " " + word
    wrapped.append(line)
    first = "COMPREPLY=($(compgen -W '" + wrapped[0]
    if len(wrapped) == 1:
        lines.append(first + "' -- \"$cur\"))")
    else:
        lines.append(first)
        lines += ["    " + part for part in wrapped[1:-1]]
        lines.append("    " + wrapped[-1] + "' -- \"$cur\"))")
    return [(indent + line) if line else "" for line in lines]


# -- C++ ---------------------------------------------------------------------


def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def header_texts(table):
    program = table["program"]
    name = program.capitalize()
    guard = f"{program.upper()}_{program.upper()}TEXTS_H"
    lines = [
        f"// Generated by scripts/generate.py from {SOURCES[program]}: edit that file, not this one.",
        f"#ifndef {guard}",
        f"#define {guard}",
        "",
        "#include <QtGlobal>",
        "",
        f"// {program}'s texts for people, each to be passed through {name}::tr(); the",
        "// QT_TRANSLATE_NOOP marks keep them where translation tools find them.",
        f"namespace {name}Text {{",
        "",
        f"inline constexpr char description[] = QT_TRANSLATE_NOOP({cpp_string(program)}, "
        f"{cpp_string(table['description'])});",
    ]
    for option in table.get("option", []):
        lines.append(f"inline constexpr char {member(option['name'])}Help[] = "
                     f"QT_TRANSLATE_NOOP({cpp_string(program)}, {cpp_string(option['help'])});")
    for message in table.get("message", []):
        if message["kind"] == "parser":
            continue
        lines.append(f"inline constexpr char {message['id']}[] = "
                     f"QT_TRANSLATE_NOOP({cpp_string(program)}, {cpp_string(message['text'])});")
    lines += ["", f"}} // namespace {name}Text", "", "#endif", ""]
    return "\n".join(lines)


def header_options(table):
    program = table["program"]
    name = program.capitalize()
    guard = f"{program.upper()}_{program.upper()}OPTIONLIST_H"
    options = table.get("option", [])
    lines = [
        f"// Generated by scripts/generate.py from {SOURCES[program]}: edit that file, not this one.",
        f"// Included by {program}'s options.h, which brings in first the constants the",
        "// help texts name.",
        f"#ifndef {guard}",
        f"#define {guard}",
        "",
        '#include "messages.h"',
        "",
        "#include <QCommandLineOption>",
        "#include <QCommandLineParser>",
        "#include <QString>",
        "",
        f"// {program}'s options, in the order of the help text.",
        "struct OptionList",
        "{",
    ]
    lines += [f"    QCommandLineOption {member(option['name'])};" for option in options]
    lines += [
        "};",
        "",
        "// The options with their names, value names, descriptions and defaults.",
        "inline OptionList declareOptions()",
        "{",
        "    return {",
    ]
    for option in options:
        description = f"{name}::tr({name}Text::{member(option['name'])}Help)"
        for arg in option.get("help-args", []):
            description += f".arg({arg['code']})"
        fields = [f"QStringLiteral({cpp_string(option['name'])})", description]
        if "value" in option:
            fields.append(f"QStringLiteral({cpp_string(option['value'])})")
        if "default" in option:
            fields.append(f"QStringLiteral({cpp_string(option['default'])})")
        lines.append("        {" + ", ".join(fields) + "},")
    lines += [
        "    };",
        "}",
        "",
        "// Adds the options to parser, in the order of the help text.",
        "inline void addOptions(QCommandLineParser *parser, const OptionList &options)",
        "{",
        "    for (const QCommandLineOption &option : {" + ", ".join(f"options.{member(o['name'])}" for o in options)
        + "})",
        "        parser->addOption(option);",
        "}",
        "",
        "#endif",
        "",
    ]
    return "\n".join(lines)


# -- Marked sections ---------------------------------------------------------

MARKERS = {
    # file kind: the start and end of a marked section
    "markdown": (re.compile(r"^<!-- generated: (\w+) (\w+) -->$"), "<!-- end generated -->"),
    "roff": (re.compile(r'^\.\\" generated: (\w+) (\w+)$'), '.\\" end generated'),
    "shell": (re.compile(r"^(\s*)# generated: (\w+) (\w+)$"), "# end generated"),
}


def file_kind(path):
    if path.endswith(".md"):
        return "markdown"
    if re.search(r"\.\d$", path):
        return "roff"
    return "shell"


def section(kind, program, what, indent, tables):
    table = tables[program]
    makers = {
        ("markdown", "synopsis"): markdown_synopsis,
        ("markdown", "options"): markdown_options,
        ("markdown", "messages"): markdown_messages,
        ("markdown", "warnings"): markdown_warnings,
        ("roff", "synopsis"): roff_synopsis,
        ("roff", "options"): roff_options,
        ("roff", "diagnostics"): roff_messages,
        ("roff", "warnings"): roff_warnings,
    }
    if kind == "shell" and what == "completion":
        return completion(table, indent)
    if (kind, what) not in makers:
        raise Failure(f"no {what} section for a {kind} file")
    lines = makers[(kind, what)](table)
    return [""] + lines + [""] if kind == "markdown" else lines


def regenerate(path, tables):
    kind = file_kind(path)
    start, end = MARKERS[kind]
    with open(os.path.join(ROOT, path), encoding="utf-8") as file:
        lines = file.read().split("\n")
    out = []
    index = 0
    found = 0
    while index < len(lines):
        line = lines[index]
        out.append(line)
        index += 1
        match = start.match(line)
        if not match:
            continue
        groups = match.groups()
        indent, program, what = (groups if kind == "shell" else ("",) + groups)
        if program not in tables:
            raise Failure(f"{path}: a section of {program}, which has no table")
        while index < len(lines) and lines[index].strip() != end:
            index += 1
        if index == len(lines):
            raise Failure(f"{path}: the section {program} {what} has no end line")
        out += section(kind, program, what, indent, tables)
        found += 1
    if not found:
        raise Failure(f"{path}: no marked section")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--into", metavar="DIR", help="write the files under DIR instead of in place")
    parser.add_argument("--headers", nargs=2, metavar=("TOML", "DIR"), help="write the C++ tables of one program")
    arguments = parser.parse_args()
    try:
        if arguments.headers:
            toml, folder = arguments.headers
            program = os.path.splitext(os.path.basename(toml))[0]
            if program not in SOURCES:
                raise Failure(f"{toml} is no program's table")
            table = load(program)
            os.makedirs(folder, exist_ok=True)
            for name, text in ((f"{program}texts.h", header_texts(table)),
                               (f"{program}optionlist.h", header_options(table))):
                write_if_changed(os.path.join(folder, name), text)
            return 0
        tables = {program: load(program) for program in SOURCES}
        for path in DOCUMENTS:
            text = regenerate(path, tables)
            target = os.path.join(arguments.into or ROOT, path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            write_if_changed(target, text)
            print(path)
        return 0
    except (Failure, OSError, tomllib.TOMLDecodeError) as error:
        print(f"generate.py: {error}", file=sys.stderr)
        return 1


def write_if_changed(path, text):
    """Writes text to path unless it holds it already, so that a build does
    not recompile what did not change."""
    try:
        with open(path, encoding="utf-8", newline="") as file:
            if file.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8", newline="") as file:
        file.write(text)


if __name__ == "__main__":
    sys.exit(main())
