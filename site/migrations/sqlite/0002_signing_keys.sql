-- The keys that sign score forms. One is current (new forms); the others stay until the last
-- form they signed has expired (retire_after, seconds since the epoch). `legacy` marks a secret
-- taken over from an old secret file: forms from before keys had ids were signed with it.
CREATE TABLE signing_keys (
    id           INTEGER PRIMARY KEY AUTOINCREMENT,
    secret       TEXT    NOT NULL UNIQUE CHECK (length(secret) = 64 AND secret NOT GLOB '*[^0-9a-f]*'),
    current      INTEGER NOT NULL DEFAULT 0 CHECK (current IN (0, 1)),
    legacy       INTEGER NOT NULL DEFAULT 0 CHECK (legacy IN (0, 1)),
    created_at   INTEGER NOT NULL DEFAULT (CAST(strftime('%s', 'now') AS INTEGER)),
    retire_after INTEGER,
    CHECK (current = (retire_after IS NULL))
);
-- At most one current key.
CREATE UNIQUE INDEX signing_keys_one_current ON signing_keys (current) WHERE current = 1;

-- A used token is kept until its own expiry, read from the token, not from when it was used.
ALTER TABLE used_tokens ADD COLUMN expires INTEGER NOT NULL DEFAULT 0;
UPDATE used_tokens SET expires = used_at + 86400;
CREATE INDEX used_tokens_expiry ON used_tokens (expires);
