#pragma once
// The text the library keeps of a post for search. What a reader sees of most posts is their
// markup with the tags taken out; for those the text is not stored beside the markup but taken
// from it again when it is needed (the search table's content and removals, a scan for one or
// two characters, a snippet). A post whose text differs (entities, scripts, white space around
// tags, a '>' in an attribute) keeps its text in its row.
//
// The rule is part of the file's format: the search index holds what it gave when a post was
// indexed, and a post leaves the index with what it gives when it is removed. Changing it needs
// a migration that indexes every post again.

#include <sqlite3.h>

#include <string>
#include <string_view>

// The bytes of `markup` outside its tags ('<' up to the next '>'), with runs of white space as
// one space and none at either end.
void AppendTextBetweenTags(std::string_view markup, std::string& out);
std::string TextBetweenTags(std::string_view markup);

// Registers tovalin_text_between_tags(markup) with the connection: the search table's content
// and its removal trigger call it, so every connection to a library needs it. Returns SQLite's
// result code.
int RegisterPostTextFunction(sqlite3* db);
