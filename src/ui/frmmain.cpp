/*
 * Builds the game's fixed-size main window from twip-based layout constants, connects its controls
 * to handlers, and exposes the board as small getters and setters. The engine is given *this when
 * it is constructed. The constructor runs buildControls, buildMenus and setTabOrder in that order,
 * because the menus and the tab chain refer to widgets that buildControls creates. Widgets are
 * created back to front, so later siblings paint over earlier ones. Key presses and clicks from
 * the text boxes and picture buttons arrive as signals, and each play goes through the engine's
 * Command1_Click or Command2_Click. Menu items start a new word, submit the score, open site pages
 * or exit.
 */
#include "ui/frmmain.h"

#include "ui/controls.h"
#include "ui/fonts.h"
#include "ui/frmmain_layout.h"
#include "ui/palette.h"
#include "web/adpane.h"
#include "web/pages.h"
#include "web/site.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>

namespace qex {

namespace L = layout::frmMain;

namespace {

QString indexedName(const char *array, int index)
{
    // Gives names such as "Image1(3)" for the element at index 3 of a group.
    return QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(index);
}

template<typename Widget>
Widget *place(QWidget *parent, const char *name, const TwipsRect &box)
{
    // The widget is owned by its parent, and its geometry is converted from twips to pixels,
    // relative to that parent.
    auto *widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(box.toPixels());
    return widget;
}

PictureBox *panel(QWidget *parent, const char *name, const TwipsRect &box, const QString &picture)
{
    // The picture is loaded straight from the resource path. A missing file gives a null pixmap,
    // so only the background shows.
    auto *box_ = place<PictureBox>(parent, name, box);
    box_->setPicture(QPixmap(picture));
    // Panels are tab stops, but a click on one must not take the focus from the boxes.
    box_->setFocusPolicy(Qt::TabFocus);
    return box_;
}

PictureBox *goButton(QWidget *parent, const char *name, const TwipsRect &box)
{
    auto *button = place<PictureBox>(parent, name, box);
    button->setPicture(QPixmap(QStringLiteral(":/art/go.png")));
    // Unlike the panels, buttons take focus on click as well as on Tab, and draw their dotted
    // focus mark.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setShowsFocus(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel *label(QWidget *parent, const char *name, const TwipsRect &box, const QFont &font, QRgb text,
              std::optional<QRgb> background, Qt::Alignment alignment)
{
    auto *l = place<QLabel>(parent, name, box);
    l->setFont(font);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(alignment);
    // Word wrap lets long captions, such as the definition, break inside the fixed box.
    l->setWordWrap(true);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, QColor(text));
    // Without a background colour the label does not fill itself, so the panel picture behind it
    // shows through, as it does for the letter cells.
    if (background) {
        palette.setColor(QPalette::Window, QColor(*background));
        l->setAutoFillBackground(true);
    }
    l->setPalette(palette);
    return l;
}

} // namespace

// Every geometry below is fixed, so nothing depends on layout sizing.
FrmMain::FrmMain(GameState &state, RandomSource &random, ResultDialogs &dialogs, Site &site, QWidget *parent)
    : QMainWindow(parent), m_state(state), m_site(site), m_engine(state, *this, random, dialogs)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("QEX Hangman"));
    setWindowIcon(QIcon(QStringLiteral(":/art/icon.png")));
    // Controls must exist before the menus, the tab chain and the assistive descriptions that
    // refer to them.
    buildControls();
    buildMenus();
    setTabOrder();
    // A fixed frame: the window cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

FrmMain::~FrmMain() = default;

