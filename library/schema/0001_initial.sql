-- The first schema of the reading library. Times are seconds since 1970 (UTC).

-- One row per topic; `url` is the address its first page was reached at, after redirects.
CREATE TABLE topic (
    id INTEGER PRIMARY KEY,
    url TEXT NOT NULL UNIQUE,
    title TEXT NOT NULL DEFAULT '',
    starter_name TEXT NOT NULL DEFAULT '',
    starter_url TEXT NOT NULL DEFAULT '',
    -- The reader's position: 0 is the opening post.
    position INTEGER NOT NULL DEFAULT 0,
    followed INTEGER NOT NULL DEFAULT 0,
    read_at INTEGER,
    fetched_at INTEGER,
    -- Posts a refresh added that the reader has not seen yet.
    new_posts INTEGER NOT NULL DEFAULT 0
);

-- Every address typed for a topic, and the topic's own, name it.
CREATE TABLE alias (
    url TEXT PRIMARY KEY,
    topic_id INTEGER NOT NULL REFERENCES topic(id) ON DELETE CASCADE
) WITHOUT ROWID;
CREATE INDEX alias_topic ON alias(topic_id);

-- The topic's pages in order: number 0 is the first page.
CREATE TABLE page (
    topic_id INTEGER NOT NULL REFERENCES topic(id) ON DELETE CASCADE,
    number INTEGER NOT NULL,
    url TEXT NOT NULL,
    next_url TEXT NOT NULL DEFAULT '',
    posts INTEGER NOT NULL DEFAULT 0,
    fetched_at INTEGER NOT NULL,
    PRIMARY KEY (topic_id, number)
) WITHOUT ROWID;

-- The opening post (page -1, index 0) and the starter's posts, each at its page and its place
-- on that page; `text` is what a reader sees of the markup, for search.
CREATE TABLE post (
    id INTEGER PRIMARY KEY,
    topic_id INTEGER NOT NULL REFERENCES topic(id) ON DELETE CASCADE,
    page INTEGER NOT NULL,
    idx INTEGER NOT NULL,
    markup TEXT NOT NULL,
    text TEXT NOT NULL,
    UNIQUE (topic_id, page, idx)
);

-- Search over the posts' text. Trigrams find any run of three or more characters, Chinese
-- included; the text itself stays in `post`.
CREATE VIRTUAL TABLE post_search USING fts5(
    text, content='post', content_rowid='id', tokenize='trigram', detail='none');
CREATE TRIGGER post_search_insert AFTER INSERT ON post BEGIN
    INSERT INTO post_search(rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER post_search_delete AFTER DELETE ON post BEGIN
    INSERT INTO post_search(post_search, rowid, text) VALUES ('delete', old.id, old.text);
END;

-- A site that asked to be left alone (429, 503) until then.
CREATE TABLE site_pause (
    site TEXT PRIMARY KEY,
    until_at INTEGER NOT NULL
) WITHOUT ROWID;

-- Settings of the library itself: the size limit.
CREATE TABLE setting (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
) WITHOUT ROWID;
