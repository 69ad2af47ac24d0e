-- The high-score list and the ids of tokens that have listed.
CREATE TABLE entries (
    id        BIGSERIAL PRIMARY KEY,
    name      TEXT      NOT NULL CHECK (char_length(name) BETWEEN 1 AND 24),
    streak    INTEGER   NOT NULL CHECK (streak BETWEEN 1 AND 4681),
    listed_at TIMESTAMP(0) NOT NULL DEFAULT (now() AT TIME ZONE 'UTC'),
    hidden    BOOLEAN   NOT NULL DEFAULT FALSE
);
CREATE INDEX entries_rank ON entries (hidden, streak DESC, id);

CREATE TABLE used_tokens (
    token_id TEXT   PRIMARY KEY,
    used_at  BIGINT NOT NULL DEFAULT (extract(epoch FROM now())::BIGINT)
);
