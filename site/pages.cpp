/*
 * Builds each HTML page of the site as a string, along with the one style sheet they all link to.
 * Most pages hand a title and a finished body to layout, which wraps them in the shared head,
 * header, navigation and footer. The ad page is the exception: it builds its own bare document to
 * fit the game's small pane. Text that arrives from outside the code (names, words, definitions,
 * problem messages, the version) goes through escapeHtml from the rules module before it enters
 * the markup, while the fixed bodies are literal HTML. No function keeps state between calls, so
 * the pages can be built in any order.
 */
#include "pages.h"

#include "rules.h"

#include <algorithm>

#ifndef QEX_SITE_VERSION
// Builds that do not define the version at compile time show this text on the about page, escaped
// like any other text.
#define QEX_SITE_VERSION "unknown"
#endif

namespace qex::site::pages {

namespace {

// Inserted as it stands into every page that layout builds. The ad page does not use layout, so
// this navigation never appears there.
const char *const kNav = R"(<nav><a href="/">Home</a> <a href="/hHowToPlay.asp">How to play</a> <a href="/hWhatIsQEX.asp">What is the QEX?</a> <a href="/hGetScoreList.asp">High scores</a> <a href="/hDetails.asp">About</a></nav>
)";

// The title is escaped and written twice: once in the browser's title with the site name appended,
// and once as the page's h1. The body in main is appended unescaped, so each caller must escape
// any outside text inside it before calling.
std::string layout(const std::string &title, const std::string &main)
{
    std::string page;
    // The extra 1024 bytes cover the fixed head, navigation and footer so the appends below rarely
    // reallocate. It is only a capacity hint, and a longer page still builds correctly.
    page.reserve(main.size() + 1024);
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    page += escapeHtml(title);
    page += " - QEX Hangman</title>\n<link rel=\"stylesheet\" href=\"/site.css\">\n</head>\n<body>\n"
            "<header><p class=\"brand\"><a href=\"/\">QEX Hangman</a></p>\n";
    page += kNav;
    page += "</header>\n<main>\n<h1>";
    page += escapeHtml(title);
    page += "</h1>\n";
    // The caller's markup lands after the h1 and inside the main element, which the style sheet
    // draws as the grey panel.
    page += main;
    page += "</main>\n<footer><p>QEX Hangman is free software under the GNU General Public License, "
            "version 3 or later. This site keeps no cookies and runs no scripts.</p></footer>\n</body>\n</html>\n";
    return page;
}

} // namespace

