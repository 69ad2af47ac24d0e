#pragma once

// The fixed layout of the main window, in twips as designed. Nothing moves at run time.

#include "ui/twips.h"

#include <QSize>
#include <array>

namespace qex::layout::mainWindow {

inline constexpr QSize kClientSize{px(5880), px(7740)}; // below the menu bar

// Controls placed directly on the window.
inline constexpr TwipsRect kPicture5{1110, 3465, 1635, 1050}; // the score panel
inline constexpr TwipsRect kCommand1{3810, 3915, 465, 375};
inline constexpr TwipsRect kCommand2{5085, 1775, 465, 375};
inline constexpr TwipsRect kTxtWrongLetters{2940, 540, 2595, 555};
inline constexpr TwipsRect kPicture1{2715, 165, 3075, 1095};
inline constexpr TwipsRect kTxtGuessWord{2925, 1785, 2085, 360};
inline constexpr TwipsRect kTxtNextLetter{3240, 3930, 420, 360};
inline constexpr TwipsRect kPicFooter{-15, 4455, 5895, 1860};
inline constexpr TwipsRect kPicture2{2700, 1290, 3090, 1170};
inline constexpr TwipsRect kPicture3{30, 2430, 5805, 975};
// Larger than what shows: its frame and scroll bar lie outside the window.
inline constexpr TwipsRect kWebBrowser1{-30, 6255, 6195, 1775};
inline constexpr TwipsRect kPicture4{2910, 3465, 1635, 1050};

inline constexpr int kTxtNextLetterLongest = 1;
inline constexpr int kTxtGuessWordLongest = 17;

// Labels, relative to their panels.
inline constexpr TwipsRect kLabel1{180, 105, 1380, 225};    // in Picture5
inline constexpr TwipsRect kLblScore{120, 405, 1395, 510};  // in Picture5
inline constexpr TwipsRect kLblDef{390, 195, 5100, 1425};   // in PicFooter

// The letter row and its underlines, in Picture3.
inline constexpr TwipsRect letterCell(int i) { return {90 + 360 * i, 345, 330, 330}; }
inline constexpr int kUnderlineY = 705;        // centre of a 3-pixel line
inline constexpr int kUnderlineLength = 240;
inline constexpr int kUnderlineThickness = 3;  // pixels
inline constexpr int underlineLeft(int i) { return 90 + 360 * i; }

// The figure strips on the window's own surface: top and height in twips.
inline constexpr int kStageLeft = 570;
inline constexpr int kStageWidth = 615;
struct Stage {
    int top;
    int height;
};
inline constexpr std::array<Stage, 16> kStages{{
    {90, 150}, {195, 135}, {315, 120}, {405, 135}, {540, 135}, {660, 180}, {825, 165}, {975, 165},
    {1125, 165}, {1275, 150}, {1425, 135}, {1530, 150}, {1665, 150}, {1800, 150}, {1935, 135}, {2070, 120},
}};
// Window row shown by the figure picture's first row.
inline constexpr int kFigureTop = px(90);

} // namespace qex::layout::mainWindow
