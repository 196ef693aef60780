-- A post's text for search is no longer stored when it is its markup with the tags taken out
-- (most posts): `text_derived` = 1 says the text is tovalin_text_between_tags(markup) and
-- `text` is empty; 0 says `text` holds it. New rows are derived until indexed; the indexer keeps
-- the text of a post whose text differs.
ALTER TABLE post ADD COLUMN text_derived INTEGER NOT NULL DEFAULT 1;

-- The search table reads each post's text through this view, so its content is what it indexed.
CREATE VIEW post_text(id, text) AS
    SELECT id, CASE WHEN text_derived THEN tovalin_text_between_tags(markup) ELSE text END
    FROM post;

-- Built again over the view: every post waits to be indexed once more, and as it is, a post whose
-- text is derived gives its stored copy up.
DROP TRIGGER post_search_delete;
DROP TABLE post_search;
CREATE VIRTUAL TABLE post_search USING fts5(
    text, content='post_text', content_rowid='id', tokenize='trigram', detail='none');
UPDATE search_index SET indexed_through = 0;

CREATE TRIGGER post_search_delete AFTER DELETE ON post BEGIN
    INSERT INTO post_search(post_search, rowid, text)
        SELECT 'delete', old.id,
               CASE WHEN old.text_derived THEN tovalin_text_between_tags(old.markup)
                    ELSE old.text END
        FROM search_index WHERE old.id <= indexed_through;
    UPDATE search_index SET indexed_through = (SELECT coalesce(max(id), 0) FROM post)
        WHERE indexed_through > (SELECT coalesce(max(id), 0) FROM post);
END;