void FrmMain::buildControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    // The client area is fixed, so the SetFixedSize constraint sizes the window to this area plus
    // the menu bar.
    client->setFixedSize(L::kClientSize);
    client->setAutoFillBackground(true);
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, QColor(colours::kWindow));
    palette.setColor(QPalette::WindowText, Qt::black);
    client->setPalette(palette);
    setCentralWidget(client);

    // Back to front: the figure strips lie on the window's own surface, behind everything.
    const QPixmap figure(QStringLiteral(":/art/figure.png"));
    for (int i = 0; i < kFigureStages; ++i) {
        const auto &stage = L::kStages[std::size_t(i)];
        auto *strip = place<PictureBox>(client, "", {L::kStageLeft, stage.top, L::kStageWidth, stage.height});
        strip->setObjectName(indexedName("Image1", i));
        const QRect rows = strip->geometry();
        // Each strip shows its own rows of the one figure picture. A strip whose top lies 40
        // pixels below kFigureTop and is 20 pixels high gets rows 40 to 59 of the picture. Showing
        // or hiding strips then reveals the figure stage by stage.
        strip->setPicture(figure.copy(0, rows.top() - L::kFigureTop, rows.width(), rows.height()));
        m_image1[std::size_t(i)] = strip;
    }

    m_picture4 = panel(client, "Picture4", L::kPicture4, QStringLiteral(":/art/panel_guessletter.png"));
    m_webBrowser1 = place<AdPane>(client, "WebBrowser1", L::kWebBrowser1);
    m_picture3 = panel(client, "Picture3", L::kPicture3, QStringLiteral(":/art/panel_currentword.png"));
    m_picture2 = panel(client, "Picture2", L::kPicture2, QStringLiteral(":/art/panel_guessword.png"));
    m_picFooter = panel(client, "PicFooter", L::kPicFooter, QStringLiteral(":/art/footer.png"));

    m_txtNextLetter = place<TextBox>(client, "txtNextLetter", L::kTxtNextLetter);
    m_txtNextLetter->setLongestText(L::kTxtNextLetterLongest);
    m_txtNextLetter->setFont(fonts::msSansSerif(13));
    m_txtGuessWord = place<TextBox>(client, "txtGuessWord", L::kTxtGuessWord);
    m_txtGuessWord->setLongestText(L::kTxtGuessWordLongest);
    m_txtGuessWord->setFont(fonts::msSansSerif(13));
    m_picture1 = panel(client, "Picture1", L::kPicture1, QStringLiteral(":/art/panel_missed.png"));
    // Written only by the game: the player can neither type nor paste into it.
    m_txtWrongLetters = place<TextBox>(client, "txtWrongLetters", L::kTxtWrongLetters);
    m_txtWrongLetters->setReadOnly(true);
    m_txtWrongLetters->setFocusPolicy(Qt::NoFocus);
    m_txtWrongLetters->setFont(fonts::verdana(13, true));
    m_command2 = goButton(client, "Command2", L::kCommand2);
    m_command1 = goButton(client, "Command1", L::kCommand1);
    m_picture5 = panel(client, "Picture5", L::kPicture5, QStringLiteral(":/art/panel_guessletter.png"));

    // Parented to the score panel, so its box is measured from that panel's corner.
    m_label1 = label(m_picture5, "Label1", L::kLabel1, fonts::verdana(12), colours::kScoreText,
                     colours::kPanelFace, Qt::AlignLeft | Qt::AlignTop);
    m_label1->setText(QStringLiteral("Score:"));
    m_lblScore = label(m_picture5, "lblScore", L::kLblScore, fonts::verdana(24), colours::kScoreText,
                       colours::kPanelFace, Qt::AlignHCenter | Qt::AlignTop);
    m_lblDef = label(m_picFooter, "LblDef", L::kLblDef, fonts::georgia(15, true), qRgb(0, 0, 0),
                     qRgb(255, 255, 255), Qt::AlignLeft | Qt::AlignTop);
    m_lblDef->setFrameShape(QFrame::Box);
    m_lblDef->setFrameShadow(QFrame::Plain);
    m_lblDef->setLineWidth(1);

    for (int i = 0; i < kBoardCells; ++i) {
        auto *cell = label(m_picture3, "", L::letterCell(i), fonts::verdana(19, true), qRgb(0, 0, 0),
                           std::nullopt, Qt::AlignLeft | Qt::AlignTop);
        cell->setObjectName(indexedName("Letter1", i));
        cell->setWordWrap(false);
        // A placeholder caption; the board setters replace it.
        cell->setText(QStringLiteral("A"));
        m_letter1[std::size_t(i)] = cell;

        auto *line = new LineControl(m_picture3);
        line->setObjectName(indexedName("WLine1", i));
        // The line is centred on kUnderlineY by starting half its thickness above it.
        line->setGeometry(px(L::underlineLeft(i)), px(L::kUnderlineY) - L::kUnderlineThickness / 2,
                          px(L::kUnderlineLength), L::kUnderlineThickness);
        m_wLine1[std::size_t(i)] = line;
    }

    // Runs after the cells and underlines exist, because the value callbacks read them.
    describeForAssistiveTechnology();

    // Any typed character in the letter box moves the focus to the letter button. Enter in the
    // word box or on either button plays.
    connect(m_txtNextLetter, &TextBox::keyPressed, this, &FrmMain::txtNextLetter_KeyPress);
    connect(m_command1, &PictureBox::keyPressed, this, &FrmMain::Command1_KeyPress);
    connect(m_command1, &PictureBox::clicked, this, &FrmMain::Command1_Click);
    connect(m_txtGuessWord, &TextBox::keyPressed, this, &FrmMain::txtGuessWord_KeyPress);
    connect(m_command2, &PictureBox::keyPressed, this, &FrmMain::Command2_KeyPress);
    connect(m_command2, &PictureBox::clicked, this, &FrmMain::Command2_Click);
}

