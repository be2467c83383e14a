"""The match tool: two engines play under a Stockfish referee (tools/match/match.py
is the command).

Modules: processes (child processes, transcript), engines (UCI and xboard
players, time control), referee (positions, legality, game ends), board (the
SAN reader's own board), openings (list, EPD and PGN readers, order), game
(one game), stats (W/D/L and pair statistics, SPRT), pgn, state (resume),
runner (the match), selfcheck and cli."""
