-- The keys that sign score forms, shared by every instance. One is current (new forms); the
-- others stay until the last form they signed has expired (retire_after, seconds since the
-- epoch). `legacy` marks a secret taken over from an old secret file: forms from before keys
-- had ids were signed with it.
CREATE TABLE signing_keys (
    id           BIGSERIAL PRIMARY KEY,
    secret       TEXT    NOT NULL UNIQUE CHECK (secret ~ '^[0-9a-f]{64}$'),
    current      BOOLEAN NOT NULL DEFAULT FALSE,
    legacy       BOOLEAN NOT NULL DEFAULT FALSE,
    created_at   BIGINT  NOT NULL DEFAULT (extract(epoch FROM now())::BIGINT),
    retire_after BIGINT,
    CHECK (current = (retire_after IS NULL))
);
-- At most one current key, however many instances create one at the same moment.
CREATE UNIQUE INDEX signing_keys_one_current ON signing_keys (current) WHERE current;

-- A used token is kept until its own expiry, read from the token, not from when it was used.
ALTER TABLE used_tokens ADD COLUMN expires BIGINT;
UPDATE used_tokens SET expires = used_at + 86400;
ALTER TABLE used_tokens ALTER COLUMN expires SET NOT NULL;
CREATE INDEX used_tokens_expiry ON used_tokens (expires);
