-- The high-score list and the ids of tokens that have listed.
CREATE TABLE entries (
    id        INTEGER PRIMARY KEY AUTOINCREMENT,
    name      TEXT    NOT NULL CHECK (length(name) BETWEEN 1 AND 24),
    streak    INTEGER NOT NULL CHECK (streak BETWEEN 1 AND 4681),
    listed_at TEXT    NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now')),
    hidden    INTEGER NOT NULL DEFAULT 0 CHECK (hidden IN (0, 1))
);
CREATE INDEX entries_rank ON entries (hidden, streak DESC, id);

CREATE TABLE used_tokens (
    token_id TEXT    PRIMARY KEY,
    used_at  INTEGER NOT NULL DEFAULT (CAST(strftime('%s', 'now') AS INTEGER))
);
