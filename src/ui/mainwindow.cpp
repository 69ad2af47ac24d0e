#include "ui/mainwindow.h"

#include "ui/accessibility.h"
#include "ui/announcer.h"
#include "ui/art.h"
#include "ui/fixedframe.h"
#include "ui/fonts.h"
#include "ui/guessbox.h"
#include "ui/mainwindow_layout.h"
#include "ui/palette.h"
#include "ui/picture.h"
#include "ui/picturebutton.h"
#include "ui/resultdialog.h"
#include "ui/spokenboard.h"
#include "web/adpane.h"
#include "web/addresses.h"
#include "web/scorecode.h"
#include "web/urlopener.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>
#include <QTimer>

#include <optional>

namespace qex {

namespace L = layout::mainWindow;

namespace {

QString indexedName(const char *array, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(index);
}

template<typename Widget, typename... Args>
Widget *place(QWidget *parent, const QString &name, const TwipsRect &box, Args &&...args)
{
    auto *widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setObjectName(name);
    widget->setGeometry(box.toPixels());
    return widget;
}

Picture *panel(QWidget *parent, const char *name, const TwipsRect &box, const QPixmap &picture,
              Picture::Across across = Picture::Across::Once)
{
    auto *p = place<Picture>(parent, QLatin1String(name), box, picture, across);
    // Panels are tab stops, but a click on one must not take the focus from the boxes.
    p->setFocusPolicy(Qt::TabFocus);
    return p;
}

QLabel *label(QWidget *parent, const QString &name, const TwipsRect &box, const QFont &font, QRgb text,
              std::optional<QRgb> background, Qt::Alignment alignment)
{
    auto *l = place<QLabel>(parent, name, box);
    l->setFont(font);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(alignment);
    l->setWordWrap(true);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, QColor(text));
    if (background) {
        palette.setColor(QPalette::Window, QColor(*background));
        l->setAutoFillBackground(true);
    }
    l->setPalette(palette);
    return l;
}

// The strip of the figure that a stage box covers, cut at the picture's own resolution.
QPixmap strip(const QPixmap &figure, const QRect &box)
{
    const qreal ratio = figure.devicePixelRatio();
    const QRect rows(0, box.top() - L::kFigureTop, box.width(), box.height());
    QPixmap part = figure.copy(QRectF(QPointF(rows.topLeft()) * ratio, QSizeF(rows.size()) * ratio).toRect());
    part.setDevicePixelRatio(ratio);
    return part;
}

} // namespace

FocusMark::FocusMark(QWidget *parent, QList<QWidget *> stops)
    : QWidget(parent), m_stops(std::move(stops))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
}

void FocusMark::follow(QWidget *focused)
{
    QWidget *stop = nullptr;
    for (QWidget *w : std::as_const(m_stops))
        if (focused && (w == focused || w->isAncestorOf(focused)))
            stop = w;
    if (!stop) {
        hide();
        return;
    }
    // The part of the stop that shows inside the window; the pane reaches beyond its edges.
    setGeometry(QRect(stop->mapTo(parentWidget(), QPoint(0, 0)), stop->size()).intersected(parentWidget()->rect()));
    raise();
    show();
    update();
}

void FocusMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Active, QPalette::Highlight), kWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawRect(QRectF(rect()).adjusted(kWidth / 2.0, kWidth / 2.0, -kWidth / 2.0, -kWidth / 2.0));
}