void FrmMain::describeForAssistiveTechnology()
{
    m_txtNextLetter->setAccessibleName(QStringLiteral("Guess a letter"));
    m_txtGuessWord->setAccessibleName(QStringLiteral("Guess word"));
    m_txtWrongLetters->setAccessibleName(QStringLiteral("Missed letters"));
    m_command1->setAccessibleName(QStringLiteral("Play letter"));
    m_command1->setAccessibleButton(true);
    m_command2->setAccessibleName(QStringLiteral("Play word"));
    m_command2->setAccessibleButton(true);
    m_picture1->setAccessibleName(QStringLiteral("Missed Letters"));
    m_picture2->setAccessibleName(QStringLiteral("Guess Word"));
    m_picture3->setAccessibleName(QStringLiteral("Current Word"));
    // The word as a sighted player sees it: found letters, a blank per hidden one.
    m_picture3->setAccessibleValue([this] {
        QStringList cells;
        for (int i = 0; i < kBoardCells; ++i) {
            const QString caption = m_letter1[std::size_t(i)]->text();
            // A cell with a visible underline is a letter slot. It reads as its caption, or as
            // "blank" while the caption is empty. A hidden underline with a single space caption
            // reads as "space", and other cells without an underline are skipped.
            if (!m_wLine1[std::size_t(i)]->isHidden())
                cells << (caption.isEmpty() ? QStringLiteral("blank") : caption);
            else if (caption == u" ")
                cells << QStringLiteral("space");
        }
        return cells.join(u' ');
    });
    m_picture4->setAccessibleName(QStringLiteral("Guess a Letter"));
    m_picture5->setAccessibleName(QStringLiteral("Score"));
    // Read when asked, so the value follows every score change with no extra update.
    m_picture5->setAccessibleValue([this] { return m_lblScore->text(); });
    m_picFooter->setAccessibleName(QStringLiteral("Definition"));
    m_picFooter->setAccessibleValue([this] { return m_lblDef->text().trimmed(); });
    m_webBrowser1->setAccessibleName(QStringLiteral("Advertisement"));
    m_lblScore->setAccessibleName(QStringLiteral("Score"));
    m_lblDef->setAccessibleName(QStringLiteral("Definition"));
}

void FrmMain::buildMenus()
{
    // Each action gets an object name and is connected to its handler on this window.
    auto item = [this](QMenu *menu, const char *name, const QString &caption, void (FrmMain::*handler)()) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
    };
    QMenu *game = menuBar()->addMenu(QStringLiteral("Game"));
    game->setObjectName(QStringLiteral("menuGame"));
    item(game, "menuGetNewWord", QStringLiteral("Get New Word"), &FrmMain::menuGetNewWord_Click);
    item(game, "MenuRanking", QStringLiteral("View Your Ranking"), &FrmMain::MenuRanking_Click);
    item(game, "menuHighScores", QStringLiteral("View High Scores Online"), &FrmMain::menuHighScores_Click);
    item(game, "menuExit", QStringLiteral("Exit"), &FrmMain::menuExit_Click);

    QMenu *help = menuBar()->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("MenuHelp"));
    item(help, "menuHowToPlay", QStringLiteral("How To Play"), &FrmMain::menuHowToPlay_Click);
    item(help, "menuWhatIs", QStringLiteral("What is the QEX?"), &FrmMain::menuWhatIs_Click);
    item(help, "menuAboutQEXMan", QStringLiteral("About QEX Man"), &FrmMain::menuAboutQEXMan_Click);
    // The caption takes the site's host name from pages::siteHost().
    item(help, "MenuAbout", QStringLiteral("About ") + pages::siteHost(), &FrmMain::MenuAbout_Click);
}

