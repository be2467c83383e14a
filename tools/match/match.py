#!/usr/bin/env python3
"""Play matches between two chess engines (UCI or xboard) under a referee.

The command of the package brevola_match (next to this file); see docs/match-tool.md
for the options."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from brevola_match.cli import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
