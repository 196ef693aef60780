-- Posts are stored as a load goes and indexed for search afterwards, many at a time: storing a
-- page then writes its posts and nothing more, and the index grows in large pieces (a page's
-- worth of posts at a time made many small index segments, each repeating its trigrams).
-- `text` stays empty until the post is indexed.

-- Posts up to this id are indexed; those after it wait. New posts always come after it: a post's
-- id is one past the highest id in the table, and when posts at the top are removed this
-- comes down with them.
CREATE TABLE search_index (
    indexed_through INTEGER NOT NULL
);
INSERT INTO search_index(indexed_through) SELECT coalesce(max(id), 0) FROM post;

DROP TRIGGER post_search_insert;
DROP TRIGGER post_search_delete;
-- Only a post the index holds is taken out of it, with the very text it was indexed with.
CREATE TRIGGER post_search_delete AFTER DELETE ON post BEGIN
    INSERT INTO post_search(post_search, rowid, text)
        SELECT 'delete', old.id, old.text FROM search_index WHERE old.id <= indexed_through;
    UPDATE search_index SET indexed_through = (SELECT coalesce(max(id), 0) FROM post)
        WHERE indexed_through > (SELECT coalesce(max(id), 0) FROM post);
END;