void FrmMain::setTabOrder()
{
    // The missed-letters box has no focus, so it is left out of the chain. The first widget is the
    // footer panel.
    const QWidget *order[] = {m_picFooter, m_txtNextLetter, m_txtGuessWord, m_webBrowser1, m_picture1,
                              m_picture2, m_command2, m_picture3, m_picture4, m_command1, m_picture5};
    // Each adjacent pair is linked, giving a chain through all eleven widgets.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget *>(order[i]), const_cast<QWidget *>(order[i + 1]));
}

void FrmMain::Form_Load()
{
    // Hands the engine the advertisement page when the window is loaded.
    m_engine.Form_Load(pages::adPage());
}

void FrmMain::GetNewWord()
{
    m_engine.GetNewWord();
}

// Board ---------------------------------------------------------------------------------

QString FrmMain::letterCaption(int cell) const { return m_letter1.at(std::size_t(cell))->text(); }
// The index is a board cell and must lie within kBoardCells.
void FrmMain::setLetterCaption(int cell, const QString &caption) { m_letter1.at(std::size_t(cell))->setText(caption); }
void FrmMain::setUnderlineVisible(int cell, bool visible) { m_wLine1.at(std::size_t(cell))->setVisible(visible); }
// The index is a figure stage and must lie within kFigureStages.
void FrmMain::setStageVisible(int stage, bool visible) { m_image1.at(std::size_t(stage))->setVisible(visible); }
QString FrmMain::wrongLetters() const { return m_txtWrongLetters->text(); }
void FrmMain::setWrongLetters(const QString &text) { m_txtWrongLetters->setText(text); }
QString FrmMain::definitionCaption() const { return m_lblDef->text(); }
void FrmMain::setDefinitionCaption(const QString &caption) { m_lblDef->setText(caption); }
void FrmMain::setScoreCaption(const QString &caption) { m_lblScore->setText(caption); }
QString FrmMain::nextLetterText() const { return m_txtNextLetter->text(); }
void FrmMain::setNextLetterText(const QString &text) { m_txtNextLetter->setText(text); }
QString FrmMain::guessWordText() const { return m_txtGuessWord->text(); }
void FrmMain::setGuessWordText(const QString &text) { m_txtGuessWord->setText(text); }
// Used to put the player back in the letter box after a play.
void FrmMain::focusNextLetter() { m_txtNextLetter->setFocus(Qt::OtherFocusReason); }
void FrmMain::navigateAdPane(const QString &address) { m_webBrowser1->navigate(address); }

// Handlers ------------------------------------------------------------------------------

void FrmMain::txtNextLetter_KeyPress(qint16)
{
    // The typed character still lands in the letter box; Enter then plays from the button.
    m_command1->setFocus(Qt::OtherFocusReason);
}

// Reached after the letter box has passed the focus here. Typing "e" then Enter lands "e" in the
// box, then sends 13 from this button, which plays the letter.
void FrmMain::Command1_KeyPress(qint16 keyAscii)
{
    if (keyAscii == 13)
        Command1_Click();
}

void FrmMain::Command1_Click() { m_engine.Command1_Click(); }

void FrmMain::txtGuessWord_KeyPress(qint16 keyAscii)
{
    // The word box keeps the focus while typing, so Enter plays the word from the box itself.
    if (keyAscii == 13)
        Command2_Click();
}

void FrmMain::Command2_KeyPress(qint16 keyAscii)
{
    if (keyAscii == 13)
        Command2_Click();
}

void FrmMain::Command2_Click() { m_engine.Command2_Click(); }

void FrmMain::menuGetNewWord_Click() { GetNewWord(); }
// Submits the current score from the shared game state, with this window as parent.
void FrmMain::MenuRanking_Click() { m_site.SubmitYourScore(m_state.Score, this); }
void FrmMain::menuHighScores_Click() { m_site.OpenUrl(pages::highScores(), this); }
// Ends the application's event loop with exit code 0.
void FrmMain::menuExit_Click() { QCoreApplication::exit(0); }
void FrmMain::menuHowToPlay_Click() { m_site.OpenUrl(pages::howToPlay(), this); }
void FrmMain::menuWhatIs_Click() { m_site.OpenUrl(pages::whatIsQex(), this); }
void FrmMain::menuAboutQEXMan_Click() { m_site.OpenUrl(pages::aboutGame(), this); }
void FrmMain::MenuAbout_Click() { m_site.OpenUrl(pages::home(), this); }

} // namespace qex
