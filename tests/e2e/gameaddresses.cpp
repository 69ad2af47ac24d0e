// Prints the addresses the game opens, built by the game's own code, one "name address" pair
// a line, so that a test outside C++ opens exactly what a player's browser would be handed.
// Arguments are scores; each adds the score page the game opens to submit it ("score:S").
#include "web/pages.h"
#include "web/scorecode.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    using namespace qex;
    QTextStream out(stdout);
    out << "root " << pages::siteRoot() << '\n'
        << "home " << pages::home() << '\n'
        << "about " << pages::aboutGame() << '\n'
        << "howtoplay " << pages::howToPlay() << '\n'
        << "whatis " << pages::whatIsQex() << '\n'
        << "highscores " << pages::highScores() << '\n'
        << "ad " << pages::adPage() << '\n';
    const QStringList scores = app.arguments().mid(1);
    for (const QString &argument : scores) {
        bool ok = false;
        const int score = argument.toInt(&ok);
        const std::optional<QString> code = ok ? scoreCode(score) : std::nullopt;
        if (!code) {
            QTextStream(stderr) << "no score code for " << argument << '\n';
            return 2;
        }
        out << "score:" << score << ' ' << pages::scorePage(*code) << '\n';
    }
    return 0;
}
