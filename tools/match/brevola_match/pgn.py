"""PGN output: one game's text and the file the games are appended to."""

import os
import threading

PGN_NOTE = ("% Moves are in long algebraic (UCI) form: from-square, to-square, promotion letter;\n"
            "% castling is the king's move (e1g1).\n\n")


class PgnWriter:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        if path and (not os.path.exists(path) or os.path.getsize(path) == 0):
            with open(path, "w", encoding="utf-8") as f:
                f.write(PGN_NOTE)

    def write(self, text):
        if not self.path:
            return
        with self.lock:
            with open(self.path, "a", encoding="utf-8") as f:
                f.write(text)
                f.flush()


def pgn_game(tags, startfen, moves, comments, book_plies, result, end_comment):
    out = []
    for k, v in tags:
        out.append('[%s "%s"]' % (k, str(v).replace("\\", "\\\\").replace('"', '\\"')))
    out.append("")
    words = []
    w = startfen.split()
    white = w[1] == "w"
    num = int(w[5]) if len(w) > 5 and w[5].isdigit() else 1
    for i, m in enumerate(moves):
        if white:
            words.append("%d." % num)
        elif i == 0:
            words.append("%d..." % num)
        words.append(m)
        if i == book_plies - 1:
            words.append("{book}")
        elif comments[i]:
            words.append("{%s}" % comments[i])
        if not white:
            num += 1
        white = not white
    words.append("{%s}" % end_comment)
    words.append(result)
    line = ""
    body = []
    for wd in words:
        if line and len(line) + 1 + len(wd) > 79:
            body.append(line)
            line = wd
        else:
            line = (line + " " + wd) if line else wd
    body.append(line)
    return "\n".join(out + body) + "\n\n"


