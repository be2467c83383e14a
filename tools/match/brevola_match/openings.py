"""Start positions: the tool's own list, EPD files and PGN files.

Every reader returns [(label, startfen, moves)]: `label` names the opening in
messages and in the PGN ("line 7", "game 3"), `moves` are in long algebraic
form."""

import os
import random
import re

from .board import START_FEN, Board
from .referee import GameState


def read_list(text):
    """Lines of moves from the start (`e2e4 e7e5`) or `fen <FEN> [moves ...]`;
    text after '#' is a comment."""
    out = []
    for no, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        if line.startswith("fen "):
            fen, _, mv = line[4:].partition(" moves ")
            out.append(("line %d" % no, fen.strip(), mv.split()))
        else:
            out.append(("line %d" % no, START_FEN, line.split()))
    return out


def read_epd(text):
    """One position a line: the four FEN fields, then the opcodes, which are
    ignored; halfmove and fullmove numbers right after the fields are kept."""
    out = []
    for no, raw in enumerate(text.splitlines(), 1):
        w = raw.split()
        if not w or w[0].startswith("#"):
            continue
        if len(w) < 4:
            raise ValueError("line %d: not an EPD record" % no)
        counters = w[4:6] if len(w) >= 6 and w[4].isdigit() and w[5].rstrip(";").isdigit() else ["0", "1"]
        out.append(("line %d" % no, " ".join(w[:4] + [counters[0], counters[1].rstrip(";")]), []))
    return out


PGN_TOKEN = re.compile(r'\[\s*(\w+)\s+"((?:[^"\\]|\\.)*)"\s*\]'  # tag pair
                       r'|\{[^}]*\}|;[^\n]*'                    # comments
                       r'|[()]|\$\d+'                           # variations, NAGs
                       r'|[^\s{}()\[\];]+')                     # moves, numbers, results
RESULTS = ("1-0", "0-1", "1/2-1/2", "*")


def pgn_start(tags):
    return tags["FEN"] if "FEN" in tags and tags.get("SetUp") != "0" else START_FEN


def read_pgn(text):
    """The main line of each game, from the FEN tag's position when there is
    one; comments, variations, NAGs and annotations are skipped."""
    text = "\n".join(l for l in text.splitlines() if not l.startswith("%"))
    games = []
    cur = None  # the game being read: tags, moves, board
    depth = 0

    def close():
        nonlocal cur
        if cur is not None:
            games.append(("game %d" % (len(games) + 1), pgn_start(cur["tags"]), cur["moves"]))
        cur = None

    for m in PGN_TOKEN.finditer(text):
        tok = m.group(0)
        if m.group(1):  # a tag pair; after moves it starts the next game
            if cur is not None and cur["moves"]:
                close()
            cur = cur or {"tags": {}, "moves": [], "board": None}
            cur["tags"][m.group(1)] = m.group(2).replace('\\"', '"').replace("\\\\", "\\")
            continue
        if tok in "()":
            depth = depth + 1 if tok == "(" else max(0, depth - 1)
            continue
        if depth or tok[0] in "{;$":
            continue
        cur = cur or {"tags": {}, "moves": [], "board": None}
        if tok in RESULTS:
            close()
            continue
        tok = re.sub(r"^\d+\.+", "", tok)
        if not tok or tok.isdigit() or tok == "e.p.":
            continue
        if cur["board"] is None:
            cur["board"] = Board(pgn_start(cur["tags"]))
        try:
            mv = cur["board"].parse_san(tok)
        except ValueError as e:
            raise ValueError("game %d, ply %d: %s" % (len(games) + 1, len(cur["moves"]) + 1, e))
        cur["moves"].append(Board.uci(mv))
        cur["board"].push(mv)
    close()
    return games


def load_openings(path):
    """The openings of a file: `.epd` and `.pgn` by their name, else the tool's own list."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    ext = os.path.splitext(path)[1].lower()
    try:
        return (read_epd if ext == ".epd" else read_pgn if ext == ".pgn" else read_list)(text)
    except ValueError as e:
        raise ValueError("%s: %s" % (path, e))


def opening_order(count, order, seed):
    """The sequence of opening indices: as in the file, or shuffled by `seed`."""
    idx = list(range(count))
    if order == "random":
        random.Random(seed).shuffle(idx)
    return idx


def verify_openings(openings, referee):
    """Errors for openings the referee does not accept; empty when all are fine."""
    errors = []
    for label, fen, moves in openings:
        w = fen.split()
        if len(w) != 6 or w[0].count("/") != 7 or w[0].count("K") != 1 or w[0].count("k") != 1:
            errors.append("%s: malformed FEN" % label)
            continue
        g = GameState(referee, fen)
        if not g.legal:
            errors.append("%s: the start position has no legal move" % label)
            continue
        for m in moves:
            if m not in g.legal:
                errors.append("%s: illegal move %s" % (label, m))
                break
            g.push(m)
        else:
            if g.status():
                errors.append("%s: the game is already over (%s)" % (label, g.status()[1]))
    return errors
