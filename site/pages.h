#pragma once

// The site's pages as HTML5: no scripts, nothing from other hosts, one style sheet.

#include "store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qex::site::pages {

std::string styleSheet();
std::string home();
std::string about();
std::string howToPlay();
std::string whatIsQex();
std::string notFound();

// The list; `marked` is the id of the entry to mark as new.
std::string scoreList(const std::vector<Entry> &entries, std::optional<std::int64_t> marked);

// The score page for a valid code: the form (with `problem` shown above it after a refused
// name, and the name typed kept) for a streak of 1 or more, how to get on the list for 0.
std::string scorePage(int score, const std::string &code, const std::string &token, const std::string &problem = {},
                      const std::string &typedName = {});

// Pages for what went wrong: a title and plain words.
std::string problem(const std::string &title, const std::string &words);

// The ad page: the word of the day with its definition and a link to the home page.
std::string adPage(const std::string &word, const std::string &definition);

} // namespace qex::site::pages
