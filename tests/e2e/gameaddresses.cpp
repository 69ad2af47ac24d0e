// Prints the addresses the game opens, built by the game's own code, one "name address" pair
// a line, so that a test outside C++ opens exactly what a player's browser would be handed.
// Arguments are scores; each adds the score page the game opens to submit it ("score:S").
#include "web/addresses.h"
#include "web/scorecode.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    using namespace qex;
    QTextStream out(stdout);
    out << "root " << addresses::siteRoot() << '\n'
        << "home " << addresses::home() << '\n'
        << "about " << addresses::aboutGame() << '\n'
        << "howtoplay " << addresses::howToPlay() << '\n'
        << "whatis " << addresses::whatIsQex() << '\n'
        << "highscores " << addresses::highScores() << '\n'
        << "ad " << addresses::adPage() << '\n';
    const QStringList scores = app.arguments().mid(1);
    for (const QString &argument : scores) {
        bool ok = false;
        const int score = argument.toInt(&ok);
        const std::optional<QString> code = ok ? scoreCode(score) : std::nullopt;
        if (!code) {
            QTextStream(stderr) << "no score code for " << argument << '\n';
            return 2;
        }
        out << "score:" << score << ' ' << addresses::scorePage(*code) << '\n';
    }
    return 0;
}
