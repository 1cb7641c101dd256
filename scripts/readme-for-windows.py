#!/usr/bin/env python3
"""Writes the README.txt of the Windows zip: windows/README-front.txt (written for Windows), then
the sections of README.md that hold for every host, turned from Markdown into plain text: tables
as aligned columns, no backticks or emphasis, lines of at most 78 characters, shell examples in
the Windows form, ASCII only (letters with accents lose them), CR LF line ends, so that cmd's
`type` and Notepad show it as written.

  readme-for-windows.py README.md windows/README-front.txt VERSION OUTPUT
"""
import re
import sys
import textwrap
import unicodedata

# The README.md sections (level 2) that hold on Windows as they stand.
SECTIONS = ["The programs", "Which program do I run?", "What changes in conversion",
            "The run-configuration file"]
WIDTH = 78
# Examples in a POSIX host's own path form, which the Windows programs do not take.
POSIX_FORMS = [(r"or IDENTIFY /srv/oldbbs, ", "")]


def ascii_text(text):
    out = []
    for c in text:
        if ord(c) < 128:
            out.append(c)
            continue
        plain = unicodedata.normalize("NFKD", c).encode("ascii", "ignore").decode()
        out.append(plain if plain else {"\u2013": "-", "\u2014": "--", "\u2019": "'", "\u201c": '"',
                                        "\u201d": '"', "\u2026": "...", "\u20ac": "EUR",
                                        "\u00a3": "GBP"}.get(c, "?"))
    return "".join(out)


def inline(text):
    text = re.sub(r"\*\*(.+?)\*\*", r"\1", text)
    text = re.sub(r"`([^`]*)`", r"\1", text)
    # A DOS path quoted for a Unix shell needs no quotes in cmd or PowerShell.
    text = re.sub(r"'([A-Za-z]?:?\.{0,2}\\[^' ]*)'", r"\1", text)
    return text


def table(rows):
    cells = [[inline(c.strip()) for c in row.strip().strip("|").split("|")] for row in rows
             if not re.match(r"^\|[-| :]+\|$", row.strip())]
    count = max(len(r) for r in cells)
    cells = [r + [""] * (count - len(r)) for r in cells]
    widths = [max(len(r[k]) for r in cells) for k in range(count)]
    if sum(widths) + 2 * (count - 1) <= WIDTH:
        lines = ["  ".join(r[k].ljust(widths[k]) for k in range(count)).rstrip() for r in cells]
        lines.insert(1, "  ".join("-" * widths[k] for k in range(count)))
        return lines
    # Too wide for columns: each row as its first cell, then the others headed by the column names.
    lines = []
    for r in cells[1:]:
        lines.append(r[0])
        for k in range(1, count):
            if r[k]:
                lines.extend(textwrap.wrap(cells[0][k] + ": " + r[k], WIDTH, initial_indent="    ",
                                           subsequent_indent="      "))
        lines.append("")
    return lines


def convert(lines):
    out = []
    paragraph = []
    bullet = None

    def flush():
        nonlocal paragraph, bullet
        if paragraph:
            text = inline(" ".join(p.strip() for p in paragraph))
            if bullet is not None:
                out.extend(textwrap.wrap(text, WIDTH, initial_indent="- ", subsequent_indent="  "))
            else:
                out.extend(textwrap.wrap(text, WIDTH))
        paragraph, bullet = [], None

    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("|"):
            flush()
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(lines[i])
                i += 1
            out.extend(table(rows))
            continue
        heading = re.match(r"^(#+) (.*)", line)
        if heading:
            flush()
            title = inline(heading.group(2))
            out.extend([title, ("-" if len(heading.group(1)) <= 2 else "~") * len(title), ""])
            i += 1
            continue
        if line.startswith("    ") and not paragraph:
            # An example: a shell comment becomes a note in parentheses, on a line of its own
            # before the example when both do not fit on one; a long line is wrapped.
            code = inline(line.rstrip())
            for posix, windows in POSIX_FORMS:
                code = re.sub(posix, windows, code)
            parts = re.split(r"\s+# ", code, maxsplit=1)
            command, note = parts[0], (parts[1] if len(parts) > 1 else "")
            if note:
                joined = command + "    (" + note + ")"
                if len(joined) <= WIDTH:
                    out.append(joined)
                else:
                    out.extend(textwrap.wrap("(" + note + ")", WIDTH, initial_indent="    ",
                                             subsequent_indent="     "))
                    out.append(command)
            elif len(code) > WIDTH:
                indent = len(code) - len(code.lstrip())
                out.extend(textwrap.wrap(code.strip(), WIDTH, initial_indent=" " * indent,
                                         subsequent_indent=" " * (indent + 4)))
            else:
                out.append(code)
            i += 1
            continue
        if not line.strip():
            flush()
            if out and out[-1] != "":
                out.append("")
            i += 1
            continue
        item = re.match(r"^(\s*)[-*] (.*)", line)
        if item:
            flush()
            bullet = True
            paragraph = [item.group(2)]
        elif re.match(r"^\d+\. ", line):
            flush()
            paragraph = [line]
        else:
            paragraph.append(line)
        i += 1
    flush()
    return out


def main():
    readme, front, version, output = sys.argv[1:5]
    text = open(readme, encoding="utf-8").read().split("\n")
    chosen = []
    keep = False
    for line in text:
        if line.startswith("## "):
            keep = line[3:].strip() in SECTIONS
        if keep:
            chosen.append(line.replace("\t", "    "))
    body = open(front, encoding="utf-8").read().replace("@VERSION@", version).rstrip("\n").split("\n")
    body += ["", "", "The rest of this file is the general guide, the same on every system.", "", ""]
    body += convert(chosen)
    while body and body[-1] == "":
        body.pop()
    result = "\r\n".join(ascii_text(line).rstrip() for line in body) + "\r\n"
    with open(output, "w", encoding="ascii", newline="") as f:
        f.write(result)


if __name__ == "__main__":
    main()
