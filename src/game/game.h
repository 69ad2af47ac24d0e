#pragma once

#include <QObject>
#include <QString>

#include <array>

namespace qex {

class WordSource;

enum class RoundEnd { None, Won, Lost };

// What one play did: enough for the window to know whether a round ended, and for an
// announcement to say what happened.
struct PlayOutcome {
    enum class Effect {
        Ignored,       // no round in play, or nothing was played
        Revealed,      // the letter is in the word; revealedCells cells now show it
        Missed,        // a new miss: two more strips of the figure
        AlreadyMissed, // missed before in this round: costs nothing
        RightWord,
        WrongWord,     // costs two strips, every time it is played
    };
    Effect effect = Effect::Ignored;
    int revealedCells = 0;
    // Revealed, but every one of those cells showed the letter already: the play changed nothing.
    bool alreadyFound = false;
    RoundEnd end = RoundEnd::None;
};

// The state of the game and the rules of a round: the word in play and its definition, the
// letter cells, the missed letters, the figure, the score and the last word. It knows no
// widgets; windows read it through the getters and follow changed().
//
// Letter case never matters to matching, but what the cells and the missed letters show is
// always the character as the player typed it.
class Game : public QObject
{
    Q_OBJECT
public:
    // One cell per character; the longest word of the list has 15 characters.
    static constexpr int kCells = 16;
    // The figure is cut into 16 strips, two shown per miss: the eighth miss loses.
    static constexpr int kStrips = 16;
    static constexpr int kStripsPerMiss = 2;
    static constexpr int kMissesToLose = kStrips / kStripsPerMiss;
    // The streak counter has always been a 16-bit number; a longer streak stays at the top.
    static constexpr int kMaxScore = 32767;

    explicit Game(WordSource &words, QObject *parent = nullptr);

    bool isRoundInPlay() const { return !m_word.isEmpty(); }
    // The word in play as stored in the list; empty between rounds.
    QString word() const { return m_word; }
    // The definition as the board shows it: two blanks, then the stored text with its own
    // leading blank. It stays after the round ends, until the next word is laid.
    QString definition() const { return m_definition; }

    // A cell's text: empty while hidden (and beyond the word), one blank for the gap of a
    // phrase, otherwise the character as played.
    QString cell(int index) const { return m_cells.at(std::size_t(index)); }
    // The cells of the word that still take a letter are underlined; the first blank of a
    // phrase, laid as a gap, is not.
    bool isUnderlined(int index) const { return m_underlined.at(std::size_t(index)); }
    // Every missed letter of the round, as typed, in the order played. Kept after the round
    // ends, until the next word is laid.
    QString missedLetters() const { return m_missed; }
    // Figure strips shown, from the top: two per miss. A lost round leaves all of them.
    int stripsShown() const { return m_strips; }
    int missesLeft() const { return isRoundInPlay() ? (kStrips - m_strips) / kStripsPerMiss : 0; }

    // Rounds won in a row.
    int score() const { return m_score; }
    // The word of the round that ended last, as stored; empty before the first ends.
    QString lastWord() const { return m_lastWord; }

    // True when the guess equals the word in play, letter case disregarded, nothing trimmed.
    bool isRightWord(const QString &guess) const;

public slots:
    // Drops any round in play without a result and lays a new word.
    void newRound();
    // Plays one character. Reveals it in every cell of the word where it occurs, or records
    // a miss; a letter missed before costs nothing. Between rounds, nothing happens.
    PlayOutcome playLetter(QChar letter);
    // A right guess wins at once; a wrong one costs as a miss and is not remembered; an
    // empty one is ignored. Between rounds, nothing happens.
    PlayOutcome guessWord(const QString &guess);
    // The streak ends: what closing the result of a lost round does.
    void resetStreak();

signals:
    // Anything a window shows has changed.
    void changed();
    void roundStarted();
    // After every letter or word played, also one that was ignored.
    void letterPlayed(QChar letter, const qex::PlayOutcome &outcome);
    void wordGuessed(const QString &guess, const qex::PlayOutcome &outcome);
    void roundEnded(qex::RoundEnd end, const QString &word);

private:
    void clearCells();
    int reveal(QChar letter, bool &won);
    RoundEnd miss();
    void win();
    void lose();
    void finishRound();

    WordSource &m_words;
    QString m_word;
    QString m_definition;
    std::array<QString, kCells> m_cells;
    std::array<bool, kCells> m_underlined{};
    QString m_missed;
    int m_strips = 0;
    int m_score = 0;
    QString m_lastWord;
};

// Upper case one 16-bit unit at a time, by the locale-independent simple mapping: the length
// never changes, so positions in the result are positions in the original, and a letter
// whose full mapping has two letters (the sharp s) is not mistaken for them.
QString simpleUpper(const QString &text);

} // namespace qex

Q_DECLARE_METATYPE(qex::PlayOutcome)