// The rules under html.ad, body.ad and the .ad classes take effect only on the ad page, whose html
// and body elements carry the ad class. Every other rule shapes the normal layout. The media query
// at the end stops the screenshot floating on narrow screens.
std::string styleSheet()
{
    // The game's colours: the sky blue of its windows, the grey of its panels, dark text.
    return R"(html { background: #99ccff; color: #000; }
body { margin: 0 auto; max-width: 46em; padding: 0 1em 2em; font: 16px/1.5 "DejaVu Sans", "Liberation Sans", sans-serif; }
header { padding: 0.8em 0 0.4em; }
.brand { margin: 0; font-weight: bold; font-size: 1.4em; }
.brand a { color: #000; text-decoration: none; }
nav a { display: inline-block; margin: 0.2em 0.8em 0.2em 0; color: #00305f; }
main { background: #e5e4e4; border: 2px solid #404040; border-radius: 6px; padding: 0.5em 1.4em 1.2em; }
h1 { font-family: Georgia, "DejaVu Serif", serif; font-size: 1.7em; margin: 0.4em 0; }
h2 { font-size: 1.15em; margin: 1.2em 0 0.3em; }
a { color: #00305f; }
img { max-width: 100%; height: auto; border: 1px solid #404040; }
.shot { float: right; margin: 0 0 1em 1.2em; width: 197px; }
code, pre { background: #fff; padding: 0 0.25em; }
pre { padding: 0.5em; overflow-x: auto; }
table.scores { border-collapse: collapse; width: 100%; background: #fff; }
.scores th, .scores td { border: 1px solid #999; padding: 0.2em 0.6em; text-align: left; }
.scores td.n { text-align: right; font-variant-numeric: tabular-nums; }
.scores tr.new { background: #ffe680; font-weight: bold; }
.streak { font-size: 1.3em; font-weight: bold; color: #404040; }
form p { margin: 0.6em 0; }
input[type=text] { font: inherit; padding: 0.2em; width: 16em; max-width: 100%; }
button { font: inherit; padding: 0.2em 1em; }
.problem { background: #fff; border-left: 6px solid #b00020; padding: 0.4em 0.8em; }
.note { font-size: 0.9em; color: #404040; }
footer { font-size: 0.85em; color: #404040; margin-top: 1em; }
html.ad { background: #fff; }
body.ad { margin: 0; max-width: none; padding: 0; font-size: 13px; line-height: 1.3; }
.ad .card { position: absolute; left: 2px; top: 4px; width: 392px; height: 95px; box-sizing: border-box;
  padding: 3px 8px 4px; overflow: hidden; display: flex; flex-direction: column; }
.ad p { margin: 0; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.ad .label { color: #404040; font-size: 11px; }
.ad .word { font: bold 17px/1.25 Georgia, "DejaVu Serif", serif; }
.ad .definition { white-space: normal; display: -webkit-box; -webkit-box-orient: vertical; -webkit-line-clamp: 2; }
.ad .more { font-size: 11px; margin-top: auto; }
@media (max-width: 34em) { .shot { float: none; display: block; margin: 0 auto 1em; } }
)";
}

// The body is fixed text. Its screenshot carries the shot class, so it floats right beside the
// text and, below 34em, sits centred above it.
std::string home()
{
    return layout("A hangman game for advanced English vocabulary", R"(<img class="shot" src="/docs/main-midround.png" width="394" height="558" alt="The game's window in the middle of a round: the climber, the missed letters, the word with some letters found, the score and the definition at the foot">
<p>QEX Hangman hides a word or short phrase from the advanced English vocabulary of the QEX
and shows you its definition as the clue. Guess it letter by letter, or all at once.
Eight wrong guesses complete the figure on the rope and the round is lost.</p>
<p>Your score is your streak: the number of rounds you have won in a row. A single lost round
sets it back to nothing, so every definition counts. When you are proud of a streak, the game
can send it to the <a href="/hGetScoreList.asp">list of high scores</a> on this site.</p>
<p>There are nearly five thousand entries, each with a definition written for the game, so a
session of a few rounds is a quick and honest check of how well you know the harder end of the
language.</p>
<h2>Install it</h2>
<p>QEX Hangman runs on Linux desktops. On Debian 12, from a copy of its source code:</p>
<pre>scripts/play.sh</pre>
<p>That one command installs what is missing, builds the game and starts it. A Debian
package can be built from the same source; its README explains how.</p>
<p>The game is free software: you may share it and change it under the GNU General Public
License, version 3 or later.</p>
)");
}

// The only part that changes is the version, joined into the middle. Wrapping the first literal in
// std::string makes the + operators build one string from the three pieces.
std::string about()
{
    return layout("About QEX Hangman", std::string(R"(<dl>
<dt>Version</dt><dd>)") + escapeHtml(QEX_SITE_VERSION) + R"(</dd>
<dt>Licence</dt><dd>GNU General Public License, version 3 or any later version. You may run,
study, share and change the game.</dd>
<dt>Credits</dt><dd>Written by the QEX Hangman maintainers: the program, the word list with a
definition written for each of its entries, and the artwork, all drawn and written for this
game.</dd>
</dl>
<h2>What it stores about you</h2>
<p>Nothing, unless you choose to put your name on the high-score list. Then the list keeps the
name you typed, your streak and the date, and shows them to everyone. The game sends only your
score; this site sets no cookies and uses no trackers.</p>
<h2>What its logs keep</h2>
<p>The server writes one line for each request it answers: the time, the kind of request and
the address of the page asked for, the status of the answer, its size and how long it took,
and the network address the request came from. When something goes wrong on our side, the line
also says why. The name you type and the rest of the form are never written to the logs. The
logs are kept only as long as the server's system journal keeps them, and are read only to keep
the site running and to undo abuse of the list.</p>
)");
}

// The body is fixed help text. Nothing in it is drawn from the game or from the request, so
// nothing in it needs escaping.
std::string howToPlay()
{
    return layout("How to play", R"(<ol>
<li>Read the definition at the foot of the window. The underlines stand for the letters of the
hidden word; a gap between them is the blank between two words of a phrase.</li>
<li>Type a letter in <b>Guess a Letter</b> and press Enter twice (the first moves to
<b>Go</b>, the second plays it), or click <b>Go</b>. Each place the letter stands in the word is
filled in. A letter that is not in the word joins <b>Missed Letters</b> and adds two parts to the
climber on the rope.</li>
<li>Think you know it? Type the whole word in <b>Guess Word</b> and press Enter. A wrong word
costs as much as a wrong letter. A blank counts as a letter, so type a phrase with its
blanks.</li>
<li>Eight misses lose the round. Win rounds one after another to raise your score.
<b>Game &gt; Get New Word</b> gives you a fresh word whenever you like.</li>
</ol>
<h2>Without a mouse</h2>
<p>Every part of the game works from the keyboard: Tab moves through the window, F10 opens
the <b>Game</b> menu, and on the result dialogs Escape closes the dialog. With a screen reader,
each play, each new word and each result is spoken.</p>
<h2>Getting on the list</h2>
<p>After a round, <b>Submit your score</b> opens this site with your streak. Type a name and it
takes its place on the <a href="/hGetScoreList.asp">high-score list</a>.</p>
)");
}

std::string whatIsQex()
{
    return layout("What is the QEX?", R"(<p>The QEX is a test of advanced English vocabulary: words that
careful readers meet in serious writing, but that rarely come up in everyday talk. It asks
whether you know what such words mean and can recognize them from a short definition.</p>
<p>QEX Hangman drills exactly that. Every round starts from a definition, and you rebuild the word
it describes one letter at a time. Words you half know become words you know; words you did not
know at all become familiar after a round or two.</p>
<p>The game is a way to practice, not a test in itself: it keeps no record of your answers and
gives no grade beyond your streak.</p>
)");
}

// The same fixed text serves every unknown address, and the address that was asked for is not
// echoed back into the page.
std::string notFound()
{
    return layout("Page not found", R"(<p>There is no page at this address. It may have been mistyped,
or it may never have existed.</p>
<p>Try the <a href="/">home page</a> or the <a href="/hGetScoreList.asp">high-score list</a>.</p>
)");
}

// The message is escaped as plain text, so it cannot carry markup. The title is escaped by layout.
// Every problem page ends with links back to the home page and the high-score list.
std::string problem(const std::string &title, const std::string &words)
{
    return layout(title, "<p class=\"problem\">" + escapeHtml(words)
                             + "</p>\n<p><a href=\"/\">Home page</a> · <a href=\"/hGetScoreList.asp\">High scores</a></p>\n");
}

// Rows appear in the order given, and the rank is simply the position counted from 1. The caller
// must therefore pass the entries already sorted. Equal streaks still get distinct ranks: two
// streaks of 9 in third and fourth place show as 3 and 4.
std::string scoreList(const std::vector<Entry> &entries, std::optional<std::int64_t> marked)
{
    std::string main;
    // A capacity hint only: about 160 bytes per row plus 512 for the text around the table.
    main.reserve(entries.size() * 160 + 512);
    if (entries.empty()) {
        main += "<p>Nobody is on the list yet. Win a few rounds in a row and be the first.</p>\n";
    } else {
        // The introduction quotes kListSize, so the figure shown follows the constant in the rules
        // header.
        main += "<p>The best " + std::to_string(kListSize)
            + " streaks of rounds won in a row. Equal streaks are ranked by who got there first.</p>\n"
              "<table class=\"scores\">\n<thead><tr><th scope=\"col\">Rank</th><th scope=\"col\">Name</th>"
              "<th scope=\"col\">Streak</th><th scope=\"col\">Date</th></tr></thead>\n<tbody>\n";
        int rank = 0;
        for (const Entry &e : entries) {
            ++rank;
            // Only a row whose id equals the marked value is highlighted. Without a marked value,
            // no row is.
            const bool isNew = marked && *marked == e.id;
            // The id "new" lets a link ending in #new scroll straight to the highlighted row.
            main += isNew ? "<tr class=\"new\" id=\"new\">" : "<tr>";
            main += "<td class=\"n\">";
            main += std::to_string(rank);
            main += "</td><td>";
            main += escapeHtml(e.name);
            if (isNew)
                main += " <em>(new)</em>";
            main += "</td><td class=\"n\">";
            main += std::to_string(e.streak);
            main += "</td><td>";
            // Only the first ten characters of listedAt are shown. A shorter string is shown
            // whole, because substr stops at the end.
            main += escapeHtml(e.listedAt.substr(0, 10));
            main += "</td></tr>\n";
        }
        main += "</tbody>\n</table>\n";
    }
    // A marked id that matches no shown row gets this note instead of a highlight. If there is no
    // marked id, the note is skipped, even when the list is empty.
    if (marked && std::none_of(entries.begin(), entries.end(), [&](const Entry &e) { return e.id == *marked; }))
        main += "<p class=\"note\">Your entry is recorded, but the list shows only the best "
            + std::to_string(kListSize) + " streaks.</p>\n";
    main += "<p class=\"note\">Names are as their players typed them.</p>\n";
    return layout("High scores", main);
}

// A score of 0 returns early with an explanation and no form, so code, token, problem and
// typedName go unused. For 1 or more, the page shows the streak, any problem, and a form that
// posts the code and token back in hidden fields together with the name.
std::string scorePage(int score, const std::string &code, const std::string &token, const std::string &problem,
                      const std::string &typedName)
{
    std::string main;
    if (score == 0) {
        main += R"(<p class="streak">No streak yet</p>
<p>The list is for streaks: rounds won one after another. Win a round and your score becomes 1;
keep winning and it climbs, but one lost round sets it back to 0.</p>
<p>When you have a streak you are pleased with, choose <b>Submit your score</b> on the dialog at
the end of a round, or <b>Game &gt; View Your Ranking</b>, and this page will offer to put your name
on the <a href="/hGetScoreList.asp">high-score list</a>.</p>
)";
        return layout("Your score", main);
    }
    // Score 1 reads "A streak of 1 win in a row"; score 3 reads "A streak of 3 wins in a row".
    main += "<p class=\"streak\">A streak of " + std::to_string(score) + (score == 1 ? " win" : " wins")
        + " in a row</p>\n";
    // Problem is empty the first time the page is shown. After a refused name it holds the
    // message, which appears just above the form.
    if (!problem.empty())
        main += "<p class=\"problem\">" + escapeHtml(problem) + "</p>\n";
    // Code, token and the typed name are escaped so that a quote inside them cannot end the value
    // attribute early. The maxlength of 24 matches the limit in the note below and in describe's
    // TooLong message.
    main += R"(<form method="post" action="/hGetScore.asp">
<input type="hidden" name="score" value=")" + escapeHtml(code) + R"(">
<input type="hidden" name="token" value=")" + escapeHtml(token) + R"(">
<p><label for="name">Your name for the list</label><br>
<input type="text" id="name" name="name" required maxlength="24" autocomplete="nickname" value=")"
        + escapeHtml(typedName) + R"("></p>
<p><button type="submit">Put my name on the list</button></p>
</form>
<p class="note">Up to 24 characters: letters of any alphabet, digits, blanks and . - ' _
The name is shown to everyone, with your streak and today's date. This form lists once.</p>
<p class="note">A word of honesty: the code that the game sends with your score protects against
a mistyped address, not against a made-up score. Anyone who knows how it is built could invent
one, so take the list in the spirit of a friendly game.</p>
)";
    return layout("Your score", main);
}

// Builds a complete document without layout, so there is no header, navigation or footer. Its html
// and body carry the ad class, so only the .ad rules and the shared base rules shape it.
std::string adPage(const std::string &word, const std::string &definition)
{
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\" class=\"ad\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>Word of the day - QEX Hangman</title>\n"
                       "<link rel=\"stylesheet\" href=\"/site.css\">\n</head>\n<body class=\"ad\">\n";
    // The game's pane shows only 392 x 95 px of its 413 x 118 px browser, from (2, 4): the
    // card fills that part and no more, and cuts a long word or definition short rather than
    // scroll. The link is for the player's own browser: the pane is too small for a page.
    page += "<div class=\"card\">\n<p class=\"label\">Word of the day</p>\n<p class=\"word\">" + escapeHtml(word)
        + "</p>\n";
    // Both the word and the definition are escaped. The style sheet's .definition rule clamps the
    // definition to two lines so the card keeps its fixed height.
    page += "<p class=\"definition\">" + escapeHtml(definition) + "</p>\n";
    page += "<p class=\"more\"><a href=\"/\" target=\"_blank\">QEX Hangman: news and high scores</a></p>\n</div>\n";
    page += "</body>\n</html>\n";
    return page;
}

} // namespace qex::site::pages
