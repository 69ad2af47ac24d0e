#pragma once

#include "web/siteroot.h"

#include <QString>

namespace qex::addresses {

// Every address the program opens: the site root and a path on it. The root is fixed when
// the program is built; there is no run-time configuration.
inline QString siteRoot() { return QStringLiteral(QEX_SITE_ROOT); }
inline QString siteHost() { return siteRoot().mid(int(sizeof("http://")) - 1); }

inline QString home() { return siteRoot(); }
inline QString aboutGame() { return siteRoot() + QStringLiteral("/hDetails.asp"); }
inline QString highScores() { return siteRoot() + QStringLiteral("/hGetScoreList.asp"); }
inline QString howToPlay() { return siteRoot() + QStringLiteral("/hHowToPlay.asp"); }
inline QString whatIsQex() { return siteRoot() + QStringLiteral("/hWhatIsQEX.asp"); }
inline QString scorePage(const QString &scoreCode) { return siteRoot() + QStringLiteral("/hGetScore.asp?score=") + scoreCode; }
inline QString adPage() { return siteRoot() + QStringLiteral("/qexAD.htm"); }

} // namespace qex::addresses