MainWindow::MainWindow(Game &game, UrlOpener &urls, DialogRunner runDialog, QWidget *parent)
    : QMainWindow(parent), m_game(game), m_urls(urls), m_runDialog(std::move(runDialog))
{
    accessibility::install();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("QEX Hangman"));
    // Its icon is the application's (startUp()).
    // A fixed frame: a title, the window menu, minimise and close; nothing that resizes.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    holdFixedFrame(this);
    buildBoard();
    buildMenus();
    chainFocus();
    describeForAssistiveTechnology();
    // A fixed frame: the window cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(&m_game, &Game::changed, this, &MainWindow::showGame);
    showGame();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildBoard()
{
    auto *client = new QWidget(this);
    accessibility::pruneChildren(client);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(L::kClientSize);
    client->setAutoFillBackground(true);
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, QColor(colours::kWindow));
    palette.setColor(QPalette::WindowText, Qt::black);
    client->setPalette(palette);
    setCentralWidget(client);

    // Back to front: the figure strips lie on the window's own surface, behind everything.
    const QPixmap figure = art::picture(QStringLiteral("figure"));
    for (int i = 0; i < Game::kStrips; ++i) {
        const auto &stage = L::kStages[std::size_t(i)];
        const TwipsRect box{L::kStageLeft, stage.top, L::kStageWidth, stage.height};
        m_strips[std::size_t(i)] =
            place<Picture>(client, indexedName("Image1", i), box, strip(figure, box.toPixels()));
        accessibility::hideFromTree(m_strips[std::size_t(i)]);
    }

    const QPixmap guessLetter = art::picture(QStringLiteral("panel_guessletter"));
    m_guessLetterPanel = panel(client, "Picture4", L::kPicture4, guessLetter);
    m_adPane = place<AdPane>(client, QStringLiteral("WebBrowser1"), L::kWebBrowser1);
    m_currentWordPanel = panel(client, "Picture3", L::kPicture3, art::picture(QStringLiteral("panel_currentword")));
    // The panel reads the whole word; its cells show only once a letter is in them.
    accessibility::pruneChildren(m_currentWordPanel);
    m_guessWordPanel = panel(client, "Picture2", L::kPicture2, art::picture(QStringLiteral("panel_guessword")));
    m_footer = panel(client, "PicFooter", L::kPicFooter, art::picture(QStringLiteral("footer")), Picture::Across::Repeated);

    m_letterBox = place<GuessBox>(client, QStringLiteral("txtNextLetter"), L::kTxtNextLetter);
    m_letterBox->setMaxLength(L::kTxtNextLetterLongest);
    m_letterBox->setFont(fonts::msSansSerif(13));
    m_wordBox = place<GuessBox>(client, QStringLiteral("txtGuessWord"), L::kTxtGuessWord);
    m_wordBox->setMaxLength(L::kTxtGuessWordLongest);
    m_wordBox->setFont(fonts::msSansSerif(13));
    m_missedPanel = panel(client, "Picture1", L::kPicture1, art::picture(QStringLiteral("panel_missed")));
    // Written only by the game: the player can neither type nor paste into it.
    m_missedLetters = place<QLineEdit>(client, QStringLiteral("txtWrongLetters"), L::kTxtWrongLetters);
    m_missedLetters->setReadOnly(true);
    m_missedLetters->setFocusPolicy(Qt::NoFocus);
    m_missedLetters->setFont(fonts::verdana(13, true));
    const QPixmap go = art::picture(QStringLiteral("go"));
    m_playWordButton = place<PictureButton>(client, QStringLiteral("Command2"), L::kCommand2, go);
    m_playLetterButton = place<PictureButton>(client, QStringLiteral("Command1"), L::kCommand1, go);
    // A blank is a letter players type: Space must not press Go.
    m_playWordButton->setSpacePresses(false);
    m_playLetterButton->setSpacePresses(false);
    m_scorePanel = panel(client, "Picture5", L::kPicture5, guessLetter);

    m_scoreCaption = label(m_scorePanel, QStringLiteral("Label1"), L::kLabel1, fonts::verdana(12),
                           colours::kScoreText, colours::kPanelFace, Qt::AlignLeft | Qt::AlignTop);
    m_scoreCaption->setText(QStringLiteral("Score:"));
    m_score = label(m_scorePanel, QStringLiteral("lblScore"), L::kLblScore, fonts::verdana(24), colours::kScoreText,
                    colours::kPanelFace, Qt::AlignHCenter | Qt::AlignTop);
    m_definition = label(m_footer, QStringLiteral("LblDef"), L::kLblDef, fonts::georgia(15, true), qRgb(0, 0, 0),
                         qRgb(255, 255, 255), Qt::AlignLeft | Qt::AlignTop);
    m_definition->setFrameShape(QFrame::Box);
    m_definition->setFrameShadow(QFrame::Plain);
    m_definition->setLineWidth(1);

    for (int i = 0; i < Game::kCells; ++i) {
        auto *cell = label(m_currentWordPanel, indexedName("Letter1", i), L::letterCell(i), fonts::verdana(19, true),
                           qRgb(0, 0, 0), std::nullopt, Qt::AlignLeft | Qt::AlignTop);
        cell->setWordWrap(false);
        accessibility::hideWhileEmpty(cell);
        m_cells[std::size_t(i)] = cell;

        auto *underline = new QFrame(m_currentWordPanel);
        underline->setObjectName(indexedName("WLine1", i));
        underline->setGeometry(px(L::underlineLeft(i)), px(L::kUnderlineY) - L::kUnderlineThickness / 2,
                               px(L::kUnderlineLength), L::kUnderlineThickness);
        underline->setAutoFillBackground(true);
        underline->setPalette(QPalette(Qt::black, Qt::black));
        accessibility::hideFromTree(underline);
        m_underlines[std::size_t(i)] = underline;
    }

    // The status line is heard, not seen: it takes no room on the board.
    auto *statusBar = new QWidget(client);
    accessibility::markAsStatusBar(statusBar);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setAccessibleName(QStringLiteral("Status"));
    statusBar->setGeometry(0, 0, 0, 0);
    statusBar->lower();
    m_status = new QLabel(statusBar);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setGeometry(0, 0, 0, 0);
    m_announcer = new Announcer(m_game, m_status, this);

    m_focusMark = new FocusMark(client, {m_missedPanel, m_guessWordPanel, m_currentWordPanel, m_guessLetterPanel,
                                         m_scorePanel, m_footer, m_adPane});
    m_focusMark->setObjectName(QStringLiteral("focusMark"));
    accessibility::hideFromTree(m_focusMark);

    // Any key typed into the letter box lands there and moves on to Go, so Enter plays it.
    connect(m_letterBox, &GuessBox::keyTyped, this, [this] { m_playLetterButton->setFocus(Qt::OtherFocusReason); });
    connect(m_playLetterButton, &PictureButton::clicked, this, &MainWindow::playLetter);
    connect(m_wordBox, &QLineEdit::returnPressed, this, &MainWindow::playWord);
    connect(m_playWordButton, &PictureButton::clicked, this, &MainWindow::playWord);
    // What the Go buttons would play, and what the boxes' panels hold, follow the typing.
    connect(m_letterBox, &QLineEdit::textChanged, this, &MainWindow::describeGame);
    connect(m_wordBox, &QLineEdit::textChanged, this, &MainWindow::describeGame);
}

