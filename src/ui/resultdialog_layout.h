#pragma once

// The fixed layouts of the win and lose dialogs, in twips as designed.

#include "ui/twips.h"

#include <QSize>

namespace qex::layout {

struct ResultDialogLayout {
    const char *objectName;
    const char *caption;
    QSize clientSize;
    TwipsRect command1; // "New Word"
    TwipsRect command2; // "Submit your score"
    TwipsRect command3; // "Close"
    TwipsRect command4; // "View high scores"
    TwipsRect lblWinsInARow;
    TwipsRect label2;
    TwipsRect lblCorrectWord;
    TwipsRect label1;
    int line1Y;
    const char *label1Text;
    const char *label2Text;
    bool label1Centred;
    // Control names from front to back, and the controls that take the focus, in tab order.
    const char *stacking[9];
    const char *tabOrder[4];
};

inline constexpr ResultDialogLayout kYouWin{
    "frmYouWin", "You Win!", {px(4650), px(3045)},
    {15, 1845, 1365, 360}, {1395, 1845, 1635, 330}, {3135, 2505, 1470, 330}, {3030, 1845, 1665, 330},
    {2640, 1260, 975, 255}, {120, 1320, 2415, 255}, {600, 600, 2895, 375}, {120, 120, 4215, 375},
    2400,
    "Correct!  You have completed this word:", "This brings your wins in a row to:", false,
    {"Command3", "Command4", "Command2", "Command1", "lblWinsInARow", "Label2", "lblCorrectWord", "Label1", "Line1"},
    {"Command1", "Command2", "Command4", "Command3"},
};

inline constexpr ResultDialogLayout kYouLose{
    "frmYouLose", "Oops!", {px(4800), px(3045)},
    {45, 1905, 1410, 390}, {1470, 1905, 1680, 390}, {3225, 2565, 1395, 360}, {3135, 1905, 1635, 360},
    {2415, 1335, 975, 255}, {1050, 1380, 1470, 300}, {840, 720, 2895, 375}, {120, 120, 4215, 375},
    2400,
    "Hung.  The correct word was:", "Your final score is:", true,
    {"Command2", "Command3", "Command4", "Command1", "lblWinsInARow", "Label2", "Line1", "Label1", "lblCorrectWord"},
    {"Command1", "Command4", "Command3", "Command2"},
};

} // namespace qex::layout
