-- The pictures of stored topics, as the window showed them: kept beside their topic, so a topic
-- read offline shows its pictures, and removed with it (a removal, or the size limit dropping
-- it). `media_type` was taken from the bytes; a picture is never larger than 20 MiB.
CREATE TABLE picture (
    id INTEGER PRIMARY KEY,
    topic_id INTEGER NOT NULL REFERENCES topic(id) ON DELETE CASCADE,
    url TEXT NOT NULL,
    media_type TEXT NOT NULL,
    bytes BLOB NOT NULL CHECK (length(bytes) <= 20971520),
    fetched_at INTEGER NOT NULL,
    UNIQUE (topic_id, url)
);