void MainWindow::buildMenus()
{
    auto item = [this](QMenu *menu, const char *name, const QString &caption, auto handler) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
    };
    auto page = [this](QString (*address)()) { return [this, address] { m_urls.open(address(), this); }; };

    m_gameMenu = menuBar()->addMenu(QStringLiteral("Game"));
    m_gameMenu->setObjectName(QStringLiteral("menuGame"));
    item(m_gameMenu, "menuGetNewWord", QStringLiteral("Get New Word"), &MainWindow::startNewWord);
    item(m_gameMenu, "MenuRanking", QStringLiteral("View Your Ranking"), &MainWindow::submitScore);
    item(m_gameMenu, "menuHighScores", QStringLiteral("View High Scores Online"), [this] { openHighScores(this); });
    item(m_gameMenu, "menuExit", QStringLiteral("Exit"), [] { QCoreApplication::exit(0); });

    QMenu *help = menuBar()->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("MenuHelp"));
    item(help, "menuHowToPlay", QStringLiteral("How To Play"), page(addresses::howToPlay));
    item(help, "menuWhatIs", QStringLiteral("What is the QEX?"), page(addresses::whatIsQex));
    item(help, "menuAboutQEXMan", QStringLiteral("About QEX Man"), page(addresses::aboutGame));
    item(help, "MenuAbout", QStringLiteral("About ") + addresses::siteHost(), page(addresses::home));

    // A menu chosen from at once, without a key moving inside it, leaves assistive technology
    // believing its item still has the focus: say where the keys go now.
    for (QMenu *menu : {m_gameMenu, help})
        connect(menu, &QMenu::aboutToHide, this, [this] {
            QTimer::singleShot(0, this, [] {
                QWidget *focused = QApplication::focusWidget();
                if (focused && !QApplication::activePopupWidget() && focused->window()->isActiveWindow()) {
                    QAccessibleEvent event(focused, QAccessible::Focus);
                    QAccessible::updateAccessibility(&event);
                }
            });
        });

    // The captions carry no access keys, so F10 opens the menus, as on other desktop programs;
    // the arrow keys then move through the bar.
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    // The menu opens with its first item highlighted, so that the arrows start from it and a
    // screen reader has an item to read.
    connect(menuKey, &QShortcut::activated, this, [this] {
        menuBar()->setActiveAction(m_gameMenu->menuAction());
        if (!m_gameMenu->actions().isEmpty())
            m_gameMenu->setActiveAction(m_gameMenu->actions().constFirst());
    });
}

