"""The state file of a resumable run: the settings that decide the games and
the record of every finished game, rewritten atomically after each game."""

import json
import os
import tempfile

FORMAT = 1


class StateError(Exception):
    """The state file cannot be read, or belongs to a different match."""


class StateFile:
    def __init__(self, path, settings):
        self.path = path
        self.settings = json.loads(json.dumps(settings))  # as it reads back
        self.records = []

    def load(self):
        """The records of the games already played (none for a new file);
        StateError when the file's settings differ from this run's."""
        if not os.path.exists(self.path):
            return []
        try:
            with open(self.path, encoding="utf-8") as f:
                data = json.load(f)
            if data.get("format") != FORMAT:
                raise StateError("%s: unknown format" % self.path)
            old, records = data["settings"], data["games"]
        except (OSError, ValueError, KeyError, AttributeError) as e:
            raise StateError("%s: cannot read the state: %s" % (self.path, e))
        differ = sorted(k for k in set(old) | set(self.settings) if old.get(k) != self.settings.get(k))
        if differ:
            raise StateError("%s was written by a match with other settings (%s); "
                             "use another state file" % (self.path, ", ".join(differ)))
        self.records = list(records)
        return self.records

    def add(self, record):
        self.records.append(record)
        self.save()

    def save(self):
        folder = os.path.dirname(os.path.abspath(self.path))
        fd, tmp = tempfile.mkstemp(prefix=".state-", dir=folder)
        try:
            with os.fdopen(fd, "w", encoding="utf-8") as f:
                json.dump({"format": FORMAT, "settings": self.settings, "games": self.records}, f, indent=1)
                f.write("\n")
                f.flush()
                os.fsync(f.fileno())
            os.replace(tmp, self.path)
        except BaseException:
            try:
                os.unlink(tmp)
            except OSError:
                pass
            raise


def stored_seed(path):
    """The seed a state file was written with, or None."""
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)["settings"]["seed"]
    except (OSError, ValueError, KeyError, TypeError):
        return None
