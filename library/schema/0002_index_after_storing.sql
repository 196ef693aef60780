-- Posts are stored as a load goes and indexed for search afterwards, many at a time: storing a
-- page then costs a few row writes, and the index is built in large pieces (a page's worth of
-- posts at a time made many small index segments, each repeating its trigrams). `text` stays
-- empty until the post is indexed; `post_unindexed` lists the posts still waiting.
CREATE TABLE post_unindexed (
    id INTEGER PRIMARY KEY
);
DROP TRIGGER post_search_insert;
DROP TRIGGER post_search_delete;
CREATE TRIGGER post_unindexed_insert AFTER INSERT ON post BEGIN
    INSERT INTO post_unindexed(id) VALUES (new.id);
END;
-- Only a post the index holds is taken out of it, with the very text it was indexed with.
CREATE TRIGGER post_search_delete AFTER DELETE ON post BEGIN
    INSERT INTO post_search(post_search, rowid, text)
        SELECT 'delete', old.id, old.text
        WHERE NOT EXISTS (SELECT 1 FROM post_unindexed WHERE id = old.id);
    DELETE FROM post_unindexed WHERE id = old.id;
END;
