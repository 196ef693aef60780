#pragma once
// Where the window's view gets the pictures of its posts: the library's keeper (stored pictures
// without a request, missing ones fetched with the program's client and the window's waits, then
// kept beside their topic in the library the window reads from).

#include "view/picture_scheme.h"

TPictureFetcher WindowPictureFetcher();