void MainWindow::chainFocus()
{
    m_tabStops = {m_footer,           m_letterBox,        m_wordBox,    m_adPane,
                  m_missedPanel,      m_guessWordPanel,   m_playWordButton, m_currentWordPanel,
                  m_guessLetterPanel, m_playLetterButton, m_scorePanel};
    // Qt's own chain in the same order, for what goes by it rather than by Tab.
    for (qsizetype i = 0; i + 1 < m_tabStops.size(); ++i)
        QWidget::setTabOrder(m_tabStops[i], m_tabStops[i + 1]);
}

// Every Tab and Shift+Tab in the window ends here: from the boxes and panels, and from the
// pane's page once the page has no link left to go to. The browser makes its widgets long
// after the window was built and Qt puts them into its focus chain where it sees fit (a proxy
// takes the place of what it stands for, a later widget goes to the end), which would leave
// the boxes out of the way round. So the way round is this list's, whatever the chain holds.
bool MainWindow::focusNextPrevChild(bool next)
{
    const QWidget *focused = QApplication::focusWidget();
    const qsizetype count = m_tabStops.size();
    qsizetype at = -1;
    for (qsizetype i = 0; i < count && focused; ++i)
        if (m_tabStops[i] == focused || m_tabStops[i]->isAncestorOf(focused))
            at = i;
    if (at < 0)
        return QMainWindow::focusNextPrevChild(next);
    for (qsizetype step = 1; step < count; ++step) {
        QWidget *stop = m_tabStops[(at + (next ? step : count - step)) % count];
        if (stop->isEnabled() && stop->isVisible() && (stop->focusPolicy() & Qt::TabFocus)) {
            stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void MainWindow::describeForAssistiveTechnology()
{
    m_letterBox->setAccessibleName(QStringLiteral("Guess a letter"));
    m_wordBox->setAccessibleName(QStringLiteral("Guess word"));
    m_missedLetters->setAccessibleName(QStringLiteral("Missed letters"));
    m_missedPanel->setAccessibleName(QStringLiteral("Missed Letters"));
    m_guessWordPanel->setAccessibleName(QStringLiteral("Guess Word"));
    m_currentWordPanel->setAccessibleName(QStringLiteral("Current Word"));
    m_guessLetterPanel->setAccessibleName(QStringLiteral("Guess a Letter"));
    m_scorePanel->setAccessibleName(QStringLiteral("Score"));
    m_footer->setAccessibleName(QStringLiteral("Definition"));
    m_adPane->setAccessibleName(QStringLiteral("Advertisement"));
    // The definition is read from the label's own text, its accessible name.
    m_definition->setAccessibleDescription(QStringLiteral("Definition"));
}

// What a listener reads on the board: the score by name (the label's text alone would be a
// bare number), the word as a spoken pattern on its panel, the misses on their box. Every
// panel is a tab stop and reads what it holds; a Go button names what it would play.
void MainWindow::describeGame()
{
    const auto describe = [](QWidget *w, const QString &description) {
        if (w->accessibleDescription() != description)
            w->setAccessibleDescription(description);
    };
    const auto name = [](QWidget *w, const QString &name) {
        if (w->accessibleName() != name)
            w->setAccessibleName(name);
    };
    name(m_score, spoken::score(m_game));
    describe(m_currentWordPanel, spoken::pattern(m_game));
    describe(m_missedLetters, spoken::missedLetters(m_game));
    describe(m_missedPanel, spoken::missedLetters(m_game));
    describe(m_scorePanel, spoken::score(m_game));
    describe(m_guessWordPanel, spoken::boxHolds(m_wordBox->text()));
    describe(m_guessLetterPanel, spoken::boxHolds(m_letterBox->text()));
    name(m_playWordButton, spoken::playButton(QStringLiteral("Play word"), m_wordBox->text()));
    name(m_playLetterButton, spoken::playButton(QStringLiteral("Play letter"), m_letterBox->text()));
}

void MainWindow::showGame()
{
    for (int i = 0; i < Game::kCells; ++i) {
        m_cells[std::size_t(i)]->setText(m_game.cell(i));
        m_underlines[std::size_t(i)]->setVisible(m_game.isUnderlined(i));
    }
    for (int i = 0; i < Game::kStrips; ++i)
        m_strips[std::size_t(i)]->setVisible(i < m_game.stripsShown());
    m_missedLetters->setText(m_game.missedLetters());
    m_definition->setText(m_game.definition());
    m_score->setText(QString::number(m_game.score()));
    describeGame();
}

void MainWindow::showAd()
{
    m_adPane->navigate(addresses::adPage());
}

void MainWindow::focusLetterBox()
{
    m_letterBox->setFocus(Qt::OtherFocusReason);
}

void MainWindow::playLetter()
{
    const QString typed = m_letterBox->text();
    if (!typed.isEmpty()) {
        // Between rounds the game takes nothing, and the focus stays where it is.
        const bool inPlay = m_game.isRoundInPlay();
        const PlayOutcome outcome = m_game.playLetter(typed.front());
        if (inPlay) {
            showResult(outcome.end);
            // After every play, a result included, the next letter goes into the letter box.
            focusLetterBox();
        }
    }
    m_letterBox->clear();
}

void MainWindow::playWord()
{
    showResult(m_game.guessWord(m_wordBox->text()).end);
}

void MainWindow::startNewWord()
{
    m_game.newRound();
}

void MainWindow::submitScore()
{
    if (const std::optional<QString> code = scoreCode(m_game.score())) {
        m_urls.open(addresses::scorePage(*code), this);
        return;
    }
    // A code the site would read wrapped is never sent.
    QMessageBox message(QMessageBox::Information, windowTitle(),
                        QStringLiteral("Scores above %1 cannot be submitted.").arg(kHighestSubmittableScore),
                        QMessageBox::Ok, this);
    message.setObjectName(QStringLiteral("msgScoreTooHigh"));
    m_runDialog(message);
}

void MainWindow::openHighScores(QWidget *owner)
{
    m_urls.open(addresses::highScores(), owner);
}

// The round has ended: its word and the score go to a result dialog, built afresh, which
// blocks this window until the player leaves it; then the choice made there is carried out.
void MainWindow::showResult(RoundEnd end)
{
    if (end == RoundEnd::None)
        return;
    m_wordBox->clear();
    const bool won = end == RoundEnd::Won;
    ResultDialog dialog(won ? ResultDialog::Kind::Won : ResultDialog::Kind::Lost, m_game.lastWord(), m_game.score(),
                        this);
    connect(&dialog, &ResultDialog::submitScoreRequested, this, &MainWindow::submitScore);
    connect(&dialog, &ResultDialog::highScoresRequested, this, [this, &dialog] { openHighScores(&dialog); });
    // The dialog says how the round ended; what the last play said would only repeat it.
    m_announcer->discardPending();
    const int choice = m_runDialog(dialog);
    // However the lose dialog is left, the streak is over.
    if (!won)
        m_game.resetStreak();
    if (choice == QDialog::Accepted)
        m_game.newRound();
    else
        m_announcer->announce(spoken::roundOver());
}

} // namespace qex
