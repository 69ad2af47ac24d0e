#include "engine/roundengine.h"

#include "words/wordlist.h"

namespace qex {

namespace {

QString trimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == u' ')
        ++first;
    while (last > first && text.at(last - 1) == u' ')
        --last;
    return text.mid(first, last - first);
}

// 1-based position of needle in haystack from the 1-based start, 0 when absent.
int position(const QString &haystack, const QString &needle, int start)
{
    return int(haystack.indexOf(needle, start - 1, Qt::CaseSensitive)) + 1;
}

} // namespace

QString simpleUpper(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper)
        c = c.toUpper();
    return upper;
}

RoundEngine::RoundEngine(GameState &state, Board &board, RandomSource &random, ResultDialogs &dialogs)
    : m_state(state), m_board(board), m_random(random), m_dialogs(dialogs)
{
}

void RoundEngine::Form_Load(const QString &adPageAddress)
{
    LoadWordList(m_state.Words, m_state.Definitions);
    MoreWords2(m_state.Words, m_state.Definitions);
    MoreWords3(m_state.Words, m_state.Definitions);
    MoreWords4(m_state.Words, m_state.Definitions);
    GetNewWord();
    m_state.Score = 0;
    m_board.navigateAdPane(adPageAddress);
    m_board.setScoreCaption(QStringLiteral("0"));
}

void RoundEngine::clearCells()
{
    for (int i = 0; i < kBoardCells; ++i) {
        m_board.setLetterCaption(i, QString());
        m_board.setUnderlineVisible(i, false);
    }
}

void RoundEngine::GetNewWord()
{
    clearCells();
    for (int i = 0; i < kFigureStages; ++i)
        m_board.setStageVisible(i, false);
    m_state.WrongStage = 0;

    m_random.reseedFromClock();
    const int index = pickWordIndex(m_random.next());

    m_state.CurrentWord = m_state.Words(index);
    m_board.setDefinitionCaption(QStringLiteral(" "));
    m_board.setDefinitionCaption(m_board.definitionCaption() + u' ' + m_state.Definitions(index));
    ShowBoard(m_state.CurrentWord);
}

void RoundEngine::ShowBoard(const QString &word)
{
    const int length = int(word.size());
    Q_ASSERT(length <= kBoardCells);
    const int blank = position(word, QStringLiteral(" "), 1);
    for (int i = 0; i < length && i < kBoardCells; ++i) {
        if (blank > 0 && i + 1 == blank) {
            // Only the first blank of a phrase is laid as a gap; a later one is played.
            m_board.setUnderlineVisible(i, false);
            m_board.setLetterCaption(i, QStringLiteral(" "));
        } else {
            m_board.setUnderlineVisible(i, true);
        }
    }
    for (int i = 0; i < kFigureStages; ++i)
        m_board.setStageVisible(i, false);
    m_board.setWrongLetters(QString());
}

void RoundEngine::Command1_Click()
{
    const QString letter = m_board.nextLetterText();
    if (!m_state.CurrentWord.isEmpty() && !letter.isEmpty())
        GuessLetter(letter);
    m_board.setNextLetterText(QString());
}

void RoundEngine::GuessLetter(const QString &letter)
{
    const QString upperLetter = simpleUpper(letter);

    // Only misses are remembered; a repeated miss costs nothing.
    if (!simpleUpper(m_board.wrongLetters()).contains(upperLetter)) {
        const QString upperWord = simpleUpper(m_state.CurrentWord);
        Integer start = 1;
        bool won = false;
        for (;;) {
            const int p = position(upperWord, upperLetter, start);
            if (p < 1 || p > kBoardCells)
                break;
            m_board.setLetterCaption(p - 1, letter);
            start = integer::checked(integer::fromInt(p + 1));

            // Filling cells one by one, the word is complete only when no cell is empty.
            QString joined;
            for (int i = 0; i < kBoardCells; ++i)
                joined += m_board.letterCaption(i);
            if (IsRightWord(trimBlanks(joined))) {
                PlayerWins();
                won = true;
                break;
            }
        }
        if (!won && start == 1) {
            m_board.setWrongLetters(m_board.wrongLetters() + letter);
            showNextStages();
            if (m_state.WrongStage == kFigureStages)
                PlayerLoses();
        }
    }
    m_board.focusNextLetter();
}

void RoundEngine::Command2_Click()
{
    if (m_state.CurrentWord.isEmpty())
        return;
    const QString guess = m_board.guessWordText();
    if (IsRightWord(guess)) {
        PlayerWins();
    } else if (!guess.isEmpty()) {
        // A wrong word is not recorded anywhere; guessing it again costs again.
        showNextStages();
        if (m_state.WrongStage == kFigureStages)
            PlayerLoses();
    }
}

void RoundEngine::showNextStages()
{
    m_board.setStageVisible(m_state.WrongStage, true);
    m_board.setStageVisible(m_state.WrongStage + 1, true);
    m_state.WrongStage = integer::checked(integer::add(m_state.WrongStage, 2));
}

bool RoundEngine::IsRightWord(const QString &guess) const
{
    return simpleUpper(m_state.CurrentWord) == simpleUpper(guess);
}

void RoundEngine::PlayerWins()
{
    clearCells();
    for (int i = 0; i < kFigureStages; ++i)
        m_board.setStageVisible(i, false);
    // A streak cannot pass the counter's range; it stays at the top.
    m_state.Score = integer::addSaturated(m_state.Score, 1);
    finishRound(&ResultDialogs::showYouWin);
}

void RoundEngine::PlayerLoses()
{
    // The complete figure stays on screen behind the dialog and after it.
    clearCells();
    finishRound(&ResultDialogs::showYouLose);
}

void RoundEngine::finishRound(void (ResultDialogs::*showDialog)())
{
    m_state.WrongStage = 0;
    m_state.LastWord = m_state.CurrentWord;
    m_board.setGuessWordText(QString());
    m_state.CurrentWord.clear();
    // The dialog may lay a new round or reset the score before it returns; only the score
    // label is touched afterwards, so a new board stays intact.
    (m_dialogs.*showDialog)();
    m_board.setScoreCaption(QString::number(m_state.Score));
}

} // namespace qex
